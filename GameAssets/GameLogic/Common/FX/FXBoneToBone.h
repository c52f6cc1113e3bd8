// A particle effect run along a list of bones of a 3D object (an arc crawling over a
// character): a copy of an emitter travels from bone to bone at a random speed, or jumps from
// bone to bone at an interval, optionally circling about its path, and repeats its run with
// random pauses, the bone order reversed at each new run unless runs restart at the first bone.
// The bone order and the bones' indices are kept in the object, never in the shared block.
// Log (`fx`): "F<frame> bones <name> run <n> start|bone <i>", "… pause", "… off".
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

class FXBoneToBone : public BaseLogic {
public:
    enum State_e : uint32_t { kState_Active = 0 };
    static constexpr size_t kOffRandomJump = 12;
    static constexpr size_t kOffRepeat = 16;
    static constexpr size_t kOffJumpMode = 20;
    static constexpr size_t kOffEmitter = 24;
    static constexpr size_t kOffTarget = 28;
    static constexpr size_t kOffCircleRadius = 36;
    static constexpr size_t kOffCircle = 40;
    static constexpr size_t kOffCirclePeriod = 44;
    static constexpr size_t kOffJumpInterval = 48;
    static constexpr size_t kOffCircleAxis = 52;
    static constexpr size_t kOffRestartAtFirst = 60;
    static constexpr size_t kOffMaxRuns = 64;
    static constexpr size_t kOffPauseMin = 68;
    static constexpr size_t kOffPauseMax = 72;
    static constexpr size_t kOffSpeedMin = 76;
    static constexpr size_t kOffSpeedMax = 80;
    static constexpr size_t kOffSpeedPerBone = 84;
    static constexpr size_t kOffBones = 88;
    static constexpr size_t kBlockSize = 92;
    // A bone entry: its CRC at 12 (the index word at 16 is not written: indices stay here).
    static constexpr uint32_t kBoneEntryBytes = 20;
    static constexpr uint32_t kMaxBones = 64;
    static constexpr float kFarAway = 3e37f;
    static constexpr uint8_t kFlag_Paused = 0x01;
    static constexpr uint8_t kFlag_Reversed = 0x02;

    explicit FXBoneToBone(void* paramData);
    ~FXBoneToBone() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    GameObjHandle Effect() const { return mhEffect; }
    GameObjHandle Target() const { return mhTarget; }
    uint32_t BoneCount() const { return uint32_t(mBones.size()); }
    // The list position (in the block's list) of the bone at step i of the current order.
    uint32_t ListIndexAt(uint32_t i) const { return i < mOrder.size() ? mBones[mOrder[i]].uiListIndex : 0xFFFFFFFFu; }
    uint32_t Index() const { return muiIndex; }
    uint32_t Passes() const { return muiPasses; }
    float Speed() const { return mfSpeed; }
    uint8_t Flags() const { return mucFlags; }
    const BXVector3& Position() const { return mvPos; }

private:
    struct Bone {
        uint32_t uiListIndex;  // its place in the block's list
        uint32_t uiBone;       // the target's bone index
    };
    void ResolveBones();
    void ReadFields();
    void EnterActive(uint32_t from);
    void UpdateActive(float dt);
    void Step(float dt);
    void Teleport(uint32_t i);
    BXVector3 BonePos(uint32_t i) const;
    void UpdateMove(float dt);
    void UpdateTeleport(float dt);
    void UpdateCircle(float dt);
    void NextRun();
    void ReInitIndexBone();
    void InverseOrderBone();
    // Arrival at the next bone: nearer than 0.1 m, or farther than at the previous step.
    bool ValidateDistance(const BXVector3& next);
    void PauseRun();
    void Deactivate();
    void StartActive();
    float Random(size_t minOffset, size_t maxOffset) const;
    void DrawSpeedAndPause();
    void Log(const char* what) const;
    void LogBone() const;

    void* mpBlock;
    GameObjHandle mhTarget;
    GameObjHandle mhEffect;
    uint32_t muiIndex;
    float mfTime;
    float mfLastDistance;
    uint32_t muiPasses;
    BXVector3 mvPos;
    uint32_t muiPauseTimer;
    float mfSpeed;
    uint8_t mucFlags;
    // The resolved bones in the block's order, and the order this object walks them in.
    std::vector<Bone> mBones;
    std::vector<uint32_t> mOrder;
    // The block's times, speeds and circle values, refused (0) when not finite: radius, period,
    // jump interval, pause min/max, speed min/max.
    float mafFields[7];
};
