// What the console keeps in sight, and the keys that reach the console from
// everywhere: the newest answer after each change of the text, zoom, the
// context menu's key, the message strip's announcement, the composition
// window's focus and copy.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <utility>
#include <vector>

#include <QAccessible>
#include <QAccessibleEvent>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QHeaderView>
#include <QStyle>
#include <QStyleFactory>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QWheelEvent>

#include "console/commands.h"
#include "console/composition_window.h"
#include "console/large_text.h"
#include "console/text_area.h"
#include "console/zelk_window.h"
#include "desktop/help_window.h"
#include "tests/support/shipped_files.h"
#include "runtime/files.h"
#include "tests/support/contrast.h"
#include "tests/support/recording_platform.h"
#include "tests/support/window_folder.h"
#include "tests/support/window_helpers.h"

namespace zelk {
namespace {

class InView : public ::testing::Test {
protected:
    void SetUp() override
    {
        QApplication::clipboard()->clear();
        Desktop desktop;
        desktop.help = &help_;
        window_ = std::make_unique<Zelk>(common_, desktop);
        ASSERT_TRUE(test::ShowActive(*window_));
        ASSERT_TRUE(QTest::qWaitFor([this] { return text1()->hasFocus(); }));
    }
    void TearDown() override
    {
        test::CloseMessageBoxes();
        window_.reset();
    }

    TextArea* text1() const { return window_->findChild<TextArea*>(QStringLiteral("Text1")); }
    QPushButton* Button(const char* name) const { return window_->findChild<QPushButton*>(QString::fromLatin1(name)); }
    QLabel* strip() const { return window_->findChild<QLabel*>(QStringLiteral("Messages")); }
    LargeText* large() const { return window_->findChild<LargeText*>(QStringLiteral("LargeText")); }
    void Line(const QString& text)
    {
        QTest::keyClicks(text1(), text);
        QTest::keyClick(text1(), Qt::Key_Return);
    }

    // The rectangle of layout line `line` of `block` in the viewport.
    QRectF LineRect(const QTextBlock& block, int line) const
    {
        const QRectF box = text1()->BlockGeometry(block);
        return block.layout()->lineAt(line).naturalTextRect().translated(box.topLeft());
    }

    // Empty when the caret's line and the line before it lie wholly inside
    // the console's viewport; otherwise what lies outside.
    std::string CaretLinesOutside() const
    {
        const QTextCursor caret = text1()->textCursor();
        const QTextBlock block = caret.block();
        const int line = block.layout()->lineForTextPosition(caret.positionInBlock()).lineNumber();
        const QRectF inside = QRectF(text1()->viewport()->rect());
        // Only the rows count: an empty line's rectangle has no width.
        auto within = [&inside](const QRectF& r) { return r.top() >= inside.top() && r.bottom() <= inside.bottom(); };
        std::string outside;
        const QRectF caretLine = LineRect(block, line);
        if (!within(caretLine))
            outside += "caret line " + Describe(caretLine) + " ";
        QRectF before;  // none before the first line
        if (line > 0)
            before = LineRect(block, line - 1);
        else if (block.previous().isValid())
            before = LineRect(block.previous(), block.previous().layout()->lineCount() - 1);
        if (line + block.blockNumber() > 0 && !within(before))
            outside += "line before " + Describe(before) + " ";
        if (!outside.empty())
            outside += "viewport " + Describe(inside);
        return outside;
    }
    static std::string Describe(const QRectF& r)
    {
        return "(" + std::to_string(r.top()) + ".." + std::to_string(r.bottom()) + ")";
    }

    test::WindowFolder dir_;
    Common common_;
    test::RecordingHelpViewer help_;
    std::unique_ptr<Zelk> window_;
};

// Sixteen formulas, one of them faulty (its message shows in the strip and
// the console gives up the strip's height), at the window's size and two
// others.
TEST_F(InView, every_enter_leaves_the_new_answer_and_the_input_line_in_sight)
{
    for (const QSize size : {window_->size(), QSize(600, 400), QSize(400, 260)}) {
        window_->resize(size);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window_->size() == size; }));
        for (int i = 0; i < 16; ++i) {
            Line(i == 9 ? QStringLiteral("Xx2") : QStringLiteral("C%1H%2O").arg(i + 1).arg(2 * i + 2));
            EXPECT_EQ(CaretLinesOutside(), "") << "size " << size.width() << "x" << size.height() << ", Enter " << i;
        }
        EXPECT_GT(text1()->verticalScrollBar()->value(), 0);  // it has scrolled
    }
}

