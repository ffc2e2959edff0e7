#pragma once
// The busy cursor over the program's windows while a long piece of work
// runs, from the guard's construction to the end of its scope.

#include <QGuiApplication>

namespace zelk {

// Text work on more characters than this (putting back, saving, removing or
// inserting them) takes the text widget about a tenth of a second or more.
inline constexpr qsizetype kLongTextWork = 1'000'000;

class BusyCursor {
public:
    // Busy only for work on more than kLongTextWork characters: a short edit
    // leaves the cursor alone, so it never flickers while typing.
    explicit BusyCursor(qsizetype characters) : busy_(characters > kLongTextWork)
    {
        if (busy_)
            QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    }
    ~BusyCursor()
    {
        if (busy_)
            QGuiApplication::restoreOverrideCursor();
    }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    bool busy_;
};

}  // namespace zelk
