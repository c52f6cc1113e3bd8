// PNG writer over libpng, with its errors caught by the setjmp protocol libpng requires.
#include "Platform/Gpu/GpuPng.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "Platform/Applet/Applet.h"
#include "Platform/Fs/HostWrite.h"
#include "Platform/Os/Log.h"

namespace platform {

namespace {

// Why the last GpuWritePng of this thread failed.
thread_local std::string tLastError;

// The run's picture output: the first failure is kept for the exit.
std::mutex sOutputLock;
bool sOutputFailed = false;

bool Refuse(const char* path, const std::string& why) {
    tLastError = why;
    VK_LOG("gpu", "cannot write %s: %s", path, why.c_str());
    return false;
}

}  // namespace

bool GpuWritePng(const char* path, const uint8_t* rgb, uint32_t width, uint32_t height) {
    // Never blocks on a FIFO planted under the picture's name and writes only regular files.
    std::string why;
    FILE* f = HostFopenForWrite(path, &why);
    if (!f) return Refuse(path, why);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info;
    errno = 0;
    if (ok && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (uint32_t y = 0; y < height; ++y) png_write_row(png, const_cast<png_bytep>(rgb + size_t(y) * width * 3));
        png_write_end(png, nullptr);
    } else {
        ok = false;
    }
    int err = ok ? 0 : errno;
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    // A full medium may only show when the buffered bytes go out.
    if (std::fflush(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) return Refuse(path, err ? std::strerror(err) : "the PNG encoder failed");
    return true;
}

const char* GpuPngLastError() { return tLastError.c_str(); }

void GpuReportPngOutputFailure(const std::string& path) {
    {
        std::lock_guard<std::mutex> guard(sOutputLock);
        if (sOutputFailed) return;
        sOutputFailed = true;
    }
    std::fprintf(stderr, "cannot write the picture %s: %s\n", path.c_str(), GpuPngLastError());
    AppletOrderClose();
}

bool GpuPngOutputFailed() {
    std::lock_guard<std::mutex> guard(sOutputLock);
    return sOutputFailed;
}

void GpuResetPngOutputFailure() {
    std::lock_guard<std::mutex> guard(sOutputLock);
    sOutputFailed = false;
}

bool GpuPreparePngDirectory(const std::string& dir, std::string* error) {
    if (dir.empty()) {
        *error = "empty PNG directory name";
        return false;
    }
    // Missing parents are created too ("--png a/b/c"), each step tolerating one that exists.
    for (size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
        const std::string part = dir.substr(0, slash);  // the whole name once no slash is left
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            *error = "cannot create the PNG directory " + part + ": " + std::strerror(errno);
            return false;
        }
        if (slash == std::string::npos) break;
    }
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *error = "the PNG directory " + dir + " is not a directory";
        return false;
    }
    if (::access(dir.c_str(), W_OK | X_OK) != 0) {
        *error = "cannot write to the PNG directory " + dir + ": " + std::strerror(errno);
        return false;
    }
    // The permission bits do not tell everything (a read-only or special file system such as
    // /proc, or a privileged user): a file is created and removed to be sure.
    const std::string probe = dir + "/.vk-png-probe-" + std::to_string(long(::getpid()));
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) {
        // The directory exists: "no such file" means a file system that makes no new files.
        *error = "cannot write to the PNG directory " + dir + ": " +
                 (errno == ENOENT ? "its file system does not take new files" : std::strerror(errno));
        return false;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

}  // namespace platform
