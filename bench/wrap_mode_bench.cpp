// The first layout and paint of a big text in a bare QPlainTextEdit under
// each wrap mode, with the console's font and size. Prints "NAME MS":
//
//   layout   setPlainText, the first line laid out
//   paint    the first paint of the viewport after it (caret at the start)
//   end      the caret moved to the end and kept visible (as after a
//            Resume), to the paint
//   blink    a repaint of the caret's rectangle (what a caret blink paints)
//   hscroll  the horizontal scroll bar's maximum (0 when wrapping)
//
//   zelk_wrap_mode_bench anywhere|nowrap|manual|visible line|lines BYTES
//
// "visible" lays out as "nowrap" does, but the widget paints of each line
// only the part the painted rectangle shows (text and caret, no selection):
// what a console without wrapping would have to paint for itself.
//
// "line" is one line of BYTES formula characters without a blank, "lines"
// the same bytes in lines of 80 characters. A line longer than the console's
// long-line bound gets what the console gives it (console/large_text.h): the
// font without shaping and kerning, its layout cached; the vertical scroll
// bar is always shown, as in the console. Run by bench/wrap_mode_speed.sh,
// which interleaves the cases and gives medians.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <QApplication>
#include <QElapsedTimer>
#include <QGlyphRun>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include "bench/formula_console.h"
#include "console/large_text.h"

namespace {

double Ms(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

void Paint(QWidget* viewport, const QRect& rect = {})
{
    QCoreApplication::processEvents();
    if (rect.isNull())
        viewport->repaint();
    else
        viewport->repaint(rect);
    QCoreApplication::processEvents();
}

// A text widget that paints of each line only what the painted rectangle
// shows (the widget itself draws every line it paints whole): text and
// caret, no selection. What a console without wrapping would have to paint
// for itself.
class VisiblePartEdit : public QPlainTextEdit {
protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(viewport());
        const QRect area = event->rect();
        painter.fillRect(area, palette().base());
        painter.setPen(palette().text().color());
        const QPointF offset = contentOffset();
        const int caret = textCursor().position();
        for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
            const QRectF box = blockBoundingGeometry(block).translated(offset);
            if (box.top() > area.bottom())
                break;
            QTextLayout* layout = block.layout();
            for (int i = 0; i < layout->lineCount(); ++i) {
                const QTextLine line = layout->lineAt(i);
                const int from = line.xToCursor(area.left() - box.left(), QTextLine::CursorOnCharacter);
                const int to = line.xToCursor(area.right() + 1 - box.left(), QTextLine::CursorOnCharacter) + 1;
                const int end = line.textStart() + line.textLength();
                const QList<QGlyphRun> runs = layout->glyphRuns(from, std::min(to, end) - from);
                for (const QGlyphRun& run : runs)
                    painter.drawGlyphRun(box.topLeft(), run);
            }
            if (block.contains(caret))
                layout->drawCursor(&painter, box.topLeft(), caret - block.position(), cursorWidth());
        }
    }
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: zelk_wrap_mode_bench anywhere|nowrap|manual|visible line|lines BYTES\n");
        return 2;
    }
    const std::string modeName = argv[1];
    QTextOption::WrapMode mode = QTextOption::WrapAnywhere;
    if (modeName == "nowrap" || modeName == "visible")
        mode = QTextOption::NoWrap;
    else if (modeName == "manual")
        mode = QTextOption::ManualWrap;
    const bool oneLine = std::string(argv[2]) == "line";
    const QString text = QString::fromStdString(
        zelk::bench::FormulaConsole(oneLine, static_cast<std::size_t>(std::strtoll(argv[3], nullptr, 10)), "\n"));

    std::unique_ptr<QPlainTextEdit> widget =
        modeName == "visible" ? std::make_unique<VisiblePartEdit>() : std::make_unique<QPlainTextEdit>();
    QPlainTextEdit& edit = *widget;
    QFont font(QStringLiteral("Times New Roman"));
    font.setStyleHint(QFont::Serif);
    font.setPointSizeF(14.25);
    if (oneLine && text.size() > zelk::kLongLine) {
        font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
        font.setKerning(false);
    }
    edit.setFont(font);
    edit.setWordWrapMode(mode);
    edit.setLineWrapMode(mode == QTextOption::NoWrap ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    edit.resize(313, 169);
    // As in the console: a scroll bar that came with the text would narrow
    // the viewport and lay a wrapped long line out a second time.
    edit.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QObject::connect(edit.document(), &QTextDocument::contentsChange, [&edit](int position, int, int added) {
        const QTextBlock last = edit.document()->findBlock(position + added);
        for (QTextBlock block = edit.document()->findBlock(position); block.isValid(); block = block.next()) {
            if (block.length() - 1 > zelk::kLongLine)
                block.layout()->setCacheEnabled(true);
            if (block == last)
                break;
        }
    });
    edit.show();
    Paint(edit.viewport());

    QElapsedTimer t;
    t.start();
    edit.setPlainText(text);
    // The widget lays the first block out as the text goes in, or here.
    (void)edit.document()->documentLayout()->blockBoundingRect(edit.document()->firstBlock());
    std::printf("layout %.1f\n", Ms(t));
    t.start();
    Paint(edit.viewport());
    std::printf("paint %.1f\n", Ms(t));

    t.start();
    edit.moveCursor(QTextCursor::End);
    edit.ensureCursorVisible();
    Paint(edit.viewport());
    std::printf("end %.1f\n", Ms(t));

    const QRect caret = edit.cursorRect();
    t.start();
    Paint(edit.viewport(), caret);
    std::printf("blink %.1f\n", Ms(t));
    std::printf("hscroll %d\n", edit.horizontalScrollBar()->maximum());
    return 0;
}
