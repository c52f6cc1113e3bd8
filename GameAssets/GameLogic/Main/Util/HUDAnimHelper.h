// HUDAnimHelper: a throw-away logic object that animates one HUD window. PlayHUDAnim copies
// the placed template object and hands the copy a HUDAnimInfo; the copy moves the window from
// a start rectangle to an end rectangle over a duration (or calls a step function of the
// caller every frame until it answers true), tells the owner (kMsg_HUDAnimFinished) and kills
// itself. It never pauses. Main thread.
#pragma once

#include <cstdint>

#include "API/BaseObject.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "Engine/Hud/HUDHandles.h"
#include "GameAssets/GameLogic/Main/Math/BXRect.h"

struct HUDAnimInfo;
// A step function: answers true when the animation is over.
using HUDAnimStepFn = bool (*)(float dt, const HUDAnimInfo* info);

struct HUDAnimInfo {
    HUDWndHandle hWnd = kInvalidHUDWndHandle;
    BXRect mStart;
    BXRect mEnd;
    float fElapsed = 0.0f;
    float fDuration = 0.0f;
    uint8_t bUnscaledTime = 0;  // the unscaled frame time (at most 0.1 s) instead of the frame's
    GameObjHandle hOwner = kInvalidGameObjHandle;
    HUDAnimStepFn pStep = nullptr;  // null: the rectangle move
};

class HUDAnimHelper : public BaseObject {
public:
    static constexpr uint32_t kTemplateCRC = 0x79891791u;
    // kMsg_StopAndRemove flags: leave the window at the start or at the end rectangle.
    static constexpr uint32_t kStop_AtStart = 0x2u;
    static constexpr uint32_t kStop_AtEnd = 0x8u;

    explicit HUDAnimHelper(void* paramData);
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    // Copies the template and starts the copy on `info`; the copy, or -1 when there is no
    // template or it cannot be copied.
    static GameObjHandle PlayHUDAnim(HUDAnimInfo& info);
    // Stops a helper at the next posted-message pass (flags as kMsg_StopAndRemove).
    static void StopHUDAnim(GameObjHandle helper, uint32_t flags);
    // A step function that pulses the window's (and its subtree's) alpha with a period of 2 s,
    // never ending by itself.
    static bool AnimSinAlpha(float dt, const HUDAnimInfo* info);

    const HUDAnimInfo& GetInfo() const { return mInfo; }

private:
    void Update(float dt);
    void Finish();

    HUDAnimInfo mInfo;
    uint8_t mbDone;
};
