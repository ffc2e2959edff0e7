// Big texts in the main window: long lines, stepwise Resume and paste, their
// cancel, a close in the middle of one, and the size limit. Driven with real
// key and mouse events.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <fcntl.h>
#include <unistd.h>

#include "console/large_text.h"
#include "console/line_entry.h"
#include "console/text_area.h"
#include "console/zelk_window.h"
#include "runtime/files.h"
#include "tests/support/null_console.h"
#include "tests/support/window_folder.h"
#include "tests/support/window_helpers.h"

namespace zelk {
namespace {

std::string Slurp(const std::string& name) { return ReadWholeFile(name).value_or("<missing>"); }

// A console of formula lines of 80 characters, CR LF, of about `bytes`.
std::string Lines(std::size_t bytes, char element = 'H')
{
    const std::string line = std::string(78, element) + "\r\n";
    std::string text;
    while (text.size() < bytes)
        text += line;
    return text;
}

class LargeTextWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        QApplication::clipboard()->clear();
        window_ = std::make_unique<Zelk>(common_, Desktop{});
        ASSERT_TRUE(test::ShowActive(*window_));
        ASSERT_TRUE(QTest::qWaitFor([this] { return text1()->hasFocus(); }));
        usualFont_ = text1()->font();
        ASSERT_TRUE(usualFont_.kerning());
    }
    void TearDown() override
    {
        test::CloseMessageBoxes();
        window_.reset();
        QApplication::clipboard()->clear();
    }

    TextArea* text1() const { return window_->findChild<TextArea*>(QStringLiteral("Text1")); }
    QPushButton* clr() const { return window_->findChild<QPushButton*>(QStringLiteral("Command1")); }
    QPushButton* resume() const { return window_->findChild<QPushButton*>(QStringLiteral("Command2")); }
    LargeText* large() const { return window_->findChild<LargeText*>(QStringLiteral("LargeText")); }
    void Line(const QString& text)
    {
        QTest::keyClicks(text1(), text);
        QTest::keyClick(text1(), Qt::Key_Return);
    }
    void Paste() { QTest::keyClick(text1(), Qt::Key_V, Qt::ControlModifier); }
    // A drop at the caret, as a drag from another program brings it.
    void Drop(const QString& text)
    {
        QMimeData data;
        data.setText(text);
        QWidget* viewport = text1()->viewport();
        const QPoint at = text1()->cursorRect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
    }
    // The context menu opened at the caret, its Paste clicked.
    void ContextMenuPaste() { ContextMenuClick(QStringLiteral("edit-paste")); }
    // The context menu opened at the caret, its item `name` clicked.
    void ContextMenuClick(const QString& name)
    {
        QWidget* viewport = text1()->viewport();
        const QPoint at = text1()->cursorRect().center();
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &request);
        QMenu* menu = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (QMenu* shown : text1()->findChildren<QMenu*>()) {
                if (shown->isVisible())
                    menu = shown;
            }
            return menu != nullptr;
        }));
        QAction* item = nullptr;
        for (QAction* shown : menu->actions()) {
            if (shown->objectName() == name)
                item = shown;
        }
        ASSERT_NE(item, nullptr) << name.toStdString();
        ASSERT_TRUE(item->isEnabled());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        EXPECT_FALSE(menu->isVisible());
    }
    void WaitForLoad() { ASSERT_TRUE(QTest::qWaitFor([this] { return !large()->Loading(); }, 60000)); }
    QString ShownProblem() const
    {
        for (QMessageBox* box : window_->findChildren<QMessageBox*>()) {
            if (box->isVisible())
                return box->text();
        }
        return {};
    }
    // The layout for long lines: wrapped anywhere, the font without the
    // optional shaping and kerning. Asserts that it is all or nothing.
    bool WrapsAnywhere() const
    {
        const bool anywhere = text1()->wordWrapMode() == QTextOption::WrapAnywhere;
        const QFont font = text1()->font();
        const bool cheaper = !font.kerning() && (font.styleStrategy() & QFont::PreferNoShaping) != 0;
        EXPECT_EQ(anywhere, cheaper);
        EXPECT_EQ(font.family(), usualFont_.family());
        EXPECT_EQ(font.pointSizeF(), usualFont_.pointSizeF());
        return anywhere;
    }
    // Every line longer than kLongLine keeps its layout between paints.
    bool LongLinesKeepTheirLayout() const
    {
        for (QTextBlock block = text1()->document()->firstBlock(); block.isValid(); block = block.next()) {
            if (block.length() - 1 > kLongLine && !block.layout()->cacheEnabled())
                return false;
        }
        return true;
    }
    void TypeAtEnd(const QString& text)
    {
        text1()->moveCursor(QTextCursor::End);
        QTest::keyClicks(text1(), text);
    }

    test::WindowFolder dir_;  // current for the test's life
    QFont usualFont_;
    Common common_;
    std::unique_ptr<Zelk> window_;
};

