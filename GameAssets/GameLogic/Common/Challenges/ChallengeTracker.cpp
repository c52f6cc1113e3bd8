// The challenge tracker.
#include "GameAssets/GameLogic/Common/Challenges/ChallengeTracker.h"

#include <algorithm>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Keeps a small fixed set of slot records, pairs them with HUD windows and animates them from a
// per-frame state machine. Messages change the records through Toggle, Reset and UntrackTemporary,
// while Step advances the slides and the closing of gaps. When a slide-out ends, mbSlotFreed is
// raised, and UpdateIdle then asks for a move through mucWanted. The next Step adopts that
// request, SetUpMove assigns target positions, and UpdateMove interpolates the windows before
// reordering the records. Init must run first, since it supplies the window handles and the shown
// rectangles that all placement relies on.
GL_LOGIC_FACTORY(ChallengeTracker)

namespace {

constexpr uint32_t kTrackerCurveType = 6;
constexpr uint32_t kTrackerMainCRCs[ChallengeTracker::kSlotCount] = {0x0CF8630Fu, 0x3D107992u, 0x9B677226u};
constexpr uint32_t kTrackerTextCRCs[ChallengeTracker::kSlotCount] = {0x7AFF515Du, 0x0D6183ADu, 0x96C4CFC2u};
const BUVector4 kTrackerTextAlternate(0.8984375f, 0.859375f, 0.859375f, 0.99609375f);

// A disappearing slot still counts as used, so its place is not given away until the slide has
// ended.
bool Used(const ChallengeTracker::Slot& s) { return s.ucState != ChallengeTracker::kSlot_Free; }

}  // namespace

// The curve works on maCurveSections, so the count passed here must match that array's size. Slots
// start free with invalid handles until Init fills them in.
ChallengeTracker::ChallengeTracker(void* params) : BaseHUDElement(params, true), mCurve(maCurveSections, 4) {
    for (uint32_t i = 0; i < kSlotCount; ++i) {
        maSlots[i] = {kInvalidHUDWndHandle, kInvalidHUDWndHandle, kNoChallenge, kSlot_Free, 0.0f, -1, 0, kHiddenX, 0.0f};
        maShown[i] = BURect(0.0f, 0.0f, 0.0f, 0.0f);
    }
}

ChallengeTracker::~ChallengeTracker() { HUDManager::UnsetHUDElementID(kElementId); }

// Order matters inside the loop: the shown rectangle has to be read before FreeSlot pushes the
// window to the hidden x, or the hidden position would be recorded as the shown one. The handles
// are stored earlier still, because FreeSlot places the window through hMain.
void ChallengeTracker::Init() {
    mhBaseWindow = HUD(kBaseWindowCRC).GetHandle();
    BaseHUDElement::Init();
    mbUpdateWhileVisible = 1;
    const GameObjHandle self =
        gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
    HUDManager::SetHUDElementID(kElementId, self, kHUDLayer_Collectibles);
    for (uint32_t i = 0; i < kSlotCount; ++i) {
        const HUD main(kTrackerMainCRCs[i]);
        const HUD text(kTrackerTextCRCs[i]);
        if (text.IsValid() && gpAPIHUD != nullptr) gpAPIHUD->TextWndSetAlternateColor(text.GetHandle(), 0, kTrackerTextAlternate);
        maSlots[i].hMain = main.GetHandle();
        maSlots[i].hText = text.GetHandle();
        if (main.IsValid()) maShown[i] = main.GetSizeAndPos();
        FreeSlot(i);
    }
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
        gpAPIGameObj->SetScaleWithEngine(kGameObjHandle_Self, nullptr, false);
    }
    if (gpAPIResource != nullptr) mCurve.Init(gpAPIResource->FindResourceFromCRC(kTrackerCurveType, kSlideCurveCRC));
}

// A reset without data only clears the slots, whereas a toggle without data is ignored because it
// has nowhere to write its answer. The base class gets the message in either case.
int32_t ChallengeTracker::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_ResetChallengeTracker) {
        Reset(data != nullptr && *static_cast<const uint8_t*>(data) != 0);
    } else if (message == kMsg_UntrackTemporaryChallenges) {
        UntrackTemporary();
    } else if (message == kMsg_ToggleChallengeTracking && data != nullptr) {
        Toggle(*static_cast<ToggleChallengeTrackingData*>(data));
    }
    return BaseHUDElement::HandleMessage(message, data);
}

// The time step passed in is ignored in favour of the engine's unscaled one. Without an engine the
// step is zero, so timers stand still.
void ChallengeTracker::Update(float) {
    Step(gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_UnscaledLimited) : 0.0f);
}

float ChallengeTracker::Curve(float t) const {
    // Without its curve the slide is linear.
    return mCurve.GetSectionCount() > 0 ? mCurve.Evaluate(t) : std::clamp(t, 0.0f, 1.0f);
}

