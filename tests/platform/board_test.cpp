// The element list window, driven as a real widget on the offscreen platform.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolTip>
#include <QVBoxLayout>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "board/board.h"
#include "common/shared.h"
#include "desktop/app_icon.h"
#include "desktop/twips_layout.h"
#include "tests/support/test_elements.h"
#include "tests/support/list_window.h"

namespace zelk {
namespace {

// Elements with these symbols, each weighing 1.0.
void Fill(Common& common, const std::vector<std::string>& symbols)
{
    std::vector<std::pair<std::string, std::string>> rows;
    rows.reserve(symbols.size());
    for (const std::string& s : symbols)
        rows.emplace_back(s, "1.0");
    test::Fill(common, rows);
}

QRect TwipsRect(int l, int t, int w, int h)
{
    return {TwipsToPx(l), TwipsToPx(t), TwipsToPx(w), TwipsToPx(h)};
}

TEST(Board, ListsTheSymbolsOfTheTable)
{
    struct Case {
        std::vector<std::string> symbols;
        std::string list;
    };
    const std::vector<Case> cases = {
        {{"H", "He", "Li"}, "H, He, Li, "},
        {{}, ""},
        {{"H", "", " Xx", "H"}, "H, ,  Xx, H, "},  // as stored: not trimmed, not de-duplicated
        {{"水", "Na"}, "水, Na, "},
    };
    for (const Case& c : cases) {
        Common common;
        Fill(common, c.symbols);
        Board board(common);
        EXPECT_EQ(test::ListText(board)->toPlainText().toStdString(), c.list);
    }
}

TEST(Board, ListReadsOnlyTheValidRows)
{
    Common common;
    Fill(common, {"H", "He", "Li", "Be"});
    common.ElemCount = 2;
    Board board(common);
    EXPECT_EQ(test::ListText(board)->toPlainText().toStdString(), "H, He, ");
}

TEST(Board, FullTableWrapsWithoutScrollBars)
{
    Common common;
    std::vector<std::string> symbols;
    std::string expected;
    for (int i = 1; i <= 200; ++i) {
        symbols.push_back("E" + std::to_string(i));
        expected += "E" + std::to_string(i) + ", ";
    }
    Fill(common, symbols);
    Board board(common);
    board.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&board));
    QPlainTextEdit* text = test::ListText(board);
    EXPECT_EQ(text->toPlainText().toStdString(), expected);
    EXPECT_EQ(text->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(text->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_FALSE(text->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(text->verticalScrollBar()->isVisible());
    // One paragraph, laid out over many lines, none wider than the area.
    const QTextBlock block = text->document()->firstBlock();
    ASSERT_NE(block.layout(), nullptr);
    EXPECT_GT(block.layout()->lineCount(), 5);
    for (int i = 0; i < block.layout()->lineCount(); ++i)
        EXPECT_LE(block.layout()->lineAt(i).naturalTextWidth(), text->viewport()->width());
}

TEST(Board, LongSymbolWithoutBlanksStillWraps)
{
    Common common;
    Fill(common, {std::string(300, 'W')});
    Board board(common);
    board.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&board));
    const QTextBlock block = test::ListText(board)->document()->firstBlock();
    ASSERT_NE(block.layout(), nullptr);
    EXPECT_GT(block.layout()->lineCount(), 1);
}

TEST(Board, WindowLooksAsDesigned)
{
    Common common;
    QWidget owner;
    auto* board = new Board(common, &owner);
    EXPECT_TRUE(board->isWindow());  // a window of its own despite its parent
    EXPECT_EQ(board->windowTitle(), QStringLiteral("登録データ"));
    EXPECT_FALSE(board->windowIcon().isNull());
    EXPECT_EQ(board->size(), QSize(TwipsToPx(4680), TwipsToPx(3090)));
    QPlainTextEdit* text = test::ListText(*board);
    EXPECT_EQ(text->objectName(), QStringLiteral("Text1"));
    EXPECT_EQ(text->palette().color(QPalette::Base), QColor(255, 224, 192));
    EXPECT_FALSE(text->isReadOnly());
    EXPECT_EQ(text->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(text->font().pointSize(), 12);
    EXPECT_EQ(text->font().weight(), QFont::Normal);
    EXPECT_FALSE(text->font().italic());
    const QString family = QFontInfo(text->font()).family();
    EXPECT_TRUE(QFontDatabase::writingSystems(family).contains(QFontDatabase::Japanese)) << family.toStdString();

    board->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(board));
    // The first layout fills the initial client area.
    EXPECT_EQ(text->geometry(), TwipsRect(0, 0, 4680, 3090));
    EXPECT_EQ(board->focusWidget(), text);
}

TEST(Board, LayoutFitsTheClientAreaFromTheBoundUp)
{
    Common common;
    Board board(common);
    board.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&board));
    QPlainTextEdit* text = test::ListText(board);

    // Client sizes in pixels of 15 twips: 187 x 67 px is 2805 x 1005 twips,
    // the smallest size at or above the bound of 2800 x 1000; 186 px (2790)
    // and 66 px (990) fall below it.
    struct Case {
        QSize client;
        bool moves;
    };
    const std::vector<Case> cases = {
        {{187, 67}, true}, {{186, 300}, false}, {{300, 66}, false},
        {{400, 300}, true}, {{186, 66}, false}, {{187, 500}, true},
    };
    QRect last = text->geometry();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.client.width()) + "x" + std::to_string(c.client.height()));
        board.resize(c.client);
        ASSERT_EQ(board.size(), c.client);
        if (c.moves) {
            EXPECT_EQ(text->geometry(), QRect(QPoint(0, 0), c.client));
            last = text->geometry();
        } else {
            EXPECT_EQ(text->geometry(), last);  // keeps its last place and size
        }
    }
}

