// Golden images of the tests: where a suite keeps them and how they are read back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// The Golden/ directory beside a test source (its __FILE__, or, when that is relative, the
// same path under the checkout found from the executable) joined with name.
std::string GoldenPath(const char* testFile, const char* relativeTestFile, const char* name);
// Reads a PNG as RGB rows top down; false when it cannot be read.
bool ReadPngRgb(const std::string& path, std::vector<uint8_t>& rgb, uint32_t& width, uint32_t& height);

}  // namespace testsupport
