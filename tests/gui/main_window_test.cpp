// The main window driven with real key and mouse events.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QPalette>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <unistd.h>

#include "board/board.h"
#include "common/version.h"
#include "console/large_text.h"
#include "console/text_area.h"
#include "console/zelk_window.h"
#include "desktop/busy_cursor.h"
#include "desktop/quit_signals.h"
#include "runtime/files.h"
#include "tests/support/contrast.h"
#include "tests/support/recording_platform.h"
#include "tests/support/window_folder.h"
#include "tests/support/window_helpers.h"
#include "tests/support/list_window.h"

namespace zelk {

// The print surface lies under the console, out of sight: the tests read
// its lines here.
struct test::WindowProbe {
    static const std::vector<std::string>& PrintedLines(const Zelk& window) { return window.printed_; }
};

namespace {

using test::RecordingBrowser;
using test::RecordingHelpViewer;
using test::RecordingLauncher;

std::string Slurp(const std::string& name) { return ReadWholeFile(name).value_or("<missing>"); }

// Clicks the button `button` of the modal question `box` each time it shows
// (it runs an event loop of its own).
class PressWhenAsked {
public:
    PressWhenAsked(const char* box, const char* button)
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [box, button] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* question = qobject_cast<QMessageBox*>(w);
                if (question == nullptr || !question->isVisible() || question->objectName() != QLatin1String(box))
                    continue;
                if (auto* b = question->findChild<QPushButton*>(QLatin1String(button)))
                    QTest::mouseClick(b, Qt::LeftButton);
            }
        });
        timer_.start();
    }

