#pragma once
// The element list window "登録データ": one text area that lists the symbols
// of the loaded elements, "H, He, Li, ". The user may read, select, copy and
// even type in it; nothing reads the text back. Resting the mouse on a
// symbol shows its weight from the loaded table; Escape closes the window.
// Text1 fills the whole client area (see TwipsLayout).

#include <QPlainTextEdit>
#include <QString>
#include <QWidget>

#include <optional>

#include "common/shared.h"

namespace zelk {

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

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const Common& common_;
    QPlainTextEdit* text1_;
};

}  // namespace zelk