TEST(Board, ActivationLaysOutAgain)
{
    Common common;
    Board board(common);
    board.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&board));
    // Something else moved the area; becoming the active window fits it again.
    test::ListText(board)->setGeometry(5, 5, 50, 40);
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    board.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&board));
    EXPECT_EQ(test::ListText(board)->geometry(), QRect(QPoint(0, 0), board.size()));
}

TEST(Board, RebuildShowsTheNewTableAndDropsTypedText)
{
    Common common;
    Fill(common, {"H", "He"});
    Board board(common);
    board.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&board));
    QTest::keyClicks(test::ListText(board), "typed");
    Fill(common, {"Na", "Cl", "K"});
    board.RebuildList();
    EXPECT_EQ(test::ListText(board)->toPlainText().toStdString(), "Na, Cl, K, ");
}

TEST(Board, TypingChangesNoTableCell)
{
    Common common;
    Fill(common, {"H", "He", "Li"});
    const Common before = common;
    Board board(common);
    board.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&board));
    QPlainTextEdit* text = test::ListText(board);
    text->setFocus();
    QTest::keyClick(text, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClicks(text, "Xx, ");
    QTest::keyClick(text, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(text, Qt::Key_Backspace);
    QTest::keyClick(text, Qt::Key_Backspace);
    QTest::keyClick(text, Qt::Key_Backspace);
    EXPECT_EQ(text->toPlainText().toStdString(), "Xx, H, He, L");  // the typing took effect
    EXPECT_EQ(common.ElemCount, before.ElemCount);
    for (int row = 0; row <= kMaxElements; ++row) {
        for (int col = 0; col <= 3; ++col)
            ASSERT_EQ(common.ElemDat(row, col), before.ElemDat(row, col)) << row << "," << col;
    }
}

TEST(Board, ClosingDestroysTheWindow)
{
    Common common;
    Fill(common, {"H"});
    QWidget owner;
    QPointer<Board> board = new Board(common, &owner);
    board->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(board));
    EXPECT_TRUE(board->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(board.isNull());

    // A window that was never closed goes with its owner.
    QPointer<Board> second;
    {
        auto owner2 = std::make_unique<QWidget>();
        second = new Board(common, owner2.get());
    }
    EXPECT_TRUE(second.isNull());
}

// Waits, within a bound, for something the event loop brings about.
template <typename Pred>
bool WaitFor(Pred pred)
{
    for (int i = 0; i < 300 && !pred(); ++i)
        QTest::qWait(10);
    return pred();
}

void FillWeights(Common& common, const std::vector<std::pair<std::string, std::string>>& entries)
{
    int i = 0;
    for (const auto& [symbol, weight] : entries) {
        ++i;
        common.ElemDat.Set(i, 1, symbol);
        common.ElemDat.Set(i, 3, weight);
    }
    common.ElemCount = static_cast<std::int16_t>(i);
}

// Where a character of the list stands in its viewport.
QPoint CharacterPoint(QPlainTextEdit* text, int position)
{
    QTextCursor cursor(text->document());
    cursor.setPosition(position);
    const QRect before = text->cursorRect(cursor);
    cursor.setPosition(position + 1);
    const QRect after = text->cursorRect(cursor);
    return {(before.left() + after.left()) / 2, before.center().y()};
}

TEST(Board, EscapeClosesTheWindow)
{
    Common common;
    Fill(common, {"H", "He"});
    QWidget owner;
    QPointer<Board> board = new Board(common, &owner);
    board->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(board));
    QPlainTextEdit* text = test::ListText(*board);

    // Other keys, and Escape with a modifier, are the list's.
    QTest::keyClick(text, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(text, "Li");
    QTest::keyClick(text, Qt::Key_Escape, Qt::ShiftModifier);
    QTest::keyClick(text, Qt::Key_Escape, Qt::ControlModifier);
    EXPECT_TRUE(board->isVisible());
    EXPECT_EQ(text->toPlainText(), QStringLiteral("H, He, Li"));

    QTest::keyClick(text, Qt::Key_Escape);
    EXPECT_FALSE(board->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(board.isNull());  // closed for good, as by its close box
}

TEST(Board, WeightTipNamesTheSymbolUnderThePosition)
{
    Common common;
    FillWeights(common, {{"H", "1.008"}, {"He", "4.0026"}, {"", "9"}, {" Xx", "7.5"}, {"H", "99"}});
    Board board(common);
    // "H, He, ,  Xx, H, "
    struct Case {
        int position;
        std::optional<QString> tip;
    };
    const std::vector<Case> cases = {
        {0, QStringLiteral("H: 1.008")},
        {1, std::nullopt},  // the separator's comma
        {2, std::nullopt},  // and its blank
        {3, QStringLiteral("He: 4.0026")},
        {4, QStringLiteral("He: 4.0026")},
        {7, std::nullopt},                      // the empty symbol is all separator
        {9, QStringLiteral(" Xx: 7.5")},        // a symbol's own blank belongs to it
        {11, QStringLiteral(" Xx: 7.5")},
        {14, QStringLiteral("H: 1.008")},       // the first entry of a symbol, as formulas use
        {17, std::nullopt}, {-1, std::nullopt}, // off the text
    };
    ASSERT_EQ(test::ListText(board)->toPlainText(), QStringLiteral("H, He, ,  Xx, H, "));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(board.WeightTip(c.position), c.tip);
    }

    // Typed text is looked up as it now reads; the table decides.
    test::ListText(board)->setPlainText(QStringLiteral("He, Zz, "));
    EXPECT_EQ(board.WeightTip(0), QStringLiteral("He: 4.0026"));
    EXPECT_EQ(board.WeightTip(4), std::nullopt);
    // A table loaded since: the weight it gives now.
    FillWeights(common, {{"He", "4.003"}});
    EXPECT_EQ(board.WeightTip(1), QStringLiteral("He: 4.003"));
}

TEST(Board, RestingTheMouseOnASymbolShowsItsWeight)
{
    Common common;
    FillWeights(common, {{"H", "1.008"}, {"He", "4.0026"}, {"Li", "6.94"}});
    Board board(common);
    board.show();
    board.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&board));
    QPlainTextEdit* text = test::ListText(board);

    QTest::mouseMove(text->viewport(), CharacterPoint(text, 4));  // the "e" of He
    ASSERT_TRUE(WaitFor([] { return QToolTip::isVisible(); }));
    EXPECT_EQ(QToolTip::text(), QStringLiteral("He: 4.0026"));

    QTest::mouseMove(text->viewport(), CharacterPoint(text, 7));  // the "L" of Li
    ASSERT_TRUE(WaitFor([] { return QToolTip::text() == QStringLiteral("Li: 6.94"); }));

    // Beside the text there is nothing to tell.
    QTest::mouseMove(text->viewport(), QPoint(text->viewport()->width() - 3, text->viewport()->height() - 3));
    EXPECT_TRUE(WaitFor([] { return !QToolTip::isVisible(); }));
    QToolTip::hideText();
}

