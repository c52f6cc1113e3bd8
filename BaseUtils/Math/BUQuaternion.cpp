// Quaternion rotation, interpolation and the rotation between two directions. The
// thresholds are compared as raw float bit patterns, exactly as the engine always has.
#include "BaseUtils/Math/BUQuaternion.h"

#include <bit>
#include <cmath>
#include <cstdint>

void BUQuaternion::Rotate(BUVector3& out, const BUVector3& v) const {
    BUQuaternion r = *this * BUQuaternion(v.x, v.y, v.z, 0.0f) * BUQuaternion(-x, -y, -z, w);
    out = BUVector3(r.x, r.y, r.z);
}

void BUQuaternion::Slerp(BUQuaternion& out, const BUQuaternion& b, float t) const {
    float d = Dot(b);
    float sign = 1.0f;
    if (std::bit_cast<uint32_t>(d) > 0xB8D1B717u) {  // d < -0.0001: go the short way
        d = -d;
        sign = -1.0f;
    }
    float k0, k1;
    if (std::bit_cast<int32_t>(1.0f - d) <= 0x38D1B717) {  // 1 - d <= 0.0001
        k0 = 1.0f - t;
        k1 = sign * t;
    } else {
        float theta = std::acos(d);
        float s = std::sin(theta);
        k0 = std::sin((1.0f - t) * theta) / s;
        k1 = sign * std::sin(t * theta) / s;
    }
    BUQuaternion r(k0 * x + k1 * b.x, k0 * y + k1 * b.y, k0 * z + k1 * b.z, k0 * w + k1 * b.w);
    if (r.w > 1.0f) r.w = 1.0f;
    if (r.w < -1.0f) r.w = -1.0f;
    out = r;
}

void BUQuaternion::ShortestArcQuat(const BUVector3& from, const BUVector3& to) {
    float d = from.Dot(to);
    if (std::bit_cast<uint32_t>(d) > 0xBF7FFFFEu) {  // d < -0.99999988: opposite vectors
        *this = BUQuaternion(0.0f, 1.0f, 0.0f, 0.0f);
        return;
    }
    float s = std::sqrt(2.0f * (d + 1.0f));
    BUVector3 c = from ^ to;
    *this = BUQuaternion(c.x / s, c.y / s, c.z / s, s / 2.0f);
}
