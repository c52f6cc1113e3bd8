// Notifications (HUD elements 9 and 10).
#include "GameAssets/GameLogic/Common/HUD/HUDNotification.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <new>
#include <tuple>

#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameObj/CMChunkBytes.h"
#include "GameAssets/GameLogic/Common/HUD/DebugPauseControl.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameStateManagerVK3380.h"
#include "GameAssets/GameLogic/Common/Manager/LevelStreamingManager.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "Platform/Os/Log.h"

// Shows short notifications on the HUD through two logic objects, each with its own queue and
// state machine: element 9 for a text with a hot key, element 10 for a reward with title, name,
// icon and halo. A queue message copies a record into the queue and wakes the object. The inactive
// state takes the head, the panel slides in, stays for the display time and slides out, and the
// requester is then told. An object with an empty queue switches itself off, so a push from
// outside has to wake it. Timers run on FrameTime, not on the argument of the update functions.
GL_LOGIC_FACTORY(HUDNotification)
GL_LOGIC_FACTORY(HUDNotificationBonus)

namespace {

// One value stands for no CRC, no handle and no page, so an empty table entry passes through the
// finders below and comes out as an absent handle.
constexpr uint32_t kNtNone = 0xFFFFFFFFu;
constexpr uint32_t kCurveType = 27;
constexpr uint32_t kCueType = 12;
constexpr uint32_t kTextureType = 4;
constexpr float kDefaultTransition = 0.5f;
constexpr float kDefaultDisplay = 4.5f;
constexpr float kMaxFrame = 0.1f;

// Element 9.
constexpr uint32_t kPanelCRC = 0x7F50BE3Fu;
constexpr uint32_t kTextCRC = 0xAF888509u;
constexpr uint32_t kTransitionCurveCRC = 0x2E9C73C2u;
constexpr uint32_t kBlinkCurveCRC = 0x5AFB40C0u;
constexpr uint32_t kPauseControlCRC = 0xD84632E3u;
constexpr uint32_t kRespawnGroupMask = 0x4000u;

// One row per notification type of element 9. The text is resolved in Init and the cue when the
// panel comes in; the last three fields matter only when the hot key is pressed.
struct NtTypeInfo {
    uint32_t uiText;
    uint32_t uiCue;
    int32_t iPage;        // pause-menu page of the hot key, -1 none
    bool bSelectNode;     // kMsg_SelectChallengeNode with the value first
    bool bInitBars;       // kMsg_InitChallengeBars
};
// The row index is the type, so the empty rows must stay to keep the later ones in place. Row 12
// has no effect at all and also serves HandleInput as the fallback for a type outside the table.
constexpr NtTypeInfo kNtTypes[HUDNotification::kTypeCount] = {
    {0xAF55C359u, kNtNone, 0, true, true},     // 0 challenge
    {0x21E9E429u, kNtNone, 0, true, true},     // 1 challenge
    {0x432D89C6u, 0xA1A4A3E9u, -1, false, false},  // 2 challenge started
    {kNtNone, kNtNone, -1, false, false},        // 3..8 go to the bonus element
    {kNtNone, kNtNone, -1, false, false},
    {kNtNone, kNtNone, -1, false, false},
    {kNtNone, kNtNone, -1, false, false},
    {kNtNone, kNtNone, -1, false, false},
    {kNtNone, kNtNone, -1, false, false},
    {0xD631337Bu, 0xD2FD8BDBu, 1, false, true},  // 9 trigger message
    {0x000B03FAu, 0xD2FD8BDBu, 1, false, true},  // 10 reward available
    {0x5D49603Au, 0x8ABD95B8u, 3, false, true},  // 11 page hint
    {kNtNone, kNtNone, -1, false, false},        // 12 challenge tracking
};

// Element 10.
constexpr uint32_t kBonusPanelCRC = 0xBAC1B0DDu;
constexpr uint32_t kBonusTitleCRC = 0x240EBC32u;
constexpr uint32_t kBonusNameCRC = 0x92C4DF74u;
constexpr uint32_t kBonusIconCRC = 0x9E92F392u;
constexpr uint32_t kBonusHaloCRC = 0x9E26551Bu;
constexpr uint32_t kBonusTransitionCurveCRC = 0x6013F760u;
constexpr uint32_t kBonusIconCurveCRC = 0x7D777625u;
constexpr uint32_t kBonusCueCRC = 0x65993077u;
constexpr uint32_t kMissingNameCRC = 0xE9A474FAu;
// Indexed by type like the table of element 9. Only types 3, 4, 7 and 8 have a title, and the same
// four have an icon below.
constexpr uint32_t kBonusTitles[HUDNotificationBonus::kTypeCount] = {
    kNtNone, kNtNone, kNtNone, 0xE47A7A46u, 0x66308751u, kNtNone, kNtNone, 0x040B5F87u, 0x9737C728u, kNtNone, kNtNone};
// Types 3 and 4 share one texture and differ only in their title.
constexpr uint32_t kBonusIcons[HUDNotificationBonus::kTypeCount] = {
    kNtNone, kNtNone, kNtNone, 0xE303BE75u, 0xE303BE75u, kNtNone, kNtNone, 0xAC72C055u, 0xD8E8D367u, kNtNone, kNtNone};

// An absent CRC is answered before the lookup, so the tables can be resolved in a plain loop.
ResourceHandle NtFindResource(uint32_t type, uint32_t crc) {
    return crc == kNtNone || gpAPIResource == nullptr ? kNtNone : gpAPIResource->FindResourceFromCRC(type, crc);
}
StringHandle NtFindString(uint32_t crc) {
    return crc == kNtNone || gpAPIHUD == nullptr ? kNtNone : gpAPIHUD->FindStringFromCRC(crc);
}

// Caps one step at 0.1 s: after a 0.4 s hitch the timers move by 0.1, so a single long frame
// cannot swallow a 0.5 s transition. Without the engine interface the step is 0 and the timers
// stand still.
float NtUnscaledFrame() {
    const float dt = gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_UnscaledLimited) : 0.0f;
    return std::min(dt, kMaxFrame);
}

