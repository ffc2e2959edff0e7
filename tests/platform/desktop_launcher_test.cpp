// The desktop launcher for real: a stand-in editor and calculator on a
// temporary PATH write down the arguments they were started with.

#include <gtest/gtest.h>

#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/launch_plan.h"
#include "desktop/launcher.h"
#include "tests/support/env_guard.h"
#include "tests/support/temp_dir.h"

namespace zelk {
namespace {

// A program that writes its working folder and then each argument, every
// piece ended by a NUL byte, to `out` (through a temporary name, so the file
// appears complete or not at all).
void WriteRecorder(const std::string& path, const std::string& out)
{
    std::ofstream(path) << "#!/bin/sh\n"
                           "{ printf '%s\\0' \"$(pwd)\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > '"
                        << out << ".part'\n/bin/mv '" << out << ".part' '" << out << "'\n";
    ::chmod(path.c_str(), 0755);
}

// What the recorder wrote; nothing when it did not run. The started program
// runs on its own, so this looks for its file for a generous while.
std::optional<std::vector<std::string>> AwaitRecord(const std::string& out)
{
    if (!QTest::qWaitFor([&] { return std::filesystem::exists(out); }, 30000))
        return std::nullopt;
    std::ifstream in(out, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::vector<std::string> pieces;
    std::string piece;
    while (std::getline(bytes, piece, '\0'))
        pieces.push_back(piece);
    return pieces;
}

class DesktopLauncherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        env.Set("PATH", dir.path() + "/bin");
        env.Unset(kEditorSetting);
        env.Unset(kCalculatorSetting);
        std::filesystem::create_directory(dir / "bin");
        std::filesystem::create_directory(dir / "work");
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir / "work");
    }
    void TearDown() override { std::filesystem::current_path(previous); }

    test::TempDir dir;
    test::EnvGuard env;
    std::filesystem::path previous;
};

TEST_F(DesktopLauncherTest, EditorGetsTheFileNameAsOneArgumentInTheWorkingFolder)
{
    const std::string out = dir / "argv";
    WriteRecorder(dir / "bin/gnome-text-editor", out);
    auto launcher = MakeDesktopLauncher();

    EXPECT_EQ(launcher->Start("notepad.exe My Notes $(touch pwned).TXT"), std::nullopt);

    const auto argv = AwaitRecord(out);
    ASSERT_TRUE(argv.has_value()) << "the editor was not started";
    const std::string work = std::filesystem::canonical(dir / "work").string();
    EXPECT_EQ(*argv, (std::vector<std::string>{work, "My Notes $(touch pwned).TXT"}));
    EXPECT_FALSE(std::filesystem::exists(dir / "work/pwned"));
}

TEST_F(DesktopLauncherTest, EditorWithoutNameGetsNoArgument)
{
    const std::string out = dir / "argv";
    WriteRecorder(dir / "bin/mousepad", out);
    EXPECT_EQ(MakeDesktopLauncher()->Start("notepad.exe "), std::nullopt);
    const auto argv = AwaitRecord(out);
    ASSERT_TRUE(argv.has_value()) << "the editor was not started";
    EXPECT_EQ(argv->size(), 1U);  // the working folder only
}

TEST_F(DesktopLauncherTest, CalculatorNamedBySettingIsStarted)
{
    const std::string out = dir / "argv";
    WriteRecorder(dir / "my calc", out);
    env.Set(kCalculatorSetting, dir / "my calc");
    EXPECT_EQ(MakeDesktopLauncher()->Start("calc.exe"), std::nullopt);
    const auto argv = AwaitRecord(out);
    ASSERT_TRUE(argv.has_value()) << "the calculator was not started";
    EXPECT_EQ(argv->size(), 1U);
}

