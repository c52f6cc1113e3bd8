// Host files opened for writing without blocking on what lies at their name.
#include "Platform/Fs/HostWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

int Refuse(std::string* why, const char* reason) {
    if (why) *why = reason;
    return -1;
}

}  // namespace

int HostOpenForWrite(const char* path, int extraFlags, std::string* why) {
    const int trunc = (extraFlags & O_APPEND) ? 0 : O_TRUNC;
    const int fd = ::open(path, O_WRONLY | O_CREAT | trunc | O_CLOEXEC | O_NONBLOCK | extraFlags, 0644);
    struct stat st;
    if (fd < 0) {
        const int err = errno;
        // A FIFO without a reader fails with ENXIO: name what it is instead.
        if (::stat(path, &st) == 0 && !S_ISREG(st.st_mode)) return Refuse(why, "not a regular file");
        return Refuse(why, std::strerror(err));
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Refuse(why, "not a regular file");
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int err = errno;
        ::close(fd);
        return Refuse(why, std::strerror(err));
    }
    return fd;
}

std::FILE* HostFopenForWrite(const char* path, std::string* why, bool append) {
    const int fd = HostOpenForWrite(path, append ? O_APPEND : 0, why);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, append ? "ab" : "wb");
    if (!f) {
        if (why) *why = std::strerror(errno);
        ::close(fd);
    }
    return f;
}

}  // namespace platform
