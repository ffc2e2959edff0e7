/*
 * Tries the candidate folders in order of priority and returns the first path that FileExists
 * accepts; the program's own folder comes from the /proc/self/exe link.
 */
#include "runtime/data_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "runtime/files.h"

namespace zelk {
namespace {

std::string ProgramFolder()
{
    std::string buf(4096, '\0');
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0)
        return {};
    // readlink writes no terminator and returns the byte count, so the string is cut to it;
    // /opt/bin/zelk then gives /opt/bin.
    buf.resize(static_cast<std::size_t>(n));
    std::size_t slash = buf.find_last_of('/');
    return slash == std::string::npos ? std::string() : buf.substr(0, slash);
}

}  // namespace

std::optional<std::string> FindDataFile(const std::string& name)
{
    std::vector<std::string> folders;
    if (const char* dir = std::getenv("ZELK_DATA_DIR"); dir && *dir)
        folders.emplace_back(dir);
    if (std::string exe = ProgramFolder(); !exe.empty())
        folders.push_back(exe + "/../share/zelk");
    folders.emplace_back(ZELK_INSTALL_DATADIR);
    for (const auto& folder : folders) {
        std::string path = folder;
        path += '/';
        path += name;
        if (FileExists(path))
            return path;
    }
    return std::nullopt;
}

}  // namespace zelk
