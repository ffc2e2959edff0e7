#include "runtime/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zelk {
namespace {

std::string BaseName(const std::string& name)
{
    std::size_t slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string Describe(const std::string& what, const std::string& name, int err)
{
    return what + " \"" + name + "\": " + std::strerror(err);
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

std::optional<std::string> ReadWholeFile(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return std::move(out).str();
}

bool WriteFileAtomic(const std::string& name, const std::string& content, std::string* error)
{
    std::filesystem::path target(name);
    std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    std::string tmpl = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) {
        if (error)
            *error = Describe("cannot create a temporary file beside", name, errno);
        return false;
    }
    auto fail = [&](const char* what) {
        int err = errno;
        ::close(fd);
        ::unlink(tmpl.c_str());
        if (error)
            *error = Describe(what, name, err);
        return false;
    };
    // Keep the permissions of the file being replaced; a new file gets the
    // usual rw for the user and whatever the umask allows for others.
    struct stat st {};
    mode_t mode = 0666;
    if (::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        // A file its owner has made read-only is not replaced behind their back.
        if ((st.st_mode & S_IWUSR) == 0) {
            ::close(fd);
            ::unlink(tmpl.c_str());
            if (error)
                *error = "\"" + name + "\" is read-only";
            return false;
        }
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    if (::fchmod(fd, mode) != 0)
        return fail("cannot set the permissions for");

    const char* p = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail("cannot write");
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0)
        return fail("cannot flush");
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(tmpl.c_str());
        if (error)
            *error = Describe("cannot close", name, err);
        return false;
    }
    if (::rename(tmpl.c_str(), name.c_str()) != 0) {
        int err = errno;
        ::unlink(tmpl.c_str());
        if (error)
            *error = Describe("cannot replace", name, err);
        return false;
    }
    return true;
}

}  // namespace zelk
