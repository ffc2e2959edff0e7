// Loaded with LD_PRELOAD into the fault helper, this library stands between
// the program and three calls of the C library, to watch the order of a
// save's steps and to make steps fail that no real file system here fails:
//
//   ZELK_SHIM_LOG=FILE              appends a line to FILE for each call:
//                                   "fsync file", "fsync folder",
//                                   "rename <target's last name>", "link"
//   ZELK_SHIM_LINK_ERRNO=N          link() fails with errno N (a file system
//                                   without hard links)
//   ZELK_SHIM_FOLDER_FSYNC_ERRNO=N  fsync() of a folder fails with errno N

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

template <typename F>
F Next(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
}

void Log(const std::string& line)
{
    const char* file = std::getenv("ZELK_SHIM_LOG");
    if (file == nullptr)
        return;
    const int fd = ::open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const std::string text = line + "\n";
    (void)!::write(fd, text.data(), text.size());
    ::close(fd);
}

int Injected(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr ? std::atoi(value) : 0;
}

}  // namespace

extern "C" int fsync(int fd)
{
    struct stat st {};
    const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    Log(folder ? "fsync folder" : "fsync file");
    if (const int err = Injected("ZELK_SHIM_FOLDER_FSYNC_ERRNO"); folder && err != 0) {
        errno = err;
        return -1;
    }
    static const auto next = Next<int (*)(int)>("fsync");
    return next(fd);
}

extern "C" int rename(const char* from, const char* to)
{
    const char* slash = std::strrchr(to, '/');
    Log(std::string("rename ") + (slash != nullptr ? slash + 1 : to));
    static const auto next = Next<int (*)(const char*, const char*)>("rename");
    return next(from, to);
}

extern "C" int link(const char* from, const char* to)
{
    Log("link");
    if (const int err = Injected("ZELK_SHIM_LINK_ERRNO"); err != 0) {
        errno = err;
        return -1;
    }
    static const auto next = Next<int (*)(const char*, const char*)>("link");
    return next(from, to);
}
