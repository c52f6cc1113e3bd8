// The swirl on the floor where a tentacle is about to emerge: three effect kinds and two puffs
// from a vortex tuning block, placed at the owner, at a bone of an object or at an offset from
// the owner, started with or without a puff, moved and stopped. A plain helper that always runs
// inside the logic of the object owning it (bosses embed it too). Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

using ResourceHandle = uint32_t;

enum VortexFX_e : uint8_t { kVortexFX_0 = 0, kVortexFX_1 = 1, kVortexFX_2 = 2, kVortexFX_None = 3 };

class VortexHelper {
public:
    static constexpr uint32_t kBigBlockCRC = 0x19EEAB1Du;
    static constexpr uint32_t kSmallBlockCRC = 0x49D762CAu;
    static constexpr uint32_t kDefaultEmitterCRC = 0xF1349742u;
    static constexpr uint32_t kParamBlockType = 21;
    static constexpr uint8_t kFlag_Fixed = 0x1;
    static constexpr uint8_t kFlag_FixOnInit = 0x2;
    static constexpr uint8_t kFlag_AdjustClip = 0x4;
    // The clip fields of an emission record written by AdjustFXClipDistance.
    static constexpr float kClipNear = 0.0f, kClipNearFade = 0.5f;

    VortexHelper();
    explicit VortexHelper(bool bigVortex);
    virtual ~VortexHelper();
    VortexHelper(const VortexHelper&) = delete;
    VortexHelper& operator=(const VortexHelper&) = delete;

    // Chooses the tuning block by size, loads its data and resolves the five templates (a CRC
    // of -1, or a block that is missing or short, gives the default emitter).
    void Construct(bool bigVortex);
    // The owner's axes and position, unless fixed; fixes them when bit 1 is set.
    void InitFXPosition();
    // A bone of `object`; a positive normal `height` is taken as the absolute world height.
    void InitFXPosition(GameObjHandle object, uint32_t bone, float height);
    // The owner's placement moved by offset.x along its right and offset.z along its at axis
    // (never by y); the fixed flag is neither read nor set.
    void InitFXPosition(const BXVector3& offset);
    void StartVortexFX(VortexFX_e kind);
    // Kind 1 and 2 also start their puff once at the same place.
    void StartVortexWithPuffFX(VortexFX_e kind);
    void MoveVortexFX();
    // Killed at once or faded out (posted kMsg_Deactivate); the handle is forgotten either way.
    void StopVortexFX(bool kill);
    // With flag bit 2 the clip fields of every emission of the emitter are 0.0 and 0.5.
    void AdjustFXClipDistance(const GameObjHandle& effect) const;

    GameObjHandle Template(uint32_t kind) const { return kind < 3 ? mahVortexTemplates[kind] : kInvalidGameObjHandle; }
    GameObjHandle PuffTemplate(uint32_t kind) const {
        return kind == 1 ? mhPuffTemplate1 : kind == 2 ? mhPuffTemplate2 : kInvalidGameObjHandle;
    }

    BXVector3 mvRight, mvUp, mvAt;
    BXVector3 mvPosition;
    GameObjHandle mhVortexFX = kInvalidGameObjHandle;
    GameObjHandle mahVortexTemplates[3] = {kInvalidGameObjHandle, kInvalidGameObjHandle, kInvalidGameObjHandle};
    GameObjHandle mhPuffTemplate1 = kInvalidGameObjHandle;
    GameObjHandle mhPuffTemplate2 = kInvalidGameObjHandle;
    uint8_t muiState = kVortexFX_None;
    ResourceHandle mhTuning = 0xFFFFFFFFu;
    uint8_t muiFlags = kFlag_FixOnInit;
};