void NtActivateSelf(bool on) {
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, on ? 1u : 0u);
}

// Switches an element back on after a push: a deactivation left every state, so it enters
// Inactive again.
void NtWake(BaseObject& element) {
    NtActivateSelf(true);
    // 0xFFFF means that no state is current. An element in the middle of a showing keeps its
    // state, so a push does not interrupt what is on screen.
    if (element.GetCurrentState(0) == 0xFFFFu) element.SetNextState(0);
}

// An invalid target is skipped quietly, so callers can pass on the result of a lookup without
// testing it first.
void NtSend(GameObjHandle target, uint32_t message, void* data) {
    if (target != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(target, nullptr, message, data);
}

// Plays a cue once on the own object through the audio manager object.
void NtPlayOnce(uint32_t cueCRC) {
    const ResourceHandle cue = NtFindResource(kCueType, cueCRC);
    // Both kNtNone and 0 count as no cue, which is how types without a sound stay silent.
    if (cue == kNtNone || cue == 0 || gpAPIAudio == nullptr) return;
    PlayCueExParams p;
    p.uiSize = 64;
    p.hObject = kGameObjHandle_Self;
    p.hCue = cue;
    p.uiFlags = 4;
    // Notifications of the cue go to the audio manager object when there is one, otherwise to the
    // own object.
    p.hNotify = FXUtil::mshAudioManager != kInvalidGameObjHandle ? FXUtil::mshAudioManager : kGameObjHandle_Self;
    gpAPIAudio->PlayCueEx(p);
}

// The creation parameters: floats at byte offsets of the block (its first word is its size).
float NtParamFloat(const void* block, uint32_t offset, float fallback) {
    const uint8_t* p = static_cast<const uint8_t*>(block);
    // The value is read only if the block is long enough to hold all four bytes: offset 16 needs a
    // size of at least 20. A null or shorter block gives the fallback, so blocks with fewer
    // parameters still work.
    if (p == nullptr || CMReadLe32(p) < offset + 4) return fallback;
    return CMReadLeF32(p + offset);
}

// The slide-in of a panel: from the right edge to its layout position, fading in.
void NtInitPanel(AnimatedHUD& panel, ResourceHandle curve) {
    if (!panel.IsValid()) return;
    // The current position is taken as the resting place, so this has to run after the window is
    // bound and before anything has moved it.
    const BUVector2 at = panel.GetPos();
    // Only x moves: a panel laid out at (0.7, 0.1) travels from (1.0, 0.1) to (0.7, 0.1). The
    // curve must already be resolved when it is passed in.
    panel.AnimSetTranslation(BXVector2(1.0f, at.y), BXVector2(at.x, at.y), curve, curve);
    panel.AnimSetAlpha(0.0f, 1.0f, curve);
    panel.SetVisible(false);
}

// The common HUD element messages on a panel window; false for any other message.
bool NtPanelMessage(const AnimatedHUD& panel, uint32_t message, void* data) {
    switch (message) {
        case kMsg_HUDAppear:
            // The payload is a single byte. With null data the panel is left as it is, but the
            // message still counts as handled.
            if (data != nullptr) panel.SetVisible(*static_cast<const uint8_t*>(data) != 0);
            return true;
        case kMsg_HUDForceFadeIn:
            panel.SetVisible(true);
            return true;
        case kMsg_HUDForceFadeOut:
            panel.SetVisible(false);
            return true;
        case kMsg_HUDGetBaseWindow:
            if (data != nullptr) {
                // The handle is copied as bytes, so the sender's buffer needs room for a whole
                // HUDWndHandle but no particular alignment.
                const HUDWndHandle h = panel.GetHandle();
                std::memcpy(data, &h, sizeof h);
            }
            return true;
        default:
            return false;
    }
}

// Transition and display times of a creation block (defaults when not above 0).
void NtReadTimes(const void* block, float& transition, float& display) {
    transition = NtParamFloat(block, 12, 0.0f);
    display = NtParamFloat(block, 16, 0.0f);
    // The negated test also catches NaN, which a plain "<= 0" would let through. A missing
    // parameter arrives as 0 and takes the default the same way.
    if (!(transition > 0.0f)) transition = kDefaultTransition;
    if (!(display > 0.0f)) display = kDefaultDisplay;
}

// An animation is finished once its time has reached 1.0; a single one still below that holds back
// the whole group.
bool NtAllDone(std::initializer_list<const AnimatedHUD*> anims) {
    for (const AnimatedHUD* a : anims) {
        if (a->AnimGetTime() < 1.0f) return false;
    }
    return true;
}

}  // namespace

// ---- queue ----
bool HUDNotificationQueue::Push(const HUDNotificationParams& p) {
    // The two indices are equal both when the ring is empty and when it is full, so the flags tell
    // the cases apart. A full ring refuses the new entry rather than overwrite the oldest.
    if (bFull) return false;
    aSlots[uiWrite] = p;
    uiWrite = (uiWrite + 1) % kSize;
    bEmpty = false;
    // After a write, equal indices can only mean that the writer has caught up with the reader, so
    // the ring is full; in Pop the same equality means empty.
    bFull = uiWrite == uiRead;
    return true;
}

