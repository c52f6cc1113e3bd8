// A position helper whose reported position lags behind the true one within per-axis maximum
// distances of a reference frame and returns to it at per-axis speeds; directions can be
// switched off, and the lag can be reset over per-axis durations. Cameras anchor on it. The
// owner calls InitLooseness once, then Update every frame before reading GetPos. Main thread.
#pragma once

#include "GameAssets/GameLogic/Main/Helper/PositionHelper.h"

// A reset of the looseness, then directions to switch off when it ends.
struct ResetAndDisableAnchorLoosenessData {
    float afDurations[3];
    uint8_t ucDisableFlags;
};

class LoosePositionHelper : public PositionHelper {
public:
    // Directions that may lag (liberty and disable flags).
    enum Liberty_e : uint8_t {
        kLiberty_SideNeg = 0x01,
        kLiberty_SidePos = 0x02,
        kLiberty_UpNeg = 0x04,
        kLiberty_UpPos = 0x08,
        kLiberty_AtNeg = 0x10,
        kLiberty_AtPos = 0x20,
        kLiberty_All = 0x3F,
    };

    LoosePositionHelper();

    // Stores the looseness (factor 1, nothing disabled, no reset) and updates once with dt 0.
    void InitLooseness(const BXVector3& returnSpeeds, const BXVector3& maxDistances, GameObjHandle referenceObject,
                       uint8_t libertyFlags, GameObjHandle upObject);
    // Once per frame: follows the true position, keeping the clamped, decaying drift.
    void Update(float dt);
    // Adds the drift, clamped per axis to the allowed lag and decayed by the return speeds.
    void SetDrift(const BXVector3& drift, const BXVector3& maxDistances, float dt);
    void SetDrift(const BXVector3& drift, float dt);
    // Shrinks the allowed lag to 0 over the durations (each at least 0.01 s).
    void ResetLooseness(const BXVector3& durations);
    // As ResetLooseness, then switches off the data's directions when the reset ends.
    void ResetAndDisableLooseness(const ResetAndDisableAnchorLoosenessData& data);
    void StopLoosenessReset();
    void EnableLooseness(bool enable) { mucDisableFlags = enable ? 0 : kLiberty_All; }
    void AddLibertyDisableFlag(uint8_t flags) { mucDisableFlags |= flags; }
    void RemoveLibertyDisableFlag(uint8_t flags) { mucDisableFlags &= uint8_t(~flags); }
    void AdjustMaxDistanceFactor(float factor) { mfMaxDistanceFactor = factor; }
    bool IsLoosenessEnabled() const { return (mucLibertyFlags & ~mucDisableFlags) != 0; }
    bool IsResetRunning() const;

    BXVector3 GetPos() const override;
    // The loose position while looseness is enabled or a reset runs; else the true one.
    void GetPos(BXVector3& out) const override;
    virtual void GetTruePos(BXVector3& out) const;
    // Loose − true while looseness is enabled, else zero.
    void GetDrift(BXVector3& out) const;
    // The reference frame: the reference object's axes (its up from the up object), or the
    // world axes without one.
    void GetRefOri(BXMatrix3& out) const;

private:
    BXVector3 mvReturnSpeeds;
    BXVector3 mvMaxDistances;
    float mfMaxDistanceFactor;
    BXVector3 mvLoosePos;
    float mfResetTimer;
    float mafResetDurations[3];
    GameObjHandle mhReferenceObject;
    GameObjHandle mhUpObject;
    uint8_t mucLibertyFlags;
    uint8_t mucDisableFlags;
    uint8_t mucPendingDisableFlags;
};
