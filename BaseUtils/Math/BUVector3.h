// Three-component float vector: points and directions, row-vector convention, y up.
#pragma once

#include <cmath>

class BUVector3 {
public:
    // Leaves the components as they are (BUVector3{} zeroes them).
    BUVector3() = default;
    BUVector3(float fx, float fy, float fz) : x(fx), y(fy), z(fz) {}

    BUVector3 operator+(const BUVector3& b) const { return BUVector3(x + b.x, y + b.y, z + b.z); }
    BUVector3 operator-(const BUVector3& b) const { return BUVector3(x - b.x, y - b.y, z - b.z); }
    BUVector3 operator*(float s) const { return BUVector3(x * s, y * s, z * s); }
    BUVector3 operator/(float s) const { return BUVector3(x / s, y / s, z / s); }
    BUVector3& operator+=(const BUVector3& b) {
        x += b.x;
        y += b.y;
        z += b.z;
        return *this;
    }
    BUVector3& operator-=(const BUVector3& b) {
        x -= b.x;
        y -= b.y;
        z -= b.z;
        return *this;
    }
    BUVector3& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    // Negates every component.
    BUVector3 operator-() const { return BUVector3(-x, -y, -z); }
    // Cross product.
    BUVector3 operator^(const BUVector3& b) const {
        return BUVector3(y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x);
    }
    bool operator==(const BUVector3& b) const { return x == b.x && y == b.y && z == b.z; }

    float Dot(const BUVector3& b) const { return x * b.x + y * b.y + z * b.z; }
    float LengthSq() const { return x * x + y * y + z * z; }
    float Length() const { return std::sqrt(x * x + y * y + z * z); }

    // Multiplies by 1 / length; a zero vector becomes NaN (not tested for).
    void Normalize() { *this *= 1.0f / std::sqrt(x * x + y * y + z * z); }
    // Multiplies by len / length; a zero vector becomes NaN.
    void SetLength(float len) { *this *= len / std::sqrt(x * x + y * y + z * z); }

    float x, y, z;
};
