#pragma once
// The limits of the console's size and of its lines, the checks of a text
// or an edit against them, and the messages that tell why a text or an edit
// was refused.
//
// The widget lays a line out in one go, in time that grows with the line's
// length, and the event loop waits for it: a Resume, a paste or an edit of
// the console that would make a line longer than kMaxLineCharacters is
// refused, and so is a Resume or a paste that would make the console hold
// more than kMaxConsoleCharacters.

#include <optional>

#include <QString>
#include <QStringView>

class QTextDocument;

namespace zelk {

// The most characters the console takes (128 Mi; a line break is one):
// beyond it a Resume or a paste is refused. A console of 100 MB (lines of 80
// characters) takes the program to a peak of about 0.95 GB and 5 s for its
// Resume; beyond the limit it would go on growing with the text.
inline constexpr qsizetype kMaxConsoleCharacters = qsizetype{128} * 1024 * 1024;

// The longest line the console takes (UTF-16 units): the widget lays a line
// out in one go, about 0.11 s a million characters of formulas here (5 MB:
// 0.55 s, 10 MB: 1.1 s), and the event loop, with the quit signals and a
// close, waits for it. A Resume or a paste that would make a longer line is
// refused; the line is never cut or broken, so what is saved and weighed is
// always the text as it came.
inline constexpr qsizetype kMaxLineCharacters = 6'000'000;

// A line longer than kMaxLineCharacters: its number (from 1) and length.
struct LongLine {
    qsizetype number = 0;
    qsizetype length = 0;
};

// The first line of `text` (LF, CR LF, a lone CR or U+2029 between lines)
// longer than kMaxLineCharacters, once `before` characters are joined to its
// first line and `after` to its last; `firstNumber` is its first line's
// number. Nothing when there is none.
std::optional<LongLine> FindLongLine(QStringView text, qsizetype before = 0, qsizetype after = 0,
                                     qsizetype firstNumber = 1);

// The line longer than kMaxLineCharacters that replacing [from, to) of
// `document` by `text` (its line breaks as FindLongLine counts them) would
// leave: the part of the line `from` is in before it, the first line of
// `text` and the part of the line `to` is in after it, and so on. Nothing
// when there is none. Two block look-ups, and a scan of `text` only when the
// lines it touches could make such a line, never of the document.
std::optional<LongLine> FindLongLineAfterEdit(const QTextDocument& document, int from, int to,
                                              QStringView text = {});
// The same for a drag that moves [from, to) of `document` (its text `text`)
// to `at`, a position in the document before the move: the removal joins the
// lines the range begins and ends in, and the text joins the line at `at`.
std::optional<LongLine> FindLongLineAfterMove(const QTextDocument& document, int from, int to, int at,
                                              QStringView text);

// Why a save file of `bytes` bytes is not resumed, or empty when it can
// be.
QString RefusalToResume(long long bytes);
// "line 3 of the save file … is 6,000,001 characters long, more than …":
// `line` as a reason, `where` (" of the save file …") after its number.
QString LongLineReason(const LongLine& line, const QString& where);
// "it holds 134,217,729 characters, more than …": a text of `characters`
// beyond kMaxConsoleCharacters as a reason.
QString SizeReason(qsizetype characters);
// "The edit was refused: it would make line 5 of the console 6,000,010
// characters long, more than …": an edit of the console's own text that
// would make `line`; a cut (`cut`) keeps the clipboard too.
QString RefusalToEdit(const LongLine& line, bool cut = false);
// "The move was refused: it would make line 2 …": a drag of the
// console's selection that copies only, since moving it would make `line`.
QString RefusalToMove(const LongLine& line);

// "The paste was refused: the console would hold …": a paste that would make
// the console hold `characters`, beyond kMaxConsoleCharacters.
QString RefusalToPasteSize(qsizetype characters);
// "The paste was refused: it would make line 5 …": a paste that would make
// `line`.
QString RefusalToPaste(const LongLine& line);

}  // namespace zelk