// A result of a long line that wraps: its last row and the input line.
TEST_F(InView, an_enter_after_a_wrapped_line_shows_its_last_row_and_the_input_line)
{
    for (int i = 0; i < 12; ++i)
        Line(QStringLiteral("NaCl"));
    Line(QString(60, u'H'));
    EXPECT_EQ(CaretLinesOutside(), "");
}

TEST_F(InView, clr_resume_paste_undo_and_redo_leave_the_caret_lines_in_sight)
{
    for (int i = 0; i < 20; ++i)
        Line(QStringLiteral("H2O"));
    auto scrolledAway = [this] {
        text1()->verticalScrollBar()->setValue(0);
        ASSERT_FALSE(CaretLinesOutside().empty());
    };
    scrolledAway();
    QTest::mouseClick(Button("Command1"), Qt::LeftButton);  // CLR: saves, empties
    EXPECT_EQ(CaretLinesOutside(), "") << "CLR";
    QTest::keyClick(text1(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(CaretLinesOutside(), "") << "undo of CLR";
    scrolledAway();
    QTest::mouseClick(Button("Command2"), Qt::LeftButton);  // Resume
    ASSERT_TRUE(QTest::qWaitFor([this] { return !large()->Loading(); }));
    EXPECT_EQ(CaretLinesOutside(), "") << "Resume";
    scrolledAway();
    QTest::keyClick(text1(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(CaretLinesOutside(), "") << "undo of Resume";
    scrolledAway();
    QTest::keyClick(text1(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(CaretLinesOutside(), "") << "redo";
    scrolledAway();
    QApplication::clipboard()->setText(QStringLiteral("NaCl\nKCl\nCaCl2\n"));
    QTest::keyClick(text1(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(CaretLinesOutside(), "") << "paste";
    // An undo that takes the caret back above the viewport: the line before
    // it comes into sight too.
    QTextCursor at(text1()->document()->findBlockByNumber(10));
    text1()->setTextCursor(at);
    QTest::keyClicks(text1(), QStringLiteral("x"));
    text1()->verticalScrollBar()->setValue(text1()->verticalScrollBar()->maximum());
    ASSERT_FALSE(CaretLinesOutside().empty());
    QTest::keyClick(text1(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(CaretLinesOutside(), "") << "undo above the viewport";
    // Typed commands: resume.
    scrolledAway();
    QTest::keyClick(text1(), Qt::Key_End, Qt::ControlModifier);
    Line(QStringLiteral("resume"));
    EXPECT_EQ(CaretLinesOutside(), "") << "resume typed";
}

// Tab reaches a button; a character typed there goes to the console at its
// caret, the focus with it, and the Enter after it is the console's. Space
// and Enter still press a focused button (main_window_test).
TEST_F(InView, a_character_typed_on_a_focused_button_goes_to_the_console)
{
    Line(QStringLiteral("H2O"));
    for (const char* name : {"Command1", "Command2", "Command3", "Command4"}) {
        QPushButton* button = Button(name);
        button->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([button] { return button->hasFocus(); }));
        // Each key goes where the keyboard's would: to the focused widget.
        for (const QChar c : QStringLiteral("NaCl"))
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        EXPECT_TRUE(text1()->hasFocus()) << name;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_TRUE(text1()->Text().ends_with("NaCl\r\n=  58.44\r\n")) << name << ": " << text1()->Text();
    }
    // Ctrl with a letter on a button stays the window's key (Ctrl+A selects
    // the console's text), and types nothing.
    Button("Command1")->setFocus(Qt::TabFocusReason);
    const std::string before = text1()->Text();
    QTest::keyClick(Button("Command1"), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(text1()->Text(), before);
}

// F3 opens the composition window without the focus; Ctrl+C there with
// nothing selected copies the whole table, its header line first.
TEST_F(InView, the_composition_window_leaves_the_focus_and_copies_its_whole_table)
{
    Line(QStringLiteral("CuSO4+5H2O"));
    QTest::keyClick(text1(), Qt::Key_F3);
    auto* composition = window_->findChild<CompositionWindow*>();
    ASSERT_NE(composition, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([composition] { return composition->isVisible(); }));
    EXPECT_TRUE(composition->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(text1()->hasFocus());
    EXPECT_EQ(QApplication::activeWindow(), window_.get());
    Line(QStringLiteral("NaCl"));
    EXPECT_TRUE(text1()->Text().ends_with("NaCl\r\n=  58.44\r\n"));

    auto* table = composition->findChild<QTableWidget*>(QStringLiteral("CompositionTable"));
    table->clearSelection();
    QApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Element\tCount\tMass\tMass %\n"
                                                                "Cl\t1\t35.45\t60.66\n"
                                                                "Na\t1\t22.99\t39.34\n"));
    // The same from the window's other controls.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(composition, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith(QStringLiteral("Element\tCount")));
    // A number has no table: the clipboard stays as it was.
    Line(QStringLiteral("18"));
    QApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(composition, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
}

// Zoom changes the size of the console's text and nothing else; Ctrl+0 gives
// the size it had, also after the cheaper layout of a long line came and went.
TEST_F(InView, ctrl_plus_minus_zero_and_the_wheel_zoom_the_console_text)
{
    const qreal usual = text1()->font().pointSizeF();
    const QRect place = text1()->geometry();
    const auto wrap = text1()->wordWrapMode();
    for (int i = 0; i < 20; ++i)
        Line(QStringLiteral("H2O"));
    struct Press {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        qreal size;
    };
    const Press presses[] = {
        {Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, usual + 1},  // Ctrl and + as typed
        {Qt::Key_Equal, Qt::ControlModifier, usual + 2},                     // the same key without Shift
        {Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, usual + 3},
        {Qt::Key_Minus, Qt::ControlModifier, usual + 2},
        {Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier, usual + 1},
        {Qt::Key_0, Qt::ControlModifier, usual},
    };
    const std::string text = text1()->Text();
    for (const Press& press : presses) {
        QTest::keyClick(text1(), press.key, press.modifiers);
        EXPECT_DOUBLE_EQ(text1()->font().pointSizeF(), press.size) << press.key;
        EXPECT_EQ(CaretLinesOutside(), "") << press.key;
    }
    EXPECT_EQ(text1()->Text(), text);  // nothing typed
    EXPECT_EQ(text1()->geometry(), place);
    EXPECT_EQ(text1()->wordWrapMode(), wrap);

    // Ctrl+wheel: a notch a point; a touchpad's parts of a notch add up.
    auto wheel = [this](int delta) {
        const QPointF at = text1()->viewport()->rect().center();
        QWheelEvent event(at, text1()->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(text1()->viewport(), &event);
    };
    wheel(120);
    EXPECT_DOUBLE_EQ(text1()->font().pointSizeF(), usual + 1);
    wheel(60);
    EXPECT_DOUBLE_EQ(text1()->font().pointSizeF(), usual + 1);
    wheel(60);
    EXPECT_DOUBLE_EQ(text1()->font().pointSizeF(), usual + 2);
    wheel(-240);
    EXPECT_DOUBLE_EQ(text1()->font().pointSizeF(), usual);
    for (int i = 0; i < 100; ++i)
        wheel(-120);
    EXPECT_DOUBLE_EQ(text1()->font().pointSizeF(), TextArea::kZoomLeast);

    // A long line brings the cheaper layout; a zoom while it holds is kept
    // once the line is gone.
    QTest::keyClick(text1(), Qt::Key_0, Qt::ControlModifier);
    QApplication::clipboard()->setText(QString(kLongLine + 1, u'H'));
    QTest::keyClick(text1(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(large()->Wrap().WrapsAnywhere());
    QTest::keyClick(text1(), Qt::Key_Equal, Qt::ControlModifier);
    QTest::keyClick(text1(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !large()->Wrap().WrapsAnywhere(); }));
    EXPECT_DOUBLE_EQ(text1()->font().pointSizeF(), usual + 1);
    QTest::keyClick(text1(), Qt::Key_0, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(text1()->font().pointSizeF(), usual);
}

TEST_F(InView, shift_f10_opens_the_console_menu_at_the_caret)
{
    Line(QStringLiteral("H2O"));
    QTest::keyClick(text1(), Qt::Key_F10, Qt::ShiftModifier);
    QMenu* menu = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }));
    bool composition = false;
    for (const QAction* action : menu->actions())
        composition = composition || action->text() == QStringLiteral("Composition");
    EXPECT_TRUE(composition);
    const QPoint caret = text1()->viewport()->mapToGlobal(text1()->cursorRect().center());
    EXPECT_LE((menu->pos() - caret).manhattanLength(), 2);
    menu->close();
    // F10 alone is no menu key.
    QTest::keyClick(text1(), Qt::Key_F10);
    QTest::qWait(50);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// What assistive technology is told, as the update handler gets it.
std::vector<std::pair<QObject*, QAccessible::Event>>* announced = nullptr;
void Record(QAccessibleEvent* event)
{
    if (announced != nullptr)
        announced->emplace_back(event->object(), event->type());
}

// The strip tells of each message it shows as an alert. Accessibility is
// active only where the desktop's accessibility bus is (the test runs so
// under a private X server and session bus); elsewhere it is skipped.
TEST_F(InView, the_message_strip_announces_each_message_as_an_alert)
{
    // The bridge to the bus turns accessibility on once it has connected.
    if (!QTest::qWaitFor([] { return QAccessible::isActive(); }, qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS") ? 5000 : 0))
        GTEST_SKIP() << "no accessibility bus: accessibility is not active";
    std::vector<std::pair<QObject*, QAccessible::Event>> events;
    announced = &events;
    QAccessible::installUpdateHandler(Record);
    auto alerts = [&events, this] {
        return std::count(events.begin(), events.end(), std::pair<QObject*, QAccessible::Event>(strip(), QAccessible::Alert));
    };
    Line(QStringLiteral("H2O"));
    EXPECT_EQ(alerts(), 0) << "no message, no alert";
    Line(QStringLiteral("Xx2"));
    EXPECT_TRUE(strip()->isVisible());
    EXPECT_EQ(alerts(), 1);
    Line(QStringLiteral("Yy3"));
    EXPECT_EQ(alerts(), 2);
    QAccessible::installUpdateHandler(nullptr);
    announced = nullptr;
}

// The names assistive technology reads.
TEST_F(InView, the_windows_and_the_message_strip_have_accessible_names)
{
    EXPECT_EQ(window_->accessibleName(), QStringLiteral("Zelk"));
    EXPECT_FALSE(strip()->accessibleName().isEmpty());
    QTest::keyClick(text1(), Qt::Key_F3);
    auto* composition = window_->findChild<CompositionWindow*>();
    ASSERT_NE(composition, nullptr);
    EXPECT_FALSE(composition->accessibleName().isEmpty());
    EXPECT_FALSE(composition->findChild<QTableWidget*>()->accessibleName().isEmpty());
    HelpWindow help;
    EXPECT_FALSE(help.accessibleName().isEmpty());
    EXPECT_FALSE(help.Browser()->accessibleName().isEmpty());
}

// The help window opens in the middle of the main window's screen, within
// the part of it that panels leave free.
TEST_F(InView, the_help_window_opens_in_the_middle_of_the_screen_and_fits_it)
{
    auto* help = new HelpWindow;  // deletes itself at closing
    QString error;
    ASSERT_TRUE(help->ShowPage(QString::fromStdString(test::ShippedFile("zelk-help.html")), &error))
        << error.toStdString();
    help->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(help));
    const QRect area = window_->screen()->availableGeometry();
    EXPECT_EQ(help->screen(), window_->screen());
    EXPECT_TRUE(area.contains(help->frameGeometry())) << help->frameGeometry().y() << "+" << help->frameGeometry().height();
    EXPECT_LE((help->geometry().center() - area.center()).manhattanLength(), 2 * 8 + 2);
    help->close();
}

// The first cells of the rows of the first tables of the help page's
// section `id` whose header's first cell is `header`, tags taken away and
// each comma-separated entry on its own: "<kbd>Ctrl</kbd>+<kbd>Y</kbd>" is
// "Ctrl+Y", "<code>edit</code> <var>name</var>" is "edit".
std::set<std::string> FirstCells(const QString& page, const QString& id, const QString& header)
{
    const qsizetype section = page.indexOf(QStringLiteral("id=\"%1\"").arg(id));
    EXPECT_GE(section, 0) << id.toStdString();
    const qsizetype end = page.indexOf(QStringLiteral("<h2"), section);
    const qsizetype table = page.indexOf(QStringLiteral("<tr><th>%1</th>").arg(header), section);
    EXPECT_TRUE(table >= 0 && table < end) << id.toStdString() << " " << header.toStdString();
    const qsizetype tableEnd = page.indexOf(QStringLiteral("</table>"), table);
    const QString rows = page.mid(table, tableEnd - table);
    std::set<std::string> cells;
    static const QRegularExpression firstCell(QStringLiteral("<tr><td>(.*?)</td>"));
    static const QRegularExpression tag(QStringLiteral("<var>.*?</var>|<[^>]*>"));
    for (auto match = firstCell.globalMatch(rows); match.hasNext();) {
        QString cell = match.next().captured(1);
        cell.remove(tag);
        for (const QString& entry : cell.split(QStringLiteral(", ")))
            cells.insert(entry.trimmed().replace(QStringLiteral("ホイール"), QStringLiteral("wheel")).toStdString());
    }
    return cells;
}

// The help page's tables of keys and of command words, in both languages,
// name what the window takes: every key of its actions and of its own key
// handling, and every command word.
TEST_F(InView, the_help_page_lists_the_windows_keys_and_command_words)
{
    const QString page = QString::fromStdString(ReadWholeFile(test::ShippedFile("zelk-help.html")).value_or(""));
    ASSERT_FALSE(page.isEmpty());

    std::set<std::string> keys;
    for (const QAction* action : window_->findChildren<QAction*>()) {
        if (!action->shortcut().isEmpty())
            keys.insert(action->shortcut().toString(QKeySequence::PortableText).toStdString());
    }
    EXPECT_TRUE(keys.count("F3") == 1 && keys.count("Ctrl+C") == 1);
    // The keys the console and the window take in their own key handling.
    for (const char* key : {"Enter", "F1", "Esc", "Tab", "Ctrl+Z", "Ctrl+Shift+Z", "Ctrl+Y", "Shift+F10", "Menu",
                            "Ctrl++", "Ctrl+-", "Ctrl+0", "Ctrl+wheel"})
        keys.insert(key);
    EXPECT_EQ(FirstCells(page, QStringLiteral("en-buttons"), QStringLiteral("Key")), keys);
    EXPECT_EQ(FirstCells(page, QStringLiteral("ja-buttons"), QStringLiteral("キー")), keys);

    for (const auto& [id, header] : {std::pair{"en-commands", "Command"}, std::pair{"ja-commands", "コマンド"}}) {
        std::set<Keyword> reached;
        for (const std::string& word : FirstCells(page, QString::fromLatin1(id), QString::fromUtf8(header))) {
            const Keyword keyword = Recognise(word).word;
            EXPECT_NE(keyword, Keyword::None) << id << ": " << word;
            EXPECT_TRUE(reached.insert(keyword).second) << id << ": " << word << " twice";
        }
        EXPECT_EQ(reached.size(), std::size_t{9}) << id << ": every command word";
    }
}

// A dark desktop scheme: the Fusion style with a dark palette, as a dark
// colour scheme of the desktop gives it.
class DarkView : public InView {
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
        dark.setColor(QPalette::Link, QColor(140, 180, 255));
        QApplication::setPalette(dark);
        InView::SetUp();
    }
    void TearDown() override
    {
        InView::TearDown();
        QApplication::setStyle(QStyleFactory::create(previousStyle_));
        QApplication::setPalette(previousPalette_);
    }

    QString previousStyle_;
    QPalette previousPalette_;
};

// The contrast of what is drawn in `area` of `image` with the colour at
// `backgroundAt`: the drawn pixel that stands out most.
double DrawnContrast(const QImage& image, const QRect& area, QPoint backgroundAt, const char* name)
{
    const QColor background = image.pixelColor(backgroundAt);
    const QColor drawn = test::StrongestAgainst(image, area, background);
    const double contrast = test::Contrast(drawn, background);
    std::printf("contrast %-22s %s on %s: %.2f:1\n", name, drawn.name().toStdString().c_str(),
                background.name().toStdString().c_str(), contrast);
    return contrast;
}

TEST_F(DarkView, the_composition_window_and_the_help_page_read_under_a_dark_scheme)
{
    Line(QStringLiteral("CuSO4+5H2O"));
    QTest::keyClick(text1(), Qt::Key_F3);
    auto* composition = window_->findChild<CompositionWindow*>();
    ASSERT_NE(composition, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(composition));
    auto* table = composition->findChild<QTableWidget*>();
    QHeaderView* header = table->horizontalHeader();
    const QImage headerImage = header->grab().toImage();
    for (int section = 0; section < header->count(); ++section) {
        const int left = header->sectionViewportPosition(section);
        const QRect cell(left + 2, 2, header->sectionSize(section) - 4, header->height() - 4);
        EXPECT_GE(DrawnContrast(headerImage, cell, cell.topLeft(), "composition header"), 4.5) << section;
    }
    const QImage cells = table->viewport()->grab().toImage();
    const QRect first = table->visualRect(table->model()->index(0, 0)).adjusted(2, 2, -2, -2);
    EXPECT_GE(DrawnContrast(cells, first, first.topLeft(), "composition cell"), 4.5);
    for (auto* label : composition->findChildren<QLabel*>()) {
        if (!label->isVisible())
            continue;
        const QImage image = label->grab().toImage();
        EXPECT_GE(DrawnContrast(image, image.rect(), QPoint(0, 0), "composition label"), 4.5);
    }

    // The help page: the bullets of its lists, left of each item's text, on
    // its white page.
    auto* help = new HelpWindow;  // deletes itself at closing
    ASSERT_TRUE(help->ShowPage(QString::fromStdString(test::ShippedFile("zelk-help.html")), nullptr));
    help->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(help));
    QTextBrowser* browser = help->Browser();
    int bullets = 0;
    for (QTextBlock block = browser->document()->begin(); block.isValid() && bullets < 3; block = block.next()) {
        if (block.textList() == nullptr)
            continue;
        QTextCursor start(block);
        browser->setTextCursor(start);
        browser->ensureCursorVisible();
        const QRect caret = browser->cursorRect(start);
        const QImage page = browser->viewport()->grab().toImage();
        // From the page's left edge to the item's first character.
        const QRect bullet(2, caret.top(), caret.left() - 3, caret.height());
        ASSERT_GT(bullet.width(), 4);
        EXPECT_GE(DrawnContrast(page, bullet, QPoint(1, caret.top()), "help bullet"), 4.5) << bullets;
        ++bullets;
    }
    EXPECT_EQ(bullets, 3);
    // A link of the page's table of contents, on its grey strip.
    browser->verticalScrollBar()->setValue(0);
    const QTextCursor link = browser->document()->find(QStringLiteral("Getting started"));
    ASSERT_FALSE(link.isNull());
    QTextCursor linkStart(browser->document());
    linkStart.setPosition(link.selectionStart());
    const QRect from = browser->cursorRect(linkStart);
    const QRect linkArea(from.left() + 1, from.top(), 40, from.height());
    const QImage top = browser->viewport()->grab().toImage();
    EXPECT_GE(DrawnContrast(top, linkArea, QPoint(from.left() - 2, from.top() + 1), "help link"), 4.5);
    for (const auto role : {QPalette::Text, QPalette::Link, QPalette::LinkVisited})
        EXPECT_GE(test::Contrast(browser->palette().color(role), browser->palette().color(QPalette::Base)), 4.5);
    help->close();
}

}  // namespace
}  // namespace zelk
