// Line entry, the command words and the save file, on the string model of
// the console.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "console/commands.h"
#include "console/console_text.h"
#include "console/line_entry.h"
#include "console/save_file.h"
#include "runtime/files.h"
#include "tests/support/private_mounts.h"
#include "tests/support/recording_surface.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_elements.h"
#include "tests/support/unprivileged.h"

namespace zelk {
namespace {

using test::RecordingSurface;
using test::TempDir;
using test::W;

// What each command word asked the desktop to do, in order.
class RecordingActions : public CommandActions {
public:
    void Help() override { calls.emplace_back("help"); }
    void ClearConsole() override { calls.emplace_back("clear"); }
    void ResumeConsole() override { calls.emplace_back("resume"); }
    void ShowElementList() override { calls.emplace_back("list"); }
    void ShowHomePage() override { calls.emplace_back("web"); }
    // The brackets make blanks at the ends of the command line visible, so that "start[notepad.exe
    // ]" differs from "start[notepad.exe]".
    void StartProgram(const std::string& commandLine) override { calls.push_back("start[" + commandLine + "]"); }
    void ElementsReloaded() override { calls.emplace_back("reloaded"); }
    std::vector<std::string> calls;
};

// GoogleTest builds a new fixture for each test, so a table replaced by xchg in one test does not
// reach the next. Within a test the state carries over from one Enter to the next, and the tests
// of operators and of repeated results rely on that.
struct ConsoleFixture : ::testing::Test {
    ConsoleFixture() { test::Fill(common, test::SampleElements()); }
    EnterOutcome Enter(StringConsole& console) { return PressEnter(console, common, surface, actions, evaluator); }
    // The result line a formula gets when evaluated on its own from the
    // current state, for tests about where it lands rather than its value.
    std::string ResultOf(const std::string& line)
    {
        // Works on a copy, so that finding the expected text does not change the LastValue and
        // CurLine the test goes on to check. Messages go to a surface of its own for the same
        // reason. A call made after Enter starts from the LastValue that Enter left.
        Common copy = common;
        copy.CurLine = line;
        RecordingSurface quiet;
        return ResultLine(EvaluateCurLine(copy, quiet, evaluator));
    }
    Common common;
    Evaluator evaluator;
    RecordingSurface surface;
    RecordingActions actions;
};

// The line-cutting rule written out step by step: find the first CR, keep
// what follows the character after it, repeat.
std::string CurrentLineByTheSteps(std::string line)
{
    // Ends because every round drops at least the CR it found. "\r\r\r\nx" first becomes "\r\nx",
    // the second CR having been taken as the follower, and then "x".
    for (;;) {
        std::size_t p = line.find('\r');
        if (p == std::string::npos)
            return line;
        // With the CR as the last character, p + 2 is one past the size and substr would throw, so
        // that case gives an empty line. For "a\r", p is 1 and 3 >= 2.
        line = p + 2 >= line.size() ? std::string() : line.substr(p + 2);
    }
}

TEST(CurrentLine, takes_the_line_after_the_last_break)
{
    struct Case {
        const char* text;
        const char* line;
    };
    const Case cases[] = {
        {"", ""},
        {"H2O", "H2O"},
        {"H2O\r\n=  18.015\r\nNaCl", "NaCl"},
        {"H2O\r\n", ""},             // empty last line
        {"a\rxb", "b"},              // a lone CR takes the character after it
        {"a\r", ""},                 // a CR at the very end leaves nothing
        {"a\nb", "a\nb"},            // a lone LF is no line break
        {"x\r\r\nb", "\nb"},         // CR CR LF: the second CR is the follower
        {"\r\r\r\nx", "x"},
        {"\r\r", ""},
    };
    // PrintToString writes CR and LF as escapes, so a failing case can be read in the test output.
    for (const Case& c : cases)
        EXPECT_EQ(CurrentLine(c.text), c.line) << testing::PrintToString(std::string(c.text));
}

TEST(CurrentLine, agrees_with_the_step_by_step_rule_on_random_texts)
{
    // The fixed seed gives the same texts on every run, so a mismatch can be repeated.
    std::mt19937 rng(20261222);
    // CR stands twice among the five characters, so runs of CRs and a CR at the very end, where
    // the two ways of cutting could most easily differ, come up often.
    const char alphabet[] = {'a', '\r', '\n', 'b', '\r'};
    for (int i = 0; i < 20000; ++i) {
        // Lengths run from 0 to 11, so the empty text is among those tried.
        std::string text(rng() % 12, ' ');
        for (char& c : text)
            c = alphabet[rng() % sizeof alphabet];
        // ASSERT stops at the first mismatch instead of reporting thousands of the same kind.
        ASSERT_EQ(CurrentLine(text), CurrentLineByTheSteps(text)) << testing::PrintToString(text);
    }
}

TEST_F(ConsoleFixture, enter_appends_the_result_line_and_puts_the_caret_at_the_end)
{
    StringConsole console("H2O", 3);
    EXPECT_EQ(Enter(console), EnterOutcome::Evaluated);
    EXPECT_EQ(console.Text(), "H2O\r\n=  18.015");
    EXPECT_EQ(console.Caret(), console.Text().size());
    // The comparison is exact, with no tolerance, so the expected sum has to be narrowed to float
    // just as the kept result is.
    EXPECT_EQ(common.LastValue, static_cast<float>(2 * W("H") + W("O")));
    EXPECT_TRUE(surface.lines.empty());
}

TEST_F(ConsoleFixture, enter_in_an_empty_console_does_nothing)
{
    // Both fields get values that an evaluation would overwrite, so that doing nothing can be told
    // from evaluating an empty line, which would store "" in CurLine.
    common.LastValue = 7;
    common.CurLine = "before";
    StringConsole console;
    EXPECT_EQ(Enter(console), EnterOutcome::Nothing);
    EXPECT_EQ(console.Text(), "");
    EXPECT_EQ(common.LastValue, 7);
    EXPECT_EQ(common.CurLine, "before");
}

TEST_F(ConsoleFixture, enter_inside_the_text_discards_what_follows_the_caret)
{
    const std::string text = "NaCl\r\nH2O\r\n=  18.015\r\n";
    // Everything from the first CR on goes, the old line break included; the break before the new
    // result is written afresh.
    StringConsole console(text, 4);  // right after NaCl
    Enter(console);
    EXPECT_EQ(console.Text(), "NaCl\r\n" + ResultOf("NaCl"));

    // A selection is discarded with everything after it.
    StringConsole selected("H2O\r\nCuSO4", 5);
    // The last line starts at offset 5, so the selection starts at 8 and covers "O4". What is
    // evaluated is "CuS", the part of the line before the selection.
    selected.Select(5 + 3, 2);  // "CuS" before the selection
    Enter(selected);
    EXPECT_EQ(selected.Text(), "H2O\r\nCuS\r\n" + ResultOf("CuS"));
}

TEST_F(ConsoleFixture, enter_at_position_zero_or_on_an_empty_line_repeats_the_previous_result)
{
    common.LastValue = 42.5F;
    // With the caret at 0 the whole text is discarded and the current line is empty, so the new
    // text begins with the line break that goes before a result.
    StringConsole atZero("H2O\r\n=  18.015", 0);
    Enter(atZero);
    EXPECT_EQ(atZero.Text(), "\r\n=  42.5");

    // Offset 14 is the end of the text: 3 for "H2O", 2 for the break, 7 for the result and 2 for
    // the last break.
    StringConsole emptyLast("H2O\r\n=  42.5\r\n", 14);
    Enter(emptyLast);
    EXPECT_EQ(emptyLast.Text(), "H2O\r\n=  42.5\r\n\r\n=  42.5");
    EXPECT_EQ(common.LastValue, 42.5F);
}

TEST_F(ConsoleFixture, operators_act_on_the_previous_result_across_lines)
{
    StringConsole console("H2O", 3);
    Enter(console);
    // The break has to be typed because Enter leaves the caret right behind the result. Without it
    // the current line would be "=  18.015*2" and not "*2".
    console.Type("\r\n*2");
    Enter(console);
    const float water = static_cast<float>(2 * W("H") + W("O"));
    // The first sum is rounded to float before it is doubled, because the second line starts from
    // the stored float and not from the unrounded sum.
    EXPECT_EQ(common.LastValue, static_cast<float>(water * 2.0));
    EXPECT_EQ(console.Text(), "H2O\r\n=  18.015\r\n*2\r\n=  36.03");
}

TEST_F(ConsoleFixture, a_faulty_formula_shows_zero_and_prints_its_message)
{
    // A value other than 0 beforehand shows that a faulty formula overwrites the previous result,
    // whereas a command line leaves it alone.
    common.LastValue = 3;
    StringConsole console("Xx", 2);
    Enter(console);
    EXPECT_EQ(console.Text(), "Xx\r\n=  0");
    EXPECT_EQ(common.LastValue, 0);
    EXPECT_EQ(surface.lines, std::vector<std::string>{"Formula ERR  (Unknown element)"});
}

TEST_F(ConsoleFixture, a_command_line_writes_no_result_and_keeps_the_previous_result)
{
    common.LastValue = 9;
    // Offset 8 is 3 for "H2O", 2 for the break and 3 for "clr". "later" is cut off although the
    // line turns out to be a command.
    StringConsole console("H2O\r\nclr\r\nlater", 8);  // caret after "clr"
    EXPECT_EQ(Enter(console), EnterOutcome::Command);
    EXPECT_EQ(console.Text(), "H2O\r\nclr");  // cut at the caret, no result line
    EXPECT_EQ(common.CurLine, "clr");
    EXPECT_EQ(common.LastValue, 9);
    EXPECT_EQ(actions.calls, std::vector<std::string>{"clear"});
}

TEST(Recognise, keywords_in_order_capitals_and_blanks)
{
    struct Case {
        const char* line;
        Keyword word;
        const char* argument;
    };
    // A keyword matches as a prefix, whatever its capitals, but not after a leading blank. In the
    // rows here just edit and xchg hand back an argument, with the blanks around it removed and
    // its capitals kept. No blank is needed after the word: "editor.txt" is edit with "or.txt".
    const Case cases[] = {
        {"help", Keyword::Help, ""},
        {"HELP", Keyword::Help, ""},
        {"helpme", Keyword::Help, ""},
        {" help", Keyword::None, ""},
        {"hel", Keyword::None, ""},
        {"clear", Keyword::Clear, ""},
        {"Clr", Keyword::Clr, ""},
        {"clrx", Keyword::Clr, ""},
        {"resume", Keyword::Resume, ""},
        {"data 1", Keyword::Data, ""},
        {"webster", Keyword::Web, ""},
        {"Calc", Keyword::Calc, ""},
        {"edit", Keyword::Edit, ""},
        {"edit   ", Keyword::Edit, ""},
        {"Edit Notes.txt", Keyword::Edit, "Notes.txt"},
        {"EDIT  My File.TXT  ", Keyword::Edit, "My File.TXT"},
        {"editor.txt", Keyword::Edit, "or.txt"},
        {"xchg", Keyword::Xchg, ""},
        {"XCHG other.dat", Keyword::Xchg, "other.dat"},
        {"H2O", Keyword::None, ""},
        {"", Keyword::None, ""},
        {"ｈｅｌｐ", Keyword::None, ""},  // full-width letters are not the keyword
    };
    for (const Case& c : cases) {
        const Recognised r = Recognise(c.line);
        EXPECT_EQ(r.word, c.word) << c.line;
        EXPECT_EQ(r.argument, c.argument) << c.line;
    }
}

TEST_F(ConsoleFixture, spellchk_codes_and_actions)
{
    struct Case {
        const char* line;
        std::optional<int> code;
        const char* call;
    };
    // No code means the line is not a command and goes on to be evaluated as a formula. Edit
    // without a name still leaves the blank after "notepad.exe", and the row expects it.
    const Case cases[] = {
        {"help", 2, "help"},
        {"clear", 2, "clear"},
        {"clr", 2, "clear"},
        {"resume", 2, "resume"},
        {"data", 2, "list"},
        {"web", 3, "web"},
        {"calc", 4, "start[calc.exe]"},
        {"edit", 5, "start[notepad.exe ]"},
        {"Edit Notes.txt", 5, "start[notepad.exe Notes.txt]"},
        {" help", std::nullopt, nullptr},
        {"NaCl", std::nullopt, nullptr},
    };
    for (const Case& c : cases) {
        actions.calls.clear();
        common.CurLine = c.line;
        EXPECT_EQ(SpellChk(common, surface, actions), c.code) << c.line;
        // The null case needs its own branch, since a std::string must not be built from a null
        // pointer.
        if (c.call != nullptr)
            EXPECT_EQ(actions.calls, std::vector<std::string>{c.call}) << c.line;
        else
            EXPECT_TRUE(actions.calls.empty()) << c.line;
    }
}

TEST_F(ConsoleFixture, xchg_that_loads_nothing_goes_on_as_a_formula)
{
    TempDir dir;
    const std::string empty = dir.Write("empty.dat", "");
    struct Case {
        std::string line;
        int clears;  // LoadDat clears the surface whenever it is called
        const char* message;
    };
    // The slash binds tighter than the plus, so the path is joined before "xchg " is put in front.
    // The bare word does not reach the loader and clears nothing, while blanks after it are enough
    // to call it once. After a failed load the line is read as a formula, and there the capital X
    // changes the message.
    const Case cases[] = {
        {"xchg", 0, "Formula ERR  (Element name)"},
        {"xchg " + dir / "missing.dat", 1, "Formula ERR  (Element name)"},
        {"xchg    ", 1, "Formula ERR  (Element name)"},
        {"xchg " + empty, 1, "Formula ERR  (Element name)"},
        {"Xchg " + dir / "missing.dat", 1, "Formula ERR  (Unknown element)"},
    };
    for (const Case& c : cases) {
        // The rows share one fixture, so the clear count and the messages have to start anew for
        // each row.
        surface = RecordingSurface();
        actions.calls.clear();
        // Starting from 5 makes sure that the "=  0" in the console comes from the faulty formula
        // and is no leftover.
        common.LastValue = 5;
        const std::int16_t count = common.ElemCount;
        StringConsole console(c.line, c.line.size());
        EXPECT_EQ(Enter(console), EnterOutcome::Evaluated) << c.line;
        EXPECT_EQ(console.Text(), c.line + "\r\n=  0") << c.line;
        EXPECT_EQ(common.ElemCount, count) << c.line;
        EXPECT_EQ(surface.clears, c.clears) << c.line;
        EXPECT_EQ(surface.lines, std::vector<std::string>{c.message}) << c.line;
        EXPECT_TRUE(actions.calls.empty()) << c.line;
    }
}

TEST_F(ConsoleFixture, xchg_with_entries_replaces_the_table_and_tells_the_list)
{
    TempDir dir;
    const std::string file = dir.Write("three.dat", "Aa,1,10\r\nBb,2,20\r\nH,3,1\r\n");
    common.LastValue = 5;
    // Gives the surface a line to lose, so that the empty list checked below proves the load
    // cleared it.
    surface.Print("old message");
    StringConsole console("xchg " + file, 5 + file.size());
    EXPECT_EQ(Enter(console), EnterOutcome::Command);
    EXPECT_EQ(common.ElemCount, 3);
    // Rows and columns count from 1: row 2 is the second line of the file, and column 1 is its
    // symbol.
    EXPECT_EQ(common.ElemDat(2, 1), "Bb");
    EXPECT_EQ(actions.calls, std::vector<std::string>{"reloaded"});
    EXPECT_TRUE(surface.lines.empty());
    EXPECT_EQ(common.LastValue, 5);

    // The new table is the one formulas use now.
    console.Type("\r\nAaBb2");
    Enter(console);
    // Aa weighs 10 and Bb 20 in the new file, so AaBb2 is 10 + 2 * 20 = 50.
    EXPECT_EQ(common.LastValue, 50);
}

TEST(SaveFile, writes_the_text_then_a_line_break)
{
    TempDir dir;
    const std::string name = dir / "Zelk.$$$";
    const Result<Written> first = TextSave("ab", name);
    ASSERT_TRUE(first) << first.error().message;
    // Reads the file without TextLoad, which gives "" for a missing file too; "<missing>" keeps
    // the two cases apart.
    EXPECT_EQ(ReadWholeFile(name).value_or("<missing>"), "ab\r\n");
    EXPECT_EQ(TextLoad(name), "ab\r\n");

    // Saving to the same name replaces the file: the two bytes of the line break are all that is
    // left, and nothing of "ab" stays.
    const Result<Written> second = TextSave("", name);
    ASSERT_TRUE(second) << second.error().message;
    EXPECT_EQ(TextLoad(name), "\r\n");
}

TEST(SaveFile, each_save_and_restore_cycle_adds_one_line_break)
{
    TempDir dir;
    const std::string name = dir / "Zelk.$$$";
    std::string text = "H2O\r\n=  18.015";
    for (int cycle = 1; cycle <= 3; ++cycle) {
        const Result<Written> saved = TextSave(text, name);
        ASSERT_TRUE(saved) << saved.error().message;
        const std::string back = TextLoad(name);
        EXPECT_EQ(back, text + "\r\n");
        // The restored text is what the next cycle saves, so the breaks add up to three after
        // three cycles.
        text = back;
    }
    EXPECT_EQ(text, "H2O\r\n=  18.015\r\n\r\n\r\n");
}

TEST(SaveFile, missing_hidden_empty_or_folder_reads_as_empty)
{
    TempDir dir;
    // Has to come before the file of this name is written further down, or it would no longer test
    // a missing file.
    EXPECT_EQ(TextLoad(dir / "Zelk.$$$"), "");
    // The hidden file has text in it, so the empty answer cannot come from an empty file.
    dir.Write(".Zelk.$$$", "hidden\r\n");
    EXPECT_EQ(TextLoad(dir / ".Zelk.$$$"), "");
    dir.Write("Zelk.$$$", "");
    EXPECT_EQ(TextLoad(dir / "Zelk.$$$"), "");
    std::filesystem::create_directory(dir / "folder.$$$");
    EXPECT_EQ(TextLoad(dir / "folder.$$$"), "");
}

// Ways to make the save of a file fail once an earlier save has written it.
// Each runs in a child process: `before` readies the folder for the earlier
// save, `fault` then sees to it that saving that same file again fails. Both
// return "" when done, or a reason beginning with kSkip.
struct SaveFailure {
    const char* what;
    std::string (*before)(const std::string& folder);
    std::string (*fault)(const std::string& folder, const std::string& name);
    std::string text;  // what the failing save tries to write
};

// The folder belongs to the unprivileged user, who writes the earlier file
// and then takes away their own right to write in the folder.
std::string AsFolderOwner(const std::string& folder)
{
    // The folder is handed over first, because giving a file to another user takes the rights that
    // DropRoot gives up.
    test::OwnByNobody(folder);
    return test::DropRoot();
}
std::string ReadOnlyFolder(const std::string& folder, const std::string& /*name*/)
{
    // Mode 0555 stops new names and renames in the folder, while the earlier file's own mode stays
    // as it was. It would not hold back root, which is why this goes with AsFolderOwner.
    return ::chmod(folder.c_str(), 0555) == 0 ? "" : "cannot make the folder read-only";
}

// The folder is a 64 KiB file system of its own, filled to the last block.
std::string SmallDisk(const std::string& folder)
{
    if (std::string skip = test::EnterPrivateMounts(); !skip.empty())
        return skip;
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0)
        return std::string(test::kSkip) + "cannot mount a small tmpfs: " + std::strerror(errno);
    return {};
}
std::string FillDisk(const std::string& folder, const std::string& /*name*/)
{
    const int fd = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0)
        return std::string("cannot create the filler file: ") + std::strerror(errno);
    const std::string block(4096, 'f');
    // A short write still counts as progress, so the loop runs on until not one more byte fits or
    // another error comes up.
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    // Kept before close, which may change errno.
    const int err = errno;
    ::close(fd);
    return err == ENOSPC ? "" : std::string("filling the disk stopped with ") + std::strerror(err);
}

