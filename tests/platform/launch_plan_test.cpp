// Which program each console command line starts, with a made-up
// environment and PATH.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "desktop/launch_plan.h"

namespace zelk {
namespace {

// Checks the plan PlanLaunch returns for a command line, so the result does not depend on what is
// installed on the machine. A FakeSystem holds variables and two sets of programs, and
// Environment() turns them into the two lookups that PlanLaunch is given; the table test and the
// candidate-order test both go through it. The last test works differently: it changes the real
// PATH of the process and must set it again before it ends.
struct FakeSystem {
    std::map<std::string, std::string> env;
    std::set<std::string> onPath;          // bare names found in /usr/bin
    std::set<std::string> runnablePaths;   // paths given with a "/"

    // Both lookups capture this, so the FakeSystem must outlive the LaunchEnvironment made from
    // it.
    LaunchEnvironment Environment() const
    {
        LaunchEnvironment e;
        // A variable set to "" comes back as an empty string and an absent one as nullopt, which
        // keeps the empty ZELK_CALC case apart from the unset one.
        e.getEnv = [this](const std::string& name) -> std::optional<std::string> {
            auto it = env.find(name);
            return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
        };
        e.findProgram = [this](const std::string& name) -> std::optional<std::string> {
            // A name with a slash is matched as given and never gets the /usr/bin/ prefix. "xcalc
            // -rpn" has no slash and is looked up whole, so it is not found even when xcalc is in
            // onPath.
            if (name.find('/') != std::string::npos)
                return runnablePaths.count(name) != 0 ? std::optional<std::string>(name) : std::nullopt;
            return onPath.count(name) != 0 ? std::optional<std::string>("/usr/bin/" + name) : std::nullopt;
        };
        return e;
    }
};

// An empty program selects the failure checks, where arguments is not compared; otherwise
// messageHas is not looked at.
struct Case {
    const char* what;
    std::string commandLine;
    FakeSystem system;
    std::string program;                 // empty: nothing is started
    std::vector<std::string> arguments;
    std::vector<std::string> messageHas; // when nothing is started
};

TEST(LaunchPlan, MapsCommandLinesToPrograms)
{
    // The inner braces are env, onPath and runnablePaths, in that order. onPath is a sorted set,
    // so the order written here has no effect: {"xcalc", "galculator", "kcalc"} gives kcalc
    // because it comes first of the three in CalculatorCandidates().
    const std::vector<Case> cases = {
        {"calculator: first candidate on PATH wins",
         "calc.exe", {{}, {"xcalc", "galculator", "kcalc"}, {}}, "/usr/bin/kcalc", {}, {}},
        {"calculator: the last candidate is still found",
         "calc.exe", {{}, {"xcalc"}, {}}, "/usr/bin/xcalc", {}, {}},
        {"calculator: ZELK_CALC beats the candidates",
         "calc.exe", {{{"ZELK_CALC", "qalc"}}, {"qalc", "gnome-calculator"}, {}}, "/usr/bin/qalc", {}, {}},
        {"calculator: ZELK_CALC as a path",
         "calc.exe", {{{"ZELK_CALC", "/opt/my calc/bin/calc"}}, {}, {"/opt/my calc/bin/calc"}},
         "/opt/my calc/bin/calc", {}, {}},
        {"calculator: an empty ZELK_CALC counts as unset",
         "calc.exe", {{{"ZELK_CALC", ""}}, {"mate-calc"}, {}}, "/usr/bin/mate-calc", {}, {}},
        {"calculator: ZELK_CALC is one program, not a command line",
         "calc.exe", {{{"ZELK_CALC", "xcalc -rpn"}}, {"xcalc"}, {}}, "", {},
         {"ZELK_CALC", "xcalc -rpn"}},
        {"calculator: a ZELK_CALC that names nothing is reported, no fallback",
         "calc.exe", {{{"ZELK_CALC", "nosuchcalc"}}, {"gnome-calculator"}, {}}, "", {},
         {"ZELK_CALC", "nosuchcalc"}},
        {"calculator: none installed",
         "calc.exe", {{}, {"gedit"}, {}}, "", {}, {"calculator", "ZELK_CALC"}},
        {"editor: first candidate on PATH wins, file as one argument",
         "notepad.exe Notes.txt", {{}, {"featherpad", "mousepad", "gedit"}, {}}, "/usr/bin/gedit",
         {"Notes.txt"}, {}},
        {"editor: blanks inside the name stay in one argument",
         "notepad.exe My Notes/Week 1.txt", {{}, {"kate"}, {}}, "/usr/bin/kate", {"My Notes/Week 1.txt"}, {}},
        {"editor: no name gives no argument at all",
         "notepad.exe ", {{}, {"gnome-text-editor", "kate"}, {}}, "/usr/bin/gnome-text-editor", {}, {}},
        {"editor: shell characters are plain characters of the name",
         "notepad.exe a;b $(x) `y` |z", {{}, {"pluma"}, {}}, "/usr/bin/pluma", {"a;b $(x) `y` |z"}, {}},
        {"editor: a name that looks like an option is passed as a path",
         "notepad.exe --help", {{}, {"xed"}, {}}, "/usr/bin/xed", {"./--help"}, {}},
        {"editor: ZELK_EDITOR beats the candidates",
         "notepad.exe x.txt", {{{"ZELK_EDITOR", "vim-gtk"}}, {"vim-gtk", "gedit"}, {}}, "/usr/bin/vim-gtk",
         {"x.txt"}, {}},
        {"editor: ZELK_CALC does not choose the editor",
         "notepad.exe x.txt", {{{"ZELK_CALC", "gedit"}}, {"kwrite"}, {}}, "/usr/bin/kwrite", {"x.txt"}, {}},
        {"editor: none installed",
         "notepad.exe x.txt", {{}, {"xcalc"}, {}}, "", {}, {"text editor", "ZELK_EDITOR"}},
        {"unknown: another program", "cmd.exe /c del", {{}, {"gedit", "xcalc"}, {}}, "", {}, {"cmd.exe /c del"}},
        {"unknown: the editor word without its blank", "notepad.exe", {{}, {"gedit"}, {}}, "", {}, {"notepad.exe"}},
        {"unknown: capitals", "CALC.EXE", {{}, {"xcalc"}, {}}, "", {}, {"CALC.EXE"}},
        {"unknown: empty", "", {{}, {"xcalc"}, {}}, "", {}, {"not a program"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LaunchPlan plan = PlanLaunch(c.commandLine, c.system.Environment());
        if (c.program.empty()) {
            EXPECT_FALSE(plan.call.has_value());
            for (const std::string& part : c.messageHas)
                EXPECT_NE(plan.message.find(part), std::string::npos) << plan.message;
        } else {
            // Must be fatal, since the next lines dereference the call; a failure here also ends
            // the remaining cases.
            ASSERT_TRUE(plan.call.has_value()) << plan.message;
            EXPECT_EQ(plan.call->program, c.program);
            EXPECT_EQ(plan.call->arguments, c.arguments);
        }
    }
}

TEST(LaunchPlan, CandidateListsAreTriedInTheirOrder)
{
    // Each candidate is found when only it and the ones after it are on PATH.
    for (const auto* list : {&CalculatorCandidates(), &EditorCandidates()}) {
        // The blank after notepad.exe is needed: without it the command line counts as unknown.
        const std::string commandLine = list == &CalculatorCandidates() ? "calc.exe" : "notepad.exe ";
        for (std::size_t i = 0; i < list->size(); ++i) {
            FakeSystem system;
            // For the calculators with i = 2, galculator and the three names after it are on PATH,
            // and galculator must win.
            system.onPath.insert(list->begin() + static_cast<std::ptrdiff_t>(i), list->end());
            const LaunchPlan plan = PlanLaunch(commandLine, system.Environment());
            ASSERT_TRUE(plan.call.has_value());
            EXPECT_EQ(plan.call->program, "/usr/bin/" + (*list)[i]);
        }
    }
    // The loop above takes its order from the lists themselves, so it would pass for a reordered
    // list; the literal lists here pin names and order.
    EXPECT_EQ(CalculatorCandidates(), (std::vector<std::string>{"gnome-calculator", "kcalc", "galculator",
                                                                "qalculate-gtk", "mate-calc", "xcalc"}));
    EXPECT_EQ(EditorCandidates(), (std::vector<std::string>{"gnome-text-editor", "gedit", "kate", "kwrite",
                                                            "mousepad", "xed", "pluma", "featherpad"}));
}

TEST(LaunchPlan, PathKeepsOnlyItsAbsoluteEntries)
{
    // Each pair is a PATH and what is kept of it. ".:/usr/bin::bin:/bin" splits into ".",
    // "/usr/bin", "", "bin" and "/bin"; only the two starting with a slash stay, joined by one
    // colon. "~/bin" goes too, while "//x" is kept as written.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/usr/bin:/bin", "/usr/bin:/bin"},
        {".:/usr/bin::bin:/bin", "/usr/bin:/bin"},
        {"/usr/bin:", "/usr/bin"},
        {":/usr/bin", "/usr/bin"},
        {"./:../x:~/bin:/opt/a b/bin", "/opt/a b/bin"},
        {".", ""},
        {"", ""},
        {"::", ""},
        {"//x:/", "//x:/"},
    };
    for (const auto& [path, kept] : cases)
        EXPECT_EQ(AbsolutePathEntries(path), kept) << "PATH=" << path;

    // The process's own PATH: what is left of it, and none at all when
    // nothing is left (an empty PATH names the working folder).
    const char* saved = std::getenv("PATH");
    // Copied before the first setenv, which may invalidate the pointer from getenv.
    const std::string restore = saved != nullptr ? saved : "/usr/bin:/bin";
    ::setenv("PATH", ".:/usr/bin::bin", 1);
    KeepAbsolutePathEntries();
    // The checks from here on are not fatal, so the PATH is restored even when one fails.
    EXPECT_STREQ(std::getenv("PATH"), "/usr/bin");
    ::setenv("PATH", ".:", 1);
    KeepAbsolutePathEntries();
    EXPECT_EQ(std::getenv("PATH"), nullptr);
    // Called again with PATH unset, which must be accepted and leave it unset.
    KeepAbsolutePathEntries();
    EXPECT_EQ(std::getenv("PATH"), nullptr);
    ::setenv("PATH", restore.c_str(), 1);
}

}  // namespace
}  // namespace zelk
