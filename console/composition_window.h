#pragma once
// The composition window: the last result's total, its formula in Hill
// order and a table of its elements (count, mass, mass percent). It follows
// the console: the main window refreshes it after each Enter that computes a
// value. Ctrl+C copies the table's selection, or with nothing selected the
// whole table, as tab-separated text with a header line, for a spreadsheet.
// It opens without taking the keyboard focus from the console. A window of its own, with English captions;
// Escape closes it, and closing only hides it.

#include <QKeySequence>
#include <QWidget>

#include "common/shared.h"

class QLabel;
class QTableWidget;

namespace zelk {

class CompositionWindow : public QWidget {
    Q_OBJECT

public:
    // The key that opens the window from the console.
    static QKeySequence OpenKey() { return QKeySequence(Qt::Key_F3); }

    // `owner` is the main window: the window stays on top of it and goes
    // with it. The owner makes it when it is first opened.
    CompositionWindow(const Common& common, QWidget* owner);

    // Shows the composition of common.LastValue as it is now.
    void Refresh();
    // Shows the window, refreshed, in front.
    void Open();
    // The line under the table about the line the composition is of (what
    // of it was not read, or that it had errors); empty for none.
    void SetNote(const QString& note);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The selected cells as tab-separated lines, the header line first;
    // with nothing selected the whole table; empty without a table.
    QString SelectionText() const;
    void CopySelection() const;
    // At its first showing: beside the window that owns it, on that
    // window's screen, so that it covers none of the console.
    void PlaceBesideOwner();

    const Common& common_;
    QLabel* total_ = nullptr;
    QLabel* hill_ = nullptr;
    QLabel* state_ = nullptr;  // "no composition", "no elements": in place of the table
    QTableWidget* table_ = nullptr;
    QLabel* note_ = nullptr;  // under the table: SetNote
    bool placed_ = false;
};

}  // namespace zelk