private:
    QTimer timer_;
};

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        QApplication::clipboard()->clear();
        Open();
    }
    void TearDown() override
    {
        test::CloseMessageBoxes();
        window_.reset();
    }

    void Open()
    {
        Desktop desktop;
        desktop.launcher = &launcher_;
        desktop.help = &help_;
        desktop.browser = &browser_;
        desktop.homePage = "file:///usr/share/zelk/zelk-help.html";
        window_ = std::make_unique<Zelk>(common_, desktop);
        ASSERT_TRUE(test::ShowActive(*window_));
        ASSERT_TRUE(QTest::qWaitFor([this] { return text1()->hasFocus(); }));
    }

    // The window's controls, by their names.
    TextArea* text1() const { return window_->findChild<TextArea*>(QStringLiteral("Text1")); }
    QPushButton* Button(const char* name) const { return window_->findChild<QPushButton*>(QString::fromLatin1(name)); }
    QPushButton* clr() const { return Button("Command1"); }
    QPushButton* resume() const { return Button("Command2"); }
    QPushButton* helpButton() const { return Button("Command3"); }
    QPushButton* data() const { return Button("Command4"); }
    QLabel* messageLabel() const { return window_->findChild<QLabel*>(QStringLiteral("Messages")); }
    Board* listWindow() const { return window_->findChild<Board*>(); }
    const std::vector<std::string>& printed() const { return test::WindowProbe::PrintedLines(*window_); }

    void Type(const QString& text) { QTest::keyClicks(text1(), text); }
    void Enter() { QTest::keyClick(text1(), Qt::Key_Return); }
    void Line(const QString& text)
    {
        Type(text);
        Enter();
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : window_.get();
        QTest::keyClick(target, key, mods);
    }
    LargeText* large() const { return window_->findChild<LargeText*>(QStringLiteral("LargeText")); }
    // Resume, and the event loop turned until a stepwise load has ended.
    void ResumeAndWait()
    {
        QTest::mouseClick(resume(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([this] { return !large()->Loading(); }, 60000));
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

    test::WindowFolder dir_;  // current for the test's life
    Common common_;
    RecordingLauncher launcher_;
    RecordingHelpViewer help_;
    RecordingBrowser browser_;
    std::unique_ptr<Zelk> window_;
};

TEST_F(MainWindow, opens_as_designed)
{
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("Orunoの分子量計算 Zelk ") + QString::fromLatin1(kVersion));
    EXPECT_EQ(window_->size(), QSize(332, 212));  // 4980 x 3180 twips
    EXPECT_EQ(text1()->Text(), "");
    EXPECT_EQ(common_.ElemCount, 118);
    EXPECT_EQ(text1()->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(text1()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_TRUE(text1()->verticalScrollBar()->isVisible());
    EXPECT_DOUBLE_EQ(text1()->font().pointSizeF(), 14.25);
    ASSERT_NE(window_->findChild<QMenu*>(), nullptr);
    EXPECT_FALSE(window_->findChild<QMenu*>()->menuAction()->isVisible());
    EXPECT_FALSE(window_->windowIcon().isNull());

    // The buttons are painted in their own colours.
    struct ButtonCase {
        QPushButton* button;
        const char* caption;
        QColor colour;
    };
    const ButtonCase buttons[] = {
        {clr(), "CLR", QColor(255, 192, 128)},
        {resume(), "Resume", QColor(192, 192, 255)},
        {helpButton(), "?", QColor(255, 192, 128)},
        {data(), "Data", QColor(255, 192, 128)},
    };
    for (const ButtonCase& b : buttons) {
        EXPECT_EQ(b.button->text(), QString::fromUtf8(b.caption));
        const QImage image = b.button->grab().toImage();
        EXPECT_EQ(image.pixelColor(4, image.height() - 5).rgb(), b.colour.rgb()) << b.caption;
        EXPECT_EQ(b.button->height(), 25) << b.caption;  // 375 twips
    }
    const QImage console = text1()->viewport()->grab().toImage();
    EXPECT_EQ(console.pixelColor(console.width() - 3, console.height() - 3).rgb(), QColor(255, 255, 192).rgb());

    // Tab goes from the console through the buttons in order.
    const QWidget* expected[] = {clr(), resume(), helpButton(), data()};
    for (const QWidget* next : expected) {
        Key(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next);
    }
}

TEST_F(MainWindow, opens_normally_without_an_element_data_file)
{
    window_.reset();
    std::filesystem::remove("MW.DAT");
    common_ = Common();
    Open();
    EXPECT_EQ(common_.ElemCount, 0);
    Line("H2O");
    EXPECT_EQ(text1()->Text(), "H2O\r\n=  0\r\n");
    EXPECT_EQ(printed(), std::vector<std::string>{"Formula ERR  (Unknown element)"});
}

TEST_F(MainWindow, enter_answers_with_the_result_line_and_opens_the_next_line)
{
    Line("H2O");
    EXPECT_EQ(text1()->Text(), "H2O\r\n=  18.015\r\n");
    EXPECT_EQ(text1()->textCursor().position(), text1()->document()->characterCount() - 1);
    Line("*2");
    Line("CuSO4+5H2O");
    EXPECT_EQ(text1()->Text(), "H2O\r\n=  18.015\r\n*2\r\n=  36.03\r\nCuSO4+5H2O\r\n=  249.677\r\n");
    EXPECT_FLOAT_EQ(common_.LastValue, 249.677F);
    EXPECT_FALSE(messageLabel()->isVisible());
}

TEST_F(MainWindow, every_enter_key_and_every_paste_gives_cr_lf_line_breaks)
{
    Enter();  // an empty console: only the line break
    EXPECT_EQ(text1()->Text(), "\r\n");
    QTest::keyClick(text1(), Qt::Key_Enter, Qt::KeypadModifier);
    Type("H");
    QTest::keyClick(text1(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(text1()->Text(), "\r\n\r\n=  0\r\nH\r\n=  1.008\r\n");

    QApplication::clipboard()->setText(QStringLiteral("a\nb\r\nc\rd"));
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(text1()->Text(), "\r\n\r\n=  0\r\nH\r\n=  1.008\r\na\r\nb\r\nc\r\nd");
}

TEST_F(MainWindow, enter_with_the_caret_inside_loses_the_text_after_it)
{
    Line("NaCl");
    Line("H2O");
    // Back to the end of the first line.
    Key(Qt::Key_Home, Qt::ControlModifier);
    Key(Qt::Key_End);
    Enter();
    EXPECT_EQ(text1()->Text(), "NaCl\r\n=  58.44\r\n");

    // At position 0 the whole text goes and the previous result is repeated.
    Key(Qt::Key_Home, Qt::ControlModifier);
    Enter();
    EXPECT_EQ(text1()->Text(), "\r\n=  58.44\r\n");
}

TEST_F(MainWindow, a_faulty_formula_shows_its_message_above_the_buttons_until_a_change_or_escape)
{
    const QRect consoleBefore = text1()->geometry();
    const QPoint clrAt = clr()->pos();
    for (int i = 0; i < 12; ++i)  // more lines than the console shows
        Line("H2O");
    Line("Xx2");
    EXPECT_TRUE(text1()->Text().ends_with("Xx2\r\n=  0\r\n"));
    EXPECT_EQ(printed(), std::vector<std::string>{"Formula ERR  (Unknown element)"});
    QLabel* label = messageLabel();
    ASSERT_TRUE(label->isVisible());
    EXPECT_EQ(label->text(), QStringLiteral("Formula ERR  (Unknown element)"));

    // The strip lies at the console's foot, above the buttons, which stay
    // where they were; the caret's line and the line the message is about
    // are in sight above it.
    const QRect strip = label->geometry();
    EXPECT_EQ(strip.left(), consoleBefore.left());
    EXPECT_EQ(strip.width(), consoleBefore.width());
    EXPECT_EQ(strip.bottom(), consoleBefore.bottom());
    EXPECT_LT(strip.bottom(), clr()->geometry().top());
    EXPECT_EQ(clr()->pos(), clrAt);
    EXPECT_EQ(text1()->geometry().bottom() + 1, strip.top());
    const QRect viewport(text1()->viewport()->mapTo(window_.get(), QPoint(0, 0)), text1()->viewport()->size());
    const QRect caret = text1()->cursorRect().translated(viewport.topLeft());
    EXPECT_TRUE(viewport.contains(caret));
    EXPECT_FALSE(caret.intersects(strip));
    QTextCursor faulty(text1()->document()->findBlockByNumber(text1()->document()->blockCount() - 3));
    ASSERT_EQ(faulty.block().text(), QStringLiteral("Xx2"));
    const QRect faultyLine = text1()->cursorRect(faulty).translated(viewport.topLeft());
    EXPECT_TRUE(viewport.contains(faultyLine));
    EXPECT_FALSE(faultyLine.intersects(strip));

    // A modifier alone and a caret move leave it; Escape dismisses it and the
    // console has its whole place again.
    Key(Qt::Key_Shift);
    Key(Qt::Key_Control);
    Key(Qt::Key_Up);
    EXPECT_TRUE(label->isVisible());
    Key(Qt::Key_Escape);
    EXPECT_FALSE(label->isVisible());
    EXPECT_EQ(text1()->geometry(), consoleBefore);

    // The next key that changes the text dismisses it too.
    Key(Qt::Key_End, Qt::ControlModifier);
    Line("Xx2");
    ASSERT_TRUE(label->isVisible());
    Type("N");
    EXPECT_FALSE(label->isVisible());
    EXPECT_TRUE(text1()->Text().ends_with("Xx2\r\n=  0\r\nN"));
    // The surface keeps its lines until an element data file is loaded.
    EXPECT_EQ(printed().size(), 2U);
}

TEST_F(MainWindow, messages_wrap_between_words_in_a_narrow_window)
{
    window_->resize(187, 120);
    ASSERT_TRUE(QTest::qWaitFor([this] { return window_->size() == QSize(187, 120); }));
    Line("Xx2");
    QLabel* label = messageLabel();
    ASSERT_TRUE(label->isVisible());
    EXPECT_TRUE(label->wordWrap());
    // "Formula ERR  (Unknown element)" does not fit on one line there: it
    // takes more lines, each word whole.
    const QFontMetrics metrics(label->font());
    EXPECT_GT(metrics.horizontalAdvance(label->text()), label->contentsRect().width());
    EXPECT_GE(label->height(), 2 * metrics.lineSpacing());
    EXPECT_LT(label->geometry().bottom(), clr()->geometry().top());
}

TEST_F(MainWindow, edit_keys_are_the_windows_own)
{
    Line("H2O");
    // Ctrl+A selects the whole console, Ctrl+X cuts it to the clipboard.
    Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(ToConsoleText(text1()->textCursor().selectedText()), "H2O\r\n=  18.015\r\n");
    Key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(text1()->Text(), "");
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("H2O\n=  18.015\n"));
    // Ctrl+V puts it back at the caret.
    Key(Qt::Key_V, Qt::ControlModifier);
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(text1()->Text(), "H2O\r\n=  18.015\r\nH2O\r\n=  18.015\r\n");

    // Del with nothing selected does nothing; with a selection removes it.
    Key(Qt::Key_Home, Qt::ControlModifier);
    Key(Qt::Key_Delete);
    EXPECT_EQ(text1()->Text(), "H2O\r\n=  18.015\r\nH2O\r\n=  18.015\r\n");
    Key(Qt::Key_Right, Qt::ShiftModifier);
    Key(Qt::Key_Delete);
    EXPECT_EQ(text1()->Text(), "2O\r\n=  18.015\r\nH2O\r\n=  18.015\r\n");

    // Ctrl+C is the console's own copy; cutting nothing keeps the clipboard.
    Key(Qt::Key_Right, Qt::ShiftModifier);
    Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("2"));
    Key(Qt::Key_End);
    Key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("2"));

    // Ctrl+V with an empty clipboard removes the selection.
    QApplication::clipboard()->clear();
    Key(Qt::Key_A, Qt::ControlModifier);
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(text1()->Text(), "");
}

TEST_F(MainWindow, edit_keys_act_on_the_console_while_a_button_has_the_focus)
{
    Line("H2O");
    resume()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([this] { return resume()->hasFocus(); }));
    Key(Qt::Key_A, Qt::ControlModifier);
    Key(Qt::Key_Delete);
    EXPECT_EQ(text1()->Text(), "");
    EXPECT_TRUE(resume()->hasFocus());
}

