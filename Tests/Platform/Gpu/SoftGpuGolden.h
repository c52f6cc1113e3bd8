// Golden images of the software GPU tests: they live in Golden/ beside the test sources and are
// compared per component within a small tolerance; VK_UPDATE_GOLDEN=1 rewrites them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Support/GoldenImage.h"

namespace softgpu_golden {

inline std::string GoldenPath(const char* name) {
    return testsupport::GoldenPath(__FILE__, "Tests/Platform/Gpu/SoftGpuGolden.h", name);
}

inline bool ReadPng(const std::string& path, std::vector<uint8_t>& rgb, uint32_t& w, uint32_t& h) {
    return testsupport::ReadPngRgb(path, rgb, w, h);
}

// RGB rows top down against the golden image `name`.
inline void ExpectGolden(const std::vector<uint8_t>& rgb, uint32_t w, uint32_t h, const char* name) {
    const std::string path = GoldenPath(name);
    EXPECT_EQ(testsupport::CompareWithGolden(path, rgb, w, h, 2), 0u)
        << "components differing by more than 2 from " << path << " (~0: missing or of another size)";
}

}  // namespace softgpu_golden
