// BXVector4's constants and BXMatrix4's (the game only passes 4x4 matrices to the facade).
#include "GameAssets/GameLogic/Main/Math/BXVector4.h"

#include "GameAssets/GameLogic/Main/Math/BXMatrix4.h"

// Defines the constant vectors and 4x4 matrices that BXVector4 and BXMatrix4 declare as static
// members, so that the program has one shared read-only instance of each.
const BXVector4 BXVector4::sZero(0.0f, 0.0f, 0.0f, 0.0f);
const BXVector4 BXVector4::sOne(1.0f, 1.0f, 1.0f, 1.0f);
const BXVector4 BXVector4::sUnitX(1.0f, 0.0f, 0.0f, 0.0f);
const BXVector4 BXVector4::sUnitY(0.0f, 1.0f, 0.0f, 0.0f);
const BXVector4 BXVector4::sUnitZ(0.0f, 0.0f, 1.0f, 0.0f);
const BXVector4 BXVector4::sUnitW(0.0f, 0.0f, 0.0f, 1.0f);
const BXVector4 BXVector4::sUnitInvX(-1.0f, 0.0f, 0.0f, 0.0f);
const BXVector4 BXVector4::sUnitInvY(0.0f, -1.0f, 0.0f, 0.0f);
const BXVector4 BXVector4::sUnitInvZ(0.0f, 0.0f, -1.0f, 0.0f);
const BXVector4 BXVector4::sUnitInvW(0.0f, 0.0f, 0.0f, -1.0f);

const BXMatrix4 BXMatrix4::sZero = {{{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}}};
// The ones stand at flat positions 0, 5, 10 and 15, the diagonal, so the list reads the same by
// rows or by columns.
const BXMatrix4 BXMatrix4::sIdentity = {{{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}}};
