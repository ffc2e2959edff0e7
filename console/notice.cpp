/*
 * Turns the byte column where an evaluation stopped into a located, classified piece of the line,
 * and words it for the window. FindUnread comes first: the Unread it fills is what UnreadNotice
 * and UnreadCompositionNote format, both through Shown and WithHint. A column of 0 means nothing
 * was left unread, and both then give an empty string. The two element notices stand apart and
 * word how loading an element data file ended. Nothing is kept between calls.
 */
#include "console/notice.h"

#include <filesystem>

#include "runtime/encoding.h"

namespace zelk {

namespace {

// The character of `text` at byte `at`.
Utf8Character CharacterAt(std::string_view text, std::size_t at) { return FirstCharacter(text.substr(at)); }

bool IsAsciiDigit(char32_t c) { return c >= '0' && c <= '9'; }

// Besides space and tab, the no-break space (U+00A0) and the ideographic space (U+3000) count.
bool IsBlank(char32_t c) { return c == ' ' || c == '\t' || c == 0x00A0 || c == 0x3000; }

bool IsHydrateDot(char32_t c)
{
    // middle dot, bullet, bullet operator, dot operator, katakana middle dot
    // and its half-width form
    return c == 0x00B7 || c == 0x2022 || c == 0x2219 || c == 0x22C5 || c == 0x30FB || c == 0xFF65;
}

bool IsSquareBracket(char32_t c) { return c == '[' || c == ']' || c == 0xFF3B || c == 0xFF3D; }

bool IsSpecialDigit(char32_t c)
{
    // Superscript 1, 2 and 3 lie in Latin-1, away from the other superscripts, so they are tested
    // one by one.
    return (c >= 0x2080 && c <= 0x2089) ||                                   // subscripts
           c == 0x00B2 || c == 0x00B3 || c == 0x00B9 || c == 0x2070 ||      // superscripts
           (c >= 0x2074 && c <= 0x2079) || (c >= 0xFF10 && c <= 0xFF19);    // and full-width digits
}

// The read text ends in "*" and a number with something before the "*", and
// the unread text goes on with a formula: "CuSO4*5H2O" meant as a hydrate
// (read as CuSO4 times 5).
bool IsStarHydrate(std::string_view read, char32_t next)
{
    const bool formulaGoesOn = (next >= 'A' && next <= 'Z') || (next >= 'a' && next <= 'z') || next == '(';
    std::size_t end = read.size();
    bool digit = false;
    // Walks back over the number: for "CuSO4*5" `end` goes from 7 to 6 and read[5] is the "*". A
    // run of points alone leaves `digit` false, and "*5" fails on `end >= 2`, having nothing
    // before the star.
    while (end > 0 && (IsAsciiDigit(static_cast<unsigned char>(read[end - 1])) || read[end - 1] == '.')) {
        digit = digit || read[end - 1] != '.';
        --end;
    }
    return formulaGoesOn && digit && end >= 2 && read[end - 1] == '*';
}

// `rest` must not be empty, which FindUnread's range check ensures. `read` matters only for the
// star hydrate and the decimal comma, whose meaning depends on what stands before them.
UnreadKind KindOf(std::string_view read, std::string_view rest)
{
    const Utf8Character first = CharacterAt(rest, 0);
    const char32_t c = first.code;
    if (IsBlank(c))
        return UnreadKind::Blank;
    if (IsHydrateDot(c) || IsStarHydrate(read, c))
        return UnreadKind::HydrateDot;
    if (IsSquareBracket(c))
        return UnreadKind::SquareBracket;
    if (IsSpecialDigit(c))
        return UnreadKind::SpecialDigit;
    // A digit is needed on both sides: "O1,5" qualifies, "O1,H" falls through to Other.
    if (c == ',' && rest.size() > 1 && IsAsciiDigit(static_cast<unsigned char>(rest[1])) && !read.empty() &&
        IsAsciiDigit(static_cast<unsigned char>(read.back())))
        return UnreadKind::DecimalComma;
    return UnreadKind::Other;
}

// The unread text as a notice shows it: quoted when a blank begins or ends
// it, which would not be seen otherwise.
std::string Shown(const Unread& unread)
{
    const std::string& text = unread.text;
    bool blankAtEdge = !text.empty() && IsBlank(CharacterAt(text, 0).code);
    if (!text.empty() && !blankAtEdge) {
        // The last character: step back over continuation bytes.
        std::size_t last = text.size() - 1;
        // UTF-8 continuation bytes have the form 10xxxxxx, so a final U+3000 (E3 80 80) is stepped
        // back to its E3. In a cut text the last character is the added ellipsis, so only a
        // leading blank brings quotes.
        while (last > 0 && (static_cast<unsigned char>(text[last]) & 0xC0U) == 0x80U)
            --last;
        blankAtEdge = IsBlank(CharacterAt(text, last).code);
    }
    return blankAtEdge ? "\u201C" + text + "\u201D" : text;
}

std::string WithHint(std::string text, UnreadKind kind)
{
    const std::string_view hint = UnreadHint(kind);
    if (!hint.empty())
        text.append(" \u2014 ").append(hint);
    return text;
}

}  // namespace

Unread FindUnread(std::string_view line, std::size_t unreadByte)
{
    // Also keeps both substr calls below within the line and `rest` non-empty.
    if (unreadByte == 0 || unreadByte > line.size())
        return {};
    const std::string_view read = line.substr(0, unreadByte - 1);
    const std::string_view rest = line.substr(unreadByte - 1);
    Unread unread;
    unread.column = 1;
    // Bytes become characters here: a three-byte character in `read` moves the column on by one,
    // not three.
    for (std::size_t at = 0; at < read.size(); at += CharacterAt(read, at).length)
        ++unread.column;
    std::size_t at = 0;
    std::size_t characters = 0;
    // Whole characters are taken, so the cut never splits a sequence; exactly kShownUnread
    // characters left get no ellipsis.
    while (at < rest.size() && characters < kShownUnread) {
        at += CharacterAt(rest, at).length;
        ++characters;
    }
    unread.text = rest.substr(0, at);
    if (at < rest.size())
        unread.text += "\u2026";
    unread.kind = KindOf(read, rest);
    return unread;
}

std::string_view UnreadHint(UnreadKind kind)
{
    switch (kind) {
    case UnreadKind::Other: return {};
    case UnreadKind::HydrateDot: return "write hydrates with +: CuSO4+5H2O";
    case UnreadKind::SquareBracket: return "square brackets are not groups: use ( )";
    case UnreadKind::Blank: return "blanks end the formula";
    case UnreadKind::SpecialDigit: return "use plain digits for counts";
    case UnreadKind::DecimalComma: return "use a point as the decimal mark";
    }
    // Reached only by a value that is none of the enumerators.
    return {};
}

std::string UnreadNotice(const Unread& unread)
{
    if (unread.column == 0)
        return {};
    return WithHint("Note: not read from column " + std::to_string(unread.column) + ": " + Shown(unread),
                    unread.kind);
}

std::string UnreadCompositionNote(const Unread& unread)
{
    if (unread.column == 0)
        return {};
    return WithHint("Not read: " + Shown(unread) + " (from column " + std::to_string(unread.column) + ")",
                    unread.kind);
}

std::string ElementsLoadedNotice(std::string_view name, int count)
{
    return "Loaded " + std::string(name) + ": " + std::to_string(count) + (count == 1 ? " element" : " elements");
}

// An absolute `name` replaces `workingFolder` in the path join; a relative one is taken from it.
std::string ElementsNotLoadedNotice(std::string_view name, std::string_view workingFolder, const Result<int>& loaded)
{
    // The folder the name points into, as the file was looked for there.
    std::string folder = (std::filesystem::path(workingFolder) / std::filesystem::path(name))
                             .parent_path()
                             .lexically_normal()
                             .string();
    // Normalising can leave a final slash: "/w" with "sub/../old.dat" gives "/w/", trimmed to
    // "/w". The size test keeps the root "/" whole.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const std::string file = "\"" + std::string(name) + "\"";
    // Only success or failure is tested, not the count, so a caller must not pass a load that
    // found elements.
    if (!loaded)
        return "Note: " + file + " was not loaded: " + loaded.error().message + " (looked for in the folder \"" +
               folder + "\").";
    return "Note: " + file + " in the folder \"" + folder +
           "\" holds no element: every symbol is unknown until another element data file is loaded.";
}

}  // namespace zelk
