#pragma once
// Text and number services: the numeric value of a text, the text of a
// single-precision number, and the small string helpers the console uses.

#include <cstddef>
#include <string>
#include <string_view>

namespace zelk {

// The number written at the front of a text, in double precision.
// Blanks, tabs and line feeds are ignored wherever they stand ("1 2" → 12,
// "- 5" → -5). Accepted: an optional sign, digits with at most one point,
// and an optional exponent "e"/"E" with an optional sign and at least one
// digit ("1.5e3" → 1500; "2e" → 2, the "e" is not part of the number).
// Reading stops at the first character that cannot continue the number; a
// text with no number in front gives 0. There are no radix prefixes: "&H10"
// and "0x10" give 0. A value beyond double range gives ±infinity, a value too
// small for it gives 0.
double Val(std::string_view text);

// How many bytes of the text Val reads: up to the end of the number, the
// blanks in front of it and inside it included; 0 when there is no number.
//   "2H2O" → 1;  " 1 5x" → 4;  "2e" → 1;  "1.5e3" → 5;  "H2O" → 0;  "-" → 0
std::size_t ValLength(std::string_view text);

// The text of a single-precision value: a blank for a value that is not
// negative, "-" otherwise, then the shortest decimal digits that read back as
// the same single-precision value. Plain notation with a leading zero for
// 1e-5 <= |v| < 1e15 (" 0.5", " 18.015", "-2.5"), exponent form outside that
// range (" 1.5E+20", " 1E-07"). Negative zero shows as " 0".
std::string Str(float value);

// The same text written into `out`, which must hold kStrCapacity characters;
// returns its length. Allocates nothing.
inline constexpr std::size_t kStrCapacity = 24;
std::size_t StrTo(char* out, float value);

// The text a result is shown with: the value rounded to 7 significant
// digits (the exact binary value, ties to even), a blank or "-" in front as
// with Str. Plain notation when the rounded magnitude is at least 1e-5 and
// below 1e7, otherwise d.ddddddE±XX (two exponent digits at least); trailing
// zeros and a trailing point dropped; zero of either sign is " 0".
//   58.44000244140625 → " 58.44";  1/3 → " 0.3333333";  1234567.5 → " 1234568";
//   16777216 → " 1.677722E+07";  1e-7 → " 1E-07";  -2.5 → "-2.5"
// Writes into `out`, which must hold kStrCapacity characters; returns the
// length. Allocates nothing.
std::size_t StrShown(char* out, float value);

std::string LCase(std::string_view text);  // ASCII letters only; other bytes kept
std::string_view Trim(std::string_view text);  // blanks at both ends

}  // namespace zelk
