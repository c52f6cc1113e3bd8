// Facade table APIHUD, reached by game code through gpAPIHUD: HUD windows by handle (tree,
// flags, position, clip rectangle, anchor, colours, priority, rotation), run-time creation,
// copying and destruction, hit tests, CRC lookups, the text attribute (strings, scales,
// measuring), the 3D attribute's object and the discardable data of a window's resources.
// Slots: Tables/APIHUD.def.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "BaseUtils/Math/BUVector2.h"
#include "BaseUtils/Math/BURect.h"
#include "BaseUtils/Math/BUVector3.h"
#include "BaseUtils/Math/BUVector4.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "Engine/Hud/HUDHandles.h"
#include "Engine/Hud/HUDMgrBC.h"
#include "Engine/Screens.h"

struct GetObjParams;
using ResourceHandle = uint32_t;

// A window's anchor: horizontal (0 left, 1 centre, 2 right), vertical (0 top, 1 centre,
// 2 bottom).
struct HUDAlignment {
    uint32_t uiHorizontal = 0;
    uint32_t uiVertical = 0;
};

// One sprite as game code reads and writes it: identifier (layer << 24 | index; SpriteGet
// writes -1 for a sprite that does not exist), four corners' positions, UVs and colours, flags.
struct HUDSprite {
    uint32_t uiId = 0xFFFFFFFFu;
    float afPos[4][2] = {};
    float afUV[4][2] = {};
    float afColor[4][4] = {};
    uint32_t uiFlags = 0;
};
static_assert(sizeof(HUDSprite) == 136, "sprite record is 136 bytes");

// Window kinds the deprecated entries report (4: no window).
constexpr uint32_t kHUDWndType_None = 4;

#define VK_API_SERVICE HUD
#include "Engine/GameLogic/GLAPITableDecl.h"
