// Ctrl-C (SIGINT) and SIGTERM. The first one asks the program to stop at
// its next safe point (it ends its work and exits with 128 + the signal's
// number, as shells expect); a second one ends the process at once. While
// "ends at once" is on (nothing on disk yet to finish), the first one does.
#pragma once

// Installs the handlers for SIGINT and SIGTERM. `program` heads the line
// written when the process ends at once ("velloran-capture: interrupted").
void CatchInterrupts(const char* program, bool endsAtOnce);
// Whether the first signal ends the process at once, from now on.
void SetInterruptEndsAtOnce(bool endsAtOnce);
// A file removed when the process ends at once (a half-written scratch
// file); null for none. The text must live until it is replaced.
void SetInterruptScratchFile(const char* path);
// The signal that asked for the stop, 0 while none has.
int InterruptSignal();
// "SIGINT", "SIGTERM".
const char* InterruptName(int signal);
// 128 + the signal's number: 130 for SIGINT, 143 for SIGTERM.
int InterruptExitCode(int signal);
