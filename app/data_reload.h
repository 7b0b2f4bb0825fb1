// Data files that change while the show runs (the player's --watch, the
// page reading a chosen folder again): each is checked as --check-data
// checks it; a good one is prepared again and every scene that holds it
// rebuilt, and the show is put back where it was; a bad one leaves the
// show as it is, and its fault stands until a good version comes.
#pragma once

#include <string>
#include <vector>

#include "platform/run_record.h"

// The faults that stand and the changes still to be taken.
extern const StateRecord kDataReloadRecord;

struct DataFault {
    std::string name;     // the data name, "pr0n\\sand.jpg"
    std::string message;  // the demo's message for it
    bool operator==(const DataFault&) const = default;
};

// The data name of the pack's file at `path` (a path under the data root,
// as the folder names it, in any case), or "" when it is none of the pack's.
std::string DataNameAtPath(const std::string& path);
// The data names of the pack whose files lie in `folder` (a folder under
// the data root): all of them for the pack's folder.
std::vector<std::string> DataNamesIn(const std::string& folder);

// Takes the files `names` (data names) as they are on disk now, with any
// taken earlier that a fault elsewhere held back: checks each, puts the
// good ones in the show (pictures prepared again, the scenes rebuilt when
// a mesh, a track or a picture's size changed, the music opened again),
// and brings the show back to the frame it showed, paused or playing on
// from there (the player shows it). A rebuild reads every mesh and track:
// while one of them is at fault, nothing that needs one is taken. Answers
// whether the show changed.
bool ReloadDataFiles(const std::vector<std::string>& names);
// The faults that stand, in the pack's order; the good files held back by
// them; and the overlay's lines for both (none without faults).
std::vector<DataFault> DataFaults();
std::vector<std::string> DataFilesWaiting();
std::vector<std::string> DataFaultLines();
// At the end of a run: nothing stands.
void ReloadEnd();
