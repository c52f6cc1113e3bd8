// "ROM:" over a host directory: name translation with the case-insensitive fallback, and
// positioned reads so that files of different threads never share a host file offset.
#include "Platform/Fs/Rom.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Os/Log.h"

namespace platform {
namespace {

std::mutex sMountLock;
std::string sRoot;  // host directory without a trailing '/', empty when unmounted

// Splits the archive path into components; false when a component climbs out ("..").
bool SplitPath(const char* path, std::vector<std::string>* parts) {
    std::string cur;
    for (const char* p = path;; ++p) {
        if (*p == '/' || *p == '\\' || *p == 0) {
            if (cur == "..") return false;
            if (!cur.empty() && cur != ".") parts->push_back(cur);
            cur.clear();
            if (*p == 0) break;
        } else {
            cur.push_back(*p);
        }
    }
    return true;
}

// Opens a regular file for reading. O_NONBLOCK keeps a FIFO or device planted in the directory
// from blocking the open (a FIFO would wait for a writer for ever); anything but a regular file
// is refused, and the flag is cleared again for the reads. *notRegular tells the refusal apart
// from a missing file.
int OpenRegular(const std::string& hostPath, bool* notRegular) {
    int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *notRegular = true;
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Finds the entry of dir whose name equals name ignoring ASCII case; the smallest such name
// wins so the choice does not depend on the directory's order.
bool FindIgnoringCase(const std::string& dir, const std::string& name, std::string* found) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return false;
    bool any = false;
    while (struct dirent* e = ::readdir(d)) {
        if (::strcasecmp(e->d_name, name.c_str()) != 0) continue;
        if (!any || std::strcmp(e->d_name, found->c_str()) < 0) *found = e->d_name;
        any = true;
    }
    ::closedir(d);
    return any;
}

}  // namespace

uint32_t RomGetRequiredMemorySize(uint32_t maxFiles, uint32_t maxDirectories, bool useCache) {
    // A fixed part plus a record per open file and directory; no cache is ever kept.
    (void)useCache;
    return 0x400 + 0x100 * (maxFiles + maxDirectories);
}

bool RomMount(const char* hostDir) {
    struct stat st;
    if (!hostDir || !*hostDir || ::stat(hostDir, &st) != 0 || !S_ISDIR(st.st_mode)) {
        VK_LOG("fs", "ROM: cannot mount '%s': not a directory", hostDir ? hostDir : "");
        return false;
    }
    std::string root = hostDir;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    std::lock_guard<std::mutex> guard(sMountLock);
    sRoot = root;
    VK_LOG("fs", "ROM: mounted on '%s'", sRoot.c_str());
    return true;
}

bool RomGetHostDirectory(std::string* out) {
    std::lock_guard<std::mutex> guard(sMountLock);
    if (sRoot.empty() || out == nullptr) return false;
    *out = sRoot;
    return true;
}

void RomUnmount() {
    std::lock_guard<std::mutex> guard(sMountLock);
    sRoot.clear();
}

bool RomIsMounted() {
    std::lock_guard<std::mutex> guard(sMountLock);
    return !sRoot.empty();
}

RomFile::~RomFile() { Close(); }

bool RomFile::Open(const char* name) {
    Close();
    std::string root;
    {
        std::lock_guard<std::mutex> guard(sMountLock);
        root = sRoot;
    }
    if (root.empty() || !name || std::strncmp(name, "ROM:", 4) != 0) {
        VK_LOG("fs", "ROM: cannot open '%s': %s", name ? name : "", root.empty() ? "not mounted" : "not a ROM: name");
        return false;
    }
    std::vector<std::string> parts;
    if (!SplitPath(name + 4, &parts) || parts.empty()) {
        VK_LOG("fs", "ROM: refused name '%s'", name);
        return false;
    }
    std::string exact = root;
    for (const std::string& part : parts) exact += "/" + part;
    bool notRegular = false;
    int fd = OpenRegular(exact, &notRegular);
    if (fd < 0 && !notRegular) {
        std::string dir = root;
        bool found = true;
        for (const std::string& part : parts) {
            std::string candidate = dir + "/" + part;
            struct stat st;
            if (::stat(candidate.c_str(), &st) == 0) {
                dir = candidate;
                continue;
            }
            std::string real;
            if (!FindIgnoringCase(dir, part, &real)) {
                found = false;
                break;
            }
            dir += "/" + real;
        }
        if (found) fd = OpenRegular(dir, &notRegular);
    }
    if (fd < 0) {
        if (notRegular) {
            VK_LOG("fs", "ROM: '%s' is not a regular file (a FIFO, device, socket or directory): refused", name);
        } else {
            VK_LOG("fs", "ROM: no file '%s'", name);
        }
        return false;
    }
    mFd = fd;
    mPosition = 0;
    return true;
}

void RomFile::Close() {
    if (mFd >= 0) ::close(mFd);
    mFd = -1;
    mPosition = 0;
}

bool RomFile::GetSize(uint64_t* size) const {
    struct stat st;
    if (mFd < 0 || ::fstat(mFd, &st) != 0) return false;
    *size = uint64_t(st.st_size);
    return true;
}

bool RomFile::Seek(uint64_t position) {
    if (mFd < 0) return false;
    mPosition = position;
    return true;
}

bool RomFile::Read(void* dst, uint32_t size, uint32_t* read) {
    *read = 0;
    if (mFd < 0) return false;
    uint8_t* out = static_cast<uint8_t*>(dst);
    if (mPosition > uint64_t(INT64_MAX) - size) return true;  // nothing lies that far
    while (*read < size) {
        ssize_t n = ::pread(mFd, out + *read, size - *read, off_t(mPosition));
        if (n < 0) {
            if (errno == EINTR) continue;
            VK_LOG("fs", "ROM: read error: %s", std::strerror(errno));
            return false;
        }
        if (n == 0) break;
        *read += uint32_t(n);
        mPosition += uint64_t(n);
    }
    return true;
}

}  // namespace platform
