#pragma once
// Telling and converting the encodings a text file may come in. Zelk keeps
// its text in UTF-8; a file written elsewhere may be in the Japanese Windows
// code page (CP932), or be no text at all.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zelk {

// True when `bytes` is well-formed UTF-8: no stray continuation byte, no
// cut sequence, no overlong form, no surrogate, nothing above U+10FFFF.
// "H2O", "水" (E6 B0 B4) → true; 90 85 (CP932 "水"), C0 80, ED A0 80 → false.
bool IsUtf8(std::string_view bytes);

// The UTF-8 form of `bytes` read as CP932, or nothing when they are not
// CP932 throughout (a byte no character begins with, a lead byte without
// its trail byte). 90 85 → "水"; 80, FD, a last lone 90 → nothing.
std::optional<std::string> Cp932ToUtf8(std::string_view bytes);

// The character at the front of `bytes` (which is not empty): the code point
// of its well-formed UTF-8 sequence and that sequence's length, or U+FFFD
// and 1 for a byte that begins none.
//   "水x" → {U+6C34, 3};  "a" → {'a', 1};  FF, C0 80, ED A0 80 → {U+FFFD, 1}
struct Utf8Character {
    char32_t code = 0;
    std::size_t length = 1;
};
Utf8Character FirstCharacter(std::string_view bytes);

// `bytes` with every ill-formed UTF-8 sequence replaced by U+FFFD, one for
// each maximal part of a sequence that could have begun a character (the
// common practice, as Unicode recommends): well-formed UTF-8 stays as it is.
// "a" FF "b" → "a\uFFFDb"; E6 B0 "x" → "\uFFFDx".
std::string Utf8WithReplacements(std::string_view bytes);

}  // namespace zelk
