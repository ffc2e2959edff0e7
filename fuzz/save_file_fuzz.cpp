// The console save file: any text saved is read back as itself and a line
// break, byte for byte, replacing what the file held, and the folder is left
// with the save file alone (no temporary file stays behind).

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "console/save_file.h"
#include "fuzz/fuzz_check.h"

namespace {

// A private folder, removed at exit. The name is never freed, so that the
// exit handler can still use it after static objects are gone.
const std::string& Folder()
{
    static const std::string* folder = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zelk-fuzz-save-XXXXXX").string();
        ZELK_FUZZ_CHECK(::mkdtemp(tmpl.data()) != nullptr);
        auto* kept = new std::string(tmpl);  // NOLINT(cppcoreguidelines-owning-memory)
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(Folder(), ec);
        });
        return kept;
    }();
    return *folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string name = Folder() + "/Zelk.$$$";

    std::string error;
    ZELK_FUZZ_CHECK(zelk::TextSave(text, &error, name));
    ZELK_FUZZ_CHECK(zelk::TextLoad(name) == text + "\r\n");

    // Saving again replaces the whole file, also with a shorter text.
    const std::string shorter = text.substr(0, size / 2);
    ZELK_FUZZ_CHECK(zelk::TextSave(shorter, &error, name));
    ZELK_FUZZ_CHECK(zelk::TextLoad(name) == shorter + "\r\n");

    std::size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(Folder())) {
        ZELK_FUZZ_CHECK(e.path().filename() == "Zelk.$$$");
        ++entries;
    }
    ZELK_FUZZ_CHECK(entries == 1);
    return 0;
}
