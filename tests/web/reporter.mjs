// Closes the run with the plain line "N passed, N failed".
export default class CountReporter {
  constructor() { this.passed = 0; this.failed = 0; }
  onTestEnd(test, result) {
    if (result.status === 'skipped') return;
    // A test counts once, by its last try.
    if (result.retry < test.retries && result.status !== 'passed') return;
    if (result.status === 'passed') this.passed++; else this.failed++;
  }
  onEnd() { console.log(`${this.passed} passed, ${this.failed} failed`); }
  printsToStdio() { return false; }
}