TEST_F(MainWindow, a_click_on_a_button_leaves_the_keys_to_the_console)
{
    Line("H2O");
    QTest::mouseClick(clr(), Qt::LeftButton);
    EXPECT_TRUE(text1()->hasFocus());
    EXPECT_EQ(clr()->focusPolicy(), Qt::TabFocus);  // Tab still reaches it
    // Space and typing go into the console; CLR is not pressed again.
    Type("NaCl");
    Key(Qt::Key_Space);
    Enter();
    EXPECT_EQ(text1()->Text(), "NaCl \r\n=  58.44\r\n");
    EXPECT_EQ(Slurp("Zelk.$$$"), "H2O\r\n=  18.015\r\n\r\n");
    window_->close();
    EXPECT_EQ(Slurp("Zelk.$$$"), "NaCl \r\n=  58.44\r\n\r\n");
}

TEST_F(MainWindow, enter_and_space_press_a_focused_button)
{
    Line("H2O");
    struct Press {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    for (const Press press : {Press{Qt::Key_Return, Qt::NoModifier}, Press{Qt::Key_Enter, Qt::KeypadModifier},
                              Press{Qt::Key_Space, Qt::NoModifier}}) {
        const std::string before = text1()->Text();
        clr()->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([this] { return clr()->hasFocus(); }));
        QTest::keyClick(clr(), press.key, press.modifiers);
        EXPECT_EQ(text1()->Text(), "") << press.key;
        EXPECT_EQ(Slurp("Zelk.$$$"), before + "\r\n") << press.key;
        QTest::keyClick(resume(), press.key, press.modifiers);  // not focused: nothing
        resume()->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([this] { return resume()->hasFocus(); }));
        QTest::keyClick(resume(), press.key, press.modifiers);
        EXPECT_EQ(text1()->Text(), before + "\r\n") << press.key;
    }
}

