#pragma once
// File services: the existence test, and whole-file read and write of 8-bit
// text (bytes are passed through unchanged; UTF-8 text stays UTF-8).

#include <optional>
#include <string>

namespace zelk {

// True only for a normal file: a regular file (or a link to one) whose name
// does not begin with "." (a hidden file). Directories, devices, sockets,
// missing names and the empty name count as missing. The name is taken
// literally: "*" and "?" are ordinary characters.
bool FileExists(const std::string& name);

// The whole content of a file, or nothing when it cannot be opened or read.
std::optional<std::string> ReadWholeFile(const std::string& name);

// Replaces the file's content with `content` so that a failure part-way never
// leaves a mix: the bytes go to a temporary file in the same folder, which is
// flushed to disk and then renamed over the target. On failure the target is
// untouched, the temporary file is removed, and `error` says what failed.
bool WriteFileAtomic(const std::string& name, const std::string& content, std::string* error);

}  // namespace zelk
