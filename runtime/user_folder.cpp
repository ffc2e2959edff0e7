#include "runtime/user_folder.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zelk {
namespace {

constexpr const char* kElementFile = "MW.DAT";
constexpr mode_t kFolderMode = 0700;

std::string Describe(const std::string& what, const std::string& name, int err)
{
    return what + " \"" + name + "\": " + std::strerror(err);
}

bool IsAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

std::string PasswdHome()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd pw {};
    struct passwd* found = nullptr;
    while (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == ERANGE && buf.size() < (1u << 20))
        buf.resize(buf.size() * 2);
    if (found == nullptr || !IsAbsolute(found->pw_dir))
        return {};
    return found->pw_dir;
}

// Creates `dir` and its missing parents. Only folders made here get
// kFolderMode; the umask could otherwise leave the owner without access.
bool MakeFolders(const std::string& dir, std::string* error)
{
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = dir.find('/', pos + 1);
        std::string part = dir.substr(0, pos);
        if (part.empty() || part.back() == '/')
            continue;  // a doubled slash
        struct stat st {};
        if (::stat(part.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                *error = "\"" + part + "\" exists and is not a folder";
                return false;
            }
            continue;
        }
        if (errno != ENOENT) {
            *error = Describe("cannot look at", part, errno);
            return false;
        }
        bool made = ::mkdir(part.c_str(), kFolderMode) == 0;
        if (!made && errno != EEXIST) {
            *error = Describe("cannot create the folder", part, errno);
            return false;
        }
        if (::stat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            *error = "\"" + part + "\" exists and is not a folder";
            return false;
        }
        if (made && ::chmod(part.c_str(), kFolderMode) != 0) {
            *error = Describe("cannot set the permissions of", part, errno);
            return false;
        }
    }
    return true;
}

bool WriteAll(int fd, const char* p, std::size_t left)
{
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// Reads the whole seed file; it must be a regular file.
bool ReadSeed(const std::string& name, std::string* content, std::string* error)
{
    int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = Describe("cannot open the element data file", name, errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *error = "the element data file \"" + name + "\" is not a regular file";
        return false;
    }
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            int err = errno;
            ::close(fd);
            *error = Describe("cannot read the element data file", name, err);
            return false;
        }
        if (n == 0)
            break;
        content->append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

// Moves `from` to `to` only when nothing is named `to`: an existing name,
// even one written a moment ago by another copy of the program, is kept.
// Returns 0, or the errno of the failure (EEXIST when `to` was there).
int RenameNoReplace(const std::string& from, const std::string& to)
{
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
#endif
    // A file system without the no-replace rename: a hard link never
    // replaces either.
    if (::link(from.c_str(), to.c_str()) != 0)
        return errno;
    ::unlink(from.c_str());
    return 0;
}

// Copies the seed into dir/MW.DAT unless something already has that name.
bool Seed(const std::string& dir, const std::string& seed, std::string* error)
{
    const std::string target = dir + "/" + kElementFile;
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0)
        return true;  // the user's own, whatever it is
    if (errno != ENOENT) {
        *error = Describe("cannot look at", target, errno);
        return false;
    }

    std::string content;
    if (!ReadSeed(seed, &content, error))
        return false;

    std::string tmp = dir + "/." + kElementFile + ".XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) {
        *error = Describe("cannot create a temporary file in", dir, errno);
        return false;
    }
    auto fail = [&](const char* what) {
        int err = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        *error = Describe(what, target, err);
        return false;
    };
    // The permissions any new file of the user's gets.
    mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, 0666 & ~mask) != 0)
        return fail("cannot set the permissions for");
    if (!WriteAll(fd, content.data(), content.size()))
        return fail("cannot write");
    if (::fsync(fd) != 0)
        return fail("cannot flush");
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        *error = Describe("cannot close", target, err);
        return false;
    }
    int err = RenameNoReplace(tmp, target);
    if (err == EEXIST) {
        ::unlink(tmp.c_str());
        return true;  // made meanwhile by someone else: theirs stays
    }
    if (err != 0) {
        ::unlink(tmp.c_str());
        *error = Describe("cannot create", target, err);
        return false;
    }
    return true;
}

}  // namespace

std::string DefaultUserFolder()
{
    if (const char* data = std::getenv("XDG_DATA_HOME"); IsAbsolute(data))
        return std::string(data) + "/zelk";
    std::string home;
    if (const char* h = std::getenv("HOME"); IsAbsolute(h))
        home = h;
    else
        home = PasswdHome();
    if (home.empty())
        return {};
    return home + "/.local/share/zelk";
}

bool EnterFolder(const std::string& dir, const std::optional<std::string>& seedElementFile,
                 std::string* error)
{
    std::string ignored;
    std::string& message = error != nullptr ? *error : ignored;
    if (dir.empty()) {
        message = "no folder given";
        return false;
    }
    if (!MakeFolders(dir, &message))
        return false;
    if (seedElementFile && !Seed(dir, *seedElementFile, &message))
        return false;
    if (::chdir(dir.c_str()) != 0) {
        message = Describe("cannot change to the folder", dir, errno);
        return false;
    }
    return true;
}

}  // namespace zelk