// The save file is a mount point (bound onto itself): it can be written in
// place, but nothing can be renamed over it.
std::string OwnMounts(const std::string& /*folder*/) { return test::EnterPrivateMounts(); }
std::string PinnedFile(const std::string& /*folder*/, const std::string& name)
{
    // Needs the file to exist already, so it can run only after the earlier save. Source and
    // target are the same file, so reading it still gives "first".
    if (::mount(name.c_str(), name.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return std::string(test::kSkip) + "cannot bind the save file onto itself: " + std::strerror(errno);
    return {};
}

// GoogleTest finds this through the namespace of SaveFailure. Without it a failure would show the
// parameter as raw bytes.
void PrintTo(const SaveFailure& c, std::ostream* os) { *os << c.what; }

class FailedSave : public ::testing::TestWithParam<SaveFailure> {};

TEST_P(FailedSave, reports_and_keeps_the_earlier_file)
{
    TempDir top;
    ::chmod(top.path().c_str(), 0755);  // the unprivileged user reaches the folder
    const std::string folder = top / "work";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string name = folder + "/Zelk.$$$";
    const SaveFailure& c = GetParam();
    // Dropped rights and new mounts last for the whole process, so they are kept in the child and
    // the parent can still restore the folder's mode at the end.
    test::InChild([&] {
        if (std::string skip = c.before(folder); !skip.empty())
            return skip;
        if (const Result<Written> first = TextSave("first", name); !first)
            return "the earlier save failed: " + first.error().message;
        if (std::string skip = c.fault(folder, name); !skip.empty())
            return skip;
        // Taken after the fault, so that the filler file is in both listings, and before the
        // failing save, so that a temporary file left behind by it shows up as a difference.
        const auto listing = test::Listing(folder);
        test::Checks check;
        const Result<Written> saved = TextSave(c.text, name);
        // The error is asked for only when there is one. If the save wrongly succeeds the text
        // stays empty, and the check for the file name fails as well.
        const std::string error = saved ? std::string() : saved.error().message;
        check(!saved, "the save reported success");
        check(error.find(kSaveFileName) != std::string::npos, "the message does not name the file: \"" + error + "\"");
        // The cut to 40 characters keeps the message short should the 200000-byte text have ended
        // up in the file.
        check(TextLoad(name) == "first\r\n", "the earlier file changed to \"" + TextLoad(name).substr(0, 40) + "\"");
        check(test::Listing(folder) == listing, "the folder holds other files than before");
        return check.failures;
    });
    ::chmod(folder.c_str(), 0755);
}

// The text for the full disk is 200000 bytes, more than the whole 65536-byte file system, so it
// cannot fit whatever the filler leaves free. The other two faults do not depend on size, so a
// short text will do. The first field becomes part of the test name and may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(SaveFile, FailedSave,
                         ::testing::Values(SaveFailure{"read_only_folder", AsFolderOwner, ReadOnlyFolder, "second"},
                                           SaveFailure{"full_disk", SmallDisk, FillDisk, std::string(200000, 'x')},
                                           SaveFailure{"rename_fails", OwnMounts, PinnedFile, "second"}),
                         [](const ::testing::TestParamInfo<SaveFailure>& info) { return info.param.what; });

}  // namespace
}  // namespace zelk
