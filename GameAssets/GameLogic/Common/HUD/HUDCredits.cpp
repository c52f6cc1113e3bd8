// The credits and the special thanks.
#include "GameAssets/GameLogic/Common/HUD/HUDCredits.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLArgBlockArray.h"
#include "Engine/GameObj/GOTimer.h"
#include "GameAssets/GameLogic/Common/Manager/Audio/AudioManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameStateManagerVK3380.h"
#include "GameAssets/GameLogic/Common/Misc/MoviePlayer.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Util/TriggerUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {
// Runs two full-screen movie sequences as state machines on one base: a start request takes the
// shared flags and fades an overlay in, the main section asks for the movie, and the movie's
// messages drive the rest. Its start message brings the duration and fades the overlay away; its
// end message makes the overlay opaque again and leads to the fade-out and back to inactive, where
// the flags are released. The overlay is steered through mfTarget, which UpdateOpacity follows
// while the states poll OverlayAt. The credits also lay their blocks out from the parameter block
// and scroll them by a timer as long as the movie.
constexpr uint32_t kCreditsNone = 0xFFFFFFFFu;
// Byte offsets into the parameter block. Each list starts with a word of 4 bytes, so a block must
// be at least offset + 4 bytes long before its list may be looked at: 16 for the entries, 20 for
// the actions.
constexpr uint32_t kCredEntriesOffset = 12;
constexpr uint32_t kCredActionsOffset = 16;
constexpr RGBA kCredBodyColour0 = {0, 89, 222, 255};
constexpr RGBA kCredBodyColour1 = {75, 161, 255, 255};

// One credit entry: the element header, then the heading's and the body's string CRCs.
struct CredEntry {
    uint32_t auiHeader[3];
    uint32_t uiHeadingCRC;
    uint32_t uiBodyCRC;
};

// Unscaled time, so the fades do not follow the game's time scale. Without the engine API it
// returns 0 and a fade stands still.
float CredFrameTime() { return gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_UnscaledLimited) : 0.0f; }

GameObjHandle CredSelf() { return gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle; }

void CredActivateSelf(bool on) {
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, on ? 1u : 0u);
}

// The parameter block's bytes (its first word is its size); empty when missing.
struct CredBlock {
    const uint8_t* p = nullptr;
    uint32_t size = 0;
};
// A null block leaves the size at 0, so the callers' size checks fail before the pointer is used.
CredBlock CredParams(const void* block) {
    CredBlock b;
    if (block == nullptr) return b;
    b.p = static_cast<const uint8_t*>(block);
    std::memcpy(&b.size, b.p, sizeof b.size);
    return b;
}

// The action's id is its second word. Missing data gives kCreditsNone, which equals neither start
// action, so the callers hand the call on to BaseLogic.
uint32_t CredActionOf(const DoActionData* data) {
    if (data == nullptr || data->pAction == nullptr) return kCreditsNone;
    uint32_t action = kCreditsNone;
    std::memcpy(&action, static_cast<const uint8_t*>(data->pAction) + 4, sizeof action);
    return action;
}

// Sets a text window to a localised string, or empties it when no string has that CRC.
void CredSetString(const HUD& window, uint32_t crc) {
    // A missing HUD API is treated like an unknown CRC: the window is emptied instead of keeping
    // the text of an earlier layout.
    const StringHandle s = gpAPIHUD != nullptr ? gpAPIHUD->FindStringFromCRC(crc) : kInvalidStringHandle;
    if (s == kInvalidStringHandle) {
        window.ClearText();
    } else {
        window.SetText(s);
    }
}
}  // namespace

// --- shared

HUDMovieSequence::HUDMovieSequence(uint32_t stateCount, void* paramData) : BaseLogic(stateCount, paramData, 1) {
    // The sequence holds a pause flag of its own while it runs, so its object is taken out of
    // package pausing and engine time scaling to keep updating.
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
        gpAPIGameObj->SetScaleWithEngine(kGameObjHandle_Self, nullptr, false);
    }
}

