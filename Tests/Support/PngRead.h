// Reading PNG files back in tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Reads a PNG as RGB rows, top down; false when the file cannot be read as PNG.
bool ReadPngRgb(const std::string& path, uint32_t* width, uint32_t* height, std::vector<uint8_t>* rgb);
