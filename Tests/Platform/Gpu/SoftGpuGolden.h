// Golden images of the software GPU tests: they live in Golden/ beside the test sources and are
// compared per component within a small tolerance; VK_UPDATE_GOLDEN=1 rewrites them.
#pragma once

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Gpu/GpuPng.h"

namespace softgpu_golden {

inline std::string GoldenPath(const char* name) {
    std::string dir = __FILE__;
    if (dir.empty() || dir[0] != '/') {
        char exe[4096] = {};
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        dir = std::string(exe, n > 0 ? size_t(n) : 0);
        for (int up = 0; up < 4; ++up) dir = dir.substr(0, dir.rfind('/'));  // bin, preset, build
        dir += "/Tests/Platform/Gpu/SoftGpuGolden.h";
    }
    return dir.substr(0, dir.rfind('/')) + "/Golden/" + name;
}

inline bool ReadPng(const std::string& path, std::vector<uint8_t>& rgb, uint32_t& w, uint32_t& h) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    rgb.resize(PNG_IMAGE_SIZE(image));
    w = image.width, h = image.height;
    return png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
}

// RGB rows top down against the golden image `name`.
inline void ExpectGolden(const std::vector<uint8_t>& rgb, uint32_t w, uint32_t h, const char* name) {
    const std::string path = GoldenPath(name);
    if (std::getenv("VK_UPDATE_GOLDEN")) {
        ASSERT_TRUE(platform::GpuWritePng(path.c_str(), rgb.data(), w, h));
    }
    std::vector<uint8_t> golden;
    uint32_t gw = 0, gh = 0;
    ASSERT_TRUE(ReadPng(path, golden, gw, gh)) << path;
    ASSERT_EQ(gw, w);
    ASSERT_EQ(gh, h);
    ASSERT_EQ(golden.size(), rgb.size());
    uint32_t off = 0;
    for (size_t i = 0; i < rgb.size(); ++i) off += std::abs(int(rgb[i]) - int(golden[i])) > 2;
    EXPECT_EQ(off, 0u) << "components differing by more than 2 from " << path;
}

}  // namespace softgpu_golden