// Only the read index moves and the slot keeps its contents until a later push reuses it. Popping
// an empty ring does nothing.
void HUDNotificationQueue::Pop() {
    if (bEmpty) return;
    uiRead = (uiRead + 1) % kSize;
    bFull = false;
    bEmpty = uiRead == uiWrite;
}

// ---- element 9 ----
void HUDNotification::VisitStrings(HUD::StringVisitor visit, void* user) {
    // Reports the text CRCs from the constant table, so the result does not depend on Init having
    // resolved any handles.
    for (const NtTypeInfo& t : kNtTypes) {
        if (t.uiText != kNtNone) visit(t.uiText, user);
    }
}

HUDNotification::HUDNotification(void* paramData) : BaseLogic(kStateCount, paramData) {
    mQueue = HUDNotificationQueue{};
    mhTransitionCurve = mhBlinkCurve = kNtNone;
    mucCurrentType = HUDNotificationParams::kNone;
    muiCurrentValue = 0;
    mhCurrentRequester = kInvalidGameObjHandle;
    mfDisplayTimer = 0.0f;
    new (&mPanel) AnimatedHUD();
    new (&mText) AnimatedHUD();
    for (StringHandle& s : mahTexts) s = kNtNone;
    mucLastQueuedType = HUDNotificationParams::kNone;
    mfTransitionTime = kDefaultTransition;
    mfDisplayTime = kDefaultDisplay;
    mfClock = 0.0f;
    mbHalved = mbBusyExtended = mbBlocked = false;
    SetStateFn(kInactive, UpdateFn(&HUDNotification::UpdateInactive), StateFn(&HUDNotification::EnterNothing),
               StateFn(&HUDNotification::ExitNothing));
    SetStateFn(kTransitIn, UpdateFn(&HUDNotification::UpdateTransitIn), StateFn(&HUDNotification::EnterTransitIn),
               StateFn(&HUDNotification::ExitNothing));
    SetStateFn(kActive, UpdateFn(&HUDNotification::UpdateActive), StateFn(&HUDNotification::EnterActive),
               StateFn(&HUDNotification::ExitActive));
    SetStateFn(kTransitOut, UpdateFn(&HUDNotification::UpdateTransitOut), StateFn(&HUDNotification::EnterTransitOut),
               StateFn(&HUDNotification::ExitTransitOut));
    SetStateFn(kChallengeTracking, UpdateFn(&HUDNotification::UpdateChallengeTracking), nullptr, nullptr);
    SetNextState(kInactive);
    if (gpAPIGameObj != nullptr) {
        // Element 10 neither joins this group nor has a case for kMsg_RespawnReset.
        gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kRespawnGroupMask);
        gpAPIGameObj->SetScaleWithEngine(kGameObjHandle_Self, nullptr, false);
    }
}

HUDNotification::~HUDNotification() {
    // Undoes the two registrations of Init in reverse order; the layer must be the one used there.
    HUDManager::RemoveHudFromLayer(kElementId, kHUDLayer_CutsceneHidden);
    HUDManager::UnsetHUDElementID(kElementId);
}

void HUDNotification::Init() {
    BaseLogic::Init();
    mPanel.Init(kPanelCRC);
    mText.Init(kTextCRC);
    mhTransitionCurve = NtFindResource(kCurveType, kTransitionCurveCRC);
    mhBlinkCurve = NtFindResource(kCurveType, kBlinkCurveCRC);
    // Needs both the bound window and the transition curve, so it comes after mPanel.Init and the
    // curve lookup.
    NtInitPanel(mPanel, mhTransitionCurve);
    if (!mPanel.IsValid()) VK_LOG("gamehud", "notification: no window 0x%08X", kPanelCRC);
    HUDManager::SetHUDElementID(kElementId, kGameObjHandle_Self, kHUDLayer_Gameplay);
    HUDManager::AddHudToLayer(kElementId, kHUDLayer_CutsceneHidden);
    // Resolved once for each type so that showing a notification is a plain index into mahTexts.
    // Types without a text keep kNtNone.
    for (uint32_t t = 0; t < kTypeCount; ++t) mahTexts[t] = NtFindString(kNtTypes[t].uiText);
    mfClock = 0.0f;
    mbBlocked = false;
}

void HUDNotification::PostInit() {
    BaseLogic::PostInit();
    // Until this point the default times set in the constructor apply; kMsg_ReloadParams reads
    // them again later.
    ReadParams();
}

void HUDNotification::ReadParams() { NtReadTimes(GetParamData(), mfTransitionTime, mfDisplayTime); }

float HUDNotification::FrameTime() const { return NtUnscaledFrame(); }