HUDMovieSequence::~HUDMovieSequence() { ReleaseAll(); }

// Gives back whatever is still held when the object is destroyed, the music status included.
// 0xFFFFFFFF means "not held" for each of these handles, and resetting them makes a second call do
// nothing.
void HUDMovieSequence::ReleaseAll() {
    if (muiInputMask != 0xFFFFFFFFu) GameStateManager::smInputMask.RemoveMask(muiInputMask);
    if (muiBusyFlag != 0xFFFFFFFFu) GameStateManager::RemoveBusyFlag(muiBusyFlag);
    if (muiPauseFlag != 0xFFFFFFFFu) GameStateManager::RemovePauseFlag(muiPauseFlag);
    if (muiForceAction != 0xFFFFFFFFu) HUDManager::RemoveForceHUDAction(kHiddenLayer, muiForceAction);
    if (muiMusicStatus != 0xFFFFFFFFu) AudioManager::RemoveMusicStatus(muiMusicStatus);
    muiInputMask = muiBusyFlag = muiPauseFlag = muiForceAction = muiMusicStatus = 0xFFFFFFFFu;
}

// Keeps mfAlpha equal to what the window was given. UpdateOpacity steps from mfAlpha and does not
// ask the window, so the overlay's alpha should be changed only through here.
void HUDMovieSequence::SetOverlay(float alpha) {
    mfAlpha = alpha;
    mOverlay.SetAlpha(alpha, false);
}

// Moves the overlay towards mfTarget by one unit of alpha per second: from 0 to 1 with frames of
// 0.25 s it goes 0.25, 0.5, 0.75, 1. The step is capped at the distance left, so it cannot
// overshoot. A difference of 0.01 or less counts as arrived and is left as it is, so alpha can
// rest at 0.995.
void HUDMovieSequence::UpdateOpacity(float) {
    const float dt = CredFrameTime();
    mbFading = std::fabs(mfTarget - mfAlpha) > 0.01f;
    if (!mbFading) return;
    const float step = std::min(dt, std::fabs(mfTarget - mfAlpha));
    SetOverlay(mfAlpha + (mfTarget > mfAlpha ? step : -step));
    // Worked out again after the step, so that OverlayAt reports the arrival in the frame where it
    // happens and not one update later.
    mbFading = std::fabs(mfTarget - mfAlpha) > 0.01f;
}

// Ends a run however it was reached. Handles that are not held are skipped, so the first entry
// after construction releases nothing. The music status is not among them; HUDCredits drops it in
// EnterFadeOut.
void HUDMovieSequence::EnterInactiveCommon() {
    mRoot.SetVisible(false);
    mOverlay.SetVisible(false);
    if (muiInputMask != 0xFFFFFFFFu) GameStateManager::smInputMask.RemoveMask(muiInputMask);
    if (muiBusyFlag != 0xFFFFFFFFu) GameStateManager::RemoveBusyFlag(muiBusyFlag);
    if (muiPauseFlag != 0xFFFFFFFFu) GameStateManager::RemovePauseFlag(muiPauseFlag);
    if (muiForceAction != 0xFFFFFFFFu) HUDManager::RemoveForceHUDAction(kHiddenLayer, muiForceAction);
    muiInputMask = muiBusyFlag = muiPauseFlag = muiForceAction = 0xFFFFFFFFu;
    // The object switches itself off while idle; StartFrom switches it on again for the next run.
    CredActivateSelf(false);
}

