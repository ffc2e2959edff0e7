#include "runtime/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

namespace zelk {
namespace {

// A temporary file of a write to "<name>" is ".<name>" + kTempMark + six
// letters or digits (mkstemp's), so that it is hidden and cannot be taken
// for anything but what it is.
constexpr std::string_view kTempMark = ".tmp-";
constexpr std::size_t kTempRandom = 6;

std::string BaseName(const std::string& name)
{
    std::size_t slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string FolderOf(const std::string& name)
{
    std::filesystem::path target(name);
    return target.has_parent_path() ? target.parent_path().string() : std::string(".");
}

bool IsTemporaryNameOf(std::string_view entry, const std::string& name)
{
    const std::size_t prefix = 1 + name.size() + kTempMark.size();
    if (entry.size() != prefix + kTempRandom || entry.front() != '.' || entry.compare(1, name.size(), name) != 0 ||
        entry.compare(1 + name.size(), kTempMark.size(), kTempMark) != 0)
        return false;
    for (char c : entry.substr(prefix)) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum)
            return false;
    }
    return true;
}

bool WriteAll(int fd, std::string_view content)
{
    const char* p = content.data();
    std::size_t left = content.size();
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

// Reads up to `size` bytes at `offset` of `fd`; how many were read, or -1.
ssize_t ReadAt(int fd, char* buf, std::size_t size, off_t offset)
{
    ssize_t n = 0;
    do {
        n = ::pread(fd, buf, size, offset);
    } while (n < 0 && errno == EINTR);
    return n;
}

// True when the file `name` holds exactly the `size` bytes of the open file
// `written`; false when it differs or cannot be read through.
bool HoldsExactly(const std::string& name, int written, off_t size)
{
    int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    constexpr std::size_t kBlock = 65536;
    const std::unique_ptr<char[]> old(new char[kBlock]);
    const std::unique_ptr<char[]> now(new char[kBlock]);
    off_t at = 0;
    bool same = true;
    while (same) {
        const ssize_t n = ReadAt(fd, old.get(), kBlock, at);
        if (n <= 0) {
            same = n == 0 && at == size;
            break;
        }
        const auto got = static_cast<std::size_t>(n);
        same = static_cast<off_t>(got) <= size - at && ReadAt(written, now.get(), got, at) == n &&
                std::memcmp(old.get(), now.get(), got) == 0;
        at += n;
    }
    ::close(fd);
    return same;
}

// Moves `from` to `to` only when nothing is named `to`: an existing name,
// even one made a moment ago by another copy of the program, is kept.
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

// Links `name` under a fresh temporary name of `target` in the same folder
// and returns that name; empty, with errno set, when it cannot be linked.
std::string TemporaryLink(const std::string& name, const std::string& target)
{
    static constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
    const std::string stem = FolderOf(target) + "/." + BaseName(target) + std::string(kTempMark);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string link = stem;
        for (std::size_t i = 0; i < kTempRandom; ++i)
            link += kLetters[pick(random)];
        if (::link(name.c_str(), link.c_str()) == 0)
            return link;
        if (errno != EEXIST)
            return {};
    }
    return {};  // errno is EEXIST
}

// The errors of link() that mean the file system has no hard links.
bool NoHardLinks(int err)
{
    return err == EPERM || err == ENOTSUP ||  // also EOPNOTSUPP, the same number here
            err == ENOSYS || err == EMLINK || err == EXDEV;
}

// Flushes the folder's entries, so that a rename in it is on the disk. File
// systems that cannot flush a folder say so with EINVAL and are left alone.
Result<void> FlushFolder(const std::string& dir, const std::string& name)
{
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return ErrnoError("cannot open the folder to flush", name, errno);
    int err = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    if (err != 0 && err != EINVAL && err != ENOTSUP && err != EROFS)
        return ErrnoError("cannot flush the folder of", name, err);
    return {};
}

// The permission bits a new file of the user's gets.
mode_t NewFileMode()
{
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

bool FileExists(const std::string& name)
{
    if (name.empty())
        return false;
    std::string base = BaseName(name);
    if (base.empty() || base.front() == '.')
        return false;
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0)
        return false;
    return S_ISREG(st.st_mode);
}

namespace {

// Reads `fd` to its end, `size` bytes expected, and closes it.
Result<std::string> ReadToEnd(int fd, const std::string& name, std::size_t size)
{
    std::string content;
    content.reserve(size);
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            return ErrnoError("cannot read", name, err);
        }
        if (n == 0)
            break;
        content.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return content;
}

// Why a file that is no link is not a regular file of the user's own, in
// words; empty when it is one.
std::string NotOwnRegular(const std::string& name, const struct stat& st)
{
    if (S_ISDIR(st.st_mode))
        return "\"" + name + "\" is a folder";
    if (!S_ISREG(st.st_mode))
        return "\"" + name + "\" is not a regular file";
    if (st.st_uid != ::geteuid())
        return "\"" + name + "\" belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    return {};
}

}  // namespace

Result<std::string> ReadWholeFile(const std::string& name)
{
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return ErrnoError("cannot open", name, errno);
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    return ReadToEnd(fd, name, regular ? static_cast<std::size_t>(st.st_size) : 0);
}

std::string StrangerFile(const std::string& name)
{
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0)
        return {};
    if (S_ISLNK(st.st_mode)) {
        std::string target(4096, '\0');
        const ssize_t n = ::readlink(name.c_str(), target.data(), target.size());
        target.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        struct stat to {};
        const bool there = ::stat(name.c_str(), &to) == 0;
        return "\"" + name + "\" is a symbolic link to \"" + target + "\"" +
               (there ? std::string() : std::string(", which does not exist"));
    }
    return NotOwnRegular(name, st);
}

