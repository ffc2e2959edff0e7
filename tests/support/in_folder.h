#pragma once
// A folder made current for a test's life; the folder current before is
// current again afterwards.

#include <filesystem>
#include <system_error>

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

}  // namespace zelk::test
