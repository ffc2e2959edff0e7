// The window's notices driven with real keys: a line not read to its end,
// the composition window's line about it, what xchg loaded or why not, and
// "web" without a browser, with the recording stand-ins for the desktop.

#include <gtest/gtest.h>

#include <filesystem>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>

#include "console/text_area.h"
#include "console/zelk_window.h"
#include "tests/support/recording_platform.h"
#include "tests/support/window_folder.h"
#include "tests/support/window_helpers.h"

namespace zelk {
namespace {

const char* const kHydrate = "write hydrates with +: CuSO4+5H2O";

class Notices : public ::testing::Test {
protected:
    void SetUp() override { Open(&browser_); }
    void TearDown() override
    {
        test::CloseMessageBoxes();
        window_.reset();
    }

    void Open(Browser* browser)
    {
        window_.reset();
        Desktop desktop;
        desktop.launcher = &launcher_;
        desktop.help = &help_;
        desktop.browser = browser;
        desktop.homePage = "https://zelk.example/home";
        window_ = std::make_unique<Zelk>(common_, desktop);
        ASSERT_TRUE(test::ShowActive(*window_));
        ASSERT_TRUE(QTest::qWaitFor([this] { return Text1()->hasFocus(); }));
    }

    TextArea* Text1() const { return window_->findChild<TextArea*>(QStringLiteral("Text1")); }
    QLabel* Messages() const { return window_->findChild<QLabel*>(QStringLiteral("Messages")); }
    QLabel* Notice() const { return window_->findChild<QLabel*>(QStringLiteral("Notices")); }
    // A label's text while it is shown.
    static QString Shown(const QLabel* label) { return label->isVisible() ? label->text() : QStringLiteral("<hidden>"); }
    QWidget* Composition() const { return window_->findChild<QWidget*>(QStringLiteral("Composition")); }
    QString CompositionLabel(const char* name) const
    {
        return Shown(Composition()->findChild<QLabel*>(QString::fromLatin1(name)));
    }

    // Each character a key of its own; one beyond Latin-1 (a subscript
    // digit) as a key that only brings its text, as a keyboard layout or an
    // input method gives it.
    void Type(const QString& text)
    {
        for (const QChar c : text) {
            if (c.unicode() < 0x100) {
                QTest::keyClicks(Text1(), QString(c));
            } else {
                QTest::sendKeyEvent(QTest::Press, Text1(), Qt::Key_unknown, QString(c), Qt::NoModifier);
                QTest::sendKeyEvent(QTest::Release, Text1(), Qt::Key_unknown, QString(c), Qt::NoModifier);
            }
        }
    }
    void Line(const QString& text)
    {
        Type(text);
        QTest::keyClick(Text1(), Qt::Key_Return);
    }
    std::vector<QMessageBox*> Boxes() const
    {
        std::vector<QMessageBox*> boxes;
        for (QMessageBox* box : window_->findChildren<QMessageBox*>()) {
            if (box->isVisible())
                boxes.push_back(box);
        }
        return boxes;
    }
    std::string Folder() const { return std::filesystem::current_path().string(); }

