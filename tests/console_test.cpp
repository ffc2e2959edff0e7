// Line entry, the command words and the save file, on the string model of
// the console.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "console/commands.h"
#include "console/console_text.h"
#include "console/line_entry.h"
#include "console/save_file.h"
#include "runtime/files.h"
#include "recording_surface.h"
#include "temp_dir.h"
#include "test_elements.h"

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
    void StartProgram(const std::string& commandLine) override { calls.push_back("start[" + commandLine + "]"); }
    void ElementsReloaded() override { calls.emplace_back("reloaded"); }
    std::vector<std::string> calls;
};

struct ConsoleFixture : ::testing::Test {
    ConsoleFixture() { common.ElemCount = static_cast<std::int16_t>(test::Fill(common.ElemDat, test::SampleElements())); }
    EnterOutcome Enter(StringConsole& console) { return PressEnter(console, common, surface, actions); }
    // The result line a formula gets when evaluated on its own from the
    // current state, for tests about where it lands rather than its value.
    std::string ResultOf(const std::string& line)
    {
        Common copy = common;
        copy.CurLine = line;
        RecordingSurface quiet;
        return ResultLine(EvaluateCurLine(copy, quiet));
    }
    Common common;
    RecordingSurface surface;
    RecordingActions actions;
};

// The line-cutting rule written out step by step: find the first CR, keep
// what follows the character after it, repeat.
std::string CurrentLineByTheSteps(std::string line)
{
    for (;;) {
        std::size_t p = line.find('\r');
        if (p == std::string::npos)
            return line;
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
    for (const Case& c : cases)
        EXPECT_EQ(CurrentLine(c.text), c.line) << testing::PrintToString(std::string(c.text));
}

TEST(CurrentLine, agrees_with_the_step_by_step_rule_on_random_texts)
{
    std::mt19937 rng(20261222);
    const char alphabet[] = {'a', '\r', '\n', 'b', '\r'};
    for (int i = 0; i < 20000; ++i) {
        std::string text(rng() % 12, ' ');
        for (char& c : text)
            c = alphabet[rng() % sizeof alphabet];
        ASSERT_EQ(CurrentLine(text), CurrentLineByTheSteps(text)) << testing::PrintToString(text);
    }
}

TEST_F(ConsoleFixture, enter_appends_the_result_line_and_puts_the_caret_at_the_end)
{
    StringConsole console("H2O", 3);
    EXPECT_EQ(Enter(console), EnterOutcome::Evaluated);
    EXPECT_EQ(console.Text(), "H2O\r\n=  18.015");
    EXPECT_EQ(console.Caret(), console.Text().size());
    EXPECT_EQ(common.LastValue, static_cast<float>(2 * W("H") + W("O")));
    EXPECT_TRUE(surface.lines.empty());
}

TEST_F(ConsoleFixture, enter_in_an_empty_console_does_nothing)
{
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
    StringConsole console(text, 4);  // right after NaCl
    Enter(console);
    EXPECT_EQ(console.Text(), "NaCl\r\n" + ResultOf("NaCl"));

    // A selection is discarded with everything after it.
    StringConsole selected("H2O\r\nCuSO4", 5);
    selected.Select(5 + 3, 2);  // "CuS" before the selection
    Enter(selected);
    EXPECT_EQ(selected.Text(), "H2O\r\nCuS\r\n" + ResultOf("CuS"));
}

TEST_F(ConsoleFixture, enter_at_position_zero_or_on_an_empty_line_repeats_the_previous_result)
{
    common.LastValue = 42.5F;
    StringConsole atZero("H2O\r\n=  18.015", 0);
    Enter(atZero);
    EXPECT_EQ(atZero.Text(), "\r\n=  42.5");

    StringConsole emptyLast("H2O\r\n=  42.5\r\n", 14);
    Enter(emptyLast);
    EXPECT_EQ(emptyLast.Text(), "H2O\r\n=  42.5\r\n\r\n=  42.5");
    EXPECT_EQ(common.LastValue, 42.5F);
}

TEST_F(ConsoleFixture, operators_act_on_the_previous_result_across_lines)
{
    StringConsole console("H2O", 3);
    Enter(console);
    console.Type("\r\n*2");
    Enter(console);
    const float water = static_cast<float>(2 * W("H") + W("O"));
    EXPECT_EQ(common.LastValue, static_cast<float>(water * 2.0));
    EXPECT_EQ(console.Text(), "H2O\r\n=  18.015\r\n*2\r\n=  36.03");
}

TEST_F(ConsoleFixture, a_faulty_formula_shows_zero_and_prints_its_message)
{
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
    const Case cases[] = {
        {"xchg", 0, "Formula ERR  (Element name)"},
        {"xchg " + dir / "missing.dat", 1, "Formula ERR  (Element name)"},
        {"xchg    ", 1, "Formula ERR  (Element name)"},
        {"xchg " + empty, 1, "Formula ERR  (Element name)"},
        {"Xchg " + dir / "missing.dat", 1, "Formula ERR  (Unknown element)"},
    };
    for (const Case& c : cases) {
        surface = RecordingSurface();
        actions.calls.clear();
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
    surface.Print("old message");
    StringConsole console("xchg " + file, 5 + file.size());
    EXPECT_EQ(Enter(console), EnterOutcome::Command);
    EXPECT_EQ(common.ElemCount, 3);
    EXPECT_EQ(common.ElemDat(2, 1), "Bb");
    EXPECT_EQ(actions.calls, std::vector<std::string>{"reloaded"});
    EXPECT_TRUE(surface.lines.empty());
    EXPECT_EQ(common.LastValue, 5);

    // The new table is the one formulas use now.
    console.Type("\r\nAaBb2");
    Enter(console);
    EXPECT_EQ(common.LastValue, 50);
}

TEST(SaveFile, writes_the_text_then_a_line_break)
{
    TempDir dir;
    const std::string name = dir / "Zelk.$$$";
    std::string error;
    ASSERT_TRUE(TextSave("ab", &error, name)) << error;
    EXPECT_EQ(ReadWholeFile(name).value_or("<missing>"), "ab\r\n");
    EXPECT_EQ(TextLoad(name), "ab\r\n");

    ASSERT_TRUE(TextSave("", &error, name)) << error;
    EXPECT_EQ(TextLoad(name), "\r\n");
}

TEST(SaveFile, each_save_and_restore_cycle_adds_one_line_break)
{
    TempDir dir;
    const std::string name = dir / "Zelk.$$$";
    std::string text = "H2O\r\n=  18.015";
    for (int cycle = 1; cycle <= 3; ++cycle) {
        std::string error;
        ASSERT_TRUE(TextSave(text, &error, name)) << error;
        const std::string back = TextLoad(name);
        EXPECT_EQ(back, text + "\r\n");
        text = back;
    }
    EXPECT_EQ(text, "H2O\r\n=  18.015\r\n\r\n\r\n");
}

TEST(SaveFile, missing_hidden_empty_or_folder_reads_as_empty)
{
    TempDir dir;
    EXPECT_EQ(TextLoad(dir / "Zelk.$$$"), "");
    dir.Write(".Zelk.$$$", "hidden\r\n");
    EXPECT_EQ(TextLoad(dir / ".Zelk.$$$"), "");
    dir.Write("Zelk.$$$", "");
    EXPECT_EQ(TextLoad(dir / "Zelk.$$$"), "");
    std::filesystem::create_directory(dir / "folder.$$$");
    EXPECT_EQ(TextLoad(dir / "folder.$$$"), "");
}

TEST(SaveFile, a_failed_save_reports_and_keeps_the_earlier_file)
{
    TempDir dir;
    const std::string name = dir / "Zelk.$$$";
    std::string error;
    ASSERT_TRUE(TextSave("first", &error, name)) << error;
    // A save file that is a folder cannot be replaced.
    std::filesystem::create_directory(dir / "sub.$$$");
    EXPECT_FALSE(TextSave("second", &error, dir / "sub.$$$"));
    EXPECT_FALSE(error.empty());
    // A folder that does not exist.
    error.clear();
    EXPECT_FALSE(TextSave("second", &error, dir / "no/such/folder/Zelk.$$$"));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(TextLoad(name), "first\r\n");
}

}  // namespace
}  // namespace zelk
