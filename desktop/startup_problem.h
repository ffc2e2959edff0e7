#pragma once
// A fault that stops the program before its window shows. A program started
// from a desktop menu has no terminal, so the fault is shown in a message box
// as well as written to standard error.

#include <string>

namespace zelk {

// Writes "zelk: <message>" to standard error, then, when a GUI application
// object exists, shows the message in a modal box and returns once the user
// has closed it.
void ReportStartupProblem(const std::string& message);

}  // namespace zelk
