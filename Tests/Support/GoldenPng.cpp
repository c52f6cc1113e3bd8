// Golden image paths and PNG reading for the tests.
#include "Support/GoldenPng.h"

#include <png.h>
#include <unistd.h>

#include <cstring>

namespace testsupport {

// Builds the path of a golden PNG and decodes such a file to packed RGB. An absolute testFile is
// used directly; a null, empty or relative one is replaced by relativeTestFile under the checkout
// directory.
std::string GoldenPath(const char* testFile, const char* relativeTestFile, const char* name) {
    std::string dir = testFile ? testFile : "";
    if (dir.empty() || dir[0] != '/') {
        char exe[4096] = {};
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        dir = std::string(exe, n > 0 ? size_t(n) : 0);
        // One cut for the executable's name, then one for each directory named here.
        for (int up = 0; up < 4; ++up) dir = dir.substr(0, dir.rfind('/'));  // bin, preset, build
        dir += std::string("/") + relativeTestFile;
    }
    return dir.substr(0, dir.rfind('/')) + "/Golden/" + name;
}

bool ReadPngRgb(const std::string& path, std::vector<uint8_t>& rgb, uint32_t& width, uint32_t& height) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // Replaces the format found in the header, so grey, palette or RGBA files also arrive as three
    // bytes per pixel.
    image.format = PNG_FORMAT_RGB;
    rgb.resize(PNG_IMAGE_SIZE(image));
    width = image.width, height = image.height;
    return png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
}

}  // namespace testsupport