// Each whole-text change of the console is one edit that Ctrl+Z takes back
// and Ctrl+Shift+Z or Ctrl+Y makes again.
TEST_F(MainWindow, clr_resume_and_the_edit_keys_are_undone_and_redone)
{
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::function<void()> act;
    };
    const auto nothing = [] {};
    const Case cases[] = {
        {"CLR", nothing, [this] { QTest::mouseClick(clr(), Qt::LeftButton); }},
        {"clear", [this] { Type("clear"); }, [this] { Enter(); }},
        {"clr", [this] { Type("clr"); }, [this] { Enter(); }},
        {"Resume", [] { ASSERT_TRUE(WriteFileAtomic("Zelk.$$$", "NaCl\r\n=  58.44\r\n")); },
         [this] { QTest::mouseClick(resume(), Qt::LeftButton); }},
        {"resume", [this] { ASSERT_TRUE(WriteFileAtomic("Zelk.$$$", "NaCl\r\n")); Type("resume"); },
         [this] { Enter(); }},
        {"Ctrl+X", [this] { Key(Qt::Key_A, Qt::ControlModifier); }, [this] { Key(Qt::Key_X, Qt::ControlModifier); }},
        {"Delete", [this] { Key(Qt::Key_A, Qt::ControlModifier); }, [this] { Key(Qt::Key_Delete); }},
        {"Ctrl+V",
         [this] {
             QApplication::clipboard()->setText(QStringLiteral("O2\nN2"));
             Key(Qt::Key_A, Qt::ControlModifier);
         },
         [this] { Key(Qt::Key_V, Qt::ControlModifier); }},
        {"Enter inside a line",
         [this] {
             Key(Qt::Key_Home, Qt::ControlModifier);
             Key(Qt::Key_End);
         },
         [this] { Enter(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        text1()->ReplaceAllText("");
        Line("H2O");
        Line("CuSO4+5H2O");
        c.prepare();
        const std::string before = text1()->Text();
        c.act();
        const std::string after = text1()->Text();
        ASSERT_NE(after, before);
        Key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(text1()->Text(), before);
        Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(text1()->Text(), after);
        Key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(text1()->Text(), before);
        Key(Qt::Key_Y, Qt::ControlModifier);
        EXPECT_EQ(text1()->Text(), after);
    }
}

TEST_F(MainWindow, a_clr_of_a_console_beyond_the_undo_bound_is_kept_by_the_save_file)
{
    // Lines of 63 characters and a line break: 64 characters each.
    const std::string line = std::string(63, 'H') + "\r\n";
    std::string atBound;
    for (qsizetype i = 0; i < kUndoableRemoval / 64; ++i)
        atBound += line;
    for (const bool beyond : {false, true}) {
        SCOPED_TRACE(beyond ? "beyond the bound" : "at the bound");
        const std::string text = beyond ? atBound + "H" : atBound;
        text1()->SetText(text);
        ASSERT_EQ(text1()->document()->characterCount() - 1, kUndoableRemoval + (beyond ? 1 : 0));
        QTest::mouseClick(clr(), Qt::LeftButton);
        EXPECT_EQ(text1()->Text(), "");
        // (Compared as a whole: a megabyte in a failure message helps nobody.)
        EXPECT_TRUE(Slurp("Zelk.$$$") == text + "\r\n");
        Key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(text1()->Text() == (beyond ? "" : text));
        QTest::mouseClick(resume(), Qt::LeftButton);
        // A text of this size goes in stepwise.
        EXPECT_TRUE(QTest::qWaitFor([&] { return text1()->Text() == text + "\r\n"; }));

        // The word on a line of its own, inside the Enter's own edit: with it
        // the console holds as many characters as before.
        const std::string shorter = atBound.substr(beyond ? 4 : 5);
        text1()->SetText(shorter);
        Type("clear");
        Enter();
        EXPECT_EQ(text1()->Text(), "\r\n");
        EXPECT_TRUE(Slurp("Zelk.$$$") == shorter + "clear\r\n");
        Key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(text1()->Text() == (beyond ? "" : shorter + "clear"));
    }
}

TEST_F(MainWindow, clr_saves_then_empties_and_resume_brings_the_text_back)
{
    Line("H2O");
    QTest::mouseClick(clr(), Qt::LeftButton);
    EXPECT_EQ(text1()->Text(), "");
    EXPECT_EQ(Slurp("Zelk.$$$"), "H2O\r\n=  18.015\r\n\r\n");
    QTest::mouseClick(resume(), Qt::LeftButton);
    EXPECT_EQ(text1()->Text(), "H2O\r\n=  18.015\r\n\r\n");

    // The typed words do the same; "clear" saves the console cut at the caret,
    // ending with the command line itself.
    Type("clear");
    Enter();
    EXPECT_EQ(Slurp("Zelk.$$$"), "H2O\r\n=  18.015\r\n\r\nclear\r\n");
    EXPECT_EQ(text1()->Text(), "\r\n");
    Line("Resume");
    EXPECT_EQ(text1()->Text(), "H2O\r\n=  18.015\r\n\r\nclear\r\n\r\n");
    EXPECT_FLOAT_EQ(common_.LastValue, 18.015F);  // commands leave it alone

    // Without a save file Resume empties the console.
    std::filesystem::remove("Zelk.$$$");
    QTest::mouseClick(resume(), Qt::LeftButton);
    EXPECT_EQ(text1()->Text(), "");
}

// A save file that is there but cannot be read (here a regular file whose
// read fails with EIO, also for root) leaves the console as it is.
TEST_F(MainWindow, a_resume_that_cannot_read_the_save_file_keeps_the_console_and_says_so)
{
    std::filesystem::create_symlink("/proc/self/mem", "Zelk.$$$");
    Line("H2O");
    const PressWhenAsked readLink("StrangeSaveFileQuestion", "ReadIt");  // a link is read only when told to
    QTest::mouseClick(resume(), Qt::LeftButton);
    EXPECT_EQ(text1()->Text(), "H2O\r\n=  18.015\r\n");
    const std::vector<QMessageBox*> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1U);
    EXPECT_TRUE(boxes[0]->text().contains(QStringLiteral("cannot read \"Zelk.$$$\"")));
}

TEST_F(MainWindow, a_clr_that_cannot_save_keeps_the_console_and_says_so)
{
    std::filesystem::create_directory("Zelk.$$$");
    Line("H2O");
    QTest::mouseClick(clr(), Qt::LeftButton);
    EXPECT_EQ(text1()->Text(), "H2O\r\n=  18.015\r\n");
    const std::vector<QMessageBox*> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1U);
    EXPECT_TRUE(boxes[0]->text().contains(QStringLiteral("Zelk.$$$")));
}