// The console of the main window, as far as focus goes: a window with a
// text field that holds the keyboard focus.
struct Owner {
    QWidget window;
    QLineEdit* console = new QLineEdit(&window);

    Owner()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(console);
        window.resize(300, 100);
        window.show();
    }
    bool Activate()
    {
        window.activateWindow();
        console->setFocus();
        return QTest::qWaitForWindowActive(&window) && WaitFor([this] { return console->hasFocus(); });
    }
};

TEST(Board, ShownAgainItLeavesTheFocusWhereTheUserTypes)
{
    Common common;
    Fill(common, {"H", "He"});
    Owner owner;
    ASSERT_TRUE(owner.Activate());
    auto* board = new Board(common, &owner.window);

    // The first showing comes up active, the list focused.
    board->Present();
    ASSERT_TRUE(QTest::qWaitForWindowActive(board));
    EXPECT_TRUE(WaitFor([board] { return QApplication::focusWidget() == test::ListText(*board); }));

    // Back in the console, the list is asked for again.
    ASSERT_TRUE(owner.Activate());
    board->Present();
    QTest::qWait(50);
    EXPECT_TRUE(board->isVisible());
    EXPECT_EQ(QApplication::activeWindow(), &owner.window);
    ASSERT_EQ(QApplication::focusWidget(), owner.console);
    QTest::keyClicks(QApplication::focusWidget(), "H2O");
    EXPECT_EQ(owner.console->text(), QStringLiteral("H2O"));
    EXPECT_EQ(test::ListText(*board)->toPlainText(), QStringLiteral("H, He, "));

    // Minimized, it comes back without the focus too.
    board->showMinimized();
    ASSERT_TRUE(owner.Activate());
    board->Present();
    QTest::qWait(50);
    EXPECT_FALSE(board->isMinimized());
    EXPECT_EQ(QApplication::focusWidget(), owner.console);
}