// Takes each flag only if it is not held yet. A second start during a run would otherwise add
// another one and overwrite the handle needed to remove the first.
void HUDMovieSequence::EnterFadeInCommon() {
    if (muiInputMask == 0xFFFFFFFFu) muiInputMask = GameStateManager::smInputMask.AddMask(kInputMask, kInputMaskPriority);
    if (muiBusyFlag == 0xFFFFFFFFu) muiBusyFlag = GameStateManager::AddBusyFlag(kBusyFlag_Credits);
    if (muiPauseFlag == 0xFFFFFFFFu) muiPauseFlag = GameStateManager::AddPauseFlag(kPauseFlag_Credits);
    if (muiForceAction == 0xFFFFFFFFu) muiForceAction = HUDManager::AddForceHUDAction(kHiddenLayer, kHUDForce_Hide, kHiddenLayerPriority);
    mRoot.SetVisible(true);
    mOverlay.SetVisible(true);
    SetOverlay(0.0f);
    mfTarget = 1.0f;
    // Set by hand because OverlayAt(1.0f) looks only at the target and this flag: with a stale
    // false it would report a finished fade while alpha is still 0, and the movie would be
    // requested over a visible screen.
    mbFading = true;
}

// Names this object as the requester. The handle and the extra fields are set to -1 explicitly,
// since the value-initialised request would leave them 0.
void HUDMovieSequence::RequestMovie(uint8_t movieId) {
    PlayMovieData request{};
    request.hRequester = CredSelf();
    request.fTime = 3.0f;
    request.uiMovieId = movieId;
    request.uiFlags = 1;
    request.iMovieHandle = -1;
    for (int32_t& e : request.aiExtra) e = -1;
    MoviePlayer::PlayMovieEx(request);
}

// Must be given only the two movie messages, because whatever is not a start is treated as an end.
// A start returns false whichever movie it is for, and only a matching id stores the duration and
// lets the overlay fade out.
bool HUDMovieSequence::MovieMessage(uint32_t message, const void* data, uint32_t movieId) {
    if (message == GameMessages::kMsg_MovieStarted) {
        if (data == nullptr) return false;
        MovieStartedData started;
        std::memcpy(&started, data, sizeof started);
        if (started.uiMovieId == movieId) {
            mfMovieDuration = started.fDuration;
            mfTarget = 0.0f;
        }
        return false;
    }
    // Any movie's end puts the overlay back; only the sequence's own ends it.
    uint32_t id = kCreditsNone;
    // Without data the id stays kCreditsNone, which matches no movie id used here, so the sequence
    // goes on. For the credits (id 3), an end with id 12 darkens the screen and returns false.
    if (data != nullptr) std::memcpy(&id, data, sizeof id);
    SetOverlay(1.0f);
    mfTarget = 1.0f;
    return id == movieId;
}

// An invalid handle means nobody asked to be told. The object has to be activated here because
// EnterInactiveCommon switched it off.
void HUDMovieSequence::StartFrom(GameObjHandle listener) {
    mhListener = listener;
    CredActivateSelf(true);
}

// --- credits

HUDCredits::HUDCredits(void* paramData) : HUDMovieSequence(5, paramData) {
    SetStateFn(kInactive, nullptr, StateFn(&HUDCredits::EnterInactive), nullptr);
    SetStateFn(kFadeIn, UpdateFn(&HUDCredits::UpdateFadeIn), StateFn(&HUDCredits::EnterFadeIn), nullptr);
    SetStateFn(kMainSection, UpdateFn(&HUDCredits::UpdateMainSection), StateFn(&HUDCredits::EnterMainSection),
               StateFn(&HUDCredits::ExitMainSection));
    // Nothing in this class enters this state; the empty entry fills the fourth of the five slots
    // given to the base constructor.
    SetStateFn(kUnused, nullptr, nullptr, nullptr);
    SetStateFn(kFadeOut, UpdateFn(&HUDCredits::UpdateFadeOut), StateFn(&HUDCredits::EnterFadeOut), nullptr);
    // Installed beside the state table and not in one state's update, because the overlay also has
    // to fade during the main section, where MovieMessage merely sets a new target.
    if (gpAPILogic != nullptr) gpAPILogic->SetStateEventPointers(UpdateFn(&HUDCredits::UpdateOpacity), nullptr, nullptr, nullptr, nullptr, nullptr);
    SetNextState(kInactive);
}

