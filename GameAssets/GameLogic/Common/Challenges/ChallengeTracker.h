// The challenge tracker (HUD element 13): up to three tracked challenges of the current level,
// each in its own slot with its best result. A tracked challenge slides in from the right edge
// along the slide curve in 0.35 s and out in 0.15 s; when a slot has emptied, the slots below it
// move up in 0.05 s so the list has no gap. Driven by kMsg_ResetChallengeTracker,
// kMsg_UntrackTemporaryChallenges and kMsg_ToggleChallengeTracking; runs on the unscaled frame
// time and through the pause. Writes "gamehud" slot lines.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BURect.h"
#include "GameAssets/GameLogic/Main/HUD/BaseHUDElement.h"
#include "GameAssets/GameLogic/Main/Math/CubicHermiteSplineBase.h"

// kMsg_ToggleChallengeTracking's payload, answered in place (result and slot).
struct ToggleChallengeTrackingData {
    uint32_t uiChallenge;
    uint32_t uiResult;
    uint32_t uiFlags;
    uint32_t uiSlot;
};

class ChallengeTracker : public BaseHUDElement {
public:
    static constexpr uint32_t kElementId = 13;
    static constexpr uint32_t kSlotCount = 3;
    static constexpr uint32_t kNoChallenge = 255;
    static constexpr float kHiddenX = 1.0f;
    static constexpr float kInTime = 0.35f;
    static constexpr float kOutTime = 0.15f;
    static constexpr float kMoveTime = 0.05f;
    static constexpr uint32_t kBaseWindowCRC = 0xB0265F99u;
    static constexpr uint32_t kSlideCurveCRC = 0xFFDB43C9u;

    enum SlotState_e : uint8_t { kSlot_Appearing = 0, kSlot_Shown = 1, kSlot_Disappearing = 2, kSlot_Free = 3 };
    enum TrackerState_e : uint8_t { kTracker_Idle = 0, kTracker_Moving = 1, kTracker_None = 255 };
    // Toggle flags: 1 track, 2 untrack, 4 the challenge is tracked for now only.
    static constexpr uint32_t kFlag_Track = 1, kFlag_Untrack = 2, kFlag_Temporary = 4;
    // Toggle results: 0 nothing changed, 1 the slot starts disappearing, 2 it starts appearing.
    static constexpr uint32_t kResult_None = 0, kResult_Removed = 1, kResult_Added = 2;

    struct Slot {
        HUDWndHandle hMain;
        HUDWndHandle hText;
        uint32_t uiChallenge;
        uint8_t ucState;
        float fTimer;
        int32_t iMoveTarget;  // -1 none
        uint8_t bTemporary;
        float fX;  // the main window's left edge now
        float fY;
    };

    explicit ChallengeTracker(void* params);
    ~ChallengeTracker() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    void Update(float dt) override;

    void Toggle(ToggleChallengeTrackingData& data);
    // Frees every slot at once; with `track`, adds the first three challenges tracked in this level.
    void Reset(bool track);
    void UntrackTemporary();
    // One frame of the tracker with the given time step.
    void Step(float dt);

    const Slot& GetSlot(uint32_t i) const { return maSlots[i < kSlotCount ? i : 0]; }
    uint8_t GetTrackerState() const { return mucState; }
    uint8_t GetWantedState() const { return mucWanted; }

private:
    float Curve(float t) const;
    void Place(uint32_t slot, float x, float y);
    void FreeSlot(uint32_t slot);
    void StartAppearing(uint32_t slot);
    void LogSlot(uint32_t slot, const char* what) const;
    void UpdateIdle(float dt);
    void SetUpMove();
    void UpdateMove(float dt);

    Slot maSlots[kSlotCount];
    BURect maShown[kSlotCount];  // the shown rectangles, by slot number
    float mfMoveTimer = 0.0f;
    uint8_t mucState = kTracker_None;
    uint8_t mucWanted = kTracker_Idle;
    uint8_t mbSlotFreed = 0;
    SplineSection maCurveSections[4];
    CubicHermiteSplineBase mCurve;
};