void HUDNotification::Queue(const HUDNotificationParams& params) {
    // Types index the 13-entry text table: anything past it is refused here.
    if (params.ucType >= kTypeCount) {
        VK_LOG("gamehud", "notification type %u refused", params.ucType);
        return;
    }
    if (mQueue.bFull) return;
    // The clock restarts only when nothing is waiting. Restarting it with entries in the queue
    // would leave their stamps ahead of the clock and hold them back longer than kShowDelay.
    if (mQueue.bEmpty) mfClock = 0.0f;
    // The entry is a copy: the sender's record is not stamped.
    HUDNotificationParams entry = params;
    entry.fTime = mfClock;
    // A request for challenge tracking replaces what is waiting: with 9 and 10 queued, a 12 leaves
    // only itself. If the last one queued was already a 12 the queue is kept, and the next test
    // drops the repeat.
    if (mucLastQueuedType != 12 && entry.ucType == 12) mQueue.Clear();
    // Only the last queued type is compared, so 10, 10 gives one entry but 10, 11, 10 gives three.
    // Other types may repeat freely, since their values can differ.
    if (entry.ucType == mucLastQueuedType && (entry.ucType == 10 || entry.ucType == 12)) return;
    mQueue.Push(entry);
    mucLastQueuedType = entry.ucType;
    NtWake(*this);
}

// Drops the waiting entries and ends the current showing at once. The requester of a notification
// cut short here gets no kMsg_NotificationDone, which element 9 sends only at the end of its
// transit-out.
void HUDNotification::ClearAll() {
    mQueue.Clear();
    // The element is hidden only if HUDManager has data for its id.
    if (HUDManager::GetElementData(kElementId) != nullptr) HUDManager::ShowHUDElement(kElementId, false);
    SetNextState(kInactive);
}

int32_t HUDNotification::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_QueueNotification:
            if (data != nullptr) {
                HUDNotificationParams p;
                // The payload must be a whole HUDNotificationParams. Copying it out avoids relying
                // on the alignment of the sender's pointer.
                std::memcpy(&p, data, sizeof p);
                Queue(p);
            }
            return 1;
        case kMsg_ClearNotifications:
        case kMsg_RespawnReset:
            ClearAll();
            return 1;
        case kMsg_IsNotificationShown: {
            if (data == nullptr) return 1;
            const uint32_t s = GetCurrentState(0);
            *static_cast<uint8_t*>(data) = (s == kActive || s == kChallengeTracking) ? 1 : 0;
            // Leaves the switch, so the base class gets this message as well after the answer has
            // been written; the query below returns directly.
            break;
        }
        case kMsg_IsNotificationActive:
            if (data != nullptr) *static_cast<uint8_t*>(data) = GetCurrentState(0) == kActive ? 1 : 0;
            return 1;
        case kMsg_EndChallengeTracking:
            // Any other notification on screen is left alone. Tracking has no panel of its own to
            // slide out, so it goes straight to inactive.
            if (mucCurrentType == 12) {
                mucCurrentType = HUDNotificationParams::kNone;
                SetNextState(kInactive);
            }
            return 1;
        case kMsg_HalveNotificationTime:
            if (!mbHalved) {
                // Half of the full display time, not of what is left: with 4.5 s the timer becomes
                // 2.25 s. The flag allows this once per notification and is cleared when the next
                // one is taken from the queue.
                mfDisplayTimer = mfDisplayTime * 0.5f;
                mbHalved = true;
            }
            return 1;
        case kMsg_DismissNotification: {
            const uint32_t next = GetNextState(0);
            // The next state is tested rather than the current one, so a switch already requested
            // away from the display is not replaced.
            if (next == kActive || next == kChallengeTracking) SetNextState(kTransitOut);
            return 1;
        }
        case kMsg_BlockNotifications:
            if (data != nullptr) mbBlocked = *static_cast<const uint8_t*>(data) != 0;
            return 1;
        case kMsg_ReloadParams:
            ReadParams();
            break;
        default:
            // The result is not used: the base class sees the message even when the panel has
            // acted on it, unlike in element 10.
            NtPanelMessage(mPanel, message, data);
            break;
    }
    return BaseLogic::HandleMessage(message, data);
}

int32_t HUDNotification::HandleAction(DoActionData* data) {
    if (data == nullptr || data->pAction == nullptr) return 0;
    uint32_t words[2] = {};
    // The action id is the second word of the action record; the first is read but not used.
    std::memcpy(words, data->pAction, sizeof words);
    if (words[1] != kAction_QueueNotification) return 0;
    if (!mQueue.bFull) {
        if (mQueue.bEmpty) mfClock = 0.0f;
        // Builds a type 9 entry with no value and no requester. Queue is bypassed, which changes
        // nothing for this type, as neither its tracking nor its duplicate rule applies to 9.
        HUDNotificationParams p;
        p.ucType = 9;
        p.uiValue = 0;
        p.hRequester = kInvalidGameObjHandle;
        p.fTime = mfClock;
        mQueue.Push(p);
        mucLastQueuedType = 9;
        NtWake(*this);
    }
    return 1;
}

void HUDNotification::UpdateInactive(float) {
    mfClock += FrameTime();
    if (mQueue.bEmpty) {
        // Forgetting the last type here lets a 10 or 12 be queued again once everything has been
        // shown.
        mucLastQueuedType = HUDNotificationParams::kNone;
        NtActivateSelf(false);
        return;
    }
    // The clock has already advanced above, so time spent busy or blocked counts towards the show
    // delay of a waiting entry.
    if (GameStateManager::IsBusy() || mbBlocked) return;
    const HUDNotificationParams& head = mQueue.Head();
    // An entry stamped 2.0 is due once the clock has passed 2.0 + kShowDelay. The others wait
    // behind it, as only the head is looked at.
    if (!(mfClock > head.fTime + kShowDelay)) return;
    // The fields are copied before Pop because head refers to the slot itself, which a later push
    // may overwrite.
    mucCurrentType = head.ucType;
    muiCurrentValue = head.uiValue;
    mhCurrentRequester = head.hRequester;
    mbHalved = false;
    mQueue.Pop();
    // Tracking shows no text and plays no cue; the state only holds back the queue until tracking
    // ends.
    if (mucCurrentType == 12) {
        SetNextState(kChallengeTracking);
        return;
    }
    if (mText.IsValid()) mText.SetText(mahTexts[mucCurrentType]);
    SetNextState(kTransitIn);
}

