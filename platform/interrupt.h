// Ctrl-C (SIGINT) and SIGTERM. The first one asks the program to stop at
// its next safe point (it ends its work and exits with 128 + the signal's
// number, as shells expect); a second one ends the process at once. While
// "ends at once" is on (nothing on disk yet to finish), the first one does.
//
// Ending at once leaves nothing half-made behind: the child processes
// registered here (an encoder, the processes of a split capture) are killed
// and waited for first, so that none writes on, then every scratch file and
// folder registered here is removed.
#pragma once

// Installs the handlers for SIGINT and SIGTERM. `program` heads the line
// written when the process ends at once ("velloran-capture: interrupted").
void CatchInterrupts(const char* program, bool endsAtOnce);
// Whether the first signal ends the process at once, from now on.
void SetInterruptEndsAtOnce(bool endsAtOnce);
// A scratch path removed when the process ends at once: a file, or a folder
// with the files in it (one level). The text must live until it is
// forgotten. Returns the ticket to forget it by, -1 when the table (16
// paths) is full.
int RememberScratchPath(const char* path, bool folder);
void ForgetScratchPath(int ticket);
// A child process killed (SIGKILL) and waited for when the process ends at
// once, before the scratch paths go. Returns the ticket to forget it by
// (once it has been waited for), -1 when the table (256) is full.
int RememberChildProcess(int pid);
void ForgetChildProcess(int ticket);
// The signal that asked for the stop, 0 while none has.
int InterruptSignal();
// "SIGINT", "SIGTERM".
const char* InterruptName(int signal);
// 128 + the signal's number: 130 for SIGINT, 143 for SIGTERM.
int InterruptExitCode(int signal);
// Broken pipes: SIGPIPE is ignored, so that a write to a closed standard
// output or error (`velloran | head -c1`) fails (and is dropped) instead of
// killing the program, which keeps its own exit code.
void IgnoreBrokenPipes();
