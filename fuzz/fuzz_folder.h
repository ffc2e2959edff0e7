#pragma once
// A private folder for the fuzz targets that touch files: made in the
// temporary folder, removed when the process exits.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "common/shared.h"
#include "elements/loaddat.h"
#include "fuzz/fuzz_check.h"
#include "tests/support/null_console.h"

namespace zelk::fuzz {

// The folders made so far. Never freed, so that the exit handler can still
// use them after static objects are gone.
inline std::vector<std::string>& PrivateFolders()
{
    static auto* folders = new std::vector<std::string>;  // NOLINT(cppcoreguidelines-owning-memory)
    return *folders;
}

// Makes a fresh folder PREFIX-XXXXXX, removed at exit, and gives its name.
inline std::string MakePrivateFolder(const std::string& prefix)
{
    std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    ZELK_FUZZ_CHECK(::mkdtemp(tmpl.data()) != nullptr);
    if (PrivateFolders().empty()) {
        std::atexit([] {
            for (const std::string& folder : PrivateFolders()) {
                std::error_code ec;
                std::filesystem::remove_all(folder, ec);
            }
        });
    }
    PrivateFolders().push_back(tmpl);
    return tmpl;
}

// Makes a private folder the working folder and writes the files given
// (name, bytes) into it.
inline void EnterPrivateFolder(const std::string& prefix,
                               std::initializer_list<std::pair<const char*, std::string_view>> files)
{
    const std::string folder = MakePrivateFolder(prefix);
    ZELK_FUZZ_CHECK(::chdir(folder.c_str()) == 0);
    for (const auto& [name, bytes] : files)
        std::ofstream(name, std::ios::binary) << bytes;
}

// A start with the element table of the working folder's MW.DAT, which must
// hold `count` elements.
inline Common LoadedFromFolder(int count)
{
    Common c;
    test::QuietSurface q;
    c.ElemCount = static_cast<std::int16_t>(LoadDat("MW.DAT", c.ElemDat, q).value_or(0));
    ZELK_FUZZ_CHECK(c.ElemCount == count);
    return c;
}

}  // namespace zelk::fuzz