Result<std::string> ReadOwnFile(const std::string& name)
{
    // O_NONBLOCK: a FIFO planted under the name does not hold the open up.
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int err = errno;
        if (err == ELOOP) {
            std::string what = StrangerFile(name);
            return Error{what.empty() ? "\"" + name + "\" is a symbolic link" : std::move(what), err};
        }
        return ErrnoError("cannot open", name, err);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return ErrnoError("cannot look at", name, err);
    }
    if (std::string why = NotOwnRegular(name, st); !why.empty()) {
        ::close(fd);
        return Error{std::move(why), S_ISREG(st.st_mode) ? EPERM : EINVAL};
    }
    return ReadToEnd(fd, name, static_cast<std::size_t>(st.st_size));
}

Result<Written> WriteFileAtomic(const std::string& name, const std::string& content, const WriteOptions& options)
{
    return WriteFileAtomic(name, OnePiece(content), options);
}

Result<Written> WriteFileAtomic(const std::string& name, const NextPiece& next, const WriteOptions& options)
{
    const bool keep = options.ifExists == IfExists::Keep;
    struct stat st {};
    bool replacing = false;  // a regular file has the name
    mode_t mode = NewFileMode();
    if (keep) {
        // Whatever has the name is left alone, not even followed if a link.
        if (::lstat(name.c_str(), &st) == 0)
            return Written::Kept;
        if (errno != ENOENT)
            return ErrnoError("cannot look at", name, errno);
    } else if (::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        // A file its owner has made read-only is not replaced behind their back.
        if ((st.st_mode & S_IWUSR) == 0)
            return Error{"\"" + name + "\" is read-only", EACCES};
        replacing = true;
        mode = st.st_mode & 07777;
    }
    if (options.privateFile)
        mode = S_IRUSR | S_IWUSR;
    const std::string dir = FolderOf(name);
    std::string tmp = dir + "/." + BaseName(name) + std::string(kTempMark) + std::string(kTempRandom, 'X');
    int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0)
        return ErrnoError("cannot create a temporary file beside", name, errno);
    auto drop = [&](Error error) -> Error {
        if (fd >= 0)
            ::close(fd);
        ::unlink(tmp.c_str());
        return error;
    };
    auto fail = [&](const char* what, int err) { return drop(ErrnoError(what, name, err)); };
    const std::string& backup = options.backup;
    auto noBackup = [&](int err) { return drop(ErrnoError("cannot keep the earlier \"" + name + "\" as", backup, err)); };
    // mkostemp made the temporary file rw for its owner only; it stays so
    // while the content is written, and takes its mode once all is there.
    off_t size = 0;
    try {
        for (std::string_view piece = next(); !piece.empty(); piece = next()) {
            if (!WriteAll(fd, piece))
                return fail("cannot write", errno);
            size += static_cast<off_t>(piece.size());
        }
    } catch (...) {
        drop({});
        throw;
    }
    // Writing the same bytes again leaves the backup alone; the earlier file
    // is read only when it has the new file's size.
    const bool backUp =
            replacing && !options.backup.empty() && (st.st_size != size || !HoldsExactly(name, fd, size));
    if (::fchmod(fd, mode) != 0)
        return fail("cannot set the permissions for", errno);
    if (::fsync(fd) != 0)
        return fail("cannot flush", errno);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0)
        return fail("cannot close", errno);

    Written written = replacing ? Written::Replaced : Written::Created;
    if (keep) {
        const int err = RenameNoReplace(tmp, name);
        if (err == EEXIST) {
            ::unlink(tmp.c_str());
            return Written::Kept;  // made meanwhile by someone else: theirs stays
        }
        if (err != 0)
            return fail("cannot create", err);
    } else if (backUp) {
        // The earlier file gets the backup's name before the new one takes
        // its own: linked under a temporary name, then renamed over the
        // backup, so that the backup is always a whole earlier file.
        std::string link = TemporaryLink(name, backup);
        if (!link.empty()) {
            if (::rename(link.c_str(), backup.c_str()) != 0) {
                const int err = errno;
                ::unlink(link.c_str());
                return noBackup(err);
            }
            if (::rename(tmp.c_str(), name.c_str()) != 0)
                return fail("cannot replace", errno);
        } else if (NoHardLinks(errno)) {
            // Without hard links the earlier file moves; for a moment the
            // name is free, and a failed rename puts it back.
            if (::rename(name.c_str(), backup.c_str()) != 0)
                return noBackup(errno);
            if (::rename(tmp.c_str(), name.c_str()) != 0) {
                const int err = errno;
                ::rename(backup.c_str(), name.c_str());
                return fail("cannot replace", err);
            }
        } else {
            return noBackup(errno);
        }
        written = Written::BackedUp;
    } else if (::rename(tmp.c_str(), name.c_str()) != 0) {
        return fail("cannot replace", errno);
    }
    if (Result<void> flushed = FlushFolder(dir, name); !flushed)
        return flushed.error();
    return written;
}

Result<int> RemoveStaleTemporaryFiles(const std::string& dir, const std::vector<std::string>& names)
{
    DIR* folder = ::opendir(dir.c_str());
    if (folder == nullptr)
        return ErrnoError("cannot read the folder", dir, errno);
    const uid_t me = ::geteuid();
    int removed = 0;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view entryName(entry->d_name);
        bool ours = false;
        for (const std::string& name : names)
            ours = ours || IsTemporaryNameOf(entryName, name);
        struct stat st {};
        if (!ours || ::fstatat(::dirfd(folder), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode) || st.st_uid != me)
            continue;
        if (::unlinkat(::dirfd(folder), entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(folder);
    return removed;
}

void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace zelk