TEST_F(DesktopLauncherTest, NothingToStartGivesMessages)
{
    auto launcher = MakeDesktopLauncher();
    const auto calc = launcher->Start("calc.exe");
    ASSERT_TRUE(calc.has_value());
    EXPECT_NE(calc->find("ZELK_CALC"), std::string::npos) << *calc;
    const auto edit = launcher->Start("notepad.exe x.txt");
    ASSERT_TRUE(edit.has_value());
    EXPECT_NE(edit->find("ZELK_EDITOR"), std::string::npos) << *edit;
    EXPECT_TRUE(launcher->Start("cmd.exe /c dir").has_value());
}

TEST_F(DesktopLauncherTest, PathSearchTakesOnlyRunnableFiles)
{
    // Not runnable, a folder, and the working folder (an empty PATH entry)
    // are passed over; the runnable file further on is found.
    std::filesystem::create_directories(dir / "a/xcalc");
    std::filesystem::create_directory(dir / "b");
    std::ofstream(dir / "b/xcalc") << "#!/bin/sh\n";
    std::filesystem::create_directory(dir / "c");
    WriteRecorder(dir / "c/xcalc", dir / "unused");
    WriteRecorder(dir / "work/xcalc", dir / "unused");
    env.Set("PATH", dir / "a" + "::" + dir / "b" + ":" + ":" + dir / "c");

    const auto found = SystemLaunchEnvironment().findProgram("xcalc");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, dir / "c/xcalc");
    EXPECT_EQ(SystemLaunchEnvironment().findProgram("nosuchprogram"), std::nullopt);
    EXPECT_EQ(SystemLaunchEnvironment().findProgram(dir / "b/xcalc"), std::nullopt);
}

TEST_F(DesktopLauncherTest, WorkingFolderIsNeverSearchedThroughPath)
{
    // A runnable calculator in the working folder and in a folder below it;
    // PATH names them only through relative or empty entries.
    WriteRecorder(dir / "work/gnome-calculator", dir / "unused");
    std::filesystem::create_directory(dir / "work/bin");
    WriteRecorder(dir / "work/bin/gnome-calculator", dir / "unused");
    std::filesystem::create_directory(dir / "none");
    const std::string none = dir / "none";
    const std::vector<std::vector<std::string>> paths = {
        {".", none}, {"", none}, {none, ""}, {none, "", none}, {"."}, {""}, {"bin", none}, {"./", none},
        {"../work", none},
    };
    for (const auto& entries : paths) {
        std::string path = entries.front();
        for (std::size_t i = 1; i < entries.size(); ++i) {
            path += ':';
            path += entries[i];
        }
        SCOPED_TRACE("PATH=" + path);
        env.Set("PATH", path);
        EXPECT_EQ(SystemLaunchEnvironment().findProgram("gnome-calculator"), std::nullopt);
        const LaunchPlan plan = PlanLaunch("calc.exe", SystemLaunchEnvironment());
        EXPECT_FALSE(plan.call.has_value());
        EXPECT_NE(plan.message.find("No calculator"), std::string::npos) << plan.message;
    }

    // The same program is found through an absolute entry, and a relative
    // path the user sets is taken as it stands.
    env.Set("PATH", none + ":" + (dir / "work"));
    const LaunchPlan onPath = PlanLaunch("calc.exe", SystemLaunchEnvironment());
    ASSERT_TRUE(onPath.call.has_value()) << onPath.message;
    EXPECT_EQ(onPath.call->program, dir / "work/gnome-calculator");
    env.Set("PATH", ".");
    env.Set(kCalculatorSetting, "./gnome-calculator");
    const LaunchPlan chosen = PlanLaunch("calc.exe", SystemLaunchEnvironment());
    ASSERT_TRUE(chosen.call.has_value()) << chosen.message;
    EXPECT_EQ(chosen.call->program, "./gnome-calculator");
    env.Set(kCalculatorSetting, "gnome-calculator");
    EXPECT_FALSE(PlanLaunch("calc.exe", SystemLaunchEnvironment()).call.has_value());
}

}  // namespace
}  // namespace zelk
