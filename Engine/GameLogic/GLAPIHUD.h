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
#include "Engine/GameLogic/GLAPIResolve.h"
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

// Parameter records game code reads and writes a window with (tag and size words first). The
// HUD framework keeps its own, native forms of them (HUDWndLoadParam and the others).
// The window's own part. Records of size 140 lack the stereo parallax.
struct HUDWndParam {
    static constexpr uint32_t kTag = 0xC3D40004u;
    static constexpr GLRecordVersion kVersions[] = {{140, 140}, {144, 144}};
    uint32_t uiTag = kTag;
    uint32_t uiSize = 144;
    HUDWndHandle hHandle = kInvalidHUDWndHandle;  // neither read nor written by the entries
    uint32_t uiFlags = 0;  // the framework's bits 0x1, 0x80, 0x400, 0x80000, 0x100000 are kept
    HUDAlignment mAnchor;
    float afPosition[4] = {0.0f, 0.0f, 1.0f, 1.0f};  // x, y, width, height
    float afClip[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    HUDWndHandle hParent = kInvalidHUDWndHandle;  // read only
    uint32_t uiPriority = 0;
    float afColours[4][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};  // colour slots 0..3
    float fRotation = 0.0f;                 // radians
    float afPivot[2] = {0.5f, 0.5f};        // fractions of the width and height
    float fParallax = 0.0f;
};
static_assert(sizeof(HUDWndParam) == 144, "window record is 144 bytes");

// The 2D attribute's part.
struct HUD2dWndParam {
    static constexpr uint32_t kTag = 0xC3D40006u;
    static constexpr GLRecordVersion kVersions[] = {{92, 92}};
    uint32_t uiTag = kTag;
    uint32_t uiSize = 92;
    ResourceHandle hTexture = 0xFFFFFFFFu;
    float afUVs[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    ResourceHandle hSecond = 0xFFFFFFFFu;
    float afSecondUVs[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    ResourceHandle hThird = 0xFFFFFFFFu;
    uint8_t ucWrap = 0;
    uint8_t aucFlags[4] = {};  // the 2D flags 0x10, 0x20, 0x40, 0x80
    uint8_t aucPad[3] = {};
};
static_assert(sizeof(HUD2dWndParam) == 92, "2D record is 92 bytes");

// The 3D attribute's part.
struct HUD3dWndParam {
    static constexpr uint32_t kTag = 0xC3D40007u;
    static constexpr GLRecordVersion kVersions[] = {{40, 40}};
    uint32_t uiTag = kTag;
    uint32_t uiSize = 40;
    GameObjHandle hObject = 0xFFFFFFFFu;
    float afScaling[3] = {1.0f, 1.0f, 1.0f};
    float afCentre[2] = {0.5f, 0.5f};  // projection centre, fractions of the window
    float fFactor = 1.0f;
    float fFieldOfView = 0.0f;  // radians; 0 draws orthographically
};
static_assert(sizeof(HUD3dWndParam) == 40, "3D record is 40 bytes");

// The text attribute's part.
struct HUDTextWndParam {
    static constexpr uint32_t kTag = 0xC3D40005u;
    static constexpr GLRecordVersion kVersions[] = {{76, 76}};
    uint32_t uiTag = kTag;
    uint32_t uiSize = 76;
    ResourceHandle hStyle = 0xFFFFFFFFu;
    float afMargins[4] = {};
    StringHandle hString = kInvalidStringHandle;
    uint32_t uiFitLines = 1;
    float fMinScale = 0.01f, fMaxScale = 0.01f, fMaxWidth = 0.01f, fMaxHeight = 0.01f;
    uint32_t uiHAlign = 1, uiVAlign = 1;
    float afColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};
static_assert(sizeof(HUDTextWndParam) == 76, "text record is 76 bytes");

// The older combined record: the window's part without tag, size and parallax, then the body
// of one attribute's record (2D, 3D or text) without tag and size. Its size word names the
// kind (228 2D, 176 3D, 212 text); the type byte names the body a set applies.
struct HUDWndParam_Deprecated {
    static constexpr uint32_t kSize2D = 228, kSize3D = 176, kSizeText = 212;
    static constexpr uint32_t kGeneralWords = 33;
    uint32_t uiUnused = 0;
    uint32_t uiSize = kSize2D;
    uint8_t ucType = kHUDWnd_2D;  // 1 text, 2 2D, 3 3D
    uint8_t aucPad[3] = {};
    uint32_t auiGeneral[kGeneralWords] = {};
    uint8_t aucBody[84] = {};
};
static_assert(sizeof(HUDWndParam_Deprecated) == 228, "deprecated record is 228 bytes at most");

// Window kinds the deprecated entries report (4: no window).
constexpr uint32_t kHUDWndType_None = 4;

#define VK_API_SERVICE HUD
#include "Engine/GameLogic/GLAPITableDecl.h"
