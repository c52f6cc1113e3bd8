// The game's rectangle: a BURect (x, y, width, height) handed unchanged to the HUD window calls.
#pragma once

#include "BaseUtils/Math/BURect.h"

class BXRect : public BURect {
public:
    BXRect() : BURect(0.0f, 0.0f, 0.0f, 0.0f) {}
    BXRect(float a, float b, float c, float d) : BURect(a, b, c, d) {}
    // Stores the four values in that order.
    void Set(float a, float b, float c, float d) {
        x = a;
        y = b;
        width = c;
        height = d;
    }
};

static_assert(sizeof(BXRect) == sizeof(BURect), "a BXRect is a BURect");
