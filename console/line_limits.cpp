#include "console/line_limits.h"

#include <QLocale>
#include <QTextBlock>
#include <QTextDocument>

#include "console/save_file.h"

namespace zelk {

namespace {

// A count with its thousands grouped: 134217728 → "134,217,728".
QString Grouped(long long count)
{
    return QLocale(QLocale::English).toString(count);
}

// What a line beyond kMaxLineCharacters is measured against, and why.
QString LineLimit()
{
    return QStringLiteral("more than the %1 a line of the console can be (the window would stop answering "
                          "for a second and more while it lays such a line out)")
        .arg(Grouped(kMaxLineCharacters));
}

// What a refused change of the console keeps as it was.
constexpr auto kConsoleKept = u"The console is kept as it is.";
constexpr auto kClipboardKept = u"The console and the clipboard are kept as they are.";
constexpr auto kCopiedInstead = u"The drag copies the text instead; the console is kept as it is.";

// "The paste was refused: it would make line 5 of the console 6,000,001
// characters long, more than ….\n<kept>": the `change` (paste, cut, edit, move)
// that would make `line`.
QString ChangeRefused(const char16_t* change, const LongLine& line, const char16_t* kept)
{
    return QStringLiteral("The %1 was refused: it would make line %2 of the console %3 characters long, %4.\n%5")
        .arg(QStringView(change), Grouped(line.number), Grouped(line.length), LineLimit(), QStringView(kept));
}

}  // namespace

std::optional<LongLine> FindLongLine(QStringView text, qsizetype before, qsizetype after, qsizetype firstNumber)
{
    if (before + text.size() + after <= kMaxLineCharacters)
        return std::nullopt;
    qsizetype number = firstNumber;
    qsizetype run = before;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        if (c != u'\n' && c != u'\r' && c != QChar::ParagraphSeparator) {
            ++run;
            continue;
        }
        if (run > kMaxLineCharacters)
            return LongLine{number, run};
        if (c == u'\r' && i + 1 < size && text[i + 1] == u'\n')
            ++i;  // CR LF: one line break
        ++number;
        run = 0;
    }
    run += after;
    if (run > kMaxLineCharacters)
        return LongLine{number, run};
    return std::nullopt;
}

std::optional<LongLine> FindLongLineAfterEdit(const QTextDocument& document, int from, int to, QStringView text)
{
    const QTextBlock first = document.findBlock(from);
    const QTextBlock last = to == from ? first : document.findBlock(to);
    std::optional<LongLine> line =
        FindLongLine(text, from - first.position(), last.position() + last.length() - 1 - to);
    if (line)
        line->number += first.blockNumber();
    return line;
}

// The text goes in at `at`: where that is in the lines the removal joins, the
// text joins that one line (a place inside the range is its start, once the
// range is gone); else the joined line and the line at `at` are apart.
std::optional<LongLine> FindLongLineAfterMove(const QTextDocument& document, int from, int to, int at,
                                              QStringView text)
{
    const QTextBlock first = document.findBlock(from);
    const QTextBlock last = document.findBlock(to);
    const int joinedStart = first.position();
    const int joinedEnd = last.position() + last.length() - 1;
    const qsizetype joined = (from - joinedStart) + (joinedEnd - to);
    if (at >= joinedStart && at <= joinedEnd) {
        const qsizetype head = at < from ? at - joinedStart : at <= to ? from - joinedStart : joined - (joinedEnd - at);
        std::optional<LongLine> line = FindLongLine(text, head, joined - head);
        if (line)
            line->number += first.blockNumber();
        return line;
    }
    const int removedBreaks = last.blockNumber() - first.blockNumber();
    if (joined > kMaxLineCharacters) {
        // Moved to a place before it, the text's line breaks come before it.
        const qsizetype breaks = at < joinedStart ? text.count(u'\n') : 0;
        return LongLine{first.blockNumber() + 1 + breaks, joined};
    }
    std::optional<LongLine> line = FindLongLineAfterEdit(document, at, at, text);
    if (line && at > joinedEnd)
        line->number -= removedBreaks;
    return line;
}

QString RefusalToResume(long long bytes)
{
    // A UTF-8 byte gives at most one character of the widget's text.
    if (bytes <= kMaxConsoleCharacters)
        return {};
    return QStringLiteral("Resume was refused: the save file \"%1\" holds %2 bytes, more than the %3 characters "
                          "the console can hold.\nThe console and the save file are kept as they are.")
        .arg(QString::fromLatin1(kSaveFileName), Grouped(bytes), Grouped(kMaxConsoleCharacters));
}

QString LongLineReason(const LongLine& line, const QString& where)
{
    return QStringLiteral("line %1%2 is %3 characters long, %4")
        .arg(Grouped(line.number), where, Grouped(line.length), LineLimit());
}

QString RefusalToEdit(const LongLine& line, bool cut)
{
    return cut ? ChangeRefused(u"cut", line, kClipboardKept) : ChangeRefused(u"edit", line, kConsoleKept);
}

QString RefusalToMove(const LongLine& line) { return ChangeRefused(u"move", line, kCopiedInstead); }

QString SizeReason(qsizetype characters)
{
    return QStringLiteral("it holds %1 characters, more than the %2 the console can hold")
        .arg(Grouped(characters), Grouped(kMaxConsoleCharacters));
}

QString RefusalToPasteSize(qsizetype characters)
{
    return QStringLiteral("The paste was refused: the console would hold %1 characters, more than the %2 it "
                          "can hold.\nThe console and the clipboard are kept as they are.")
        .arg(Grouped(characters), Grouped(kMaxConsoleCharacters));
}

QString RefusalToPaste(const LongLine& line) { return ChangeRefused(u"paste", line, kClipboardKept); }

}  // namespace zelk
