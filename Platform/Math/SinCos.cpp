// Table sine and cosine. The table holds each step's value and the difference to the next
// step, so a lookup is one multiply-add per result.
#include "Platform/Math/SinCos.h"

#include <cmath>
#include <limits>

namespace platform {
namespace {

struct Entry {
    float sinValue, cosValue, sinDelta, cosDelta;
};

struct Table {
    Entry e[256];
    Table() {
        float s[257], c[257];
        for (int i = 0; i <= 256; ++i) {
            double a = 2.0 * 3.14159265358979323846 * i / 256.0;
            s[i] = float(std::sin(a));
            c[i] = float(std::cos(a));
        }
        // Quarter turns are exact.
        const float exactS[5] = {0.0f, 1.0f, 0.0f, -1.0f, 0.0f};
        const float exactC[5] = {1.0f, 0.0f, -1.0f, 0.0f, 1.0f};
        for (int q = 0; q <= 4; ++q) {
            s[q * 64] = exactS[q];
            c[q * 64] = exactC[q];
        }
        for (int i = 0; i < 256; ++i) e[i] = {s[i], c[i], s[i + 1] - s[i], c[i + 1] - c[i]};
    }
};

const Table& GetTable() {
    static const Table table;
    return table;
}

}  // namespace

void SinCosFIdx(float* s, float* c, float idx) {
    if (!std::isfinite(idx)) {
        *s = *c = std::numeric_limits<float>::quiet_NaN();
        return;
    }
    float whole = std::floor(idx);
    float frac = idx - whole;
    int i = int(std::fmod(whole, 256.0f));
    if (i < 0) i += 256;
    const Entry& e = GetTable().e[i];
    *s = e.sinValue + frac * e.sinDelta;
    *c = e.cosValue + frac * e.cosDelta;
}

}  // namespace platform
