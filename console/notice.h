#pragma once
// Notices: what the window tells about a line beside its result and its
// formula messages, in its own words. A notice changes no value, no console
// text and no message; the window shows it in the message strip after the
// messages, in a colour of its own, and the composition window under its
// table.
//
// A formula line that the evaluator did not read to its end gets one: the
// evaluator stops at the first character no rule takes, which often gives a
// plausible mass of part of what was meant.
//   "CuSO4·5H2O"  → Note: not read from column 6: ·5H2O — write hydrates with +: CuSO4+5H2O
//   "2 H2O"       → Note: not read from column 2: “ H2O” — blanks end the formula
//   "CuSO4.5H2O"  → nothing (read to its end: a count of 4.5)

#include <cstddef>
#include <string>
#include <string_view>

#include "runtime/result.h"

namespace zelk {

// What the text a line's evaluation stopped at was most likely meant as.
enum class UnreadKind {
    Other,          // nothing known: no hint
    HydrateDot,     // "CuSO4·5H2O", "CuSO4・5H2O", "CuSO4*5H2O"
    SquareBracket,  // "K4[Fe(CN)6]"
    Blank,          // "2 H2O", " NaCl", "NaCl "
    SpecialDigit,   // "C₆H₁₂O₆", "H²O", "H２O"
    DecimalComma,   // "O1,5"
};

// The most characters of the unread text a notice shows; a longer one is cut
// and ends in "…".
inline constexpr std::size_t kShownUnread = 24;

struct Unread {
    // The 1-based column, in characters, of the first character not read;
    // 0 when the line was read to its end.
    std::size_t column = 0;
    std::string text;  // the line from there on, cut to kShownUnread characters
    UnreadKind kind = UnreadKind::Other;
};

// `unreadByte` is how far the evaluation read `line`: EngineTrace's
// unreadColumn, the 1-based byte column of the first byte no part read, or 0.
//   ("2 H2O", 2) → {2, " H2O", Blank};  ("O1,5", 3) → {3, ",5", DecimalComma};  ("H2O", 0) → {0}
Unread FindUnread(std::string_view line, std::size_t unreadByte);

// The one-line hint for a kind ("blanks end the formula"); empty for Other.
std::string_view UnreadHint(UnreadKind kind);

// The message strip's notice; empty when the line was read to its end.
//   "Note: not read from column 3: [Fe(CN)6] — square brackets are not groups: use ( )"
std::string UnreadNotice(const Unread& unread);
// The composition window's line for it; empty when the line was read to its end.
//   "Not read: ·5H2O (from column 6) — write hydrates with +: CuSO4+5H2O"
std::string UnreadCompositionNote(const Unread& unread);

// The composition window's line after a line that printed a formula message.
inline constexpr std::string_view kFaultyLineNote =
    "This is the composition of a line with errors: only what was counted is in it.";

// After "xchg FILE" loaded entries: "Loaded FILE: N elements".
std::string ElementsLoadedNotice(std::string_view name, int count);
// After "xchg FILE" loaded none: the file, the folder it was looked for in
// (the working folder, or the one the name points into) and why. `loaded`
// is LoadDat's answer: its error, or 0 for a file without entries.
//   Note: "old.dat" was not loaded: there is no element data file "old.dat" (looked for in the folder "/w").
std::string ElementsNotLoadedNotice(std::string_view name, std::string_view workingFolder, const Result<int>& loaded);

}  // namespace zelk