// The position is recorded even when the window is invalid, so the slot record stays current
// without one.
void ChallengeTracker::Place(uint32_t slot, float x, float y) {
    Slot& s = maSlots[slot];
    s.fX = x;
    s.fY = y;
    const HUD main = HUD::FromHandle(s.hMain);
    if (main.IsValid()) main.SetPos(BUVector2(x, y));
}

void ChallengeTracker::LogSlot(uint32_t slot, const char* what) const {
    VK_LOG("gamehud", "challenge tracker slot %u challenge %u %s", slot, maSlots[slot].uiChallenge, what);
}

// The window handles stay in the record for the next challenge. mbSlotFreed is left to the caller:
// UpdateIdle raises it after a slide-out, while Reset empties slots without asking for a move.
void ChallengeTracker::FreeSlot(uint32_t slot) {
    Slot& s = maSlots[slot];
    s.uiChallenge = kNoChallenge;
    s.ucState = kSlot_Free;
    s.fTimer = 0.0f;
    s.iMoveTarget = -1;
    s.bTemporary = 0;
    Place(slot, kHiddenX, maShown[slot].y);
}

void ChallengeTracker::StartAppearing(uint32_t slot) {
    maSlots[slot].ucState = kSlot_Appearing;
    maSlots[slot].fTimer = 0.0f;
    LogSlot(slot, "appearing");
}

// Refused while a move is wanted, because slot numbers are about to change. A slot already holding
// the challenge is looked for first, so one challenge never takes two slots. With both the track
// and untrack flags set the call flips the state: a shown or appearing slot leaves, a disappearing
// one comes back. uiSlot is written only when something changed, and a later move can make that
// number stale.
void ChallengeTracker::Toggle(ToggleChallengeTrackingData& data) {
    data.uiResult = kResult_None;
    if (mucWanted == kTracker_Moving) return;
    for (uint32_t i = 0; i < kSlotCount; ++i) {
        Slot& s = maSlots[i];
        if (!Used(s) || s.uiChallenge != data.uiChallenge) continue;
        if (s.ucState == kSlot_Disappearing) {
            if ((data.uiFlags & kFlag_Track) == 0) return;
            // The timer restarts at zero, so the slide-in begins anew from the hidden side and not
            // from where the window stands.
            StartAppearing(i);
            data.uiResult = kResult_Added;
        } else {
            if ((data.uiFlags & kFlag_Untrack) == 0) return;
            s.ucState = kSlot_Disappearing;
            s.fTimer = 0.0f;
            LogSlot(i, "disappearing");
            data.uiResult = kResult_Removed;
        }
        data.uiSlot = i;
        return;
    }
    if ((data.uiFlags & kFlag_Track) == 0) return;
    // The first free slot is taken; if none is free, the result stays kResult_None.
    for (uint32_t i = 0; i < kSlotCount; ++i) {
        if (Used(maSlots[i])) continue;
        maSlots[i].uiChallenge = data.uiChallenge;
        maSlots[i].bTemporary = (data.uiFlags & kFlag_Temporary) != 0 ? 1 : 0;
        StartAppearing(i);
        data.uiResult = kResult_Added;
        data.uiSlot = i;
        return;
    }
}

void ChallengeTracker::Reset(bool track) {
    for (uint32_t i = 0; i < kSlotCount; ++i) {
        if (Used(maSlots[i])) FreeSlot(i);
    }
    if (!track) return;
    uint32_t added = 0;
    for (uint32_t c = 0; c < ChallengeManager::kChallengeCount && added < kSlotCount; ++c) {
        if (!ChallengeManager::IsTrackedInThisLevel(c)) continue;
        ToggleChallengeTrackingData data{c, 0, kFlag_Track | kFlag_Untrack, 0};
        Toggle(data);
        ++added;
    }
}

// Going through Toggle makes the slots slide out instead of vanishing. With only the untrack flag,
// a slot that is already disappearing is left alone and its timer is not restarted.
void ChallengeTracker::UntrackTemporary() {
    for (uint32_t i = 0; i < kSlotCount; ++i) {
        if (!Used(maSlots[i]) || maSlots[i].bTemporary == 0) continue;
        ToggleChallengeTrackingData data{maSlots[i].uiChallenge, 0, kFlag_Untrack, 0};
        Toggle(data);
    }
}

// State changes requested during one step take effect at the start of the next. Clearing
// mbSlotFreed on leaving the move is what stops UpdateIdle from requesting the same move again.
void ChallengeTracker::Step(float dt) {
    if (mucState != mucWanted) {
        if (mucState == kTracker_Moving) mbSlotFreed = 0;
        mucState = mucWanted;
        if (mucState == kTracker_Moving) SetUpMove();
    }
    if (mucState == kTracker_Moving) UpdateMove(dt);
    else UpdateIdle(dt);
}

