#pragma once
// Starting the programs the console's "calc" and "edit" words ask for.
//
// The console builds two command lines: "calc.exe" for the calculator and
// "notepad.exe " followed by a file name (maybe empty) for the text editor.
// On this desktop they map to real programs (see launch_plan.h); the program
// is started detached and never waited for.

#include <memory>
#include <optional>
#include <string>

namespace zelk {

class Launcher {
public:
    virtual ~Launcher() = default;
    // Starts the command line without waiting. Returns nothing on success,
    // else a message for the user.
    virtual std::optional<std::string> Start(const std::string& commandLine) = 0;
};

// Maps the command line with PlanLaunch (the process environment and PATH)
// and starts the program detached, its arguments passed as they are, never
// through a shell.
std::unique_ptr<Launcher> MakeDesktopLauncher();

}  // namespace zelk