HUDCredits::~HUDCredits() {
    if (muiScrollTimer != 0xFFFFFFFFu && gpAPIGameObj != nullptr) gpAPIGameObj->TimerKill(muiScrollTimer);
    // Starts at 1 because block 0 is bound to existing windows with Init, while the later blocks
    // are copies this object made and has to destroy.
    for (uint32_t i = 1; i < kMaxBlocks; ++i) {
        maBlocks[i].heading.Destroy();
        maBlocks[i].body.Destroy();
    }
}

// A block under 16 bytes, or a list that reaches outside the block, counts as having no entries.
// The bounds are checked before the count is read from the list.
uint32_t HUDCredits::EntryCount() const {
    const CredBlock b = CredParams(GetParamData());
    if (b.size < kCredEntriesOffset + 4) return 0;
    const auto* list = reinterpret_cast<const GLArgBlockArray<CredEntry>*>(b.p + kCredEntriesOffset);
    if (!list->IsInside(b.p, b.p + b.size)) return 0;
    return list->GetCount();
}

// Leaves both outputs untouched when it fails, which is why DoLayout presets them. The block is
// checked afresh on each call and nothing is cached.
bool HUDCredits::Entry(uint32_t i, uint32_t& heading, uint32_t& body) const {
    const CredBlock b = CredParams(GetParamData());
    if (b.size < kCredEntriesOffset + 4) return false;
    const auto* list = reinterpret_cast<const GLArgBlockArray<CredEntry>*>(b.p + kCredEntriesOffset);
    CredEntry e{};
    if (!list->IsInside(b.p, b.p + b.size) || !list->GetElement(i, e)) return false;
    heading = e.uiHeadingCRC;
    body = e.uiBodyCRC;
    return true;
}

void HUDCredits::Init() {
    BaseLogic::Init();
    mRoot.Init(kRootCRC);
    mScroll.Init(kScrollCRC);
    mOverlay.Init(kOverlayCRC);
    // At most ten blocks: 14 entries give 10, and an empty list gives 0, so no copies are made and
    // the layout shows nothing.
    muiCount = std::min(EntryCount(), kMaxBlocks);
    maBlocks[0].heading.Init(kHeadingCRC);
    maBlocks[0].body.Init(kBodyCRC);
    // The heights must be read before the first layout, since DoLayout resizes the body of block 0
    // and would otherwise scale from an already grown window.
    mfHeadingHeight = maBlocks[0].heading.GetHeight();
    mfBodyHeight = maBlocks[0].body.GetHeight();
    for (uint32_t i = 1; i < muiCount; ++i) {
        maBlocks[i].heading.CreateCopyInParent(kHeadingCRC, mScroll);
        maBlocks[i].body.CreateCopyInParent(kBodyCRC, mScroll);
        maBlocks[i].body.SetAlternateTextColor(0, kCredBodyColour0);
        maBlocks[i].body.SetAlternateTextColor(1, kCredBodyColour1);
    }
}

