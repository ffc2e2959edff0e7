/*
 * Writes the console text with one closing CR LF, and reads a save file back as UTF-8 text. Saving
 * goes through WriteFileAtomic; loading tries UTF-8, then CP932, then replacement characters, and
 * the source it records decides which notice the user gets.
 */
#include "console/save_file.h"

#include "console/recovery_file.h"

#include "runtime/encoding.h"

namespace zelk {

std::string BackupNameOf(const std::string& name) { return name + ".bak"; }

Result<Written> TextSave(const NextPiece& text, const std::string& name)
{
    // The closing CR LF is one more piece after the caller's last: "ab" and "" become "ab", CR LF
    // and "". Without the flag every later call would give CR LF again and the write would never
    // reach its end.
    bool ended = false;
    const NextPiece content = [&]() -> std::string_view {
        if (ended)
            return {};
        const std::string_view piece = text();
        if (!piece.empty())
            return piece;
        ended = true;
        return "\r\n";
    };
    return WriteFileAtomic(name, content, {.ifExists = IfExists::Replace, .backup = BackupNameOf(name)});
}

Result<Written> TextSave(const std::string& text, const std::string& name) { return TextSave(OnePiece(text), name); }

Result<LoadedText> ReadSaveFile(const std::string& name)
{
    // The default source is Utf8, so a missing file brings no conversion notice.
    if (!FileExists(name))
        return LoadedText{};
    Result<std::string> bytes = ReadWholeFile(name);
    if (!bytes)
        return bytes.error();
    // UTF-8 is tested first, as its multi-byte sequences can often be read as CP932 too.
    if (IsUtf8(*bytes))
        return LoadedText{std::move(bytes).value(), TextSource::Utf8};
    if (std::optional<std::string> text = Cp932ToUtf8(*bytes))
        return LoadedText{std::move(*text), TextSource::Cp932};
    return LoadedText{Utf8WithReplacements(*bytes), TextSource::Damaged};
}

std::string TextLoad(const std::string& name)
{
    Result<LoadedText> loaded = ReadSaveFile(name);
    return loaded ? std::move(loaded).value().text : std::string();
}

std::string ConversionNotice(const LoadedText& loaded, const std::string& name)
{
    const std::string kept = "The next save writes it in UTF-8 and keeps the original as \"" +
                             BackupNameOf(name) + "\".";
    switch (loaded.source) {
    case TextSource::Utf8: return {};
    case TextSource::Cp932:
        return "\"" + name + "\" was not UTF-8 text; it was read as Japanese Windows text (CP932). " + kept;
    case TextSource::Damaged:
        return "\"" + name + "\" is not UTF-8 text; what could not be read is shown as \xEF\xBF\xBD. " + kept;
    }
    // Reached only with a value outside the enum, as each case above returns.
    return {};
}

Result<int> RemoveStaleSaveTemporaries(const std::string& dir)
{
    return RemoveStaleTemporaryFiles(dir, {kSaveFileName, BackupNameOf(kSaveFileName), kRecoveryFileName, "MW.DAT"});
}

}  // namespace zelk
