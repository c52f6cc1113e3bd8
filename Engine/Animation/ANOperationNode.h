// ANOperationNode: one animation change recorded during the animation pass, replayed after it.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"

// The animation manager's operation codes (the cutscene manager uses 18 to 26).
enum ANOperations_e : uint8_t {
    kANOp_None = 0,
    kANOp_TreeInitializeFromResourceID = 1,
    kANOp_AnimCuePlay = 2,
    kANOp_AnimCueStop = 3,
    kANOp_AnimCuePause = 4,
    kANOp_AnimCueSetAddFactor = 5,
    kANOp_AnimCueSetTime = 6,
    kANOp_AnimCueSetSpeed = 7,
    kANOp_BlenderSetUpdateChildren = 8,
    kANOp_BlenderSetMoveChildren = 9,
    kANOp_BlenderSetBlendMode = 10,
    kANOp_BlenderSetFade = 11,
    kANOp_AnimCueSetAddFade = 12,
    kANOp_AnimCueChangeFlags = 13,
    kANOp_AnimCueUpdateTarget = 14,
    kANOp_AnimCueAllStop = 15,
    kANOp_AnimCueAllSetSpeed = 16,
};

struct ANOperationNode {
    uint8_t ucOperation = kANOp_None;  // an ANOperations_e code
    uint32_t uiValue = 0;              // resource handle, pause flag, mask, mode or flags
    uint32_t uiZero = 0;
    float fNumber = 0.0f;              // time, speed or factor
    void* pData = nullptr;             // the stack's copy of the call's parameter record
    void* pArray = nullptr;            // the stack's copy of the array that record points to
    GameObjHandle hObject = kInvalidGameObjHandle;
    uint32_t uiSelTag = 0xFFFFFFFFu;   // 0xD4E50003 cue selection, 0xD4E50000 blender selection, -1 none
    uint32_t hSelTree = 0xFFFFFFFFu;
    uint32_t uiSelId = 0xFFFFFFFFu;
};