TEST_F(MainWindow, help_key_button_and_word_open_the_help_file)
{
    Key(Qt::Key_F1);
    QTest::mouseClick(helpButton(), Qt::LeftButton);
    QCoreApplication::sendPostedEvents();
    Line("help");
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(help_.opened, (std::vector<std::string>{"Zelk.chm", "Zelk.chm", "Zelk.chm"}));
    EXPECT_EQ(text1()->Text(), "help\r\n");  // no result line

    help_.failWith = "no viewer";
    Key(Qt::Key_F1);
    ASSERT_EQ(Boxes().size(), 1U);
    EXPECT_EQ(Boxes()[0]->text(), QStringLiteral("no viewer"));
}

TEST_F(MainWindow, web_navigates_the_browser_before_showing_it_each_time)
{
    Line("web");
    Line("Webster");
    const std::string page = "navigate file:///usr/share/zelk/zelk-help.html";
    EXPECT_EQ(browser_.calls, (std::vector<std::string>{page, "visible", page, "visible"}));
    EXPECT_EQ(text1()->Text(), "web\r\nWebster\r\n");
}

TEST_F(MainWindow, calc_and_edit_start_their_command_lines)
{
    Line("calc");
    Line("edit");
    Line("Edit My Notes.txt ");
    EXPECT_EQ(launcher_.started,
              (std::vector<std::string>{"calc.exe", "notepad.exe ", "notepad.exe My Notes.txt"}));
    EXPECT_TRUE(Boxes().empty());

    launcher_.failWith = "No calculator was found; ZELK_CALC can name one.";
    Line("calc");
    ASSERT_EQ(Boxes().size(), 1U);
    EXPECT_TRUE(Boxes()[0]->text().contains(QStringLiteral("ZELK_CALC")));
    EXPECT_EQ(text1()->Text(), "calc\r\nedit\r\nEdit My Notes.txt \r\ncalc\r\n");
}

