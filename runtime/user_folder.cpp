/*
 * Works out the per-user folders from the environment or the password database, and creates, seeds
 * and enters them. The default-folder functions only build a path and touch no folder; an empty
 * result means no home was found, and MakeFolder and EnterFolder turn it into an EINVAL error.
 * EnterFolder creates, seeds and then changes directory, stopping at the first step that fails.
 * That last step affects the whole process: relative paths used afterwards resolve in the new
 * folder.
 */
#include "runtime/user_folder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "runtime/files.h"

namespace zelk {
namespace {

constexpr const char* kElementFile = "MW.DAT";
constexpr mode_t kFolderMode = 0700;

bool IsAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

std::string PasswdHome()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it has no size to suggest, hence the fallback.
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd pw {};
    struct passwd* found = nullptr;
    // ERANGE means the entry did not fit, so the buffer doubles and the call is repeated, up to 1
    // MiB.
    while (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == ERANGE && buf.size() < (1u << 20))
        buf.resize(buf.size() * 2);
    if (found == nullptr || !IsAbsolute(found->pw_dir))
        return {};
    // pw_dir points into buf; the returned string copies it before buf is destroyed.
    return found->pw_dir;
}

// Creates `dir` and its missing parents. Only folders made here get
// kFolderMode; the umask could otherwise leave the owner without access.
Result<void> MakeFolders(const std::string& dir)
{
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        // Each turn takes a longer prefix: "/a/b" gives "/a", then "/a/b" once find returns npos.
        // Starting at pos + 1 steps over the root slash.
        pos = dir.find('/', pos + 1);
        std::string part = dir.substr(0, pos);
        if (part.empty() || part.back() == '/')
            continue;  // a doubled slash
        struct stat st {};
        if (::stat(part.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                return Error{"\"" + part + "\" exists and is not a folder", ENOTDIR};
            }
            continue;
        }
        if (errno != ENOENT) {
            return ErrnoError("cannot look at", part, errno);
        }
        bool made = ::mkdir(part.c_str(), kFolderMode) == 0;
        if (!made && errno != EEXIST) {
            return ErrnoError("cannot create the folder", part, errno);
        }
        // EEXIST can mean that another process just made the folder, or that a dangling link has
        // the name, so look again before going on.
        if (::stat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            return Error{"\"" + part + "\" exists and is not a folder", ENOTDIR};
        }
        if (made && ::chmod(part.c_str(), kFolderMode) != 0) {
            return ErrnoError("cannot set the permissions of", part, errno);
        }
    }
    return {};
}

// Copies the seed into dir/MW.DAT unless something already has that name.
Result<void> Seed(const std::string& dir, const std::string& seed)
{
    const std::string target = dir + "/" + kElementFile;
    struct stat st {};
    // lstat sees a link itself, so one that points nowhere still counts as present.
    if (::lstat(target.c_str(), &st) == 0)
        return {};  // the user's own, whatever it is: the seed is not even read
    if (errno != ENOENT)
        return ErrnoError("cannot look at", target, errno);

    struct stat seedSt {};
    // Checked before reading, since opening a FIFO could block. A failed stat is left for the read
    // below to report.
    if (::stat(seed.c_str(), &seedSt) == 0 && !S_ISREG(seedSt.st_mode))
        return Error{"the element data file \"" + seed + "\" is not a regular file", EINVAL};
    Result<std::string> content = ReadWholeFile(seed);
    if (!content)
        return Error{"cannot read the element data file: " + content.error().message, content.error().code};
    // Made meanwhile by another copy of the program: theirs stays.
    Result<Written> written = WriteFileAtomic(target, *content, {.ifExists = IfExists::Keep, .backup = {}});
    if (!written)
        return written.error();
    return {};
}

// $`variable`/zelk when it is an absolute path, else HOME/`underHome`/zelk.
std::string XdgFolder(const char* variable, const char* underHome)
{
    if (const char* set = std::getenv(variable); IsAbsolute(set))
        return std::string(set) + "/zelk";
    std::string home;
    if (const char* h = std::getenv("HOME"); IsAbsolute(h))
        home = h;
    else
        home = PasswdHome();
    if (home.empty())
        return {};
    return home + "/" + underHome + "/zelk";
}

}  // namespace

std::string DefaultUserFolder() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }

std::string DefaultStateFolder() { return XdgFolder("XDG_STATE_HOME", ".local/state"); }

Result<void> MakeFolder(const std::string& dir)
{
    if (dir.empty())
        return Error{"no folder given", EINVAL};
    return MakeFolders(dir);
}

Result<void> EnterFolder(const std::string& dir, const std::optional<std::string>& seedElementFile)
{
    if (dir.empty())
        return Error{"no folder given", EINVAL};
    if (Result<void> made = MakeFolders(dir); !made)
        return made;
    // Seeding comes before chdir, while relative paths still resolve against the old working
    // directory.
    if (seedElementFile) {
        if (Result<void> seeded = Seed(dir, *seedElementFile); !seeded)
            return seeded;
    }
    if (::chdir(dir.c_str()) != 0)
        return ErrnoError("cannot change to the folder", dir, errno);
    return {};
}

}  // namespace zelk
