/*
 * Writes and reads whole files on the host, reporting failures on stderr and returning false. A
 * write goes to a temporary file beside the target, which is renamed over it only once everything
 * has succeeded, so the target holds either its old contents or the complete new ones. A read
 * accepts regular files only. The chunk reader builds on it and then checks the header against the
 * expected type and the file's length.
 */
#include "Tools/Lib/PakWriter/HostFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tools {

namespace {

// write may take fewer bytes than asked, so the loop goes on from where it stopped and repeats a
// call broken off by a signal. A result of 0 counts as failure, or the loop might never end.
bool WriteAll(int fd, const uint8_t* p, size_t size) {
    while (size) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

}  // namespace

bool WriteHostFile(const std::string& path, const void* data, size_t size) {
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // A path ending in a slash leaves an empty name and is refused here.
    if (name.empty() || name == "." || name == "..") {
        std::fprintf(stderr, "cannot write %s: not a file name\n", path.c_str());
        return false;
    }
    struct stat st;
    // lstat looks at a link itself, so a link to a directory passes and the rename replaces the
    // link. A path that doesn't exist yet passes too.
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "cannot write %s: it is a directory\n", path.c_str());
        return false;
    }
    // mkstemp creates the temporary file exclusively (never through a link) in the directory.
    std::string temp = (slash == std::string::npos ? std::string() : dir) + "." + name + ".XXXXXX";
    // mkstemp overwrites the X characters in place, so it needs a writable buffer ending in zero.
    // For out/a.pak the template is out/.a.pak.XXXXXX, in the target's directory because rename
    // can't cross file systems.
    std::vector<char> buf(temp.begin(), temp.end());
    buf.push_back('\0');
    const int fd = ::mkstemp(buf.data());
    if (fd < 0) {
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    temp = buf.data();
    bool ok = WriteAll(fd, static_cast<const uint8_t*>(data), size);
    // mkstemp gives access to the owner only, hence the wider mode. ok stands last in both lines
    // so that fchmod and close run even after a failed write.
    ok = ::fchmod(fd, 0644) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        ::unlink(temp.c_str());
    }
    return ok;
}

bool ReadHostFile(const std::string& path, std::vector<uint8_t>& bytes) {
    // O_NONBLOCK keeps the open from waiting on a pipe without a writer, and O_NOFOLLOW refuses a
    // link as the last part of the path.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
        std::fprintf(stderr, "cannot read %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    struct stat st;
    // Checks the open descriptor, not the path, so the file tested is the one read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fprintf(stderr, "cannot read %s: not a regular file\n", path.c_str());
        ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Earlier failures leave the caller's bytes untouched; a read error below leaves the part read
    // so far.
    bytes.clear();
    uint8_t chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof(chunk));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            std::fprintf(stderr, "cannot read %s: %s\n", path.c_str(), std::strerror(errno));
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    ::close(fd);
    return true;
}

bool ReadChunkFile(const char* tool, const std::string& path, uint32_t type, std::vector<uint8_t>& bytes) {
    if (!ReadHostFile(path, bytes)) return false;
    auto word = [&](size_t at) {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    };
    const char* why = nullptr;
    // The size test must come first, since word reads up to byte 11. The sum is made in 64 bits
    // because a payload size of 0xFFFFFFFF plus 12 would wrap to 11 in 32. A payload of 100 needs
    // a file of 112 bytes.
    if (bytes.size() < 12) {
        why = "shorter than a chunk header";
    } else if (word(0) != type) {
        std::fprintf(stderr, "%s: %s: chunk type %u, %u expected\n", tool, path.c_str(), word(0), type);
        return false;
    } else if (uint64_t(word(8)) + 12 != bytes.size()) {
        std::fprintf(stderr, "%s: %s: the chunk header gives %u bytes of payload, the file holds %llu\n", tool,
                     path.c_str(), word(8), static_cast<unsigned long long>(bytes.size() - 12));
        return false;
    }
    if (why) {
        std::fprintf(stderr, "%s: %s: %s\n", tool, path.c_str(), why);
        return false;
    }
    // bytes still starts with the 12-byte header; the payload follows it.
    return true;
}

}  // namespace tools