TEST_F(MainWindow, data_shows_the_list_and_xchg_keeps_it_in_step)
{
    QTest::mouseClick(data(), Qt::LeftButton);
    Board* board = listWindow();
    ASSERT_NE(board, nullptr);
    EXPECT_TRUE(board->isVisible());
    EXPECT_TRUE(test::ListText(*board)->toPlainText().startsWith(QStringLiteral("H, He, Li, Be, ")));

    // xchg while the list is open rebuilds it.
    dir_.Write("two.dat", "Aa,1,10\r\nBb,2,20\r\n");
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    text1()->setFocus();
    Line("xchg two.dat");
    EXPECT_EQ(common_.ElemCount, 2);
    EXPECT_EQ(test::ListText(*board)->toPlainText(), QStringLiteral("Aa, Bb, "));
    EXPECT_EQ(text1()->Text(), "xchg two.dat\r\n");

    // Closed, it is gone; loading another file and opening it again shows that one.
    board->close();
    ASSERT_TRUE(QTest::qWaitFor([this] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return listWindow() == nullptr;
    }));
    dir_.Write("one.dat", "Zz,1,5\r\n");
    Line("xchg one.dat");
    Line("data");
    ASSERT_NE(listWindow(), nullptr);
    EXPECT_EQ(test::ListText(*listWindow())->toPlainText(), QStringLiteral("Zz, "));
}

TEST_F(MainWindow, edit_keys_in_the_list_window_are_its_own)
{
    Line("H2O");
    QTest::mouseClick(data(), Qt::LeftButton);
    Board* board = listWindow();
    ASSERT_NE(board, nullptr);
    board->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(board));
    QPlainTextEdit* list = test::ListText(*board);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(list, Qt::Key_Delete);  // deletes the character after the caret
    EXPECT_TRUE(list->toPlainText().startsWith(QStringLiteral(", He, ")));
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(list->textCursor().selectedText(), list->toPlainText());
    // The console is untouched by all of it.
    EXPECT_EQ(text1()->Text(), "H2O\r\n=  18.015\r\n");
    EXPECT_FALSE(text1()->HasSelection());
}

TEST_F(MainWindow, xchg_without_entries_is_a_faulty_formula)
{
    Line("H2O");
    Line("xchg nothing.dat");
    EXPECT_EQ(text1()->Text(), "H2O\r\n=  18.015\r\nxchg nothing.dat\r\n=  0\r\n");
    EXPECT_EQ(common_.ElemCount, 118);
    EXPECT_EQ(printed(), std::vector<std::string>{"Formula ERR  (Element name)"});
    EXPECT_TRUE(messageLabel()->isVisible());
}

TEST_F(MainWindow, layout_follows_the_client_area_within_its_bounds)
{
    // 187 x 67 pixels is the smallest client area of at least 2800 x 1000 twips.
    window_->resize(187, 67);
    ASSERT_TRUE(QTest::qWaitFor([this] { return window_->size() == QSize(187, 67); }));
    const int w = 187 * 15;
    const int h = 67 * 15;
    auto px = [](int twips) { return (twips + 7) / 15; };
    EXPECT_EQ(text1()->geometry(), QRect(px(10), px(10), px(w - 10), px(h - 550)));
    EXPECT_EQ(clr()->pos(), QPoint(px(w - 700), px(h - 460)));
    EXPECT_EQ(resume()->pos(), QPoint(px(w - 1650), px(h - 460)));
    EXPECT_EQ(helpButton()->pos(), QPoint(px(840), px(h - 460)));
    EXPECT_EQ(data()->pos(), QPoint(px(120), px(h - 460)));
    EXPECT_EQ(resume()->size(), QSize(57, 25));  // sizes are kept
    EXPECT_EQ(text1()->geometry().right() + 1, 187);        // the console reaches the right edge

    // One pixel narrower or lower is below the bound: nothing moves.
    const QRect before = text1()->geometry();
    const QPoint clrAt = clr()->pos();
    for (const QSize size : {QSize(186, 67), QSize(187, 66)}) {
        window_->resize(size);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window_->size() == size; }));
        EXPECT_EQ(text1()->geometry(), before);
        EXPECT_EQ(clr()->pos(), clrAt);
    }
    window_->resize(400, 300);
    ASSERT_TRUE(QTest::qWaitFor([this] { return window_->size() == QSize(400, 300); }));
    EXPECT_EQ(text1()->geometry(), QRect(1, 1, px(400 * 15 - 10), px(300 * 15 - 550)));
}