void ChallengeTracker::UpdateIdle(float dt) {
    bool animating = false;
    for (uint32_t i = 0; i < kSlotCount; ++i) {
        Slot& s = maSlots[i];
        const float shownX = maShown[i].x;
        if (s.ucState == kSlot_Appearing) {
            animating = true;
            s.fTimer = std::min(s.fTimer + dt, kInTime);
            // Blends from the hidden x to the shown x. With a shown x of 0.75 and a curve value of
            // 0.5, the window stands at 1 + (0.75 - 1) * 0.5 = 0.875.
            Place(i, kHiddenX + (shownX - kHiddenX) * Curve(s.fTimer / kInTime), maShown[i].y);
            if (s.fTimer >= kInTime) {
                s.ucState = kSlot_Shown;
                LogSlot(i, "shown");
            }
        } else if (s.ucState == kSlot_Disappearing) {
            animating = true;
            s.fTimer = std::min(s.fTimer + dt, kOutTime);
            // The same blend run backwards: at 0.075 s of 0.15 s the curve is read at 0.5, and at
            // the end it is read at 0.
            Place(i, kHiddenX + (shownX - kHiddenX) * Curve(1.0f - s.fTimer / kOutTime), maShown[i].y);
            if (s.fTimer >= kOutTime) {
                // Logged before freeing, since FreeSlot overwrites the challenge number the line
                // prints.
                LogSlot(i, "free");
                FreeSlot(i);
                mbSlotFreed = 1;
            }
        }
        if (Used(s)) ChallengeManager::SetProgessionStr(s.uiChallenge, s.hText);
    }
    // Close the gap once every slide has ended; slides of this frame wait for the next.
    if (!animating && mbSlotFreed != 0) mucWanted = kTracker_Moving;
}

// Gives each used slot the lowest free position above it, and releases its own position for the
// slots after it. With slot 0 free and 1 and 2 used, slot 1 goes to 0, slot 2 goes to the vacated
// 1, and the free slot 0 takes position 2.
void ChallengeTracker::SetUpMove() {
    mfMoveTimer = 0.0f;
    bool occupied[kSlotCount];
    int32_t owner[kSlotCount];  // the slot that will stand at each position
    for (uint32_t i = 0; i < kSlotCount; ++i) {
        occupied[i] = Used(maSlots[i]);
        owner[i] = -1;
        maSlots[i].iMoveTarget = -1;
    }
    bool moves = false;
    for (uint32_t i = 0; i < kSlotCount; ++i) {
        if (!Used(maSlots[i])) continue;
        for (uint32_t p = 0; p < i; ++p) {
            if (occupied[p]) continue;
            occupied[p] = true;
            occupied[i] = false;
            maSlots[i].iMoveTarget = int32_t(p);
            moves = true;
            break;
        }
        owner[maSlots[i].iMoveTarget >= 0 ? uint32_t(maSlots[i].iMoveTarget) : i] = int32_t(i);
    }
    // Nothing has to move when, for example, only the last slot emptied. The next Step then
    // returns to idle.
    if (!moves) {
        mucWanted = kTracker_Idle;
        return;
    }
    // The slots left over take the vacated positions, in order, and wait there at the hidden x.
    uint32_t next = 0;
    for (uint32_t i = 0; i < kSlotCount; ++i) {
        if (Used(maSlots[i])) continue;
        while (next < kSlotCount && owner[next] >= 0) ++next;
        if (next >= kSlotCount) break;
        owner[next] = int32_t(i);
        maSlots[i].iMoveTarget = int32_t(next);
        Place(i, kHiddenX, maShown[next].y);
    }
    VK_LOG("gamehud", "challenge tracker move");
}

void ChallengeTracker::UpdateMove(float dt) {
    mfMoveTimer = std::min(mfMoveTimer + dt, kMoveTime);
    const float f = mfMoveTimer * (1.0f / kMoveTime);
    for (uint32_t i = 0; i < kSlotCount; ++i) {
        const Slot& s = maSlots[i];
        // Free slots can have a target too, but their windows must stay hidden, so only shown
        // slots are interpolated.
        if (s.ucState != kSlot_Shown || s.iMoveTarget < 0) continue;
        const BURect& from = maShown[i];
        const BURect& to = maShown[s.iMoveTarget];
        Place(i, from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f);
    }
    if (mfMoveTimer < kMoveTime) return;
    // The records move to their targets; the shown rectangles stay with the slot numbers.
    // The set-up hands out each position once; a clash would keep the records where they are.
    Slot moved[kSlotCount];
    bool filled[kSlotCount] = {};
    bool clash = false;
    // Whole records are copied, window handles included, so a challenge keeps its window while its
    // slot number changes. Targets 2, 0, 1 put old slot 1 at 0, old slot 2 at 1 and old slot 0 at
    // 2. Building the result in a separate array keeps a record from being overwritten before it
    // is read.
    for (uint32_t i = 0; i < kSlotCount; ++i) {
        const uint32_t to = maSlots[i].iMoveTarget >= 0 ? uint32_t(maSlots[i].iMoveTarget) : i;
        clash = clash || filled[to];
        moved[to] = maSlots[i];
        moved[to].iMoveTarget = -1;
        filled[to] = true;
    }
    for (uint32_t i = 0; i < kSlotCount; ++i) {
        if (!clash) maSlots[i] = moved[i];
        maSlots[i].iMoveTarget = -1;
    }
    mucWanted = kTracker_Idle;
}
