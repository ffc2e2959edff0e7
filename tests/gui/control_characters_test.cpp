// The submenu of Unicode control characters in the console's context menu:
// an item puts its character in over the selection as one undo step, and
// one that would make a line longer than the line limit is refused. Driven
// through the real context menu with real mouse clicks.
//
// Qt adds the submenu to a text widget's context menu only where the
// platform asks for right-to-left extensions (QStyleHints::useRtlExtensions:
// a desktop with a right-to-left input language on Windows); no platform of
// Qt on Linux does, whatever the layout direction. This program answers for
// the platform with its own definition of that function, which the toolkit
// calls in its place, so the window's menu holds Qt's own submenu.

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>
#include <QStyleHints>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "console/large_text.h"
#include "console/text_area.h"
#include "console/zelk_window.h"
#include "tests/support/window_folder.h"
#include "tests/support/window_helpers.h"

bool QStyleHints::useRtlExtensions() const { return true; }

namespace zelk {
namespace {

const QString kSubmenu = QStringLiteral("Insert Unicode control character");

class ControlCharacters : public ::testing::Test {
protected:
    void SetUp() override
    {
        window_ = std::make_unique<Zelk>(common_, Desktop{});
        ASSERT_TRUE(test::ShowActive(*window_));
        ASSERT_TRUE(QTest::qWaitFor([this] { return text1()->hasFocus(); }));
    }
    void TearDown() override
    {
        test::CloseMessageBoxes();
        window_.reset();
    }

    TextArea* text1() const { return window_->findChild<TextArea*>(QStringLiteral("Text1")); }
    LargeText* large() const { return window_->findChild<LargeText*>(QStringLiteral("LargeText")); }
    // The context menu opened at the caret, as a right click opens it.
    QMenu* OpenMenu()
    {
        QWidget* viewport = text1()->viewport();
        const QPoint at = text1()->cursorRect().center();
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &request);
        QMenu* menu = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }));
        return menu;
    }
    // The item of the submenu whose text begins with `name` clicked.
    void Insert(const QString& name)
    {
        QMenu* menu = OpenMenu();
        ASSERT_NE(menu, nullptr);
        QAction* entry = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->isVisible() && action->menu() != nullptr && action->text() == kSubmenu)
                entry = action;
        }
        ASSERT_NE(entry, nullptr);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
        QMenu* submenu = entry->menu();
        ASSERT_TRUE(QTest::qWaitFor([&] { return submenu->isVisible(); }));
        QAction* item = nullptr;
        for (QAction* action : submenu->actions()) {
            if (action->text().startsWith(name))
                item = action;
        }
        ASSERT_NE(item, nullptr) << name.toStdString();
        QTest::mouseClick(submenu, Qt::LeftButton, {}, submenu->actionGeometry(item).center());
        EXPECT_FALSE(menu->isVisible());
    }
    void Select(int anchor, int position)
    {
        QTextCursor cursor = text1()->textCursor();
        cursor.setPosition(anchor);
        cursor.setPosition(position, QTextCursor::KeepAnchor);
        text1()->setTextCursor(cursor);
    }
    QString ShownProblem() const
    {
        for (QMessageBox* box : window_->findChildren<QMessageBox*>()) {
            if (box->isVisible())
                return box->text();
        }
        return {};
    }

    test::WindowFolder dir_;
    Common common_;
    std::unique_ptr<Zelk> window_;
};

// The menu is the text widget's own but for the items the window takes over
// and the one it adds: the submenu keeps its place, its title and its items.
TEST_F(ControlCharacters, the_submenu_keeps_its_place_and_items)
{
    text1()->SetText("H2O");
    const std::unique_ptr<QMenu> standard(text1()->createStandardContextMenu());
    QMenu* menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> shown = menu->actions();
    const QList<QAction*> own = standard->actions();
    ASSERT_EQ(shown.size(), own.size() + 2);  // a separator and Composition
    for (qsizetype i = 0; i < own.size(); ++i) {
        SCOPED_TRACE(own[i]->text().toStdString());
        EXPECT_EQ(shown[i]->text(), own[i]->text());
        ASSERT_EQ(shown[i]->menu() != nullptr, own[i]->menu() != nullptr);
        if (own[i]->menu() == nullptr)
            continue;
        EXPECT_EQ(shown[i]->text(), kSubmenu);
        const QList<QAction*> items = shown[i]->menu()->actions();
        const QList<QAction*> ownItems = own[i]->menu()->actions();
        ASSERT_EQ(items.size(), ownItems.size());
        for (qsizetype j = 0; j < items.size(); ++j)
            EXPECT_EQ(items[j]->text(), ownItems[j]->text());
    }
    menu->close();
}

