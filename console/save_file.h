#pragma once
// The console save file "Zelk.$$$" of the working folder: the console text
// followed by CR LF, nothing else; and its backup generation "Zelk.$$$.bak",
// the file as it was before the last save that changed it.

#include <string>

#include "runtime/files.h"
#include "runtime/result.h"

namespace zelk {

inline constexpr const char* kSaveFileName = "Zelk.$$$";

// The backup generation of a save file: "<name>.bak", in the same folder.
std::string BackupNameOf(const std::string& name);

// Writes `text` then CR LF to the save file, replacing it as a whole: the
// bytes go to a temporary file beside it that is renamed over it, so a
// failure part-way leaves the earlier file as it was. When the earlier file
// held other bytes it is kept as the backup generation first (BackupNameOf),
// in place of the one kept before; saving the same bytes again leaves the
// backup alone. Gives Written::BackedUp when a backup was made; an error
// naming the file when nothing was saved.
Result<Written> TextSave(const std::string& text, const std::string& name = kSaveFileName);

// The same, with the text given a piece at a time (WriteFileAtomic's
// NextPiece), so that it need not be in memory whole.
Result<Written> TextSave(const NextPiece& text, const std::string& name = kSaveFileName);

// How the bytes of a save file became the console's UTF-8 text.
enum class TextSource {
    Utf8,      // they were UTF-8: the text is the bytes, unchanged
    Cp932,     // they were text of the Japanese Windows code page, converted
    Damaged,   // neither (another code page, or no text): what is not UTF-8
               // became U+FFFD
};

struct LoadedText {
    std::string text;  // UTF-8
    TextSource source = TextSource::Utf8;
    // The text is not the file's bytes: the next save rewrites the file in
    // UTF-8 and keeps the original bytes as its backup.
    bool Converted() const { return source != TextSource::Utf8; }
};

// The save file's content as console text. A save file that is missing,
// hidden or not a normal file gives the empty text; one that cannot be read
// gives the error. Bytes that are not UTF-8 are read as CP932 when they are
// that throughout, and otherwise with U+FFFD for what does not decode.
Result<LoadedText> ReadSaveFile(const std::string& name = kSaveFileName);

// ReadSaveFile's text, or the empty text when the file cannot be read.
std::string TextLoad(const std::string& name = kSaveFileName);

// What to tell the user, once, after `loaded` came from a converted file;
// empty when it was not converted.
std::string ConversionNotice(const LoadedText& loaded, const std::string& name = kSaveFileName);

// Removes the temporary files that interrupted saves of the console, its
// backup and its recovery copy (and element data file copies) left in `dir`,
// in one look at the folder. Only while this program holds the folder: another
// copy's save in progress would lose its temporary file.
Result<int> RemoveStaleSaveTemporaries(const std::string& dir = ".");

}  // namespace zelk