// Stacks heading and body pairs downwards from y = 0. With a heading of 0.05, a body of 0.04 and
// text three windows high, the body sits at 0.05 with height 0.12 and the next heading at 0.172,
// the 0.002 gap included. Hiding every block first keeps leftovers of an earlier layout from
// showing. The second argument is not used.
void HUDCredits::DoLayout(uint32_t first, uint32_t) {
    for (CreditBlock& b : maBlocks) {
        b.heading.SetVisible(false);
        b.body.SetVisible(false);
    }
    float y = 0.0f;
    uint32_t block = 0;
    const uint32_t entries = EntryCount();
    for (uint32_t e = first; e < entries && block < muiCount; ++e, ++block) {
        uint32_t headingCRC = kCreditsNone, bodyCRC = kCreditsNone;
        if (!Entry(e, headingCRC, bodyCRC)) break;
        CreditBlock& b = maBlocks[block];
        CredSetString(b.heading, headingCRC);
        b.heading.SetPosY(y);
        b.heading.SetVisible(true);
        y += mfHeadingHeight;
        CredSetString(b.body, bodyCRC);
        b.body.SetPosY(y);
        b.body.SetVisible(true);
        // The body grows to hold its whole text (the text height is in window heights).
        const float lines = gpAPIHUD != nullptr && b.body.IsValid() ? gpAPIHUD->TextWndGetStringHeight(b.body.GetHandle(), nullptr) : 1.0f;
        const float height = mfBodyHeight * std::max(lines, 0.0f);
        b.body.SetHeight(height);
        y += height + kBlockGap;
    }
    mfLayoutHeight = y;
    // y counts in heights of the scroll window, so it is multiplied by that height to get the
    // distance the window itself must move: height 0.8 and y 2.5 give 2.0.
    mfScrollDistance = mScroll.GetHeight() * y;
}

void HUDCredits::Start(GameObjHandle listener) {
    StartFrom(listener);
    SetNextState(kFadeIn);
}

void HUDCredits::EnterInactive(uint32_t) {
    mScroll.SetVisible(false);
    EnterInactiveCommon();
}

void HUDCredits::EnterFadeIn(uint32_t) { EnterFadeInCommon(); }

void HUDCredits::UpdateFadeIn(float) {
    // Waits for an opaque overlay, so that the movie and the text are set up behind it.
    if (OverlayAt(1.0f)) SetNextState(kMainSection);
}