// An item puts its own character in place of the selection, as one step for
// undo. (The items tell their characters by their places in Qt's submenu.)
TEST_F(ControlCharacters, an_item_puts_its_character_in_over_the_selection)
{
    struct Case {
        const char* item;
        char16_t character;
    };
    for (const Case c : {Case{"LRM", u'\u200E'}, Case{"RLM", u'\u200F'}, Case{"PDI", u'\u2069'}}) {
        SCOPED_TRACE(c.item);
        text1()->SetText("H2O\r\nNaCl");  // with an empty undo history
        Select(1, 2);
        Insert(QString::fromLatin1(c.item) + u' ');
        EXPECT_EQ(ShownProblem(), QString());
        EXPECT_EQ(text1()->document()->toPlainText(), QStringLiteral("H") + QChar(c.character) + QStringLiteral("O\nNaCl"));
        EXPECT_EQ(text1()->textCursor().position(), 2);
        // One undo brings the text back and leaves nothing to undo.
        QTest::keyClick(text1(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(text1()->document()->toPlainText(), QStringLiteral("H2O\nNaCl"));
        EXPECT_FALSE(text1()->document()->isUndoAvailable());
    }
}

// Over the line break between lines of 3,000,000 characters the character
// would make a line of 6,000,001: refused, with the usual message, and
// nothing changes. Over the one between lines of 3,000,000 and 2,999,999 it
// makes a line of just 6,000,000 and goes in.
TEST_F(ControlCharacters, an_item_that_would_make_a_line_too_long_is_refused)
{
    constexpr int kHalf = static_cast<int>(kMaxLineCharacters / 2);
    const QString text = QString(kHalf, u'H') + u'\n' + QString(kHalf, u'O') + u'\n' + QString(kHalf - 2, u'C');
    large()->ReplaceAll(text);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !large()->Loading(); }, 60000));
    text1()->moveCursor(QTextCursor::End);
    QTest::keyClicks(text1(), QStringLiteral("l"));  // the undo step a refusal must leave on top
    const QString typed = text + u'l';
    QTextDocument* document = text1()->document();
    ASSERT_TRUE(document->toPlainText() == typed);
    const int undoSteps = document->availableUndoSteps();

    Select(kHalf, kHalf + 1);
    Insert(QStringLiteral("ZWJ "));
    EXPECT_TRUE(ShownProblem().startsWith(QStringLiteral("The edit was refused: it would make line 1 of the console "
                                                         "6,000,001 characters long, more than the 6,000,000 a line "
                                                         "of the console can be")))
        << ShownProblem().toStdString();
    EXPECT_TRUE(ShownProblem().endsWith(QStringLiteral("The console is kept as it is."))) << ShownProblem().toStdString();
    test::CloseMessageBoxes();
    ASSERT_TRUE(test::ShowActive(*window_));  // the test platform leaves the focus with the closed submenu
    EXPECT_TRUE(document->toPlainText() == typed);
    EXPECT_EQ(text1()->textCursor().anchor(), kHalf);
    EXPECT_EQ(text1()->textCursor().position(), kHalf + 1);
    EXPECT_EQ(document->availableUndoSteps(), undoSteps);

    const int secondBreak = 2 * kHalf + 1;
    Select(secondBreak, secondBreak + 1);
    Insert(QStringLiteral("ZWJ "));
    EXPECT_EQ(ShownProblem(), QString());
    QString joined = typed;
    joined.replace(secondBreak, 1, QChar(u'\u200D'));
    EXPECT_TRUE(document->toPlainText() == joined);
    EXPECT_EQ(document->findBlockByNumber(1).length() - 1, kMaxLineCharacters);
    // One undo brings the lines back, a second takes back the typing.
    QTest::keyClick(text1(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(document->toPlainText() == typed);
    QTest::keyClick(text1(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(document->toPlainText() == text);
}

}  // namespace
}  // namespace zelk
