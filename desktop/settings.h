#pragma once
// Settings of the desktop program.

#include <optional>
#include <string>

namespace zelk {

// The address the "web" command shows: the --home-page value when one was
// given (and not empty), else the environment variable ZELK_HOME_PAGE when it
// is set and not empty, else the file address of the program's own help page
// "zelk-help.html", else the empty text.
std::string HomePageAddress(const std::optional<std::string>& fromCommandLine);

}  // namespace zelk