void HUDCredits::EnterMainSection(uint32_t) {
    mScroll.SetPosY(1.0f);
    mScroll.SetVisible(true);
    DoLayout(0, 3);
    if (mhListener != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(mhListener, nullptr, kMsg_CreditsStarted, nullptr);
    // A duration of 0 marks the movie as not started and holds UpdateMainSection back. It is
    // cleared before the request, so a start message that arrived during the request would not be
    // wiped.
    mfMovieDuration = 0.0f;
    mbScrollDone = false;
    VK_LOG("gamehud", "credits started: %u blocks, height %.3f", muiCount, double(mfLayoutHeight));
    RequestMovie(uint8_t(kMovieId));
}

// Does nothing until the start message has brought a duration. The timer is then created with
// exactly that interval, which ties the scroll to the movie's length and not to the moment of the
// request.
void HUDCredits::UpdateMainSection(float) {
    if (mfMovieDuration <= 0.0f || gpAPIGameObj == nullptr) return;
    if (muiScrollTimer == 0xFFFFFFFFu && !mbScrollDone) {
        const uint32_t timer = gpAPIGameObj->TimerCreate(kGameObjHandle_Self, nullptr, kScrollTimerId);
        // 0 means that no timer could be made. The time below then equals the full duration, which
        // puts the text at its end position, and the next update tries again.
        if (timer != 0) {
            muiScrollTimer = timer;
            gpAPIGameObj->TimerSetInterval(timer, mfMovieDuration);
            gpAPIGameObj->TimerStart(timer);
        }
    }
    // Once the timer has fired the scroll stays at its end.
    const float t = mbScrollDone || muiScrollTimer == 0xFFFFFFFFu ? mfMovieDuration : gpAPIGameObj->TimerGetTime(muiScrollTimer);
    const float along = std::clamp(t / mfMovieDuration, 0.0f, 1.0f);
    // Runs from y = 1 to y = -mfScrollDistance. With a distance of 2, halfway through the movie
    // gives 1 - 3 * 0.5 = -0.5, and the end gives -2.
    mScroll.SetPosY(1.0f + (-mfScrollDistance - 1.0f) * along);
}

// Also covers leaving through kMsg_Deactivate. Clearing the handle lets the next run create a
// timer with its own movie's duration.
void HUDCredits::ExitMainSection(uint32_t) {
    if (muiScrollTimer != 0xFFFFFFFFu && gpAPIGameObj != nullptr) gpAPIGameObj->TimerKill(muiScrollTimer);
    muiScrollTimer = 0xFFFFFFFFu;
}

void HUDCredits::EnterFadeOut(uint32_t) {
    if (muiMusicStatus != 0xFFFFFFFFu) AudioManager::RemoveMusicStatus(muiMusicStatus);
    muiMusicStatus = 0xFFFFFFFFu;
    mfTarget = 0.0f;
    mScroll.SetVisible(false);
    VK_LOG("gamehud", "credits done");
    // A listener replaces the parameter block's actions: it gets the end message and the actions
    // are not sent. They run only for a start without a listener, such as the one from
    // HandleAction.
    if (mhListener != kInvalidGameObjHandle) {
        if (gpAPILogic != nullptr) gpAPILogic->SendMessage(mhListener, nullptr, kMsg_CreditsEnded, nullptr);
        return;
    }
    const CredBlock b = CredParams(GetParamData());
    if (b.size >= kCredActionsOffset + 4) {
        const auto* actions = reinterpret_cast<const GLArgBlockArray<GLActionArgs>*>(b.p + kCredActionsOffset);
        TriggerUtil::SendActions(*actions, nullptr, b.p, b.p + b.size);
    }
}

// Changing mfTarget does not raise mbFading, so UpdateOpacity has to run before this check in the
// first frame; otherwise the fade would look finished at once.
void HUDCredits::UpdateFadeOut(float) {
    if (OverlayAt(0.0f)) SetNextState(kInactive);
}

// Starts without a listener, so the end triggers the block's actions. Unlike kMsg_Activate, this
// way adds no music status.
int32_t HUDCredits::HandleAction(DoActionData* data) {
    if (CredActionOf(data) == kStartAction) {
        Start(kInvalidGameObjHandle);
        return 1;
    }
    return BaseLogic::HandleAction(data);
}

int32_t HUDCredits::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_Activate: {
        GameObjHandle listener = kInvalidGameObjHandle;
        if (data != nullptr) std::memcpy(&listener, data, sizeof listener);
        Start(listener);
        // Added once and kept until the fade-out, so a repeated kMsg_Activate does not stack a
        // second status.
        if (muiMusicStatus == 0xFFFFFFFFu) {
            AudioManagerMusicStatusData status;
            status.uiKind = 1;
            status.fFadeIn = 0.0f;
            status.fFadeOut = 0.0f;
            status.bUseOwnFadeIn = 0;
            status.uiMusicCRC = 0xFFFFFFFFu;
            status.hOwner = kInvalidGameObjHandle;
            muiMusicStatus = AudioManager::AddMusicStatus(status, kMusicPriority);
        }
        break;
    }
    case GameMessages::kMsg_MovieStarted:
    case GameMessages::kMsg_MovieEnded:
        if (MovieMessage(message, data, kMovieId)) SetNextState(kFadeOut);
        break;
    // Goes straight to inactive without the fade-out, so neither the end message nor the block's
    // actions are sent.
    case kMsg_Deactivate: SetNextState(kInactive); break;
    case kMsg_Timer:
        if (data != nullptr) {
            Timer_MsgData timer;
            std::memcpy(&timer, data, sizeof timer);
            // Only the scroll timer's id ends the scroll, but every timer message is consumed here
            // and does not reach BaseLogic.
            if (timer.uiId == kScrollTimerId) mbScrollDone = true;
        }
        return 1;
    default: break;
    }
    return BaseLogic::HandleMessage(message, data);
}

// --- special thanks

