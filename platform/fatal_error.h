// The one way code below the application ends the program when start-up
// cannot go on: a data file is missing or broken, a buffer cannot be made,
// no display mode fits, the sound system is missing. The caller only names
// the fault; what runs then is the handler the application installs (the
// shutdown sequence, which releases everything, shows the message and exits
// with code 0). Nothing here depends on anything else of the demo.
#pragma once

// Messages of the fatal exits whose text is fixed.
constexpr const char* kMsgNoDirectX = "DirectX 8 needed";
constexpr const char* kMsgNoVideoMode = "No valid video mode found";
constexpr const char* kMsgBadAudioVersion = "Incorrect BASS version (1.2 needed)";
constexpr const char* kMsgNoSound = "Can't initialize digital sound system";

// A handler ends the program (or, in tests, leaves by an exception); it must
// not return.
using FatalHandler = void (*)(const char* message);

// Installs `handler`; null restores the default, which writes the message to
// standard error and exits with code 1 (tools and tests that load data
// without running the demo).
void SetFatalHandler(FatalHandler handler);
FatalHandler CurrentFatalHandler();

// Hands `message` to the installed handler. Never returns.
[[noreturn]] void FatalError(const char* message);
