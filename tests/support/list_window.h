#pragma once
// The text area of the element list window, found as a user's tools would
// find it: by its name.

#include <QPlainTextEdit>
#include <QString>

#include "board/board.h"

namespace zelk::test {

inline QPlainTextEdit* ListText(const Board& board)
{
    return board.findChild<QPlainTextEdit*>(QStringLiteral("Text1"));
}

}  // namespace zelk::test