HUDSpecialThanks::HUDSpecialThanks(void* paramData) : HUDMovieSequence(4, paramData) {
    SetStateFn(kInactive, nullptr, StateFn(&HUDSpecialThanks::EnterInactive), nullptr);
    SetStateFn(kFadeIn, UpdateFn(&HUDSpecialThanks::UpdateFadeIn), StateFn(&HUDSpecialThanks::EnterFadeIn), nullptr);
    SetStateFn(kMainSection, nullptr, StateFn(&HUDSpecialThanks::EnterMainSection), nullptr);
    SetStateFn(kFadeOut, UpdateFn(&HUDSpecialThanks::UpdateFadeOut), StateFn(&HUDSpecialThanks::EnterFadeOut), nullptr);
    if (gpAPILogic != nullptr) gpAPILogic->SetStateEventPointers(UpdateFn(&HUDSpecialThanks::UpdateOpacity), nullptr, nullptr, nullptr, nullptr, nullptr);
    SetNextState(kInactive);
}

void HUDSpecialThanks::Init() {
    BaseLogic::Init();
    mRoot.Init(kRootCRC);
    mContent.Init(kContentCRC);
    mOverlay.Init(kOverlayCRC);
}

void HUDSpecialThanks::EnterInactive(uint32_t) { EnterInactiveCommon(); }
void HUDSpecialThanks::EnterFadeIn(uint32_t) { EnterFadeInCommon(); }

void HUDSpecialThanks::UpdateFadeIn(float) {
    if (OverlayAt(1.0f)) SetNextState(kMainSection);
}

void HUDSpecialThanks::EnterMainSection(uint32_t) {
    mContent.SetVisible(true);
    mfMovieDuration = 0.0f;
    RequestMovie(uint8_t(kMovieId));
}

void HUDSpecialThanks::EnterFadeOut(uint32_t) {
    mfTarget = 0.0f;
    mContent.SetVisible(false);
    // Requested at the start of the fade-out, when MovieMessage has just made the overlay opaque.
    GameStateManagerVK3380::ReturnToFrontscreen(kFrontScreenMenu_AfterPlay, false);
}

void HUDSpecialThanks::UpdateFadeOut(float) {
    if (OverlayAt(0.0f)) SetNextState(kInactive);
}

// Plays the sequence only while the seen bit is clear and the level check passes; otherwise it
// goes directly to the front screen, the same place a finished run leads to. Both outcomes count
// as handled.
int32_t HUDSpecialThanks::HandleAction(DoActionData* data) {
    if (CredActionOf(data) != kStartAction) return BaseLogic::HandleAction(data);
    if ((GameManager::smTutorialItems & kSeenBit) != 0 || !GameManager::IsAllLevelCompleted(2)) {
        GameStateManagerVK3380::ReturnToFrontscreen(kFrontScreenMenu_AfterPlay, false);
        return 1;
    }
    // Marked as seen at the start and not at the end, so a run that is broken off is not repeated
    // by this action.
    GameManager::smTutorialItems |= kSeenBit;
    StartFrom(kInvalidGameObjHandle);
    SetNextState(kFadeIn);
    return 1;
}

int32_t HUDSpecialThanks::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    // Starts unconditionally: this way neither tests nor sets the seen bit and skips the level
    // check.
    case kMsg_Activate: {
        GameObjHandle listener = kInvalidGameObjHandle;
        if (data != nullptr) std::memcpy(&listener, data, sizeof listener);
        StartFrom(listener);
        SetNextState(kFadeIn);
        break;
    }
    case GameMessages::kMsg_MovieStarted:
    case GameMessages::kMsg_MovieEnded:
        if (MovieMessage(message, data, kMovieId)) SetNextState(kFadeOut);
        break;
    case kMsg_Deactivate: SetNextState(kInactive); break;
    case kMsg_Timer: return 1;
    default: break;
    }
    return BaseLogic::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(HUDCredits)
GL_LOGIC_FACTORY(HUDSpecialThanks)
