// The game's four-component float vector (colours, rotations, other four-value records).
#pragma once

class BXVector4 {
public:
    BXVector4() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
    BXVector4(float fx, float fy, float fz, float fw) : x(fx), y(fy), z(fz), w(fw) {}
    bool operator==(const BXVector4& b) const { return x == b.x && y == b.y && z == b.z && w == b.w; }

    static const BXVector4 sZero, sOne, sUnitX, sUnitY, sUnitZ, sUnitW, sUnitInvX, sUnitInvY, sUnitInvZ, sUnitInvW;

    float x, y, z, w;
};
