// Golden images of the tests: where they live beside a test source, reading them back, and the
// comparison within a tolerance (VK_UPDATE_GOLDEN=1 rewrites them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// Golden/<name> beside the test source: sourceFile is the test's __FILE__, relSource the
// source's path in the checkout (used when __FILE__ is relative).
std::string GoldenPath(const char* sourceFile, const char* relSource, const char* name);
// Reads a PNG as RGB rows top down; false when it cannot be read.
bool ReadPngRgb(const std::string& path, std::vector<uint8_t>& rgb, uint32_t& w, uint32_t& h);
// Compares rgb with the golden (rewriting it first with VK_UPDATE_GOLDEN set): the number of
// components differing by more than tolerance; ~0u when the golden cannot be read or differs
// in size.
uint32_t CompareWithGolden(const std::string& path, const std::vector<uint8_t>& rgb, uint32_t w, uint32_t h,
                           int tolerance);
// The mean difference of two pictures' channels, every `step`-th pixel (-1 when they differ in
// size or are empty).
double MeanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t step = 1);

}  // namespace testsupport