void HUDNotification::PlayTypeCue() { NtPlayOnce(kNtTypes[mucCurrentType].uiCue); }

void HUDNotification::EnterTransitIn(uint32_t) {
    // The panel still carries 0x10 from its last transit-out, because ExitTransitOut clears that
    // flag on the text only.
    mPanel.ClearFlags(0x10 | 0x1);
    mPanel.AnimSetTiming(mfTransitionTime, 0.0f);
    mPanel.AnimReset();
    mText.ClearFlags(0x10 | 0x1);
    mText.AnimSetTiming(mfTransitionTime, 0.0f);
    // The blink of the active state replaced the text's alpha range, so the fade has to be set
    // again for each showing.
    mText.AnimSetAlpha(0.0f, 1.0f, mhTransitionCurve);
    mText.AnimReset();
    if (mucCurrentType < kTypeCount) PlayTypeCue();
    HUDManager::ShowHUDElement(kElementId, true);
    mPanel.SetVisible(true);
    VK_LOG("gamehud", "notification type %u shown", mucCurrentType);
}

void HUDNotification::UpdateTransitIn(float) {
    const float dt = FrameTime();
    mfClock += dt;
    mPanel.AnimUpdate(dt);
    mText.AnimUpdate(dt);
    if (NtAllDone({&mPanel, &mText})) SetNextState(kActive);
}

void HUDNotification::EnterActive(uint32_t) {
    mfDisplayTimer = mfDisplayTime;
    mbBusyExtended = false;
    // From here on the text's animation runs between full and 0.4 alpha. UpdateActive advances
    // only the text, so the panel rests where the slide-in left it.
    mText.AnimSetAlpha(1.0f, 0.4f, mhBlinkCurve);
    mText.SetFlags(0x100 | 0x20);
    mPanel.AnimSetTiming(1.0f, 0.0f);
    mText.AnimReset();
}

uint32_t HUDNotification::HandleInput() {
    // Called before the page is opened: the challenge object gets the selected node first, then
    // the request to set up its bars, and the page number goes back to the caller.
    const NtTypeInfo& info = kNtTypes[mucCurrentType < kTypeCount ? mucCurrentType : 12];
    const GameObjHandle web = GameStateManagerVK3380::shWebOfChallengeObj;
    if (info.bSelectNode) {
        // A local copy is sent, so the receiver is not handed a pointer to the member.
        uint32_t value = muiCurrentValue;
        NtSend(web, kMsg_SelectChallengeNode, &value);
    }
    if (info.bInitBars) NtSend(web, kMsg_InitChallengeBars, nullptr);
    return HotKeyPage(mucCurrentType);
}

uint32_t HUDNotification::HotKeyPage(uint8_t type) {
    // Page 0 is a real page, so a missing one is reported as kNtNone.
    if (type >= kTypeCount || kNtTypes[type].iPage < 0) return kNtNone;
    return uint32_t(kNtTypes[type].iPage);
}

void HUDNotification::UpdateActive(float) {
    const float dt = FrameTime();
    mfClock += dt;
    // While the game is busy or notifications are blocked, the hot key, the blink and the display
    // timer all stand still.
    if (GameStateManager::IsBusy() || mbBlocked) {
        if (!mbBusyExtended) {
            mbBusyExtended = true;
            // Gives the player time to read after the interruption: with a display time of 4.5 s
            // and 1 s left, the timer goes to 4.5 s, or to 1 s + kBusyExtension if that is more.
            // The flag limits this to once per showing, otherwise it would grow every busy frame.
            mfDisplayTimer = std::max(mfDisplayTimer + kBusyExtension, mfDisplayTime);
        }
        return;
    }
    if (gpAPIInput != nullptr && gpAPIInput->IsInputDown(kHotKeyInput, 1) && GetCurrentState(0) == kActive) {
        // HandleInput must run even for types without a page, as it also sends the messages to the
        // challenge object.
        uint32_t page = HandleInput();
        if (page != kNtNone && gpAPIGameObj != nullptr) {
            NtSend(gpAPIGameObj->FindGameObjFromCRC(257, kPauseControlCRC), kMsg_OpenPauseMenuPage, &page);
        }
        // Type 2 leads to the challenge information screen, where back is allowed.
        if (mucCurrentType == 2) DebugPauseControl::DisplayChallengeInfoScreen(true);
    }
    mText.AnimUpdate(dt);
    mfDisplayTimer -= dt;
    // The hot key does not end the display; only the timer or a dismissal leads to the
    // transit-out.
    if (mfDisplayTimer <= 0.0f) SetNextState(kTransitOut);
}

void HUDNotification::ExitActive(uint32_t) {
    mbBusyExtended = false;
    mText.ClearFlags(0x100 | 0x20);
}

void HUDNotification::EnterTransitOut(uint32_t) {
    mPanel.SetFlags(0x10);
    mPanel.AnimReset();
    // The text goes back from the blink to the transition time, while the panel keeps the timing
    // of 1.0 given in EnterActive. UpdateTransitOut waits for both.
    mText.AnimSetTiming(mfTransitionTime, 0.0f);
    mText.SetFlags(0x10);
    mText.AnimSetAlpha(0.0f, 1.0f, mhTransitionCurve);
    mText.AnimReset();
}

