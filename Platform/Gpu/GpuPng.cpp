// PNG writer over libpng, with its errors caught by the setjmp protocol libpng requires.
#include "Platform/Gpu/GpuPng.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "Platform/Os/Log.h"

namespace platform {

bool GpuWritePng(const char* path, const uint8_t* rgb, uint32_t width, uint32_t height) {
    FILE* f = std::fopen(path, "wb");
    if (!f) {
        VK_LOG("gpu", "cannot write %s", path);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info;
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
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    if (std::fclose(f) != 0) ok = false;
    if (!ok) VK_LOG("gpu", "writing %s failed", path);
    return ok;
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
    return true;
}

}  // namespace platform
