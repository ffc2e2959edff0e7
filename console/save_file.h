#pragma once
// The console save file "Zelk.$$$" of the working folder: the console text
// followed by CR LF, nothing else.

#include <string>

namespace zelk {

inline constexpr const char* kSaveFileName = "Zelk.$$$";

// Writes `text` then CR LF to the save file, replacing it as a whole: the
// bytes go to a temporary file beside it that is renamed over it, so a
// failure part-way leaves the earlier file as it was. False, with the reason
// in *error, when the file could not be written.
bool TextSave(const std::string& text, std::string* error, const std::string& name = kSaveFileName);

// The whole content of the save file; the empty text when it is missing,
// hidden, not a normal file, or cannot be read.
std::string TextLoad(const std::string& name = kSaveFileName);

}  // namespace zelk
