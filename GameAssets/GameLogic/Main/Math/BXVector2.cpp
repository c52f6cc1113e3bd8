// BXVector2's rotation and constants.
#include "GameAssets/GameLogic/Main/Math/BXVector2.h"

#include <cmath>

// Holds the shared 2D constants and turns a vector in place.
const BXVector2 BXVector2::sZero(0.0f, 0.0f);
const BXVector2 BXVector2::sOne(1.0f, 1.0f);
const BXVector2 BXVector2::sUnitX(1.0f, 0.0f);
const BXVector2 BXVector2::sUnitY(0.0f, 1.0f);
const BXVector2 BXVector2::sUnitInvX(-1.0f, 0.0f);
const BXVector2 BXVector2::sUnitInvY(0.0f, -1.0f);

void BXVector2::Rotate(float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    // Both results are computed before x is stored, since ny needs the old x: (1, 0) turned by 90
    // degrees gives (0, 1).
    const float nx = x * c - y * s;
    const float ny = x * s + y * c;
    x = nx;
    y = ny;
}