// A symbol that with its comma makes a run longer than kLongSymbol makes the
// list wrap anywhere, which lays out in linear time; the text is the list
// all the same, still wrapped at the right edge. A list without one wraps
// between words again.
TEST(Board, LongSymbolsWrapAnywhere)
{
    Common common;
    const std::string longest(kLongSymbol - 1, 'W');
    const std::string tooLong(kLongSymbol, 'W');
    Fill(common, {"H", longest, "He"});
    Board board(common);
    board.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&board));
    QPlainTextEdit* text = test::ListText(board);
    const QFont usualFont = text->font();
    EXPECT_FALSE(board.WrapsAnywhere());
    EXPECT_EQ(text->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);

    Fill(common, {"H", tooLong, "He"});
    board.RebuildList();
    EXPECT_TRUE(board.WrapsAnywhere());
    EXPECT_EQ(text->wordWrapMode(), QTextOption::WrapAnywhere);
    EXPECT_TRUE(text->font().styleStrategy() & QFont::PreferNoShaping);
    EXPECT_EQ(text->toPlainText().toStdString(), "H, " + tooLong + ", He, ");
    const QTextBlock block = text->document()->firstBlock();
    ASSERT_NE(block.layout(), nullptr);
    EXPECT_GT(block.layout()->lineCount(), 5);
    for (int i = 0; i < block.layout()->lineCount(); ++i)
        EXPECT_LE(block.layout()->lineAt(i).naturalTextWidth(), text->viewport()->width());
    // Wrapping anywhere, "H, " and the long symbol share the first line.
    EXPECT_GT(block.layout()->lineAt(0).textLength(), 3);

    Fill(common, {"H", "He"});
    board.RebuildList();
    EXPECT_FALSE(board.WrapsAnywhere());
    EXPECT_EQ(text->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    EXPECT_EQ(text->font(), usualFont);

    // Built with a long symbol from the start.
    Fill(common, {tooLong});
    Board second(common);
    EXPECT_TRUE(second.WrapsAnywhere());
}