void HUDNotification::UpdateTransitOut(float) {
    const float dt = FrameTime();
    mfClock += dt;
    mPanel.AnimUpdate(dt);
    mText.AnimUpdate(dt);
    if (!NtAllDone({&mPanel, &mText})) return;
    // Sent before the state change, while the current type and requester are still set. Entries
    // from HandleAction have no requester and skip it.
    if (mhCurrentRequester != kInvalidGameObjHandle) NtSend(mhCurrentRequester, kMsg_NotificationDone, nullptr);
    SetNextState(kInactive);
}

void HUDNotification::ExitTransitOut(uint32_t) {
    VK_LOG("gamehud", "notification type %u hidden", mucCurrentType);
    // Cleared after the log line, which still needs the type. From here kMsg_EndChallengeTracking
    // finds nothing to end.
    mucCurrentType = HUDNotificationParams::kNone;
    mText.ClearFlags(0x10);
    mPanel.SetVisible(false);
    HUDManager::ShowHUDElement(kElementId, false);
}

void HUDNotification::UpdateChallengeTracking(float) {
    // Polled each frame, so tracking also ends when the flag drops without a
    // kMsg_EndChallengeTracking.
    if (GameManager::smbIsCurrentChallengeTracked == 0) {
        mucCurrentType = HUDNotificationParams::kNone;
        SetNextState(kInactive);
    }
}

// ---- element 10 ----
void HUDNotificationBonus::VisitStrings(HUD::StringVisitor visit, void* user) {
    for (uint32_t crc : kBonusTitles) {
        if (crc != kNtNone) visit(crc, user);
    }
    // The fallback name is not in the title table and has to be reported separately. Reward names
    // come from ChallengeManager and are not covered here.
    visit(kMissingNameCRC, user);
}

HUDNotificationBonus::HUDNotificationBonus(void* paramData) : BaseLogic(kStateCount, paramData) {
    mQueue = HUDNotificationQueue{};
    mhTransitionCurve = mhIconCurve = kNtNone;
    mucCurrentType = HUDNotificationParams::kNone;
    muiCurrentValue = 0;
    mhCurrentRequester = kInvalidGameObjHandle;
    mfDisplayTimer = 0.0f;
    for (AnimatedHUD* a : {&mPanel, &mTitle, &mRewardName, &mIcon, &mHalo}) new (a) AnimatedHUD();
    for (uint32_t t = 0; t < kTypeCount; ++t) mahTitles[t] = mahIcons[t] = kNtNone;
    mucLastQueuedType = HUDNotificationParams::kNone;
    mIconBaseSize = BXVector2(0.0f, 0.0f);
    mIconBasePos = BXVector2(0.0f, 0.0f);
    mfTransitionTime = kDefaultTransition;
    mfDisplayTime = kDefaultDisplay;
    mfHaloScale = mfIconScale = 1.0f;
    mfShowDelay = 0.0f;
    mbBlocked = false;
    SetStateFn(kInactive, UpdateFn(&HUDNotificationBonus::UpdateInactive), StateFn(&HUDNotificationBonus::EnterInactive),
               StateFn(&HUDNotificationBonus::ExitNothing));
    SetStateFn(kTransitIn, UpdateFn(&HUDNotificationBonus::UpdateTransitIn),
               StateFn(&HUDNotificationBonus::EnterTransitIn), StateFn(&HUDNotificationBonus::ExitNothing));
    SetStateFn(kActive, UpdateFn(&HUDNotificationBonus::UpdateActive), StateFn(&HUDNotificationBonus::EnterActive),
               StateFn(&HUDNotificationBonus::ExitNothing));
    SetStateFn(kTransitOut, UpdateFn(&HUDNotificationBonus::UpdateTransitOut),
               StateFn(&HUDNotificationBonus::EnterTransitOut), StateFn(&HUDNotificationBonus::ExitTransitOut));
    SetNextState(kInactive);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetScaleWithEngine(kGameObjHandle_Self, nullptr, false);
}

HUDNotificationBonus::~HUDNotificationBonus() {
    HUDManager::RemoveHudFromLayer(kElementId, kHUDLayer_FrontScreen);
    HUDManager::UnsetHUDElementID(kElementId);
}

void HUDNotificationBonus::Init() {
    BaseLogic::Init();
    mbBlocked = false;
    mPanel.Init(kBonusPanelCRC);
    mTitle.Init(kBonusTitleCRC);
    mRewardName.Init(kBonusNameCRC);
    mIcon.Init(kBonusIconCRC);
    mHalo.Init(kBonusHaloCRC);
    mhTransitionCurve = NtFindResource(kCurveType, kBonusTransitionCurveCRC);
    mhIconCurve = NtFindResource(kCurveType, kBonusIconCurveCRC);
    NtInitPanel(mPanel, mhTransitionCurve);
    mTitle.AnimSetAlpha(0.0f, 1.0f, mhTransitionCurve);
    mRewardName.AnimSetAlpha(0.0f, 1.0f, mhTransitionCurve);
    HUDManager::SetHUDElementID(kElementId, kGameObjHandle_Self, kHUDLayer_Gameplay);
    HUDManager::AddHudToLayer(kElementId, kHUDLayer_FrontScreen);
    for (uint32_t t = 0; t < kTypeCount; ++t) {
        // Titles are HUD strings and icons are texture resources, so the two tables go through
        // different finders; types without an entry get kNtNone in both.
        mahTitles[t] = NtFindString(kBonusTitles[t]);
        mahIcons[t] = NtFindResource(kTextureType, kBonusIcons[t]);
    }
}

