#pragma once
// The working folder of a window test: a fresh folder holding a copy of the
// shipped MW.DAT, current for the test's life; the folder current before is
// current again afterwards. The window reads and writes its files here.

#include <filesystem>

#include "tests/support/in_folder.h"
#include "tests/support/shipped_files.h"
#include "tests/support/temp_dir.h"

namespace zelk::test {

class WindowFolder : public TempDir {
public:
    WindowFolder() { std::filesystem::copy_file(ShippedFile("MW.DAT"), *this / "MW.DAT"); }

private:
    InFolder current_{path()};
};

}  // namespace zelk::test
