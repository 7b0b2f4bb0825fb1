// --watch: the player watches its data folder while the show runs. A file
// of the pack that is saved (in place, or written under another name and
// renamed into place, as editors save), replaced, removed or made
// unreadable is taken once its change is complete (app/data_reload.h); the
// overlay names the files that were not taken and why, until a good
// version is saved, and a line on standard error tells each file's fate.
// The pack's folder itself replaced counts as every file changed.
#pragma once

#include <string>

#include "platform/run_record.h"

extern const StateRecord kWatchRecord;

// Starts watching the pack's folder under the data root (and the root, for
// the folder itself); false, with why not, when the system will not.
bool WatchBegin(std::string* error);
// Once a pass of the play loop: the changes seen so far, each taken once
// it has been complete and quiet for a moment.
void WatchPass();
void WatchEnd();