TEST_F(MainWindow, closing_saves_the_console_and_closes_the_list)
{
    Line("H2O");
    Type("NaCl");
    QTest::mouseClick(data(), Qt::LeftButton);
    QPointer<Board> board = listWindow();
    ASSERT_FALSE(board.isNull());
    window_->close();
    EXPECT_EQ(Slurp("Zelk.$$$"), "H2O\r\n=  18.015\r\nNaCl\r\n");
    EXPECT_TRUE(board.isNull() || !board->isVisible());
}

TEST_F(MainWindow, closing_after_clr_leaves_only_a_line_break)
{
    Line("H2O");
    QTest::mouseClick(clr(), Qt::LeftButton);
    window_->close();
    EXPECT_EQ(Slurp("Zelk.$$$"), "\r\n");
    // The next run's Resume gives that single line break.
    window_.reset();
    Open();
    // Resume offers the backup that CLR made; the save file is asked for.
    const PressWhenAsked saveFile("ResumeBackupQuestion", "ResumeSaveFile");
    QTest::mouseClick(resume(), Qt::LeftButton);
    EXPECT_EQ(text1()->Text(), "\r\n");
}

TEST_F(MainWindow, a_save_that_fails_at_a_quit_signal_is_told_on_stderr_and_the_window_still_closes)
{
    std::filesystem::create_directory("Zelk.$$$");
    Line("H2O");
    testing::internal::CaptureStderr();
    window_->CloseOnSignal(SIGTERM);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("could not be saved to \"Zelk.$$$\""), std::string::npos) << said;
    EXPECT_FALSE(window_->isVisible());
    EXPECT_TRUE(std::filesystem::is_directory("Zelk.$$$"));
}

// Each change of the console's text: how many characters it took out and
// put in, and whether the busy cursor was up while it was made.
class ChangeWatch {
public:
    struct Change {
        int characters;
        bool busy;
    };
    explicit ChangeWatch(QTextDocument* document)
    {
        QObject::connect(document, &QTextDocument::contentsChange, &context_, [this](int, int removed, int added) {
            const QCursor* cursor = QGuiApplication::overrideCursor();
            changes.push_back({removed + added, cursor != nullptr && cursor->shape() == Qt::BusyCursor});
        });
    }
    std::vector<Change> changes;

private:
    QObject context_;
};

TEST_F(MainWindow, work_on_a_large_console_shows_the_busy_cursor_while_it_runs)
{
    // A save file of more characters than the widget handles in about a
    // tenth of a second (a line break is one character there).
    const std::string pair = "CuSO4+5H2O\r\n=  249.677\r\n";
    std::string big;
    for (qsizetype characters = 0; characters <= kLongTextWork; characters += static_cast<qsizetype>(pair.size()) - 2)
        big += pair;
    dir_.Write("Zelk.$$$", big);

    struct Step {
        const char* name;
        std::function<void()> action;
        bool busy;
    };
    const std::vector<Step> steps = {
        {"Resume", [this] { ResumeAndWait(); }, true},
        {"Enter on the first line",
         [this] {
             QTextCursor cursor = text1()->textCursor();
             cursor.setPosition(3);
             text1()->setTextCursor(cursor);
             Enter();
         },
         true},
        {"Enter at the end of a small console", [this] { Line("H2O"); }, false},
        {"Resume again", [this] { ResumeAndWait(); }, true},
        {"a key at the end", [this] { Type("N"); }, false},
        {"CLR", [this] { QTest::mouseClick(clr(), Qt::LeftButton); }, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ChangeWatch watch(text1()->document());
        step.action();
        // A long change is made under the busy cursor, and a short edit
        // (the result line after it, a typed key) leaves the cursor alone.
        bool anyBusy = false;
        for (const ChangeWatch::Change& change : watch.changes) {
            if (change.characters > kLongTextWork) {
                EXPECT_TRUE(change.busy) << change.characters;
            }
            anyBusy = anyBusy || change.busy;
        }
        EXPECT_EQ(anyBusy, step.busy);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);  // and back after it
    }
    EXPECT_EQ(text1()->Text(), "");
    EXPECT_EQ(Slurp("Zelk.$$$").size(), big.size() + std::string("N\r\n").size());
}

