#pragma once
// Where Zelk's installed read-only files are (the shipped MW.DAT, the help
// page): share/zelk beside the installed program.

#include <optional>
#include <string>

namespace zelk {

// The first existing normal file of that name in, in turn: the folder named
// by the setting ZELK_DATA_DIR, <program folder>/../share/zelk (the build
// lays its programs out the same way as an installed tree), and the install
// prefix's share/zelk. Nothing when none has it.
std::optional<std::string> FindDataFile(const std::string& name);

}  // namespace zelk
