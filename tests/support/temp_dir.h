/*
 * Makes a uniquely named folder under the system's temporary path; Write and operator/ turn plain
 * names into paths inside it, and Listing reads a folder's names back for comparison.
 */
#pragma once
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace zelk::test {

// A fresh folder for one test, removed afterwards.
class TempDir {
public:
    TempDir()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zelk-test-XXXXXX").string();
        // mkdtemp replaces the six X's in tmpl's own buffer, so tmpl then holds the real name; on
        // failure path_ is empty.
        path_ = ::mkdtemp(tmpl.data()) ? tmpl : std::string();
    }
    ~TempDir()
    {
        std::error_code ec;
        // A test may have taken permissions off the folder, and without the owner's access its
        // entries could not be removed. The error_code overloads report failures without throwing
        // from the destructor.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

    std::string Write(const std::string& name, const std::string& bytes) const
    {
        std::string p = *this / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }

private:
    std::string path_;
};

// The names in a folder, sorted: a leftover temporary file shows up here.
inline std::vector<std::string> Listing(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

inline bool RunningAsRoot() { return ::geteuid() == 0; }

}  // namespace zelk::test
