// An after-image of the Ostral hero: a copy of the hero's model that takes the pose of the object
// controlled in universe 1 when started, optionally keeps copying it every 0.2 s, and fades from
// opacity 0.6 to nothing over its lifetime, then deactivates. The hero keeps five and reuses
// them in turn. The 23 bones it copies are matched once per run between the reference model and
// the clone's (rebuilt after a clone is destroyed).
//
// Lines on "heroobj": "VKOEvadeTrailClone <name> start lifetime <l>" and "... off". Main thread.
#pragma once

#include <cstdint>

#include "API/BaseObject.h"
#include "Engine/GameObj/GOGameObjHandle.h"

// kMsg_TrailCloneStart's payload.
struct TrailCloneStartData {
    float fLifetime = 0.0f;
    uint8_t ucRefresh = 0;
    uint8_t aucPad[3] = {0, 0, 0};
};
static_assert(sizeof(TrailCloneStartData) == 8, "the start record is 8 bytes");

class VKOEvadeTrailClone : public BaseObject {
public:
    enum State_e : uint32_t { kState_Unused, kState_Active, kState_Count };
    static constexpr float sfkEvadeTrailStartOpacity = 0.6f;
    static constexpr float sfkEvadeTrailRefreshDelay = 0.2f;
    static constexpr uint32_t kBoneCount = 23;
    static constexpr uint32_t kReferenceModelCRC = 0xACD0356Eu;
    static constexpr uint32_t kReferenceModelType = 258;
    static constexpr uint32_t kBoneCRCs[kBoneCount] = {
        0x63B6E5FBu, 0xE1B66EA4u, 0x0FEA0ACFu, 0xA710E6BBu, 0x20F2C674u, 0xE02B7F67u, 0x1A244204u, 0x55B52F6Du,
        0xAFBA120Eu, 0xB7CE16E8u, 0x4DC12B8Bu, 0x44055E7Fu, 0xBE0A631Cu, 0x007F0345u, 0x997652FFu, 0xEE716269u,
        0x7E00B908u, 0x213C1D59u, 0xDB33203Au, 0x23619341u, 0xD96EAE22u, 0xC18B6463u, 0x3B845900u};
    // The minimum start record: the lifetime and the refresh byte.
    static constexpr uint32_t kStartRecordSize = 5;

    explicit VKOEvadeTrailClone(void* paramData);
    ~VKOEvadeTrailClone() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    // Copies the pose of universe 1's controlled object bone by bone; nothing without one.
    void UpdateBones();

    float Lifetime() const { return mfLifetime; }
    bool Refreshing() const { return mbRefresh; }
    static bool TableBuilt() { return smbInitData; }
    static uint32_t SourceBone(uint32_t row) { return row < kBoneCount ? smBoneMatchupTable[row][0] : 0xFFFFFFFFu; }

private:
    void EnterActive(uint32_t previous);
    void UpdateActive(float dt);
    void InitTable();
    const char* Name();

    static uint32_t smBoneMatchupTable[kBoneCount][2];
    static bool smbInitData;

    float mfLifetime = 0.0f;
    float mfRefreshCountdown = 0.0f;
    bool mbRefresh = false;
    bool mbShown = false;
    char mszName[48] = {};
};
