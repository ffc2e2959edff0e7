#pragma once
// The element list window "登録データ": one text area that lists the symbols
// of the loaded elements, "H, He, Li, ". The user may read, select, copy and
// even type in it; nothing reads the text back. Text1 fills the whole client
// area (see TwipsLayout).

#include <QPlainTextEdit>
#include <QWidget>

#include "common/shared.h"

namespace zelk {

class Board : public QWidget {
    Q_OBJECT

public:
    // Always a window of its own, also with a parent (it then closes with the
    // parent). Closing it destroys it. Builds the list on creation.
    explicit Board(const Common& common, QWidget* parent = nullptr);

    QPlainTextEdit* Text1() const { return text1_; }

    // Fills Text1 with the list of the table as it is now.
    void Load();
    // The same list again, for a table loaded while the window is visible.
    void RebuildList();

private:
    const Common& common_;
    QPlainTextEdit* text1_;
};

}  // namespace zelk
