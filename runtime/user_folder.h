#pragma once
// The per-user working folder of an installed Zelk. The program keeps its
// fixed file names ("MW.DAT", "Zelk.$$$") relative to the working folder, so
// an installed copy started from a desktop menu first moves into a folder of
// the user's own, seeded with the shipped element data file.

#include <optional>
#include <string>

#include "runtime/result.h"

namespace zelk {

// $XDG_DATA_HOME/zelk when XDG_DATA_HOME is set to an absolute path, else
// $HOME/.local/share/zelk; when HOME is unset or empty (or not absolute), the
// home folder of the user's password database entry. Empty when none of
// these names a folder.
std::string DefaultUserFolder();

// The user's state folder of the program, where it keeps what must outlive
// a run that could keep it nowhere else: $XDG_STATE_HOME/zelk when
// XDG_STATE_HOME is set to an absolute path, else $HOME/.local/state/zelk
// (HOME as for DefaultUserFolder). Empty when there is no home folder.
std::string DefaultStateFolder();

// Creates `dir` as MakeFolders in EnterFolder does (missing folders get mode
// 0700) without entering it.
Result<void> MakeFolder(const std::string& dir);


// 1. creates it, with any missing parents; folders made here get mode 0700
//    (the console save file is the user's own work), existing ones keep
//    their mode;
// 2. when `dir` holds nothing named "MW.DAT" and `seedElementFile` names a
//    file, copies that file in as "MW.DAT". Anything already named MW.DAT —
//    a file, a directory, a link, even one that points nowhere — is the
//    user's and is never replaced or written through. The copy goes to a
//    temporary file in `dir` and is then renamed (WriteFileAtomic, keeping
//    whatever has the name meanwhile), so a failure never leaves a partial
//    MW.DAT; a seed file that cannot be read fails the call;
// 3. changes the working directory to `dir`.
// The error of the step that failed; a failed seed copy leaves the working
// directory unchanged.
Result<void> EnterFolder(const std::string& dir, const std::optional<std::string>& seedElementFile);

}  // namespace zelk
