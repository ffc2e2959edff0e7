// The notices of the window's core: the text a formula line was not read
// past and its hint, and what "xchg" tells of the file it read.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "console/commands.h"
#include "console/console_text.h"
#include "console/line_entry.h"
#include "console/notice.h"
#include "tests/support/null_console.h"
#include "tests/support/recording_surface.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_elements.h"

namespace zelk {
namespace {

using test::RecordingSurface;

// Each test gets its own table, surface and actions, but the lines entered within one test share
// them, so LastValue and printed messages can carry over.
struct NoticeFixture : ::testing::Test {
    NoticeFixture()
    {
        std::vector<std::pair<std::string, std::string>> rows = test::SampleElements();
        rows.emplace_back("K", "39.098");
        rows.emplace_back("Fe", "55.845");
        test::Fill(common, rows);
    }
    // Enters the line in a console of its own with a report asked for.
    EnterReport Enter(const std::string& line)
    {
        StringConsole console(line, line.size());
        EnterReport report;
        Evaluator evaluator;
        // Passing the address of report asks for it. A failed check does not end the function, so
        // the report is returned in any case.
        EXPECT_EQ(PressEnter(console, common, surface, actions, evaluator, &report), EnterOutcome::Evaluated) << line;
        return report;
    }
    Common common;
    RecordingSurface surface;
    test::NoCommandActions actions;
};

// Each line goes through line entry and the evaluator, whose reach the
// notice is made of: the column, the text shown and the hint.
TEST_F(NoticeFixture, a_line_not_read_to_its_end_gets_the_column_the_text_and_the_hint)
{
    // column counts from 1: "CuSO4" takes five places, so the dot after it stands at 6. 0 means
    // the line was read to its end, and then text and notice are empty.
    struct Case {
        const char* line;
        std::size_t column;
        const char* text;
        UnreadKind kind;
        const char* notice;
    };
    // The hint depends on what stands around the stop. In "CuSO4*5H2O" the star and the 5 are read
    // and H2O is left from column 8, which still gets the hydrate hint, while "*2H2O" also stops
    // after its number and gets none. The comma in "O1,5" stands between digits and is taken for a
    // decimal mark; the one in "NaCl,KCl" is not. Text that begins with a blank is shown in
    // quotation marks, which make the blank visible.
    const Case cases[] = {
        {"CuSO4·5H2O", 6, "·5H2O", UnreadKind::HydrateDot,
         "Note: not read from column 6: ·5H2O — write hydrates with +: CuSO4+5H2O"},
        {"Cu(NO3)2·3H2O", 9, "·3H2O", UnreadKind::HydrateDot,
         "Note: not read from column 9: ·3H2O — write hydrates with +: CuSO4+5H2O"},
        {"CuSO4・5H2O", 6, "・5H2O", UnreadKind::HydrateDot,
         "Note: not read from column 6: ・5H2O — write hydrates with +: CuSO4+5H2O"},
        {"CuSO4*5H2O", 8, "H2O", UnreadKind::HydrateDot,
         "Note: not read from column 8: H2O — write hydrates with +: CuSO4+5H2O"},
        {"K4[Fe(CN)6]", 3, "[Fe(CN)6]", UnreadKind::SquareBracket,
         "Note: not read from column 3: [Fe(CN)6] — square brackets are not groups: use ( )"},
        {"2 H2O", 2, " H2O", UnreadKind::Blank, "Note: not read from column 2: “ H2O” — blanks end the formula"},
        {" NaCl", 1, " NaCl", UnreadKind::Blank, "Note: not read from column 1: “ NaCl” — blanks end the formula"},
        {"NaCl ", 5, " ", UnreadKind::Blank, "Note: not read from column 5: “ ” — blanks end the formula"},
        {"NaCl\u3000H2O", 5, "\u3000H2O", UnreadKind::Blank,
         "Note: not read from column 5: “\u3000H2O” — blanks end the formula"},
        {"C₆H₁₂O₆", 2, "₆H₁₂O₆", UnreadKind::SpecialDigit,
         "Note: not read from column 2: ₆H₁₂O₆ — use plain digits for counts"},
        {"H²O", 2, "²O", UnreadKind::SpecialDigit, "Note: not read from column 2: ²O — use plain digits for counts"},
        {"H２O", 2, "２O", UnreadKind::SpecialDigit, "Note: not read from column 2: ２O — use plain digits for counts"},
        {"O1,5", 3, ",5", UnreadKind::DecimalComma,
         "Note: not read from column 3: ,5 — use a point as the decimal mark"},
        // Nothing known: the column and the text only.
        {"NaCl,KCl", 5, ",KCl", UnreadKind::Other, "Note: not read from column 5: ,KCl"},
        {"*2H2O", 3, "H2O", UnreadKind::Other, "Note: not read from column 3: H2O"},
        {"H2O&x", 4, "&x", UnreadKind::Other, "Note: not read from column 4: &x"},
        // Read to the end, whatever was meant: no notice.
        {"CuSO4.5H2O", 0, "", UnreadKind::Other, ""},
        {"Fe+3", 0, "", UnreadKind::Other, ""},
        {"CuSO4+5H2O", 0, "", UnreadKind::Other, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const EnterReport report = Enter(c.line);
        const Unread unread = FindUnread(c.line, report.unreadColumn);
        EXPECT_EQ(unread.column, c.column);
        EXPECT_EQ(unread.text, c.text);
        EXPECT_EQ(unread.kind, c.kind);
        EXPECT_EQ(UnreadNotice(unread), c.notice);
        EXPECT_FALSE(report.printed);
    }
}

TEST_F(NoticeFixture, asking_for_the_report_changes_no_value_text_or_message)
{
    for (const std::string line : {"CuSO4·5H2O", "2 H2O", "(NH4)2Fe(SO4)2+6H2O", "Xx2", "*2H2O", "H2O"}) {
        SCOPED_TRACE(line);
        // The run without a report works on a copy, so both start from the same table and neither
        // result reaches the other.
        Common plain = common;
        // Both tables start each line at 7, whatever the line before gave, so a run that changes
        // LastValue while the other leaves it alone shows up.
        plain.LastValue = common.LastValue = 7;
        StringConsole plainConsole(line, line.size());
        RecordingSurface plainSurface;
        Evaluator evaluator;
        PressEnter(plainConsole, plain, plainSurface, actions, evaluator);

        StringConsole console(line, line.size());
        RecordingSurface reported;
        EnterReport report;
        PressEnter(console, common, reported, actions, evaluator, &report);
        EXPECT_EQ(console.Text(), plainConsole.Text());
        EXPECT_EQ(reported.lines, plainSurface.lines);
        EXPECT_EQ(common.LastValue, plain.LastValue);
        EXPECT_EQ(report.printed, !reported.lines.empty());
    }
}

TEST_F(NoticeFixture, a_line_with_errors_is_reported_as_printed)
{
    EnterReport report = Enter("Xx2");
    EXPECT_TRUE(report.printed);
    // printed and a column can both be set for one line, so neither rules out the other.
    EXPECT_NE(report.unreadColumn, 0U);
    report = Enter("H2O)");
    EXPECT_TRUE(report.printed);
    // The surface is shared with the Xx2 line, so only the newest message is looked at.
    EXPECT_EQ(surface.lines.back(), "Formula ERR  (Paren usage)");
    EXPECT_FALSE(Enter("H2O").printed);
}

TEST(Notice, the_unread_text_is_cut_at_a_whole_character)
{
    // 30 subscript twos after H: 24 of them shown, then "…".
    std::string line = "H";
    std::string shown;
    // The sign is three bytes long in UTF-8, so 24 of them are 72 bytes: the limit counts
    // characters, and the mark of the cut comes on top of it.
    for (int i = 0; i < 30; ++i) {
        line += "₂";
        if (i < 24)
            shown += "₂";
    }
    Unread unread = FindUnread(line, 2);
    EXPECT_EQ(unread.column, 2U);
    EXPECT_EQ(unread.text, shown + "…");
    EXPECT_EQ(unread.kind, UnreadKind::SpecialDigit);

    // A byte that begins no well-formed character counts as one.
    unread = FindUnread("H\xE2\x82", 2);
    // E2 82 is the beginning of a subscript two without its last byte. It is passed on unchanged
    // and is not taken for a digit.
    EXPECT_EQ(unread.text, "\xE2\x82");
    EXPECT_EQ(unread.kind, UnreadKind::Other);

    // A column beyond the line, or 0, is no unread text.
    EXPECT_EQ(FindUnread("H2O", 0).column, 0U);
    EXPECT_EQ(FindUnread("H2O", 4).column, 0U);
    // Both texts are empty for column 0, so they can be built without asking first whether
    // something was left unread.
    EXPECT_EQ(UnreadNotice(FindUnread("H2O", 0)), "");
    EXPECT_EQ(UnreadCompositionNote(FindUnread("H2O", 0)), "");
}

TEST(Notice, the_composition_window_says_the_same_under_its_table)
{
    EXPECT_EQ(UnreadCompositionNote(FindUnread("CuSO4·5H2O", 6)),
              "Not read: ·5H2O (from column 6) — write hydrates with +: CuSO4+5H2O");
    EXPECT_EQ(UnreadCompositionNote(FindUnread("NaCl,KCl", 5)), "Not read: ,KCl (from column 5)");
}

TEST(Notice, element_files_name_the_file_the_folder_and_the_reason)
{
    EXPECT_EQ(ElementsLoadedNotice("old.dat", 118), "Loaded old.dat: 118 elements");
    EXPECT_EQ(ElementsLoadedNotice("one.dat", 1), "Loaded one.dat: 1 element");

    // One error serves all the cases, so the name in front comes from the argument and the reason
    // from the result.
    const Result<int> missing = Error{"there is no element data file \"old.dat\"", 2};
    struct Case {
        const char* name;
        const char* folder;  // where it was looked for, from the working folder /w
    };
    // A relative name is joined to /w and an absolute one keeps its own folder. "sub/../old.dat"
    // is reduced from /w/sub/.. to /w, and an empty name leaves the working folder.
    const Case cases[] = {
        {"old.dat", "/w"}, {"sub/old.dat", "/w/sub"}, {"/abs/old.dat", "/abs"},
        {"", "/w"},        {"sub/../old.dat", "/w"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ElementsNotLoadedNotice(c.name, "/w", missing),
                  std::string("Note: \"") + c.name +
                      "\" was not loaded: there is no element data file \"old.dat\" (looked for in the folder \"" +
                      c.folder + "\").");
    }
    // Zero is a successful read with no record, not an error, so the text tells what the empty
    // table means instead of giving a reason.
    EXPECT_EQ(ElementsNotLoadedNotice("empty.dat", "/w", Result<int>(0)),
              "Note: \"empty.dat\" in the folder \"/w\" holds no element: every symbol is unknown until another "
              "element data file is loaded.");
}

// What each xchg told the actions: the name and LoadDat's answer.
class FileReadActions : public test::NoCommandActions {
public:
    void ElementFileRead(const std::string& name, const Result<int>& loaded) override
    {
        told.push_back(name + (loaded ? " " + std::to_string(*loaded) : " error: " + loaded.error().message));
    }
    // Goes into the same list as the reads, so the order of the two calls can be checked.
    void ElementsReloaded() override { told.emplace_back("reloaded"); }
    std::vector<std::string> told;
};

TEST(Notice, xchg_tells_the_actions_what_it_read_before_the_list_is_rebuilt)
{
    test::TempDir dir;
    const std::string three = dir.Write("three.dat", "Aa,1,10\r\nBb,2,20\r\nH,3,1\r\n");
    const std::string empty = dir.Write("empty.dat", "");
    const std::string missing = dir / "missing.dat";
    struct Case {
        std::string line;
        std::vector<std::string> told;
    };
    // Only the file with records leads to "reloaded". The empty file is told with 0 and the
    // missing one with its error, and nothing follows. Blanks around the name are dropped: the
    // second line has two before it and two after.
    const Case cases[] = {
        {"xchg " + three, {three + " 3", "reloaded"}},
        {"xchg  " + empty + "  ", {empty + " 0"}},
        {"xchg " + missing, {missing + " error: there is no element data file \"" + missing + "\""}},
        {"xchg", {}},  // no name: LoadDat is not called
        {"data", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A new table for each case, because the first one replaces the elements.
        Common common;
        test::Fill(common, test::SampleElements());
        common.CurLine = c.line;
        RecordingSurface surface;
        FileReadActions actions;
        (void)SpellChk(common, surface, actions);
        EXPECT_EQ(actions.told, c.told);
    }
}

}  // namespace
}  // namespace zelk