void HUDNotificationBonus::PostInit() {
    BaseLogic::PostInit();
    ReadParams();
}

void HUDNotificationBonus::ReadParams() {
    NtReadTimes(GetParamData(), mfTransitionTime, mfDisplayTime);
    // These two follow the times in the same block. Their fallback of 1.0 means no growth, so a
    // short block leaves icon and halo at the icon's own size.
    mfHaloScale = NtParamFloat(GetParamData(), 20, 1.0f);
    mfIconScale = NtParamFloat(GetParamData(), 24, 1.0f);
}

float HUDNotificationBonus::FrameTime() const { return NtUnscaledFrame(); }

StringHandle HUDNotificationBonus::RewardName(uint32_t reward) {
    // An identifier past the reward table uses the first record.
    const uint32_t index = reward < ChallengeManager::kChallengeRewardCount ? reward : 0;
    // The record already holds a string handle, so it is returned as it is; only the fallback has
    // to be looked up from its CRC.
    const uint32_t name = ChallengeManager::smChallengeRewardDesc[index].hName;
    return name != kNtNone ? name : NtFindString(kMissingNameCRC);
}

// Asked before, during and after the display, so a change here can also cut a running notification
// short. Blocking wins over everything else.
bool HUDNotificationBonus::CanDisplayNotification() const {
    if (mbBlocked) return false;
    if (!GameStateManager::IsBusy()) return true;
    const GameObjHandle streaming = LevelStreamingManager::smhLevelStreamingManager;
    if (streaming == kInvalidGameObjHandle || gpAPILogic == nullptr) return false;
    // A busy game still allows the display when the streaming manager answers 2; the answer is the
    // return value of the message, with no data passed.
    return gpAPILogic->SendMessage(streaming, nullptr, kMsg_GetCurrentSection, nullptr) == 2;
}

int32_t HUDNotificationBonus::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_QueueNotification:
            if (data != nullptr) {
                HUDNotificationParams p;
                std::memcpy(&p, data, sizeof p);
                if (p.ucType >= kTypeCount) {
                    VK_LOG("gamehud", "bonus notification type %u refused", p.ucType);
                    return 1;
                }
                // A type 10 directly after another 10 is dropped. There is no time stamp here:
                // this element delays with mfShowDelay instead of a clock.
                if (mQueue.bFull || (p.ucType == 10 && p.ucType == mucLastQueuedType)) return 1;
                mQueue.Push(p);
                mucLastQueuedType = p.ucType;
                NtWake(*this);
            }
            return 1;
        case kMsg_ClearNotifications:
            mQueue.Clear();
            if (HUDManager::GetElementData(kElementId) != nullptr) HUDManager::ShowHUDElement(kElementId, false);
            SetNextState(kInactive);
            return 1;
        case kMsg_BlockNotifications:
            if (data != nullptr) mbBlocked = *static_cast<const uint8_t*>(data) != 0;
            return 1;
        case kMsg_ReloadParams:
            ReadParams();
            break;
        default:
            // A message handled by the panel ends here and does not reach the base class.
            if (NtPanelMessage(mPanel, message, data)) return 1;
            break;
    }
    return BaseLogic::HandleMessage(message, data);
}

// Without a blockage the next entry needs no wait and can follow on the first update.
void HUDNotificationBonus::EnterInactive(uint32_t) { mfShowDelay = 0.0f; }

void HUDNotificationBonus::UpdateInactive(float) {
    if (mQueue.bEmpty) {
        mucLastQueuedType = HUDNotificationParams::kNone;
        NtActivateSelf(false);
        return;
    }
    if (!CanDisplayNotification()) {
        // Reloaded on every blocked frame, so the full kBlockedDelay starts to run only when the
        // way is clear.
        mfShowDelay = kBlockedDelay;
        return;
    }
    // The step is taken before the test, so a delay of 0 passes at once, even in a frame of length
    // 0.
    mfShowDelay -= FrameTime();
    if (mfShowDelay > 0.0f) return;
    const HUDNotificationParams& head = mQueue.Head();
    mucCurrentType = head.ucType;
    mhCurrentRequester = head.hRequester;
    muiCurrentValue = head.uiValue;
    if (mTitle.IsValid()) mTitle.SetText(mahTitles[mucCurrentType]);
    if (mRewardName.IsValid()) mRewardName.SetText(RewardName(muiCurrentValue));
    if (mIcon.IsValid()) mIcon.SetTexture(mahIcons[mucCurrentType]);
    // Comes last because head refers to the slot in the queue; text and texture are set from the
    // copies taken above.
    mQueue.Pop();
    SetNextState(kTransitIn);
}