TEST_F(MainWindow, a_focused_button_shows_a_frame_and_every_control_says_what_it_does)
{
    // Tab gives CLR the focus: its frame is drawn darker and wider, and
    // stands out from the button's colour.
    const QImage plain = clr()->grab().toImage();
    Key(Qt::Key_Tab);
    ASSERT_TRUE(clr()->hasFocus());
    const QImage focused = clr()->grab().toImage();
    const QColor face = focused.pixelColor(focused.width() / 2, focused.height() - 5);
    const QColor frame = focused.pixelColor(1, focused.height() / 2);
    EXPECT_NE(frame.rgb(), plain.pixelColor(1, plain.height() / 2).rgb());
    EXPECT_GE(test::Contrast(frame, face), 3.0) << frame.name().toStdString();

    struct Described {
        QWidget* control;
        const char* name;
        std::vector<const char*> words;  // in the tooltip
    };
    const Described controls[] = {
        {text1(), "Console", {"formula", "clear", "resume", "help", "data"}},
        {clr(), "CLR", {"clear", "clr", "Zelk.$$$"}},
        {resume(), "Resume", {"resume", "Zelk.$$$"}},
        {helpButton(), "Help", {"help"}},
        {data(), "Data", {"data"}},
    };
    for (const Described& d : controls) {
        EXPECT_EQ(d.control->accessibleName(), QString::fromUtf8(d.name));
        for (const char* word : d.words)
            EXPECT_TRUE(d.control->toolTip().contains(QString::fromUtf8(word))) << d.name << ": " << word;
    }
}

// A desktop with a dark colour scheme: its palette is the application's
// before the window is built.
class DarkDesktop : public MainWindow {
protected:
    void SetUp() override
    {
        previousStyle_ = QApplication::style()->name();
        previousPalette_ = QApplication::palette();
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QPalette dark;
        const QColor window(45, 45, 48), base(30, 30, 30), text(230, 230, 230);
        for (const auto role : {QPalette::Window, QPalette::Button, QPalette::AlternateBase})
            dark.setColor(role, window);
        dark.setColor(QPalette::Base, base);
        for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::BrightText})
            dark.setColor(role, text);
        dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
        dark.setColor(QPalette::HighlightedText, Qt::black);
        QApplication::setPalette(dark);
        MainWindow::SetUp();
    }
    void TearDown() override
    {
        MainWindow::TearDown();
        QApplication::setStyle(QStyleFactory::create(previousStyle_));
        QApplication::setPalette(previousPalette_);
    }

    QString previousStyle_;
    QPalette previousPalette_;
};

// The contrast of the text drawn in a control with the background it is drawn
// on: the background is read at `backgroundAt`, the text's colour is the
// drawn pixel that stands out most from it.
double DrawnContrast(QWidget* control, QPoint backgroundAt, const char* name)
{
    const QImage image = control->grab().toImage();
    const QColor background = image.pixelColor(backgroundAt);
    const QColor text = test::StrongestAgainst(image, image.rect().adjusted(3, 3, -3, -3), background);
    const double contrast = test::Contrast(text, background);
    std::printf("contrast %-8s %s on %s: %.2f:1\n", name, text.name().toStdString().c_str(),
                background.name().toStdString().c_str(), contrast);
    return contrast;
}

TEST_F(DarkDesktop, the_text_of_every_control_reads_on_its_light_background)
{
    Line("CuSO4+5H2O");
    text1()->setCursorWidth(0);  // only the glyphs are measured
    QWidget* viewport = text1()->viewport();
    // The backgrounds stay as designed.
    EXPECT_EQ(viewport->grab().toImage().pixelColor(viewport->width() - 3, viewport->height() - 3).rgb(),
              QColor(255, 255, 192).rgb());
    EXPECT_EQ(clr()->grab().toImage().pixelColor(4, clr()->height() - 5).rgb(), QColor(255, 192, 128).rgb());
    EXPECT_GE(DrawnContrast(viewport, QPoint(viewport->width() - 3, viewport->height() - 3), "console"), 4.5);
    for (QPushButton* button : {clr(), resume(), helpButton(), data()})
        EXPECT_GE(DrawnContrast(button, QPoint(4, button->height() - 5), button->text().toUtf8().constData()), 4.5);

    QTest::mouseClick(data(), Qt::LeftButton);
    Board* board = listWindow();
    ASSERT_NE(board, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(board));
    test::ListText(*board)->setCursorWidth(0);
    QWidget* list = test::ListText(*board)->viewport();
    EXPECT_EQ(list->grab().toImage().pixelColor(list->width() - 3, list->height() - 3).rgb(),
              QColor(255, 224, 192).rgb());
    EXPECT_GE(DrawnContrast(list, QPoint(list->width() - 3, list->height() - 3), "list"), 4.5);

    // Colours as the palettes give them, for what is not drawn yet.
    for (QWidget* control : std::initializer_list<QWidget*>{text1(), test::ListText(*board)})
        EXPECT_GE(test::Contrast(control->palette().color(QPalette::Text), control->palette().color(QPalette::Base)),
                  4.5);
}

TEST(QuitSignals, a_signal_becomes_a_request_on_the_event_loop)
{
    QuitSignals quit;
    ASSERT_TRUE(quit.Installed());
    QSignalSpy spy(&quit, &QuitSignals::quitRequested);
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
        spy.clear();
        ASSERT_EQ(::raise(signal), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return spy.count() > 0; }));
        EXPECT_EQ(spy.takeFirst().at(0).toInt(), signal);
    }
}

}  // namespace
}  // namespace zelk
