#include <QProcess>
#include <QString>
#include <QStringList>

#include "desktop/launch_plan.h"
#include "desktop/launcher.h"

namespace zelk {
namespace {

class DesktopLauncher final : public Launcher {
public:
    std::optional<std::string> Start(const std::string& commandLine) override
    {
        const LaunchPlan plan = PlanLaunch(commandLine, SystemLaunchEnvironment());
        if (!plan.call)
            return plan.message;
        QStringList arguments;
        for (const std::string& a : plan.call->arguments)
            arguments << QString::fromStdString(a);
        // Detached: the program runs on its own, in the working folder, and
        // nothing waits for it. The arguments go to it as they are.
        if (!QProcess::startDetached(QString::fromStdString(plan.call->program), arguments))
            return "The program " + plan.call->program + " could not be started.";
        return std::nullopt;
    }
};

}  // namespace

std::unique_ptr<Launcher> MakeDesktopLauncher() { return std::make_unique<DesktopLauncher>(); }

}  // namespace zelk
