// Golden images of the tests.
#include "Support/GoldenImage.h"

#include <png.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "Platform/Gpu/GpuPng.h"

namespace testsupport {

// Locates a golden PNG beside its test source, decodes it to packed 8-bit RGB and counts the
// components that stray from a rendered picture. CompareWithGolden optionally rewrites the file,
// then always reads it back through ReadPngRgb. MeanDifference works on two pictures in memory and
// touches no file.
std::string GoldenPath(const char* sourceFile, const char* relSource, const char* name) {
    std::string dir = sourceFile;
    if (dir.empty() || dir[0] != '/') {
        char exe[4096] = {};
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        dir = std::string(exe, n > 0 ? size_t(n) : 0);
        // The first cut drops the executable's name: /co/build/preset/bin/tests ends as /co.
        for (int up = 0; up < 4; ++up) dir = dir.substr(0, dir.rfind('/'));  // bin, preset, build
        dir += std::string("/") + relSource;
    }
    return dir.substr(0, dir.rfind('/')) + "/Golden/" + name;
}

bool ReadPngRgb(const std::string& path, std::vector<uint8_t>& rgb, uint32_t& w, uint32_t& h) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // Set after the header is read, which fills in the file's own format; libpng then converts,
    // and the size becomes w * h * 3.
    image.format = PNG_FORMAT_RGB;
    rgb.resize(PNG_IMAGE_SIZE(image));
    w = image.width, h = image.height;
    return png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
}

uint32_t CompareWithGolden(const std::string& path, const std::vector<uint8_t>& rgb, uint32_t w, uint32_t h,
                           int tolerance) {
    if (std::getenv("VK_UPDATE_GOLDEN") && !platform::GpuWritePng(path.c_str(), rgb.data(), w, h)) return ~0u;
    std::vector<uint8_t> golden;
    uint32_t gw = 0, gh = 0;
    if (!ReadPngRgb(path, golden, gw, gh) || gw != w || gh != h || golden.size() != rgb.size()) return ~0u;
    uint32_t off = 0;
    // The comparison adds 0 or 1: with tolerance 2, 10 against 12 passes and 10 against 13 counts.
    for (size_t i = 0; i < rgb.size(); ++i) off += std::abs(int(rgb[i]) - int(golden[i])) > tolerance;
    return off;
}

double MeanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t step) {
    if (a.empty() || a.size() != b.size() || step == 0) return -1.0;
    double sum = 0.0;
    size_t n = 0;
    // Step counts pixels, so step 4 visits bytes 0, 12, 24.
    for (size_t i = 0; i + 2 < a.size(); i += 3 * step) {
        for (size_t c = 0; c < 3; ++c) sum += std::abs(int(a[i + c]) - int(b[i + c]));
        n += 3;
    }
    return n != 0 ? sum / double(n) : -1.0;
}

}  // namespace testsupport
