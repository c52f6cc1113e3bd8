// The game's two-component float vector (screen and plane coordinates).
#pragma once

class BXVector2 {
public:
    BXVector2() : x(0.0f), y(0.0f) {}
    BXVector2(float fx, float fy) : x(fx), y(fy) {}

    BXVector2 operator+(const BXVector2& b) const { return BXVector2(x + b.x, y + b.y); }
    BXVector2 operator-(const BXVector2& b) const { return BXVector2(x - b.x, y - b.y); }
    BXVector2 operator*(float s) const { return BXVector2(x * s, y * s); }
    bool operator==(const BXVector2& b) const { return x == b.x && y == b.y; }

    // Turns counter-clockwise (x right, y up) by `angle` radians.
    void Rotate(float angle);

    static const BXVector2 sZero, sOne, sUnitX, sUnitY, sUnitInvX, sUnitInvY;

    float x, y;
};

inline BXVector2 operator*(float s, const BXVector2& v) { return BXVector2(s * v.x, s * v.y); }
