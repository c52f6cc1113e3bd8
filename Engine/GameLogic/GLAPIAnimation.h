// Facade table APIAnimation, reached by game code through gpAPIAnimation: cue play, stop,
// pause, time, speed and factors, blender settings and fades, animation update frequency, bone
// queries on animations and the bone access of user procedural slots. Slots:
// Tables/APIAnimation.def.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "BaseUtils/Math/BUVector4.h"
#include "Engine/Animation/Utils/ANAnimParams.h"
#include "Engine/GameLogic/PSPhysicParams.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "Engine/Resources/CMResourceTypes.h"
#include "Engine/UpdateFrequencyParams.h"

struct GetObjParams;
class ANProceduralUser;

// Payload of the user procedural message (131), as the user entries read it: tag 0xD4E50014,
// size, pass (1 after physics), time step, the slot's user id and the slot.
struct AnimCueProcUser_MsgData {
    uint32_t uiTag = 0xD4E50014u;
    uint32_t uiSize = 24;
    uint32_t uiAfterPhysics = 0;
    float fDt = 0.0f;
    uint32_t uiUserId = 0xFFFFFFFFu;
    ANProceduralUser* pSlot = nullptr;
};

using ResourceHandle = uint32_t;
using AnimTreeHandle = uint32_t;

// Nothing the system reads.
struct AnimationDebugParams {
    uint32_t uiTag = 0;
    uint32_t uiSize = 8;
};

// A blender's fade as entry BlenderGetFadeState reports it.
struct BlenderFadeState {
    uint32_t auiUnwritten[2] = {0, 0};
    uint32_t uiFadeState = 0;  // the blender's flag bits 0x7000000
    float fTarget = 0.0f;
    float fDuration = 0.0f;
    float fStart = 0.0f;
    float fCurrent = 0.0f;
    float fElapsed = 0.0f;
};

#define VK_API_SERVICE Animation
#define VK_API_CLASS_EXTRA                                                                      \
    /* The current value of a fade from start to target after elapsed of duration seconds:   \
       linear, or smooth (t^2 (3 - 2t)); the start value when the duration is 0. */           \
    static float FadeValue(float start, float target, float elapsed, float duration, bool linear);
#include "Engine/GameLogic/GLAPITableDecl.h"