// Typed or pasted text counts too: a long run switches at once, before it
// is laid out, and taking it away again switches back once the event loop
// turns; taking away the blanks between two runs can make one.
TEST(Board, TypedLongRunsWrapAnywhere)
{
    Common common;
    Fill(common, {"H", "He"});
    Board board(common);
    board.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&board));
    QPlainTextEdit* text = test::ListText(board);
    text->setFocus();
    QTest::keyClick(text, Qt::Key_End, Qt::ControlModifier);
    text->insertPlainText(QString(kLongSymbol + 1, u'W'));  // as a paste puts it in
    EXPECT_TRUE(board.WrapsAnywhere());
    QTest::keyClick(text, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text->toPlainText(), QStringLiteral("H, He, "));
    EXPECT_TRUE(WaitFor([&] { return !board.WrapsAnywhere(); }));

    const QString half(kLongSymbol / 2 + 1, u'W');
    text->setPlainText(half + QStringLiteral(", ") + half);
    EXPECT_FALSE(board.WrapsAnywhere());
    QTest::keyClick(text, Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < half.size(); ++i)
        QTest::keyClick(text, Qt::Key_Right);
    QTest::keyClick(text, Qt::Key_Delete);
    EXPECT_FALSE(board.WrapsAnywhere());  // "W… W…": still a blank between
    QTest::keyClick(text, Qt::Key_Delete);
    EXPECT_TRUE(board.WrapsAnywhere());
}

TEST(Board, LongestRunIsBetweenBlanksAndLineBreaks)
{
    EXPECT_EQ(LongestRun(u""), 0);
    EXPECT_EQ(LongestRun(u"H, He, "), 3);  // a symbol's comma goes with it
    EXPECT_EQ(LongestRun(u"ab\tabc\nabcd\u2029a"), 4);
    EXPECT_EQ(LongestRun(u"水素,水"), 4);
}

// The keyboard tells a symbol's weight as the mouse does: a tooltip at the
// caret, for the symbol after it or else before it. The list's text, which
// Ctrl+A, Ctrl+C copies, stays the list.
TEST(Board, MovingTheCaretShowsTheWeightOfItsSymbol)
{
    Common common;
    FillWeights(common, {{"H", "1.008"}, {"He", "4.0026"}, {"Zz", "9"}});
    common.ElemCount = 2;  // "H, He, " and no entry for a typed Zz
    Board board(common);
    board.show();
    board.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&board));
    QPlainTextEdit* text = test::ListText(board);
    ASSERT_EQ(text->toPlainText(), QStringLiteral("H, He, "));

    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int caret;
        std::optional<QString> tip;
    };
    const std::vector<Step> steps = {
        {Qt::Key_Right, Qt::NoModifier, 1, QStringLiteral("H: 1.008")},  // H|, : the symbol before
        {Qt::Key_Right, Qt::NoModifier, 2, std::nullopt},                // ,| between the two
        {Qt::Key_Right, Qt::NoModifier, 3, QStringLiteral("He: 4.0026")},
        {Qt::Key_End, Qt::NoModifier, 7, std::nullopt},
        {Qt::Key_Left, Qt::NoModifier, 6, std::nullopt},
        {Qt::Key_Left, Qt::NoModifier, 5, QStringLiteral("He: 4.0026")},
        {Qt::Key_Home, Qt::NoModifier, 0, QStringLiteral("H: 1.008")},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.caret);
        QTest::keyClick(text, s.key, s.modifiers);
        ASSERT_EQ(text->textCursor().position(), s.caret);
        if (s.tip) {
            ASSERT_TRUE(WaitFor([] { return QToolTip::isVisible(); }));
            EXPECT_EQ(QToolTip::text(), *s.tip);
        } else {
            EXPECT_TRUE(WaitFor([] { return !QToolTip::isVisible(); }));
        }
    }
    // Typed text is looked up as it reads: no entry, no tip.
    QTest::keyClick(text, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(text, "Zz");
    EXPECT_TRUE(WaitFor([] { return !QToolTip::isVisible(); }));

    QTest::keyClick(text, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(text, Qt::Key_Home);
    QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("H, He, "));
    QToolTip::hideText();
}

