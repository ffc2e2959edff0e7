#include "console/recovery_file.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "runtime/user_folder.h"

namespace zelk {

namespace {

constexpr const char* kCopySuffix = ".recovery";
constexpr std::size_t kReadableFolderChars = 100;

// The modification time of a name, in nanoseconds, not following a link;
// nothing when the name is missing.
std::optional<long long> ModifiedAt(const std::string& name)
{
    struct stat st = {};
    if (::lstat(name.c_str(), &st) != 0)
        return std::nullopt;
    constexpr long long kNanoseconds = 1000000000LL;
    return static_cast<long long>(st.st_mtim.tv_sec) * kNanoseconds + st.st_mtim.tv_nsec;
}

// "/home/u/lab" → "home-u-lab": what of a path a file name can hold.
std::string ReadableFolder(const std::string& folder)
{
    std::string readable;
    for (const char c : folder) {
        if (c == '/') {
            if (!readable.empty() && readable.back() != '-')
                readable += '-';
        } else {
            readable += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '_' : c;
        }
    }
    if (!readable.empty() && readable.back() == '-')
        readable.pop_back();
    if (readable.empty())
        readable = "root";
    if (readable.size() > kReadableFolderChars)
        readable.erase(0, readable.size() - kReadableFolderChars);
    return readable;
}

// The start every emergency copy of `folder` has: the readable path and the
// hash of the whole path (FNV-1a, 32 bits), each followed by a point.
std::string EmergencyPrefix(const std::string& folder)
{
    std::uint32_t hash = 2166136261U;
    for (const char c : folder) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619U;
    }
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(hash));
    return ReadableFolder(folder) + "." + hex + ".";
}

bool EndsWith(const std::string& s, const std::string& end)
{
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

bool AllDigits(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Reads a copy to offer, or says why it is not read. Empty copies are
// removed, as there is nothing in them to offer.
void Consider(LeftCopies& left, const std::string& name, bool folderCopy)
{
    Result<std::string> text = ReadOwnFile(name);
    if (!text) {
        const int code = text.error().code;
        // A copy that went meanwhile is no copy; a locked-out one is told.
        if (code != ENOENT)
            left.refused.push_back(text.error().message);
        return;
    }
    if (text->empty()) {
        (void)std::remove(name.c_str());
        return;
    }
    left.copies.push_back({name, std::move(text).value(), folderCopy});
}

// The names of a folder that `wanted` accepts, sorted.
template <typename Wanted>
std::vector<std::string> NamesIn(const std::string& dir, Wanted wanted)
{
    std::vector<std::string> names;
    DIR* folder = ::opendir(dir.c_str());
    if (folder == nullptr)
        return names;
    while (const dirent* entry = ::readdir(folder)) {
        std::string name(entry->d_name);
        if (wanted(name))
            names.push_back(std::move(name));
    }
    ::closedir(folder);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

Result<Written> WriteRecovery(const NextPiece& text, const std::string& name)
{
    return WriteFileAtomic(name, text, {.ifExists = IfExists::Replace, .backup = {}, .privateFile = true});
}

std::string ReadOnlyRecoveryName(long pid) { return std::string(kRecoveryFileName) + "-" + std::to_string(pid); }

std::string EmergencyCopyName(const std::string& workingFolder, std::time_t when, long pid)
{
    std::tm local = {};
    ::localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return EmergencyPrefix(workingFolder) + stamp + "." + std::to_string(pid) + kCopySuffix;
}

Result<std::string> WriteEmergencyCopy(const NextPiece& text, const std::string& workingFolder,
                                       const std::string& stateFolder)
{
    if (stateFolder.empty())
        return Error{"there is no state folder for an emergency copy (no home folder)", ENOENT};
    if (Result<void> made = MakeFolder(stateFolder); !made)
        return made.error();
    const std::string name =
        stateFolder + "/" + EmergencyCopyName(workingFolder, std::time(nullptr), static_cast<long>(::getpid()));
    if (Result<Written> written = WriteRecovery(text, name); !written)
        return written.error();
    return name;
}

LeftCopies FindLeftCopies(const std::string& workingFolder, const std::string& stateFolder,
                          const std::string& saveFile)
{
    LeftCopies left;
    // The folder's own copy, when the last run ended without its save.
    if (const std::optional<long long> copy = ModifiedAt(kRecoveryFileName)) {
        const std::optional<long long> saved = ModifiedAt(saveFile);
        if (!saved || *saved < *copy)
            Consider(left, kRecoveryFileName, true);
    }
    // The read-only windows' copies hold text the save file never had,
    // whatever their age.
    const std::string readOnlyStart = std::string(kRecoveryFileName) + "-";
    for (const std::string& name : NamesIn(".", [&](const std::string& n) {
             return n.rfind(readOnlyStart, 0) == 0 && AllDigits(std::string_view(n).substr(readOnlyStart.size()));
         }))
        Consider(left, name, false);
    if (!stateFolder.empty()) {
        const std::string prefix = EmergencyPrefix(workingFolder);
        for (const std::string& name : NamesIn(stateFolder, [&](const std::string& n) {
                 return n.rfind(prefix, 0) == 0 && EndsWith(n, kCopySuffix);
             })) {
            std::string path = stateFolder;
            path += '/';
            path += name;
            Consider(left, path, false);
        }
    }
    return left;
}

Result<void> RemoveRecovery(const std::string& name)
{
    // ENOENT means there was nothing to remove.
    if (std::remove(name.c_str()) != 0 && errno != ENOENT)
        return ErrnoError("cannot remove", name, errno);
    return {};
}

}  // namespace zelk