TEST_F(LargeTextWindow, a_long_line_is_laid_out_the_cheaper_way_while_the_console_holds_one)
{
    // A line of 400,000 characters without a blank: wrapped at word
    // boundaries its layout alone takes minutes.
    const std::string longLine(400'000, 'O');
    struct Case {
        const char* name;
        std::function<void()> bringIn;
    };
    const std::vector<Case> cases = {
        {"Resume",
         [&] {
             dir_.Write("Zelk.$$$", "H2O\r\n" + longLine + "\r\nNaCl");
             QTest::mouseClick(resume(), Qt::LeftButton);
         }},
        {"paste", [&] {
             QApplication::clipboard()->setText(QStringLiteral("H2O\n") + QString::fromStdString(longLine) +
                                                QStringLiteral("\nNaCl"));
             Paste();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(WrapsAnywhere());
        c.bringIn();
        WaitForLoad();
        EXPECT_TRUE(WrapsAnywhere());
        EXPECT_TRUE(LongLinesKeepTheirLayout());
        EXPECT_EQ(text1()->Text(), "H2O\r\n" + longLine + "\r\nNaCl");  // the text as it came
        // CLR takes the long line away: word wrapping again.
        QTest::mouseClick(clr(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([this] { return !WrapsAnywhere(); }));
        EXPECT_EQ(text1()->Text(), "");
    }
    // Typed past the length (a short paste first: typing all of it would lay
    // the growing line out at every key), and a short line left after the
    // Enter's cut.
    QApplication::clipboard()->setText(QString(kLongLine - 1, u'H'));
    Paste();
    EXPECT_FALSE(WrapsAnywhere());
    QTest::keyClicks(text1(), QStringLiteral("HH"));
    EXPECT_TRUE(WrapsAnywhere());
    EXPECT_TRUE(LongLinesKeepTheirLayout());
    QTextCursor cursor = text1()->textCursor();
    cursor.setPosition(3);
    text1()->setTextCursor(cursor);
    QTest::keyClick(text1(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !WrapsAnywhere(); }));
    EXPECT_EQ(text1()->Text().substr(0, 5), "HHH\r\n");

    // Two short lines joined into a long one (Backspace at the second's
    // start), the joined line laid out the cheaper way from the join on.
    const QString half(kLongLine / 2 + 1, u'O');
    text1()->SetText((half + u'\n' + half).toStdString());
    EXPECT_FALSE(WrapsAnywhere());
    cursor = text1()->textCursor();
    cursor.setPosition(static_cast<int>(half.size()) + 1);
    text1()->setTextCursor(cursor);
    QTest::keyClick(text1(), Qt::Key_Backspace);
    EXPECT_TRUE(WrapsAnywhere());
    EXPECT_TRUE(LongLinesKeepTheirLayout());
    EXPECT_EQ(text1()->document()->blockCount(), 1);
}

TEST_F(LargeTextWindow, on_a_long_line_the_caret_selection_typing_and_enter_work_as_on_a_short_one)
{
    dir_.Write("Zelk.$$$", "H2O\r\n" + std::string(400'000, 'H'));
    QTest::mouseClick(resume(), Qt::LeftButton);
    WaitForLoad();
    ASSERT_TRUE(WrapsAnywhere());
    const QTextBlock line = text1()->document()->lastBlock();
    // The caret at the end is in sight; a click puts it where it points.
    EXPECT_TRUE(text1()->viewport()->rect().contains(text1()->cursorRect()));
    const QPoint inside(text1()->viewport()->width() / 2, text1()->cursorRect().center().y());
    const int pointed = text1()->cursorForPosition(inside).position();
    ASSERT_GT(pointed, line.position());
    QTest::mouseClick(text1()->viewport(), Qt::LeftButton, {}, inside);
    EXPECT_EQ(text1()->textCursor().position(), pointed);
    // Keys select in it and copy the selection.
    QTest::keyClick(text1(), Qt::Key_End, Qt::ControlModifier);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(text1(), Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(text1(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("HHH"));
    // Typing replaces the selection; Enter weighs the whole line.
    QTest::keyClicks(text1(), QStringLiteral("O"));
    const std::string typed = std::string(399'997, 'H') + "O";
    EXPECT_EQ(text1()->Text(), "H2O\r\n" + typed);
    Common alone = common_;
    alone.CurLine = typed;
    test::QuietSurface quiet;
    Evaluator evaluator;
    const std::string result = ResultLine(EvaluateCurLine(alone, quiet, evaluator));
    QTest::keyClick(text1(), Qt::Key_Return);
    EXPECT_EQ(text1()->Text(), "H2O\r\n" + typed + "\r\n" + result + "\r\n");
    EXPECT_TRUE(result.starts_with("=  40")) << result;
}

TEST_F(LargeTextWindow, a_drop_or_the_context_menu_paste_goes_as_ctrl_v_does)
{
    struct Way {
        const char* name;
        std::function<void(const QString&)> bringIn;
    };
    const std::vector<Way> ways = {
        {"drop", [this](const QString& text) { Drop(text); }},
        {"context menu paste",
         [this](const QString& text) {
             QApplication::clipboard()->setText(text);
             ContextMenuPaste();
             QApplication::clipboard()->clear();
         }},
    };
    const std::string big = Lines(2'000'000);
    QString bigText = QString::fromStdString(big);
    bigText.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        text1()->SetText("");
        QTest::keyClicks(text1(), QStringLiteral("H2O"));

        // Each line end becomes one CR LF.
        way.bringIn(QStringLiteral("a\nb\r\nc\rd"));
        EXPECT_FALSE(large()->Loading());
        EXPECT_EQ(text1()->Text(), "H2Oa\r\nb\r\nc\r\nd");

        // A big text goes in stepwise, with the busy cursor; Escape cancels it.
        const std::string before = text1()->Text();
        way.bringIn(bigText);
        ASSERT_TRUE(large()->Loading());
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
        QTest::keyClick(text1(), Qt::Key_Escape);
        EXPECT_FALSE(large()->Loading());
        EXPECT_EQ(text1()->Text(), before);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        way.bringIn(bigText);
        WaitForLoad();
        EXPECT_TRUE(text1()->Text() == before + big) << text1()->Text().size() << " bytes";

        // One character beyond what the console holds is refused.
        text1()->SetText("H2O");
        const qsizetype room = kMaxConsoleCharacters - (text1()->document()->characterCount() - 1);
        way.bringIn(QString(room + 1, u'H'));
        EXPECT_FALSE(large()->Loading());
        EXPECT_TRUE(ShownProblem().startsWith(QStringLiteral("The paste was refused: the console would hold "
                                                             "134,217,729 characters")))
            << ShownProblem().toStdString();
        EXPECT_EQ(text1()->Text(), "H2O");
        test::CloseMessageBoxes();
    }
}

TEST_F(LargeTextWindow, a_big_resume_goes_in_stepwise_and_escape_cancels_it_keeping_the_console)
{
    Line(QStringLiteral("H2O"));
    const std::string before = text1()->Text();
    const std::string big = Lines(20'000'000);
    dir_.Write("Zelk.$$$", big);

    QTest::mouseClick(resume(), Qt::LeftButton);
    ASSERT_TRUE(large()->Loading());  // the click has returned: the event loop turns
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
    // Keys other than Escape do nothing while it loads.
    QTest::keyClicks(text1(), QStringLiteral("N"));
    QTest::keyClick(text1(), Qt::Key_Escape);
    EXPECT_FALSE(large()->Loading());
    EXPECT_EQ(text1()->Text(), before);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(Slurp("Zelk.$$$") == big);
    // The console goes on as before, caret at its end.
    Line(QStringLiteral("NaCl"));
    EXPECT_EQ(text1()->Text(), before + "NaCl\r\n=  58.44\r\n");

    // Not cancelled, the load ends with the whole text, caret at the end.
    QTest::mouseClick(resume(), Qt::LeftButton);
    ASSERT_TRUE(large()->Loading());
    WaitForLoad();
    EXPECT_TRUE(text1()->Text() == big) << text1()->Text().size() << " bytes, want " << big.size();
    EXPECT_EQ(text1()->textCursor().position(), text1()->document()->characterCount() - 1);
}

TEST_F(LargeTextWindow, a_big_paste_replaces_the_selection_and_escape_cancels_it)
{
    QTest::keyClicks(text1(), QStringLiteral("abcd"));
    const std::string big = Lines(5'000'000);
    QString pasted = QString::fromStdString(big);
    pasted.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QApplication::clipboard()->setText(pasted);
    const auto selectBc = [this] {
        QTextCursor cursor = text1()->textCursor();
        cursor.setPosition(1);
        cursor.setPosition(3, QTextCursor::KeepAnchor);
        text1()->setTextCursor(cursor);
    };

    selectBc();
    Paste();
    ASSERT_TRUE(large()->Loading());
    QTest::keyClick(text1(), Qt::Key_Escape);
    EXPECT_EQ(text1()->Text(), "abcd");
    EXPECT_EQ(text1()->textCursor().selectedText(), QStringLiteral("bc"));

    Paste();
    WaitForLoad();
    EXPECT_TRUE(text1()->Text() == "a" + big + "d") << text1()->Text().size() << " bytes";
    EXPECT_EQ(text1()->textCursor().position(), 1 + pasted.size());
}

TEST_F(LargeTextWindow, a_big_paste_lands_whole_and_in_order_at_the_caret_and_undoes_as_one_step)
{
    // Numbered lines, so that a piece put in at the wrong place shows; their
    // line ends CR LF, lone CR and lone LF in turn, each one CR LF in the
    // console.
    QString pasted;
    std::string expected;
    for (int i = 0; pasted.size() < 12 * kStepwiseText; ++i) {  // many steps
        const QString number = QString::number(i).rightJustified(7, u'0');
        const QString line = QStringLiteral("H") + number + QString(70, u'O');
        pasted += line + (i % 3 == 0 ? QStringLiteral("\r\n") : i % 3 == 1 ? QStringLiteral("\r") : QStringLiteral("\n"));
        expected += line.toStdString() + "\r\n";
    }
    pasted += QStringLiteral("NaCl");  // the last line joins the text after the selection
    expected += "NaCl";
    const std::string before = "H2O\r\nCuSO4\r\nNaCl";
    text1()->SetText(before);
    const auto selectSo4 = [this] {
        QTextCursor cursor = text1()->textCursor();
        cursor.setPosition(8);  // "CuSO4": "SO" selected
        cursor.setPosition(6, QTextCursor::KeepAnchor);
        text1()->setTextCursor(cursor);
    };
    const std::string after = "H2O\r\nCu" + expected + "4\r\nNaCl";
    QApplication::clipboard()->setText(pasted);

    // Escape after the first step: the console as it was, the selection too.
    selectSo4();
    Paste();
    ASSERT_TRUE(large()->Loading());
    ASSERT_GT(text1()->document()->characterCount(), 20 + kStepwiseText);  // a piece is in
    QTest::keyClick(text1(), Qt::Key_Escape);
    EXPECT_FALSE(large()->Loading());
    EXPECT_EQ(text1()->Text(), before);
    EXPECT_EQ(text1()->textCursor().anchor(), 8);
    EXPECT_EQ(text1()->textCursor().position(), 6);

    Paste();
    WaitForLoad();
    EXPECT_TRUE(text1()->Text() == after) << text1()->Text().substr(0, 100);
    const int pastedInWidget = static_cast<int>(expected.size() - (expected.size() - 4) / 80);  // one character a line end
    EXPECT_EQ(text1()->textCursor().position(), 6 + pastedInWidget);
    EXPECT_FALSE(text1()->textCursor().hasSelection());
    // One step for undo and for redo.
    QTest::keyClick(text1(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(text1()->Text() == before) << text1()->Text().size() << " bytes";
    QTest::keyClick(text1(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_TRUE(text1()->Text() == after) << text1()->Text().size() << " bytes";
}

TEST_F(LargeTextWindow, a_big_text_over_a_long_line_replaces_just_what_it_replaces)
{
    // Big enough for the stepwise way, over a console that ends in a long
    // line (the new text is put in apart from it).
    const std::string old = "H2O\r\n" + std::string(300'000, 'O');
    const std::string resumed = std::string(1'200'000, 'H') + "\r\nNaCl";
    dir_.Write("Zelk.$$$", old);
    QTest::mouseClick(resume(), Qt::LeftButton);
    WaitForLoad();
    ASSERT_EQ(text1()->Text(), old);

    dir_.Write("Zelk.$$$", resumed);
    QTest::mouseClick(resume(), Qt::LeftButton);
    WaitForLoad();
    EXPECT_TRUE(text1()->Text() == resumed) << text1()->Text().substr(0, 40);
    EXPECT_EQ(text1()->textCursor().position(), text1()->document()->characterCount() - 1);
    // One step for undo.
    QTest::keyClick(text1(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text1()->Text(), old);

    // A paste over a part of the long line, far into it, keeps the rest of
    // it on both sides. Past the first line a position in the widget is one
    // short of the console's byte: its line break is one character, CR LF
    // two bytes.
    QTextCursor part = text1()->textCursor();
    part.setPosition(200'000);
    part.setPosition(200'010, QTextCursor::KeepAnchor);
    text1()->setTextCursor(part);
    QApplication::clipboard()->setText(QStringLiteral("N\n") + QString(1'200'000, u'C'));
    Paste();
    WaitForLoad();
    EXPECT_TRUE(text1()->Text() ==
                old.substr(0, 200'001) + "N\r\n" + std::string(1'200'000, 'C') + old.substr(200'011))
        << text1()->Text().substr(199'990, 30);
    EXPECT_EQ(text1()->textCursor().position(), 200'000 + 2 + 1'200'000);
}

TEST_F(LargeTextWindow, once_all_of_a_big_text_is_in_escape_no_longer_cancels_and_a_close_saves_the_new_console)
{
    const std::string old = Lines(20'000'000);
    const std::string resumed = Lines(20'000'000, 'N');
    dir_.Write("Zelk.$$$", old);
    QTest::mouseClick(resume(), Qt::LeftButton);
    WaitForLoad();
    dir_.Write("Zelk.$$$", resumed);
    QTest::mouseClick(resume(), Qt::LeftButton);
    // The old text is taken away in steps too.
    ASSERT_TRUE(QTest::qWaitFor([this] { return large()->Removing(); }, 60000));
    QTest::keyClick(text1(), Qt::Key_Escape);
    EXPECT_TRUE(large()->Removing());
    // The save at closing does not wait for the rest of the removal.
    window_->close();
    EXPECT_FALSE(window_->isVisible());
    EXPECT_TRUE(Slurp("Zelk.$$$") == resumed + "\r\n") << Slurp("Zelk.$$$").size() << " bytes";
}

TEST_F(LargeTextWindow, a_close_or_a_quit_signal_during_a_stepwise_resume_saves_the_console_before_it)
{
    const std::string big = Lines(20'000'000);
    for (const int signal : {0, SIGTERM}) {
        SCOPED_TRACE(signal);
        Line(QStringLiteral("NaCl"));
        const std::string before = text1()->Text();
        dir_.Write("Zelk.$$$", big);
        QTest::mouseClick(resume(), Qt::LeftButton);
        ASSERT_TRUE(large()->Loading());
        QTest::qWait(50);  // some of it is in
        ASSERT_TRUE(large()->Loading());
        if (signal == 0)
            window_->close();
        else
            window_->CloseOnSignal(signal);
        EXPECT_FALSE(window_->isVisible());
        EXPECT_FALSE(large()->Loading());
        // Never half a text: the console as it was, and the file that was
        // being resumed kept as the backup.
        EXPECT_EQ(Slurp("Zelk.$$$"), before + "\r\n");
        EXPECT_TRUE(Slurp("Zelk.$$$.bak") == big);
        window_ = std::make_unique<Zelk>(common_, Desktop{});
        window_->show();
        std::filesystem::remove("Zelk.$$$.bak");
    }
}

TEST_F(LargeTextWindow, beyond_the_size_limit_resume_and_paste_refuse_and_keep_console_and_save_file)
{
    Line(QStringLiteral("H2O"));
    const std::string before = text1()->Text();
    // A sparse save file one byte beyond the limit: refused before it is read.
    {
        const int fd = ::open("Zelk.$$$", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, kMaxConsoleCharacters + 1), 0);
        ::close(fd);
    }
    const auto time = std::filesystem::last_write_time("Zelk.$$$");
    QTest::mouseClick(resume(), Qt::LeftButton);
    EXPECT_FALSE(large()->Loading());
    EXPECT_TRUE(ShownProblem().startsWith(QStringLiteral("Resume was refused: the save file \"Zelk.$$$\" holds "
                                                         "134,217,729 bytes")))
        << ShownProblem().toStdString();
    EXPECT_EQ(text1()->Text(), before);
    EXPECT_EQ(std::filesystem::file_size("Zelk.$$$"), static_cast<std::uintmax_t>(kMaxConsoleCharacters + 1));
    EXPECT_EQ(std::filesystem::last_write_time("Zelk.$$$"), time);
    for (QMessageBox* box : window_->findChildren<QMessageBox*>())
        box->close();

    // A paste that would make the console one character too long.
    const qsizetype room = kMaxConsoleCharacters - (text1()->document()->characterCount() - 1);
    QApplication::clipboard()->setText(QString(room + 1, u'H'));
    Paste();
    EXPECT_FALSE(large()->Loading());
    EXPECT_TRUE(ShownProblem().startsWith(QStringLiteral("The paste was refused"))) << ShownProblem().toStdString();
    EXPECT_EQ(text1()->Text(), before);
    EXPECT_EQ(QApplication::clipboard()->text().size(), room + 1);
    QApplication::clipboard()->clear();
}

TEST_F(LargeTextWindow, a_line_beyond_the_line_limit_is_refused_by_resume_and_every_paste)
{
    Line(QStringLiteral("H2O"));
    const std::string before = text1()->Text();  // the caret on line 3, empty
    const std::string tooLong(kMaxLineCharacters + 1, 'H');

    // Resume: the save file, its time and the console stay.
    dir_.Write("Zelk.$$$", "NaCl\r\n" + tooLong + "\r\nKCl");
    const auto time = std::filesystem::last_write_time("Zelk.$$$");
    QTest::mouseClick(resume(), Qt::LeftButton);
    EXPECT_FALSE(large()->Loading());
    EXPECT_TRUE(ShownProblem().startsWith(QStringLiteral("Resume was refused: line 2 of the save file \"Zelk.$$$\" "
                                                         "is 6,000,001 characters long, more than the 6,000,000")))
        << ShownProblem().toStdString();
    EXPECT_EQ(text1()->Text(), before);
    EXPECT_TRUE(Slurp("Zelk.$$$") == "NaCl\r\n" + tooLong + "\r\nKCl");
    EXPECT_EQ(std::filesystem::last_write_time("Zelk.$$$"), time);
    test::CloseMessageBoxes();

    // Every way a text is pasted goes through the same check, which counts
    // a CR LF as one line break and what the text joins on the caret's line.
    struct Way {
        const char* name;
        std::function<void(const QString&)> bringIn;
    };
    const std::vector<Way> ways = {
        {"Ctrl+V",
         [this](const QString& text) {
             QApplication::clipboard()->setText(text);
             Paste();
         }},
        {"drop", [this](const QString& text) { Drop(text); }},
        {"context menu paste",
         [this](const QString& text) {
             QApplication::clipboard()->setText(text);
             ContextMenuPaste();
         }},
    };
    const QString longLine = QString::fromStdString(tooLong);
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        text1()->SetText(before);
        way.bringIn(QStringLiteral("a\r\nb\n") + longLine);
        EXPECT_FALSE(large()->Loading());
        EXPECT_TRUE(ShownProblem().startsWith(QStringLiteral("The paste was refused: it would make line 5 of the "
                                                             "console 6,000,001 characters long")))
            << ShownProblem().toStdString();
        EXPECT_EQ(text1()->Text(), before);
        test::CloseMessageBoxes();

        // Between "H2O" and "NaCl": one character fewer goes in, whole.
        text1()->SetText(before + "H2ONaCl");
        QTextCursor caret = text1()->textCursor();
        caret.setPosition(caret.position() - 4);
        text1()->setTextCursor(caret);
        way.bringIn(QString(kMaxLineCharacters - 6, u'O'));
        EXPECT_TRUE(ShownProblem().startsWith(QStringLiteral("The paste was refused: it would make line 3 of the "
                                                             "console 6,000,001 characters long")))
            << ShownProblem().toStdString();
        EXPECT_EQ(text1()->Text(), before + "H2ONaCl");
        test::CloseMessageBoxes();
        way.bringIn(QString(kMaxLineCharacters - 7, u'O'));
        WaitForLoad();
        EXPECT_EQ(ShownProblem(), QString());
        EXPECT_TRUE(text1()->Text() == before + "H2O" + std::string(kMaxLineCharacters - 7, 'O') + "NaCl")
            << text1()->Text().size() << " bytes";
        QApplication::clipboard()->clear();
    }

    // A line of the limit resumes.
    const std::string longest = "NaCl\r\n" + std::string(kMaxLineCharacters, 'H');
    dir_.Write("Zelk.$$$", longest);
    QTest::mouseClick(resume(), Qt::LeftButton);
    WaitForLoad();
    EXPECT_EQ(ShownProblem(), QString());
    EXPECT_TRUE(text1()->Text() == longest) << text1()->Text().size() << " bytes";
}

// The edits that join two lines into one: each is refused where the line
// would be one character longer than the limit (lines 1 and 2), and goes
// through where it would be just at it (lines 2 and 3, one character
// shorter). A refused edit leaves the text, the caret and selection, the undo
// history and the clipboard as they were, and says why.
TEST_F(LargeTextWindow, an_edit_that_joins_two_lines_beyond_the_line_limit_is_refused)
{
    constexpr int kHalf = static_cast<int>(kMaxLineCharacters / 2);
    // Built once: lines of 3,000,001, 3,000,000 and 3,000,000 characters,
    // then "NaCl" typed on line 4, the undo step a refused edit must leave
    // on top.
    const QString base = QString(kHalf + 1, u'H') + QChar::ParagraphSeparator + QString(kHalf, u'O') +
                         QChar::ParagraphSeparator + QString(kHalf, u'C') + QChar::ParagraphSeparator;
    large()->ReplaceAll(QString(base).replace(QChar::ParagraphSeparator, u'\n'));
    WaitForLoad();
    TypeAtEnd(QStringLiteral("NaCl"));
    const QString typed = base + QStringLiteral("NaCl");
    ASSERT_TRUE(text1()->document()->toRawText() == typed);
    ASSERT_TRUE(WrapsAnywhere());
    QTextDocument* document = text1()->document();
    const int undoSteps = document->availableUndoSteps();
    // The ends of the first line of each pair: 1 and 2 (refused), 2 and 3.
    const int tooLong = kHalf + 1;
    const int atTheLimit = tooLong + 1 + kHalf;

    const auto key = [this](Qt::Key k, Qt::KeyboardModifiers modifiers = {}) {
        return [this, k, modifiers] { QTest::keyClick(text1(), k, modifiers); };
    };
    const auto commit = [this](const QString& text, const QString& preedit, int replaced = 0) {
        return [this, text, preedit, replaced] {
            QInputMethodEvent event(preedit, {});
            event.setCommitString(text, -replaced, replaced);
            QApplication::sendEvent(text1(), &event);
        };
    };
    struct Case {
        const char* name;
        int anchor;    // the selection, from the end of the pair's first line
        int position;
        std::function<void()> edit;
        QString typed;  // what the edit puts in
        bool cut;
        // Also tried on lines 2 and 3: one edit of each way the line made is
        // counted (each lays a line of 6,000,000 characters out, and its
        // undo the two lines again, 1.3 s in all).
        bool atTheLimitToo;
        int replaced = 0;  // characters before the selection it replaces too
    };
    const std::vector<Case> cases = {
        {"Backspace at a line's start", 1, 1, key(Qt::Key_Backspace), {}, false, true},
        {"Ctrl+Backspace at a line's start", 1, 1, key(Qt::Key_Backspace, Qt::ControlModifier), {}, false, false},
        {"Ctrl+Delete at a line's end", 0, 0, key(Qt::Key_Delete, Qt::ControlModifier), {}, false, true},
        {"Backspace over a line break", 1, 0, key(Qt::Key_Backspace), {}, false, false},
        {"Ctrl+Delete over a line break", 0, 1, key(Qt::Key_Delete, Qt::ControlModifier), {}, false, false},
        {"Delete over a line break", 0, 1, key(Qt::Key_Delete), {}, false, false},
        {"a key typed over a line break", -1, 1, key(Qt::Key_N), QStringLiteral("n"), false, true},
        {"Ctrl+X", 0, 1, key(Qt::Key_X, Qt::ControlModifier), {}, true, true},
        {"Shift+Delete", 1, 0, key(Qt::Key_Delete, Qt::ShiftModifier), {}, true, false},
        {"the context menu's Cut", 0, 1, [this] { ContextMenuClick(QStringLiteral("edit-cut")); }, {}, true, false},
        {"the context menu's Delete", 0, 1, [this] { ContextMenuClick(QStringLiteral("edit-delete")); }, {}, false,
         false},
        {"an input method's commit", -1, 1, commit(QStringLiteral("N"), {}), QStringLiteral("N"), false, true},
        {"an input method's commit that replaces a character before the caret", 0, 1,
         commit(QStringLiteral("N"), {}, 1), QStringLiteral("N"), false, true, 1},
        {"an input method's composing", 0, 1, commit({}, QStringLiteral("n")), {}, false, false},
    };
    QApplication::clipboard()->setText(QStringLiteral("clipboard"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto select = [&](int end) {
            QTextCursor cursor = text1()->textCursor();
            cursor.setPosition(end + c.anchor);
            cursor.setPosition(end + c.position, QTextCursor::KeepAnchor);
            text1()->setTextCursor(cursor);
            return cursor;
        };
        const QTextCursor selected = select(tooLong);
        const int anchor = selected.anchor();
        const int position = selected.position();
        c.edit();
        EXPECT_TRUE(ShownProblem().startsWith(
            (c.cut ? QStringLiteral("The cut was refused: ") : QStringLiteral("The edit was refused: ")) +
            QStringLiteral("it would make line 1 of the console 6,000,001 characters long, more than the 6,000,000 "
                           "a line of the console can be")))
            << ShownProblem().toStdString();
        EXPECT_TRUE(ShownProblem().endsWith(c.cut ? QStringLiteral("The console and the clipboard are kept as they are.")
                                                  : QStringLiteral("The console is kept as it is.")))
            << ShownProblem().toStdString();
        test::CloseMessageBoxes();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        EXPECT_TRUE(document->toRawText() == typed);
        EXPECT_EQ(text1()->textCursor().anchor(), anchor);
        EXPECT_EQ(text1()->textCursor().position(), position);
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("clipboard"));
        // Nothing of it is in the undo history: Ctrl+Z takes back the typing.
        EXPECT_EQ(document->availableUndoSteps(), undoSteps);
        QTest::keyClick(text1(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(document->toRawText() == base);
        QTest::keyClick(text1(), Qt::Key_Y, Qt::ControlModifier);
        ASSERT_TRUE(document->toRawText() == typed);

        if (!c.atTheLimitToo)
            continue;
        // Lines 2 and 3: the line made is 6,000,000 characters long.
        // With nothing selected the edit removes the line break.
        const QTextCursor edited = select(atTheLimit);
        const int from = (edited.hasSelection() ? edited.selectionStart() : atTheLimit) - c.replaced;
        const int to = edited.hasSelection() ? edited.selectionEnd() : atTheLimit + 1;
        c.edit();
        EXPECT_EQ(ShownProblem(), QString());
        QString expected = typed;
        expected.replace(from, to - from, c.typed);
        EXPECT_TRUE(document->toRawText() == expected)
            << document->toRawText().mid(from - 3, 8).toStdString() << " | " << expected.mid(from - 3, 8).toStdString();
        EXPECT_EQ(document->findBlockByNumber(1).length() - 1, kMaxLineCharacters);
        // A character more on the line is refused too.
        QTest::keyClick(text1(), Qt::Key_H);
        EXPECT_TRUE(ShownProblem().startsWith(QStringLiteral("The edit was refused: it would make line 2 of the console "
                                                             "6,000,001 characters long")))
            << ShownProblem().toStdString();
        test::CloseMessageBoxes();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        EXPECT_TRUE(document->toRawText() == expected);
        EXPECT_EQ(QApplication::clipboard()->text(),
                  c.cut ? typed.sliced(from, to - from).replace(QChar::ParagraphSeparator, u'\n')
                        : QStringLiteral("clipboard"));
        // One step for undo, which brings the lines back.
        QTest::keyClick(text1(), Qt::Key_Z, Qt::ControlModifier);
        ASSERT_TRUE(document->toRawText() == typed);
        QApplication::clipboard()->setText(QStringLiteral("clipboard"));
    }
}

// A drag of a selection whose removal would join two lines into one beyond
// the limit copies only: the widget is not editable as the drag starts, so
// it offers no move, and is editable again once the drag has ended; the
// message says so once. A drag whose removal joins no such line says
// nothing. (The test platform ends every drag at once, dropped nowhere: the
// copy and the move themselves are tried under Xvfb.)
TEST_F(LargeTextWindow, a_drag_whose_move_would_join_two_lines_beyond_the_line_limit_copies_only)
{
    constexpr int kHalf = static_cast<int>(kMaxLineCharacters / 2);
    // Lines of 3,000,003 and 3,000,000 characters: "H", the line break and
    // "O" removed, 6,000,001 are left on one line.
    const QString text = QString(kHalf + 3, u'H') + u'\n' + QString(kHalf, u'O');
    large()->ReplaceAll(text);
    WaitForLoad();
    const int line2 = kHalf + 4;
    struct Case {
        const char* name;
        int from;
        int to;
        QString said;  // the message's start
    };
    const std::vector<Case> cases = {
        {"across the line break", line2 - 2, line2 + 1,
         QStringLiteral("The move was refused: it would make line 1 of the console 6,000,001 characters long")},
        {"within the line", line2, line2 + 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTextCursor cursor = text1()->textCursor();
        cursor.setPosition(c.from);
        cursor.setPosition(c.to, QTextCursor::KeepAnchor);
        text1()->setTextCursor(cursor);
        // Pressed on the first O, which both selections hold.
        cursor.setPosition(line2);
        const QRect first = text1()->cursorRect(cursor);
        cursor.setPosition(line2 + 1);
        const QPoint at((first.left() + text1()->cursorRect(cursor).left()) / 2, first.center().y());
        QTest::mousePress(text1()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseMove(text1()->viewport(), at + QPoint(3 * QApplication::startDragDistance(), 0));
        QTest::mouseRelease(text1()->viewport(), Qt::LeftButton, {}, at + QPoint(3 * QApplication::startDragDistance(), 0));
        EXPECT_TRUE(ShownProblem().startsWith(c.said)) << ShownProblem().toStdString();
        if (!c.said.isEmpty()) {
            EXPECT_TRUE(ShownProblem().endsWith(
                QStringLiteral("The drag copies the text instead; the console is kept as it is.")))
                << ShownProblem().toStdString();
        }
        EXPECT_EQ(c.said.isEmpty(), ShownProblem().isEmpty());
        test::CloseMessageBoxes();
        EXPECT_TRUE(text1()->document()->toPlainText() == text);
        EXPECT_FALSE(text1()->isReadOnly());
    }
}

// The drop of a drag that moves the console's own text removes it where it
// was, joining the lines it began and ended in, and puts it in where it is
// dropped, joining that line: both lines count. (The test platform runs no
// drag: the drop's own check is this one.)
TEST(FindLongLineAfterMove, counts_the_line_the_removal_joins_and_the_line_the_text_goes_into)
{
    constexpr int kHalf = static_cast<int>(kMaxLineCharacters / 2);
    // Lines 1 and 2 of 3,000,001 and 3,000,000 characters, line 3 "NaCl".
    QTextDocument document;
    document.setPlainText(QString(kHalf + 1, u'H') + u'\n' + QString(kHalf, u'O') + QStringLiteral("\nNaCl"));
    const int end1 = kHalf + 1;  // the end of line 1
    const int end2 = end1 + 1 + kHalf;
    const int line3 = end2 + 1;
    const QString h1 = QString(kHalf + 1, u'H');
    const QString o2 = QString(kHalf, u'O');
    struct Case {
        const char* name;
        int from;
        int to;
        int at;
        QString text;
        LongLine line;  // number 0: none
    };
    const std::vector<Case> cases = {
        {"the line break of line 1 to line 3", end1, end1 + 1, line3 + 2, QStringLiteral("\n"),
         {1, kMaxLineCharacters + 1}},
        {"with a character before it, to line 3", end1 - 1, end1 + 1, line3, QStringLiteral("H\n"), {}},
        {"the same to the end of the line it joins", end1 - 1, end1 + 1, end2, QStringLiteral("H\n"),
         {1, kMaxLineCharacters + 1}},
        {"the same to its start", end1 - 1, end1 + 1, 5, QStringLiteral("H\n"), {}},
        {"the line break to a place after it in the line it joins", end1, end1 + 1, end1 + 3, QStringLiteral("\n"),
         {}},
        {"line 2's text into line 1", end1 + 1, end2, 5, o2, {1, kMaxLineCharacters + 1}},
        {"one character less of it", end1 + 2, end2, 5, o2.sliced(1), {}},
        {"line 1's text into line 2", 0, end1, end2, h1, {2, kMaxLineCharacters + 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<LongLine> line = FindLongLineAfterMove(document, c.from, c.to, c.at, c.text);
        EXPECT_EQ(line.has_value(), c.line.number != 0);
        if (line && c.line.number != 0) {
            EXPECT_EQ(line->number, c.line.number);
            EXPECT_EQ(line->length, c.line.length);
        }
    }
}

}  // namespace
}  // namespace zelk