TEST(Board, WindowAndListHaveAccessibleNames)
{
    Common common;
    Fill(common, {"H"});
    Board board(common);
    board.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&board));
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&board);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->text(QAccessible::Name), QStringLiteral("Element list"));
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(test::ListText(board));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Symbols of the loaded elements"));
    EXPECT_EQ(list->role(), QAccessible::EditableText);
}

TEST(AppIcon, HoldsEveryWindowSize)
{
    const QIcon icon = AppIcon();
    ASSERT_FALSE(icon.isNull());
    for (int size : {ZELK_ICON_SIZES}) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size)));
        const QImage image = icon.pixmap(QSize(size, size)).toImage();
        EXPECT_EQ(image.size(), QSize(size, size));
        // A drawing, not an empty square: the centre is opaque, a corner clear.
        EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255);
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    }
}

// The pixels built into the program are those of the shipped drawings, every
// colour and every partly clear rim as the PNG files hold them.
TEST(AppIcon, PixelsAreThoseOfTheShippedFiles)
{
    const QIcon icon = AppIcon();
    for (int size : {ZELK_ICON_SIZES}) {
        SCOPED_TRACE(size);
        const QString file = QStringLiteral(ZELK_ICON_PNG_DIR "/zelk-%1.png").arg(size);
        const QImage drawn = QImage(file).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(drawn.size(), QSize(size, size)) << qPrintable(file);
        const QImage built = icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(built.size(), drawn.size());
        int different = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                // Premultiplied storage rounds the colour of a nearly clear
                // pixel; what shows of it is alpha times colour.
                const QRgb a = built.pixel(x, y);
                const QRgb b = drawn.pixel(x, y);
                const auto shown = [](QRgb p, int (*channel)(QRgb)) { return channel(p) * qAlpha(p) / 255; };
                const bool same = qAlpha(a) == qAlpha(b) && std::abs(shown(a, qRed) - shown(b, qRed)) <= 1 &&
                                  std::abs(shown(a, qGreen) - shown(b, qGreen)) <= 1 &&
                                  std::abs(shown(a, qBlue) - shown(b, qBlue)) <= 1;
                different += same ? 0 : 1;
            }
        }
        EXPECT_EQ(different, 0);
    }
}

TEST(AppIcon, SmallestSizeIsDrawnOnWholePixels)
{
    // Scaled down from the large figure, the scale's edges would fall
    // between pixels and blur; drawn for 16 pixels, its rows are solid.
    const QImage image = AppIcon().pixmap(QSize(16, 16)).toImage();
    ASSERT_EQ(image.size(), QSize(16, 16));
    int partial = 0;
    int opaque = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const int alpha = qAlpha(image.pixel(x, y));
            if (y >= 10) {  // the pan and the base
                EXPECT_TRUE(alpha == 0 || alpha == 255) << x << "," << y << ": " << alpha;
            }
            partial += alpha > 0 && alpha < 255 ? 1 : 0;
            opaque += alpha == 255 ? 1 : 0;
        }
    }
    // Only the round atoms have smoothed rims.
    EXPECT_LT(partial * 2, opaque) << partial << " partly clear, " << opaque << " opaque";
}

}  // namespace
}  // namespace zelk
