// The game's three-component float vector: row vectors, y up. It is a BUVector3 (same three
// floats), so a BXVector3 goes to every facade call taking a BUVector3 without conversion.
#pragma once

#include <cmath>

#include "BaseUtils/Math/BUVector3.h"

class BXVector3 : public BUVector3 {
public:
    BXVector3() : BUVector3(0.0f, 0.0f, 0.0f) {}
    BXVector3(float fx, float fy, float fz) : BUVector3(fx, fy, fz) {}
    BXVector3(const BUVector3& v) : BUVector3(v) {}

    void Set(float fx, float fy, float fz) {
        x = fx;
        y = fy;
        z = fz;
    }
    void Negate() {
        x = -x;
        y = -y;
        z = -z;
    }

    BXVector3& operator+=(const BXVector3& b) {
        x += b.x;
        y += b.y;
        z += b.z;
        return *this;
    }
    BXVector3& operator-=(const BXVector3& b) {
        x -= b.x;
        y -= b.y;
        z -= b.z;
        return *this;
    }
    BXVector3& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    // Division by exactly 0 gives the largest finite float in every component (and a `game`
    // log line); otherwise multiplies by 1/f.
    BXVector3& operator/=(float f);

    BXVector3 operator+(const BXVector3& b) const { return BXVector3(x + b.x, y + b.y, z + b.z); }
    BXVector3 operator-(const BXVector3& b) const { return BXVector3(x - b.x, y - b.y, z - b.z); }
    BXVector3 operator-() const { return BXVector3(-x, -y, -z); }
    BXVector3 operator*(float s) const { return BXVector3(x * s, y * s, z * s); }
    // Dot product.
    float operator*(const BXVector3& b) const { return x * b.x + y * b.y + z * b.z; }
    BXVector3 Cross(const BXVector3& b) const {
        return BXVector3(y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x);
    }
    BXVector3 operator^(const BXVector3& b) const { return Cross(b); }
    // The cross product normalised (parallel inputs give (0, 0, 1)).
    BXVector3 UnitCross(const BXVector3& b) const {
        BXVector3 c = Cross(b);
        c.Normalize();
        return c;
    }

    float Length() const { return std::sqrt(x * x + y * y + z * z); }
    float SquaredLength() const { return x * x + y * y + z * z; }

    // Makes the vector unit length and returns the old length; a length of 1e-6 or less
    // gives (0, 0, 1), a `game` log line and 0.
    float Normalize() {
        const float length = std::sqrt(x * x + y * y + z * z);
        if (length > 1e-6f) {
            *this *= 1.0f / length;
            return length;
        }
        // (The log line takes no pointer to this vector, so locals stay in registers.)
        LogNormalizeFallback();
        Set(0.0f, 0.0f, 1.0f);
        return 0.0f;
    }
    // Scales to length n; a length of 1e-6 or less gives (0, 0, n) and a `game` log line.
    void SetLength(float n);
    // A unit vector perpendicular to this non-zero vector (built from the axis of its
    // smallest component).
    void GetPerpNormal(BXVector3& out) const { out = PerpNormalOf(*this); }

    // v = v·R with R = BXMatrix3::FromAxisAngle(axis, angle).
    void Rotate(const BXVector3& axis, float angle);
    void RotateX(float angle);
    void RotateY(float angle);

    static const BXVector3 sZero, sOne, sUnitX, sUnitY, sUnitZ, sUnitInvX, sUnitInvY, sUnitInvZ;

private:
    static void LogNormalizeFallback();
    // (By value: the builders' local vectors then never have their address taken.)
    static BXVector3 PerpNormalOf(BXVector3 v);
};

static_assert(sizeof(BXVector3) == sizeof(BUVector3), "a BXVector3 is a BUVector3");

inline BXVector3 operator*(float s, const BXVector3& v) { return BXVector3(s * v.x, s * v.y, s * v.z); }