void HUDNotificationBonus::EnterTransitIn(uint32_t) {
    for (AnimatedHUD* a : {&mPanel, &mTitle, &mRewardName}) {
        // 0x10 is left over from the last transit-out, as ExitTransitOut does not clear it in this
        // class.
        a->ClearFlags(0x10 | 0x1);
        a->AnimSetTiming(mfTransitionTime, 0.0f);
        a->AnimReset();
    }
    // Read from the window at each showing, which relies on the icon being back at its own size
    // and place by then; UpdateTransitIn and EnterTransitOut see to that.
    mIconBaseSize = BXVector2(mIcon.GetSize().x, mIcon.GetSize().y);
    mIconBasePos = BXVector2(mIcon.GetPos().x, mIcon.GetPos().y);
    for (auto [anim, scale, alphaFrom] : {std::tuple<AnimatedHUD*, float, float>{&mIcon, mfIconScale, 1.0f},
                                          {&mHalo, mfHaloScale, 0.0f}}) {
        const BXVector2 big(mIconBaseSize.x * scale, mIconBaseSize.y * scale);
        // Moves the corner by half the growth so that the centre stays put: width 0.1 at x 0.5
        // with scale 1.5 grows to 0.15 and starts at 0.475, and the centre is 0.55 before and
        // after.
        const BXVector2 pos(mIconBasePos.x - (big.x - mIconBaseSize.x) * 0.5f,
                            mIconBasePos.y - (big.y - mIconBaseSize.y) * 0.5f);
        // The halo gets the icon's size and position too, not its own, so both grow from the same
        // rectangle. They differ in scale and in alpha: the icon stays at 1 while the halo starts
        // from 0.
        anim->AnimSetScaling(mIconBaseSize, big, mhIconCurve, mhIconCurve);
        anim->AnimSetTranslation(mIconBasePos, pos, mhIconCurve, mhIconCurve);
        anim->AnimSetAlpha(alphaFrom, 1.0f, mhIconCurve);
        anim->ClearFlags(0x10 | 0x1);
        anim->AnimSetTiming(mfTransitionTime, 0.0f);
        anim->SetFlags(0x100);
        anim->AnimReset();
    }
    NtPlayOnce(kBonusCueCRC);
    HUDManager::ShowHUDElement(kElementId, true);
    mPanel.SetVisible(true);
    VK_LOG("gamehud", "bonus notification type %u shown", mucCurrentType);
}

void HUDNotificationBonus::UpdateTransitIn(float) {
    const float dt = FrameTime();
    for (AnimatedHUD* a : {&mPanel, &mTitle, &mRewardName, &mIcon, &mHalo}) a->AnimUpdate(dt);
    if (mIcon.AnimGetTime() >= 1.0f) {
        // Set after AnimUpdate so that it overrides the last animated value; the icon must not
        // stay enlarged when its animation is over.
        mIcon.SetSize(mIconBaseSize.x, mIconBaseSize.y);
        mIcon.SetPos(BUVector2(mIconBasePos.x, mIconBasePos.y));
    }
    if (mHalo.AnimGetTime() >= 1.0f) {
        // The halo belongs to the entrance only. Once it is hidden here, the active state and the
        // transit-out leave it alone.
        mHalo.SetAlpha(0.0f, false);
        mHalo.SetSize(mIconBaseSize.x, mIconBaseSize.y);
        mHalo.SetPos(BUVector2(mIconBasePos.x, mIconBasePos.y));
    }
    if (NtAllDone({&mPanel, &mTitle, &mIcon, &mHalo, &mRewardName})) SetNextState(kActive);
}

void HUDNotificationBonus::EnterActive(uint32_t) { mfDisplayTimer = mfDisplayTime; }

void HUDNotificationBonus::UpdateActive(float) {
    mfDisplayTimer -= FrameTime();
    // Unlike element 9, which pauses, this one leaves the screen as soon as display is no longer
    // allowed.
    if (mfDisplayTimer > 0.0f && CanDisplayNotification()) return;
    // Cut off within its first 1.5 s: shown again later.
    if (mfDisplayTimer > mfDisplayTime - kCutOffWindow && !mQueue.bFull &&
        !(mucCurrentType == 10 && mucCurrentType == mucLastQueuedType)) {
        HUDNotificationParams again;
        again.ucType = mucCurrentType;
        again.uiValue = muiCurrentValue;
        again.hRequester = mhCurrentRequester;
        again.fTime = 0.0f;
        mQueue.Push(again);
    }
    SetNextState(kTransitOut);
}

void HUDNotificationBonus::EnterTransitOut(uint32_t) {
    for (AnimatedHUD* a : {&mPanel, &mTitle, &mRewardName}) {
        // Panel, title and name keep the ranges and timing of the slide-in and only get 0x10 set.
        a->SetFlags(0x10);
        a->AnimReset();
    }
    mIcon.ClearFlags(0x100);
    // The icon's entrance ran from alpha 1 to 1 and has no fade to reuse, so it gets a range of
    // its own. Equal start and end values hold its size and place meanwhile.
    mIcon.AnimSetAlpha(1.0f, 0.0f);
    mIcon.AnimSetScaling(mIconBaseSize, mIconBaseSize);
    mIcon.AnimSetTranslation(mIconBasePos, mIconBasePos);
    mIcon.AnimReset();
}

void HUDNotificationBonus::UpdateTransitOut(float) {
    const float dt = FrameTime();
    for (AnimatedHUD* a : {&mPanel, &mTitle, &mRewardName, &mIcon}) a->AnimUpdate(dt);
    // Leaves early when display is no longer allowed, even if the fade is unfinished; the
    // requester is told in both cases.
    if (!NtAllDone({&mPanel, &mTitle, &mRewardName, &mIcon}) && CanDisplayNotification()) return;
    if (mhCurrentRequester != kInvalidGameObjHandle) NtSend(mhCurrentRequester, kMsg_NotificationDone, nullptr);
    SetNextState(kInactive);
}

void HUDNotificationBonus::ExitTransitOut(uint32_t) {
    VK_LOG("gamehud", "bonus notification type %u hidden", mucCurrentType);
    // Hides whatever an early exit has left on screen. The animation flags stay set and are
    // cleared at the next entrance.
    mPanel.SetVisible(false);
    HUDManager::ShowHUDElement(kElementId, false);
}
