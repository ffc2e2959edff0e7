#pragma once
// The recovery copy of the console, "Zelk.$$$.recovery" beside the save
// file: the console text exactly as it stood (UTF-8, CR LF line breaks),
// written while the window runs so that a run that ends without its save
// (a lost display, a killed process, a power cut) loses at most the last
// few seconds of typing. A normal save at the end of the run removes it.

#include <optional>
#include <string>

#include "runtime/files.h"
#include "runtime/result.h"

namespace zelk {

inline constexpr const char* kRecoveryFileName = "Zelk.$$$.recovery";

// Writes the recovery copy with the safe write, its text given a piece at a
// time (NextPiece); the save file is never touched.
Result<Written> WriteRecovery(const NextPiece& text, const std::string& name = kRecoveryFileName);

// The text of a recovery copy that the last run left behind: one that is
// newer than the save file, or that exists while the save file does not.
// Nothing when there is none, when it is older than (or as old as) the save
// file, or when it cannot be read.
std::optional<std::string> LeftRecovery(const std::string& name = kRecoveryFileName,
                                        const std::string& saveFile = "Zelk.$$$");

// Removes the recovery copy; a missing one is no failure.
Result<void> RemoveRecovery(const std::string& name = kRecoveryFileName);


}  // namespace zelk
