// Pixels of a run's picture that stand out from their row: the upper screen's picture of a
// frame, in rows y0 to y1 and columns x0 to x1, counted where the sum of the channel differences
// from the pixel at column side of the same row is above 30; -1 when the picture is missing.
// PictureChange counts the pixels of that region that changed as much between two frames.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Support/GoldenImage.h"

namespace demorun {

inline bool ReadUpperPicture(const std::string& dir, int frame, std::vector<uint8_t>& rgb, uint32_t& w, uint32_t& h) {
    char name[64];
    std::snprintf(name, sizeof name, "/frame%06d-upper-left.png", frame);
    return testsupport::ReadPngRgb(dir + name, rgb, w, h);
}

// Pixels of the upper screen's picture that `wanted(r, g, b)` accepts, in the picture taken at or
// after `frame` when pictures are written every `every` frames; -1 when the picture is missing.
template <typename Wanted>
int CountPixels(const std::string& dir, int frame, int every, Wanted wanted) {
    const int taken = (frame + every - 1) / every * every;
    std::vector<uint8_t> rgb;
    uint32_t w = 0, h = 0;
    if (!ReadUpperPicture(dir, taken, rgb, w, h)) return -1;
    int n = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) n += wanted(rgb[i], rgb[i + 1], rgb[i + 2]) ? 1 : 0;
    return n;
}

inline int PictureChange(const std::string& dir, int frameA, int frameB, uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) {
    std::vector<uint8_t> a, b;
    uint32_t w = 0, h = 0, wb = 0, hb = 0;
    if (!ReadUpperPicture(dir, frameA, a, w, h) || !ReadUpperPicture(dir, frameB, b, wb, hb) || w != wb || h != hb || w <= x1 ||
        h <= y1) {
        return -1;
    }
    int n = 0;
    for (uint32_t y = y0; y <= y1; ++y) {
        for (uint32_t x = x0; x <= x1; ++x) {
            const uint8_t* p = &a[(y * w + x) * 3];
            const uint8_t* q = &b[(y * w + x) * 3];
            n += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 30;
        }
    }
    return n;
}

inline int PictureContrast(const std::string& dir, int frame, uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1, uint32_t side) {
    std::vector<uint8_t> rgb;
    uint32_t w = 0, h = 0;
    if (!ReadUpperPicture(dir, frame, rgb, w, h) || w <= x1 || w <= side || h <= y1) return -1;
    int n = 0;
    for (uint32_t y = y0; y <= y1; ++y) {
        const uint8_t* s = &rgb[(y * w + side) * 3];
        for (uint32_t x = x0; x <= x1; ++x) {
            const uint8_t* p = &rgb[(y * w + x) * 3];
            n += std::abs(p[0] - s[0]) + std::abs(p[1] - s[1]) + std::abs(p[2] - s[2]) > 30;
        }
    }
    return n;
}

}  // namespace demorun
