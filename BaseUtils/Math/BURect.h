// Rectangle: x, y, width, height.
#pragma once

class BURect {
public:
    BURect() = default;
    BURect(float fx, float fy, float w, float h) : x(fx), y(fy), width(w), height(h) {}

    // Grows this rectangle to the smallest one that holds both.
    void UnionRect(const BURect& b) {
        const float nx = x < b.x ? x : b.x;
        const float ny = y < b.y ? y : b.y;
        const float right = x + width > b.x + b.width ? x + width : b.x + b.width;
        const float bottom = y + height > b.y + b.height ? y + height : b.y + b.height;
        width = right - nx;
        height = bottom - ny;
        x = nx;
        y = ny;
    }

    float x, y, width, height;
};
