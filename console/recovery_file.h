#pragma once
// The recovery copy of the console, "Zelk.$$$.recovery" beside the save
// file: the console text exactly as it stood (UTF-8, CR LF line breaks),
// written while the window runs so that a run that ends without its save
// (a lost display, a killed process, a power cut) loses at most the last
// few seconds of typing. A normal save at the end of the run removes it.
//
// Two more kinds of copy hold a console in the same form: the one a
// read-only window leaves under its own name beside the save file when it
// is ended by a signal ("Zelk.$$$.recovery-<pid>"), and the emergency copy
// in the user's state folder, written when nothing could be written in the
// working folder. The next window that holds the folder offers them all.
// Every copy is the user's alone (mode 0600), and none is read unless it is
// a regular file of the user's own, reached without a symbolic link: in a
// folder others can write, a planted name is never taken for the user's.

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "runtime/files.h"
#include "runtime/result.h"

namespace zelk {

inline constexpr const char* kRecoveryFileName = "Zelk.$$$.recovery";

// Writes the recovery copy with the safe write, its text given a piece at a
// time (NextPiece), 0600; the save file is never touched.
Result<Written> WriteRecovery(const NextPiece& text, const std::string& name = kRecoveryFileName);

// The recovery copy a read-only window of process `pid` leaves.
std::string ReadOnlyRecoveryName(long pid);

// The name of an emergency copy of the console of `workingFolder` (an
// absolute path) made at `when` by process `pid`: the folder's path made
// readable ("/home/u/lab" → "home-u-lab", its last 100 characters), a hash
// of the whole path that tells folders of the same readable name apart, the
// local time and the process. For example
// "home-u-lab.4f2a9c1e.20270104-184044.1234.recovery".
std::string EmergencyCopyName(const std::string& workingFolder, std::time_t when, long pid);

// Writes an emergency copy of the console of `workingFolder` into
// `stateFolder` (made, 0700, when missing) with the safe write, 0600, and
// gives its path; the error names it when it could not be written.
Result<std::string> WriteEmergencyCopy(const NextPiece& text, const std::string& workingFolder,
                                       const std::string& stateFolder);

// A copy of a console that an earlier run left to be offered.
struct LeftCopy {
    std::string name;  // as it is opened: beside the save file, or a path in the state folder
    std::string text;
    bool folderCopy = false;  // the folder's own recovery copy (kRecoveryFileName)
};

struct LeftCopies {
    // What to offer, in this order: the folder's own recovery copy (when it
    // is newer than the save file, or there is no save file), the read-only
    // windows' copies, the emergency copies of this folder.
    std::vector<LeftCopy> copies;
    // Names of copies that were found but neither read nor offered: each
    // says what the name is (a symbolic link, another user's file, ...).
    std::vector<std::string> refused;
};

// Looks for the copies left for `workingFolder` (the current folder, given
// as its absolute path): beside `saveFile` and in `stateFolder` (none there
// when it is empty). Empty copies are removed on the way, without a word.
LeftCopies FindLeftCopies(const std::string& workingFolder, const std::string& stateFolder,
                          const std::string& saveFile = "Zelk.$$$");

// Removes the recovery copy; a missing one is no failure.
Result<void> RemoveRecovery(const std::string& name = kRecoveryFileName);

}  // namespace zelk
