#include "desktop/launch_plan.h"

#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace zelk {
namespace {

constexpr std::string_view kCalcCommand = "calc.exe";
// The space at the end belongs to the prefix: "notepad.exe " opens an editor with no file, while
// "notepad.exe" without it is an unknown command.
constexpr std::string_view kEditPrefix = "notepad.exe ";
constexpr const char* kDefaultPath = "/usr/local/bin:/usr/bin:/bin";  // when PATH is unset

bool IsRunnableFile(const std::string& path)
{
    struct stat st {};
    // Folders usually have execute permission too, hence the test for a regular file. stat follows
    // links, so a link to a program counts as one.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The absolute folders of PATH, in order. A relative entry (".", "bin") or an
// empty one would be looked up from the working folder: a program is never
// taken from there by accident.
QStringList AbsolutePathFolders()
{
    const char* path = std::getenv("PATH");
    return QString::fromLocal8Bit(AbsolutePathEntries(path != nullptr ? path : kDefaultPath))
        .split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

std::optional<std::string> FindOnSystem(const std::string& name)
{
    if (name.empty())
        return std::nullopt;
    // A path the user chose, relative or absolute, is taken as it stands.
    if (name.find('/') != std::string::npos)
        return IsRunnableFile(name) ? std::optional<std::string>(name) : std::nullopt;
    const QStringList folders = AbsolutePathFolders();
    // Given no folders, findExecutable would search the whole of PATH.
    if (folders.isEmpty())
        return std::nullopt;
    const QString found = QStandardPaths::findExecutable(QString::fromLocal8Bit(name), folders);
    if (found.isEmpty())
        return std::nullopt;
    return found.toLocal8Bit().toStdString();
}

// Holds a reference to the candidates, so the list must outlive it; the lists passed in are
// function statics.
struct Kind {
    const char* setting;
    const std::vector<std::string>& candidates;
    const char* what;  // "calculator", "text editor"
};

LaunchPlan Resolve(const Kind& kind, std::vector<std::string> arguments, const LaunchEnvironment& env)
{
    LaunchPlan plan;
    // An environment without getEnv counts as one with no settings. findProgram has no such check
    // and must be set.
    std::optional<std::string> chosen = env.getEnv ? env.getEnv(kind.setting) : std::nullopt;
    // A setting that names no runnable program ends the search with a message instead of falling
    // back to the candidates, so the user learns that the setting is wrong. An empty setting
    // counts as unset.
    if (chosen && !chosen->empty()) {
        if (std::optional<std::string> path = env.findProgram(*chosen)) {
            plan.call = ProgramCall{*path, std::move(arguments)};
        } else {
            plan.message = std::string(kind.setting) + " names \"" + *chosen +
                           "\", which is not a program that can be started. Set " + kind.setting +
                           " to the name or the path of the " + kind.what + " to use.";
        }
        return plan;
    }
    // The first candidate found wins, so the order of the list is the order of preference.
    for (const std::string& name : kind.candidates) {
        if (std::optional<std::string> path = env.findProgram(name)) {
            plan.call = ProgramCall{*path, std::move(arguments)};
            return plan;
        }
    }
    std::string list;
    for (const std::string& name : kind.candidates)
        list += (list.empty() ? "" : ", ") + name;
    plan.message = std::string("No ") + kind.what + " was found (tried " + list + "). Set " + kind.setting +
                   " to the name or the path of the " + kind.what + " to use.";
    return plan;
}

}  // namespace

const std::vector<std::string>& CalculatorCandidates()
{
    static const std::vector<std::string> names = {"gnome-calculator", "kcalc",     "galculator",
                                                   "qalculate-gtk",    "mate-calc", "xcalc"};
    return names;
}

const std::vector<std::string>& EditorCandidates()
{
    static const std::vector<std::string> names = {"gnome-text-editor", "gedit", "kate", "kwrite",
                                                   "mousepad",          "xed",   "pluma", "featherpad"};
    return names;
}

LaunchEnvironment SystemLaunchEnvironment()
{
    LaunchEnvironment env;
    env.getEnv = [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    };
    env.findProgram = FindOnSystem;
    return env;
}

std::string AbsolutePathEntries(std::string_view path)
{
    std::string kept;
    // For "/usr/bin::bin:/bin" the empty entry and "bin" are dropped, which leaves
    // "/usr/bin:/bin". An empty entry after a last colon goes too, because the loop ends once
    // nothing is left.
    while (!path.empty()) {
        const std::size_t colon = path.find(':');
        const std::string_view entry = path.substr(0, colon);
        if (!entry.empty() && entry.front() == '/') {
            if (!kept.empty())
                kept += ':';
            kept += entry;
        }
        if (colon == std::string_view::npos)
            break;
        path.remove_prefix(colon + 1);
    }
    return kept;
}

// Changes the environment of the whole process, which programs started later inherit. It must not
// run while another thread may be reading the environment.
void KeepAbsolutePathEntries()
{
    const char* path = std::getenv("PATH");
    if (path == nullptr)
        return;
    const std::string kept = AbsolutePathEntries(path);
    if (kept == path)
        return;
    // Unset rather than set to an empty text, which can be read as the current folder.
    // AbsolutePathFolders then falls back to kDefaultPath.
    if (kept.empty())
        ::unsetenv("PATH");
    else
        ::setenv("PATH", kept.c_str(), 1);
}

LaunchPlan PlanLaunch(const std::string& commandLine, const LaunchEnvironment& env)
{
    if (commandLine == kCalcCommand)
        return Resolve({kCalculatorSetting, CalculatorCandidates(), "calculator"}, {}, env);
    // substr stops at the end of a shorter command, which then simply does not match.
    if (std::string_view(commandLine).substr(0, kEditPrefix.size()) == kEditPrefix) {
        std::string name = commandLine.substr(kEditPrefix.size());
        std::vector<std::string> arguments;
        // The rest of the line is one argument, spaces included: "my notes.txt" stays one file. A
        // name such as "-p" becomes "./-p", or the editor would read it as an option.
        if (!name.empty())
            arguments.push_back(name.front() == '-' ? "./" + name : name);
        return Resolve({kEditorSetting, EditorCandidates(), "text editor"}, std::move(arguments), env);
    }
    // The match is exact, so "CALC.EXE" or "calc.exe" with anything after it also ends here.
    LaunchPlan plan;
    plan.message = "\"" + commandLine + "\" is not a program this system knows how to start.";
    return plan;
}

}  // namespace zelk
