// Two-component float vector.
#pragma once

class BUVector2 {
public:
    // Leaves the components as they are (BUVector2{} zeroes them).
    BUVector2() = default;
    BUVector2(float fx, float fy) : x(fx), y(fy) {}
    // Copies x and y.
    BUVector2(const BUVector2& b) : x(b.x), y(b.y) {}
    BUVector2& operator=(const BUVector2& b) = default;

    BUVector2 operator+(const BUVector2& b) const { return BUVector2(x + b.x, y + b.y); }
    BUVector2 operator-(const BUVector2& b) const { return BUVector2(x - b.x, y - b.y); }
    BUVector2 operator*(float s) const { return BUVector2(x * s, y * s); }
    BUVector2 operator-() const { return BUVector2(-x, -y); }
    bool operator==(const BUVector2& b) const { return x == b.x && y == b.y; }

    float x, y;
};
