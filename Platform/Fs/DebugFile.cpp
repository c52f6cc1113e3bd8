// Debug files under the mounted archive's Debug directory.
#include "Platform/Fs/DebugFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "Platform/Fs/HostWrite.h"
#include "Platform/Fs/Rom.h"
#include "Platform/Os/Log.h"

namespace platform {

bool DebugFileNameOk(const char* name) {
    if (name == nullptr || name[0] == 0 || name[0] == '/') return false;
    const size_t n = std::strlen(name);
    if (n > kDebugFileMaxName) return false;
    size_t start = 0;
    // Runs through i == n so that the terminating zero closes the last component just as a slash
    // closes the others.
    for (size_t i = 0; i <= n; ++i) {
        const char c = name[i];
        if (c == '/' || c == 0) {
            const size_t len = i - start;
            if (len == 0) return false;  // empty component ("//" or a trailing '/')
            // Refuses exactly "." and "..", so "a/../b" fails at its second component while "..."
            // and ".cfg" pass.
            if (len <= 2 && name[start] == '.' && (len == 1 || name[start + 1] == '.')) return false;
            start = i + 1;
            continue;
        }
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

DebugFile::~DebugFile() { Close(); }

bool DebugFile::Open(const char* name, bool write) {
    // Closing before any check means a failed open leaves the object closed, never still on the
    // previous file.
    Close();
    if (!DebugFileNameOk(name)) {
        VK_LOG("fs", "debug file '%s': name refused", name ? name : "");
        return false;
    }
    std::string path;
    if (!RomGetHostDirectory(&path)) {
        VK_LOG("fs", "debug file '%s': no archive mounted", name);
        return false;
    }
    path += "/Debug";
    // Every directory on the way must be a real directory (no link leads out of the folder).
    struct stat st;
    // lstat reports a link itself rather than its target, so a linked directory fails the S_ISDIR
    // test.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        VK_LOG("fs", "debug file '%s': no Debug folder", name);
        return false;
    }
    const std::string rel = name;
    size_t pos = 0;
    // Adds and checks one folder at a time: "a/b/c.bin" checks Debug/a, then Debug/a/b, and leaves
    // pos at "c.bin" for the final open.
    for (size_t slash = rel.find('/'); slash != std::string::npos; slash = rel.find('/', pos)) {
        path += "/" + rel.substr(pos, slash - pos);
        pos = slash + 1;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            VK_LOG("fs", "debug file '%s': folder missing or not a directory", name);
            return false;
        }
    }
    path += "/" + rel.substr(pos);
    // Neither way waits on a FIFO or device planted at the name: both are refused at once.
    std::string why;
    int fd = -1;
    if (write) {
        fd = HostOpenForWrite(path.c_str(), O_NOFOLLOW, &why);
    } else {
        // O_NOFOLLOW extends the link refusal to the last component. O_NONBLOCK matters because a
        // plain read-only open of a FIFO would block until a writer appeared.
        fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        why = fd < 0 ? std::strerror(errno) : "";
        // Tests the opened descriptor instead of the path, so the answer concerns the very file
        // that will be read.
        if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(fd);
            fd = -1;
            why = "not a regular file";
        }
        // Non-blocking mode was needed for the open alone; the other status flags are kept.
        if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    if (fd < 0) {
        VK_LOG("fs", "debug file '%s': cannot open (%s)", name, why.c_str());
        return false;
    }
    mFd = fd;
    mPosition = 0;
    return true;
}

void DebugFile::Close() {
    if (mFd >= 0) ::close(mFd);
    // Resetting to -1 makes a repeated Close harmless; the old number could by then belong to
    // another open file.
    mFd = -1;
    mPosition = 0;
}

uint32_t DebugFile::Write(const void* src, uint32_t len) {
    if (mFd < 0 || src == nullptr) return 0;
    const uint8_t* p = static_cast<const uint8_t*>(src);
    uint32_t done = 0;
    // One write may take only part of the data, so the loop continues from done. A signal
    // interruption is retried; another error ends the loop, and the bytes already written are
    // still returned and counted in mPosition.
    while (done < len) {
        const ssize_t n = ::write(mFd, p + done, len - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += uint32_t(n);
    }
    mPosition += done;
    return done;
}

uint32_t DebugFile::Read(void* dst, uint32_t len) {
    if (mFd < 0 || dst == nullptr) return 0;
    uint8_t* p = static_cast<uint8_t*>(dst);
    uint32_t done = 0;
    while (done < len) {
        const ssize_t n = ::read(mFd, p + done, len - done);
        if (n < 0 && errno == EINTR) continue;
        // Zero means end of file, so a result shorter than len can be either the end or an error.
        if (n <= 0) break;
        done += uint32_t(n);
    }
    mPosition += done;
    return done;
}

}  // namespace platform
