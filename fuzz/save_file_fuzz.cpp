// The console save file: any text saved is read back as itself and a line
// break, byte for byte, replacing what the file held; read as console text it
// is valid UTF-8, unchanged when it was UTF-8. A save of other bytes keeps
// the replaced file as the backup, and the folder is left with the save file
// and its backup alone (no temporary file stays behind).

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "console/save_file.h"
#include "runtime/encoding.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_folder.h"

namespace {

// A private folder, removed at exit.
const std::string& Folder()
{
    static const std::string folder = zelk::fuzz::MakePrivateFolder("zelk-fuzz-save");
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string name = Folder() + "/Zelk.$$$";

    const std::string bak = zelk::BackupNameOf(name);
    std::filesystem::remove(name);
    std::filesystem::remove(bak);

    ZELK_FUZZ_CHECK(zelk::TextSave(text, name).has_value());
    ZELK_FUZZ_CHECK(zelk::ReadWholeFile(name) == text + "\r\n");
    // A text that is not UTF-8 reads back as valid UTF-8, marked converted.
    const zelk::Result<zelk::LoadedText> loaded = zelk::ReadSaveFile(name);
    ZELK_FUZZ_CHECK(loaded.has_value());
    ZELK_FUZZ_CHECK(zelk::IsUtf8(loaded->text));
    ZELK_FUZZ_CHECK(loaded->Converted() == !zelk::IsUtf8(text + "\r\n"));
    if (!loaded->Converted())
        ZELK_FUZZ_CHECK(loaded->text == text + "\r\n");

    // Saving again replaces the whole file, also with a shorter text, and
    // keeps the replaced one as the backup when it differs.
    const std::string shorter = text.substr(0, size / 2);
    ZELK_FUZZ_CHECK(zelk::TextSave(shorter, name).has_value());
    ZELK_FUZZ_CHECK(zelk::ReadWholeFile(name) == shorter + "\r\n");
    ZELK_FUZZ_CHECK(shorter == text ? !std::filesystem::exists(bak) : zelk::ReadWholeFile(bak) == text + "\r\n");

    std::size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(Folder())) {
        ZELK_FUZZ_CHECK(e.path().filename() == "Zelk.$$$" || e.path().filename() == "Zelk.$$$.bak");
        ++entries;
    }
    ZELK_FUZZ_CHECK(entries == (shorter == text ? 1u : 2u));
    return 0;
}