    test::WindowFolder dir_;  // current for the test's life
    Common common_;
    test::RecordingLauncher launcher_;
    test::RecordingHelpViewer help_;
    test::RecordingBrowser browser_;
    std::unique_ptr<Zelk> window_;
};

TEST_F(Notices, a_line_not_read_to_its_end_gets_a_notice_of_its_own_colour_until_typing_goes_on)
{
    const QRect consoleBefore = Text1()->geometry();
    Line(QStringLiteral("CuSO4·5H2O"));
    // The value and the console's text are as before: the anhydrous mass.
    EXPECT_EQ(Text1()->Text(), "CuSO4·5H2O\r\n=  159.602\r\n");
    EXPECT_EQ(Shown(Messages()), QStringLiteral("<hidden>"));
    EXPECT_EQ(Shown(Notice()),
              QStringLiteral("Note: not read from column 6: ·5H2O — ") + QString::fromLatin1(kHydrate));

    // It takes the foot of the console as the messages do, in blue, not in
    // the messages' red.
    const QRect strip = Notice()->geometry();
    EXPECT_EQ(strip.bottom(), consoleBefore.bottom());
    EXPECT_EQ(Text1()->geometry().bottom() + 1, strip.top());
    const QImage image = Notice()->grab().toImage();
    EXPECT_EQ(image.pixelColor(2, image.height() - 3).rgb(), QColor(0xee, 0xf4, 0xff).rgb());
    EXPECT_EQ(image.pixelColor(0, image.height() / 2).rgb(), QColor(0x00, 0x30, 0x78).rgb());

    // The next key that changes the text hides it, as it hides messages.
    Type(QStringLiteral("N"));
    EXPECT_EQ(Shown(Notice()), QStringLiteral("<hidden>"));
    EXPECT_EQ(Text1()->geometry(), consoleBefore);
    // Escape too.
    QTest::keyClick(Text1(), Qt::Key_Backspace);
    Line(QStringLiteral("2 H2O"));
    ASSERT_TRUE(Notice()->isVisible());
    QTest::keyClick(Text1(), Qt::Key_Escape);
    EXPECT_FALSE(Notice()->isVisible());
}

TEST_F(Notices, each_likely_meaning_gets_its_hint_and_a_line_read_to_its_end_none)
{
    struct Case {
        const char* line;
        const char* result;
        const char* notice;  // nullptr: none
    };
    const Case cases[] = {
        {"Cu(NO3)2·3H2O", "=  187.554", "Note: not read from column 9: ·3H2O — write hydrates with +: CuSO4+5H2O"},
        {"K4[Fe(CN)6]", "=  156.392", "Note: not read from column 3: [Fe(CN)6] — square brackets are not groups: use ( )"},
        {"2 H2O", "=  0", "Note: not read from column 2: “ H2O” — blanks end the formula"},
        {" NaCl", "=  0", "Note: not read from column 1: “ NaCl” — blanks end the formula"},
        {"C₆H₁₂O₆", "=  12.011", "Note: not read from column 2: ₆H₁₂O₆ — use plain digits for counts"},
        {"O1,5", "=  15.999", "Note: not read from column 3: ,5 — use a point as the decimal mark"},
        {"CuSO4.5H2O", "=  185.6165", nullptr},
        {"Fe+3", "=  58.845", nullptr},
        {"CuSO4+5H2O", "=  249.677", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Text1()->ReplaceAllText("");
        common_.LastValue = 0;
        Line(QString::fromUtf8(c.line));
        EXPECT_EQ(Text1()->Text(), std::string(c.line) + "\r\n" + c.result + "\r\n");
        EXPECT_EQ(Shown(Notice()), c.notice != nullptr ? QString::fromUtf8(c.notice) : QStringLiteral("<hidden>"));
        EXPECT_EQ(Shown(Messages()), QStringLiteral("<hidden>"));
    }
}

TEST_F(Notices, a_line_with_a_formula_message_shows_the_message_alone)
{
    Line(QStringLiteral("Xx2"));
    EXPECT_EQ(Shown(Messages()), QStringLiteral("Formula ERR  (Unknown element)"));
    EXPECT_EQ(Shown(Notice()), QStringLiteral("<hidden>"));
}

TEST_F(Notices, the_composition_window_says_what_was_not_read_and_when_the_line_had_errors)
{
    // A line before the window was first opened: it says so when it opens.
    Line(QStringLiteral("CuSO4·5H2O"));
    QTest::keyClick(Text1(), Qt::Key_F3);
    ASSERT_NE(Composition(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([this] { return Composition()->isVisible(); }));
    EXPECT_EQ(CompositionLabel("CompositionHill"), QStringLiteral("Hill formula: CuO4S"));
    EXPECT_EQ(CompositionLabel("CompositionNote"),
              QStringLiteral("Not read: ·5H2O (from column 6) — ") + QString::fromLatin1(kHydrate));

    // It follows each Enter: a line with errors, then a clean one.
    Line(QStringLiteral("(NH4)2Fe(SO4)2+6H2O"));
    EXPECT_EQ(Shown(Messages()), QStringLiteral("Formula ERR  (Paren usage)"));
    EXPECT_EQ(CompositionLabel("CompositionTotal"), QStringLiteral("Total: 144.168"));
    EXPECT_EQ(CompositionLabel("CompositionNote"),
              QStringLiteral("This is the composition of a line with errors: only what was counted is in it."));
    Line(QStringLiteral("H2O"));
    EXPECT_EQ(CompositionLabel("CompositionHill"), QStringLiteral("Hill formula: H2O"));
    EXPECT_EQ(CompositionLabel("CompositionNote"), QStringLiteral("<hidden>"));

    // A command leaves it about the last formula; a loaded element file,
    // after which the result has no composition, takes it away.
    Line(QStringLiteral(" NaCl"));
    Line(QStringLiteral("data"));
    EXPECT_EQ(CompositionLabel("CompositionNote"),
              QStringLiteral("Not read: “ NaCl” (from column 1) — blanks end the formula"));
    dir_.Write("two.dat", "Aa,1,10\r\nBb,2,20\r\n");
    window_->activateWindow();
    Text1()->setFocus();
    Line(QStringLiteral("xchg two.dat"));
    EXPECT_EQ(CompositionLabel("CompositionNote"), QStringLiteral("<hidden>"));
    EXPECT_EQ(CompositionLabel("CompositionHill"), QStringLiteral("Hill formula: none"));
}

TEST_F(Notices, xchg_says_what_it_loaded_and_where_it_looked_for_a_file_it_could_not)
{
    dir_.Write("two.dat", "Aa,1,10\r\nBb,2,20\r\n");
    Line(QStringLiteral("xchg two.dat"));
    EXPECT_EQ(Text1()->Text(), "xchg two.dat\r\n");  // no result line
    EXPECT_EQ(common_.ElemCount, 2);
    EXPECT_EQ(Shown(Notice()), QStringLiteral("Loaded two.dat: 2 elements"));
    EXPECT_EQ(Shown(Messages()), QStringLiteral("<hidden>"));

    struct Case {
        const char* line;
        const char* message;
        std::string notice;
    };
    std::filesystem::create_directory("sub");
    dir_.Write("sub/empty.dat", "");
    const Case cases[] = {
        {"xchg missing.dat", "Formula ERR  (Element name)",
         "Note: \"missing.dat\" was not loaded: there is no element data file \"missing.dat\" (looked for in the "
         "folder \"" + Folder() + "\")."},
        {"Xchg sub/gone.dat", "Formula ERR  (Unknown element)",
         "Note: \"sub/gone.dat\" was not loaded: there is no element data file \"sub/gone.dat\" (looked for in the "
         "folder \"" + Folder() + "/sub\")."},
        {"xchg sub", "Formula ERR  (Element name)",  // a folder is no element data file
         "Note: \"sub\" was not loaded: there is no element data file \"sub\" (looked for in the folder \"" +
             Folder() + "\")."},
        {"xchg sub/empty.dat", "Formula ERR  (Element name)",
         "Note: \"sub/empty.dat\" in the folder \"" + Folder() +
             "/sub\" holds no element: every symbol is unknown until another element data file is loaded."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Text1()->ReplaceAllText("");
        Line(QString::fromLatin1(c.line));
        // Still a faulty formula line, as before.
        EXPECT_EQ(Text1()->Text(), std::string(c.line) + "\r\n=  0\r\n");
        EXPECT_EQ(common_.ElemCount, 2);
        EXPECT_EQ(Shown(Messages()), QString::fromLatin1(c.message));
        EXPECT_EQ(Shown(Notice()), QString::fromStdString(c.notice));
        // The notice is below the message, at the console's foot.
        EXPECT_EQ(Messages()->geometry().bottom() + 1, Notice()->geometry().top());
    }

    // "xchg" alone loads nothing and names no file: the message alone.
    Text1()->ReplaceAllText("");
    Line(QStringLiteral("xchg"));
    EXPECT_EQ(Shown(Messages()), QStringLiteral("Formula ERR  (Element name)"));
    EXPECT_EQ(Shown(Notice()), QStringLiteral("<hidden>"));
}

TEST_F(Notices, web_without_a_browser_names_the_address)
{
    Open(nullptr);
    Line(QStringLiteral("web"));
    ASSERT_EQ(Boxes().size(), 1U);
    EXPECT_EQ(Boxes()[0]->text(),
              QStringLiteral("The home page https://zelk.example/home cannot be shown: no browser was found."));
    EXPECT_EQ(Text1()->Text(), "web\r\n");

    // A browser's own message is shown as it says it.
    test::CloseMessageBoxes();
    Open(&browser_);
    browser_.failWith = "The page https://zelk.example/home cannot be shown: no browser was found.";
    Line(QStringLiteral("web"));
    EXPECT_EQ(browser_.calls, (std::vector<std::string>{"navigate https://zelk.example/home"}));
    ASSERT_EQ(Boxes().size(), 1U);
    EXPECT_EQ(Boxes()[0]->text(), QString::fromStdString(*browser_.failWith));
}

}  // namespace
}  // namespace zelk
