#pragma once
// The element list window "登録データ": one text area that lists the symbols
// of the loaded elements, "H, He, Li, ". The user may read, select, copy and
// even type in it; nothing reads the text back. Resting the mouse on a
// symbol shows its weight from the loaded table, and so does moving the
// caret onto one (a tooltip at the caret, outside the list's text); Escape
// closes the window. Text1 fills the whole client area (see TwipsLayout).
//
// The list wraps at the right edge between words. The text widget lays out
// a word it must break in time that grows with the square of its length (a
// symbol of a million characters took a minute, 200 of 5,000 characters
// 1.7 s), and the event loop, a quit signal with it, waits meanwhile. So
// while the list holds a run of more than kLongSymbol characters without a
// blank (a symbol with its comma, or a typed word) it wraps anywhere, which lays out in linear time
// (200 symbols of 4096 characters, the most a data file gives, in under
// half a second), with the cheaper font layout and the kept line layouts
// the console takes for its long lines. The text itself never changes.

#include <QFont>
#include <QPlainTextEdit>
#include <QString>
#include <QStringView>
#include <QTextOption>
#include <QTimer>
#include <QWidget>

#include <optional>

#include "common/shared.h"

namespace zelk {

// The longest run of characters without a blank (or a line break) that the
// list still wraps between words. 200 runs of this length lay out in about
// a fifth of a second that way.
inline constexpr qsizetype kLongSymbol = 1000;

// The longest run of `text` without a blank, a tab or a line break.
qsizetype LongestRun(QStringView text);

class Board : public QWidget {
    Q_OBJECT

public:
    // Always a window of its own, also with a parent (it then closes with the
    // parent). Closing it destroys it. Builds the list on creation.
    explicit Board(const Common& common, QWidget* parent = nullptr);

    // Fills Text1 with the list of the table as it is now.
    void Load();
    // The same list again, for a table loaded while the window is visible.
    void RebuildList();

    // Shows the window. A new or hidden window comes up active, with the
    // keyboard focus in its list; one already open is only brought to the
    // front (and restored when minimized), so typing goes on where it was.
    void Present();

    // The tooltip for the character at that position of Text1: "H: 1.008",
    // the symbol between the separators ", " and the weight the loaded table
    // gives it (its first entry of that symbol, as formulas use). Nothing
    // off the symbols, on a separator or for a symbol the table lacks.
    std::optional<QString> WeightTip(int position) const;
    // The tip for the caret at `position`: the symbol after it, else the one
    // before it ("H|, He" → "H: 1.008").
    std::optional<QString> CaretTip(int position) const;

    // The list wraps anywhere (it holds a run longer than kLongSymbol).
    bool WrapsAnywhere() const { return anywhere_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetAnywhere(bool anywhere);
    void Changed(int position, int removed, int added);
    void Rescan();
    void ShowCaretWeight();

    const Common& common_;
    QPlainTextEdit* text1_;
    QTextOption::WrapMode usualWrap_;
    QFont usualFont_;
    QTimer rescan_;
    bool anywhere_ = false;
    bool loading_ = false;
};

}  // namespace zelk
