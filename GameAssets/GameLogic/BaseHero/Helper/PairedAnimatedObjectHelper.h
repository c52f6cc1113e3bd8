// A second object (a prop or a double of the hero, found in the level by CRC or copied from it)
// driven through its own animation sequence in step with the hero: acquired, placed or
// attached, given an animation tree, optional mass and move-by-animation module, and disposed
// of afterwards (a copy killed, a level object deactivated with its opacity restored). Main
// thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/BaseHero/Helper/StateAnimTreeHelper.h"

// The paired object's record: its own sequence, then the object and how it is placed.
struct PairedAnimationSequenceArgs {
    AnimationSequenceArgs sequence;
    uint32_t uiObjectCRC = 0xFFFFFFFFu;   // 28
    uint32_t uiCopy = 0;                  // 32
    uint32_t uiPlacement = 0;             // 36: 0 attached, 1 at the hero, 2 the same facing back
    uint32_t uiMass = 0;                  // 40
    uint32_t uiMoveByAnimation = 0;       // 44
    uint32_t uiOpacityBoneCRC = 0xFFFFFFFFu;  // 48
    // The record's size up to its last field: a shorter entry is no paired record.
    static constexpr uint32_t kRecordBytes = 52;
    static PairedAnimationSequenceArgs FromRecord(const void* record);
    static PairedAnimationSequenceArgs FromView(const paramrecord::RecordView& record);
};

class PairedAnimatedObjectHelper : public StateAnimTreeHelper {
public:
    static constexpr uint8_t kFlag_Copy = 0x01;
    static constexpr uint8_t kFlag_Attached = 0x02;
    static constexpr uint8_t kFlag_Reversed = 0x04;
    static constexpr uint8_t kFlag_Module = 0x08;
    static constexpr uint8_t kFlag_Mass = 0x10;
    static constexpr uint8_t kNoBone = 255;

    PairedAnimatedObjectHelper() = default;
    // The hero's bone the paired objects attach to.
    void SetBone(uint32_t bone) { mucAttachBone = bone < kNoBone ? uint8_t(bone) : kNoBone; }
    uint32_t GetBone() const { return mucAttachBone == kNoBone ? 0xFFFFFFFFu : mucAttachBone; }

    // Takes the object (unless `keep`) and starts its sequence; true while an object is held.
    bool Activate(const PairedAnimationSequenceArgs& args, bool keep);
    void SkipToNextAnim();
    void Dispose();
    void ActivateObject();
    void DeactivateObject();
    bool AcquireObjectMember(const PairedAnimationSequenceArgs& args);
    static void ActivateCombatCollisionsOnObj(GameObjHandle object, bool on);

    GameObjHandle GetPairedObject() const { return mhObject; }
    uint8_t GetFlags() const { return mucFlags; }

private:
    GameObjHandle mhObject = kInvalidGameObjHandle;
    uint32_t muiModule = 0xFFFFFFFFu;
    float mfMass = 10.0f;
    uint8_t mucAttachBone = kNoBone;
    uint8_t mucOpacityBone = kNoBone;
    uint8_t mucFlags = 0;
};
