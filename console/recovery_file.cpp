/*
 * Writes, finds and removes the console's recovery copy, and decides from file times alone whether
 * one left behind is worth reading.
 */
#include "console/recovery_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

namespace zelk {

namespace {

// The modification time of a regular file, in nanoseconds; nothing when the
// name is not a regular file.
std::optional<long long> ModifiedAt(const std::string& name)
{
    struct stat st = {};
    if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    constexpr long long kNanoseconds = 1000000000LL;
    // Seconds and nanoseconds become one number so that two times compare directly: 5 s and 20 ns
    // give 5000000020.
    return static_cast<long long>(st.st_mtim.tv_sec) * kNanoseconds + st.st_mtim.tv_nsec;
}

}  // namespace

Result<Written> WriteRecovery(const NextPiece& text, const std::string& name)
{
    return WriteFileAtomic(name, text, {.ifExists = IfExists::Replace, .backup = {}});
}

std::optional<std::string> LeftRecovery(const std::string& name, const std::string& saveFile)
{
    const std::optional<long long> recovery = ModifiedAt(name);
    if (!recovery)
        return std::nullopt;
    const std::optional<long long> saved = ModifiedAt(saveFile);
    // Equal times count as saved. Without a save file `saved` is empty, so the recovery copy is
    // read whatever its age.
    if (saved && *saved >= *recovery)
        return std::nullopt;
    Result<std::string> text = ReadWholeFile(name);
    if (!text)
        return std::nullopt;
    return std::move(text).value();
}

Result<void> RemoveRecovery(const std::string& name)
{
    // ENOENT means there was nothing to remove.
    if (std::remove(name.c_str()) != 0 && errno != ENOENT)
        return ErrnoError("cannot remove", name, errno);
    return {};
}

}  // namespace zelk
