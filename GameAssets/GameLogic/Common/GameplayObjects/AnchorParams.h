// The records the hero and the anchor objects (web-zip nodes, zip and ledge-run splines)
// exchange: what a node says about itself (AnchorParams, the payload of kMsg_GetNodeParamData),
// an anchor the hero found (GetAnchorData) and the hero's view handed to spline nodes so they
// move their anchor point to the best place (SetNearestToPosData, kMsg_SetNearestToPos).
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

struct HeroAnchorParams;

// What an anchor object reports about itself. The defaults are those of a record nobody filled.
struct AnchorParams {
    uint8_t ucKind = 2;                  // 0 for a plain web-zip node
    uint32_t uiFirstMode = 0;            // zip kind of the node; ledge-run splines report 1
    uint32_t uiSecondMode = 3;           // node parameter; zip splines report 1
    float fReachMargin = 0.0f;           // a blocking hit this close before the anchor still reaches it
    float fFirstTuning = 0.0f;           // perch height of the node
    float fSecondTuning = 0.0f;
    float fThirdTuning = 0.0f;
    GameObjHandle hZone = kInvalidGameObjHandle;
    GameObjHandle hLinkedObj = kInvalidGameObjHandle;  // -1: the node itself
    GameObjHandle hPath = kInvalidGameObjHandle;       // spline of a ledge-run node
    BXVector3 vVector{0.0f, 0.0f, 0.0f};
    uint8_t bFlag0 : 1 = 0;
    uint8_t bFlag1 : 1 = 1;
};

// An anchor found by the hero: the node's parameters, the point to hang from, the node (-1 for a
// free swing point) and whether a free point was placed on a surface hit.
struct GetAnchorData {
    AnchorParams Params;
    BXVector3 vPoint{0.0f, 0.0f, 0.0f};
    GameObjHandle hAnchor = kInvalidGameObjHandle;
    uint8_t ucOnSurface = 0;
};

// kMsg_SetNearestToPos's payload, built once per anchor search.
struct SetNearestToPosData {
    float fTanHalfFovX = 0.0f;
    float fTanHalfFovY = 0.0f;
    const HeroAnchorParams* pParams = nullptr;  // its 13th float is the search radius
    const BXVector3* pPos = nullptr;            // the searching hero's position
    const BXVector3* pCamAxes = nullptr;        // the camera's right, up and front axes
    GameObjHandle hCurrent = kInvalidGameObjHandle;  // the node the hero hangs from now
};
