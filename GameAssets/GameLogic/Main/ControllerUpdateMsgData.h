// The record by which a controller drives a held character frame by frame (kMsg_ControllerUpdate):
// what to stop, what to play on which node, the blender settings of that node, the body's
// activation, collision-primitive flags and six values (the move-by-animation translation and
// orientation offsets). The controller fills it; the held character copies it whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Engine/Animation/Utils/ANAnimParams.h"

struct ControllerUpdateMsgData {
    static constexpr size_t kWireSize = 176;
    // Flag bits, applied by the held hero in this order: 0x80, 0x1000, 0x2, 0x1 (with 0x8, 0x20,
    // 0x2000), 0x400, 0x40, 0x10. 0x800 lets the hero escape (web swing or double jump); 0x4
    // and 0x100 are the blender and collision settings other held characters apply.
    enum : uint32_t {
        kFlag_Play = 0x1,
        kFlag_StopCue = 0x2,
        kFlag_Blender = 0x4,
        kFlag_NoAnim = 0x8,
        kFlag_Hit = 0x10,
        kFlag_MoveByAnim = 0x20,
        kFlag_Activation = 0x40,
        kFlag_StopCues = 0x80,
        kFlag_PrimFlags = 0x100,
        kFlag_StopVelocity = 0x400,
        kFlag_Escape = 0x800,
        kFlag_PauseCues = 0x1000,
        kFlag_ModuleFlags69 = 0x2000,
    };

    uint32_t uiFlags = 0;                // +0
    AnimCueGetParams mStopCue;           // +4: the cue 0x2 stops
    AnimCuePlayParams mPlay;             // +20: what 0x1 plays
    AnimCueGetParams mPlayNode;          // +68: its fourth word names the node played on
    uint32_t uiPlayHandle = 0xFFFFFFFFu; // +84: the play's result, written back by the receiver
    BlenderGetParams mBlender;           // +88
    BlenderFadeParams mBlenderFade;      // +104
    uint32_t uiMoveChildren = 0;         // +124
    uint32_t uiUpdateChildren = 0;       // +128
    uint32_t uiBlendMode = 0;            // +132
    uint8_t ucActivation = 0;            // +136: 0x40 activates the body when set
    uint8_t aucPad[3] = {0, 0, 0};
    uint32_t uiPrimFlagsAdd = 0;         // +140
    uint32_t uiPrimFlagsRemove = 0;      // +144
    float fHitForce = 0.0f;              // +148: force of the hit 0x10 sends
    float afTranslationOffset[3] = {1.0f, 1.0f, 1.0f};  // +152
    float afOrientationOffset[3] = {1.0f, 1.0f, 1.0f};  // +164

    // The record from `size` bytes of payload; false (and the defaults) when they are fewer
    // than the record.
    static bool FromBytes(const void* data, size_t size, ControllerUpdateMsgData* out) {
        *out = ControllerUpdateMsgData();
        if (data == nullptr || size < kWireSize) return false;
        std::memcpy(out, data, kWireSize);
        return true;
    }
};
static_assert(sizeof(ControllerUpdateMsgData) == ControllerUpdateMsgData::kWireSize, "ControllerUpdateMsgData is 176 bytes");
static_assert(offsetof(ControllerUpdateMsgData, uiPlayHandle) == 84, "play handle at 84");
static_assert(offsetof(ControllerUpdateMsgData, ucActivation) == 136, "activation byte at 136");
