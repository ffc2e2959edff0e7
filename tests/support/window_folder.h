#pragma once
// The working folder of a window test: a fresh folder holding a copy of the
// shipped MW.DAT, current for the test's life; the folder current before is
// current again afterwards. The window reads and writes its files here.

#include <filesystem>
#include <system_error>

#include "tests/support/shipped_files.h"
#include "tests/support/temp_dir.h"

namespace zelk::test {

// Makes a folder current until destroyed, then goes back to the one before.
class InFolder {
public:
    explicit InFolder(const std::filesystem::path& folder) : previous_(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~InFolder()
    {
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
    }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    std::filesystem::path previous_;
};

class WindowFolder : public TempDir {
public:
    WindowFolder() { std::filesystem::copy_file(ShippedFile("MW.DAT"), *this / "MW.DAT"); }

private:
    InFolder current_{path()};
};

}  // namespace zelk::test
