// The web pull puzzle.
#include "GameAssets/GameLogic/BaseGameplay/Objects/WebPP.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "GameAssets/GameLogic/BaseGameplay/HUD/HUDWebPP.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/ContextualActionManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/BaseGameplay/WebNode/WebRope.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Common/Manager/HUDManagerVK3380.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// The object's block.
constexpr uint32_t kPpOffFirstOpening = 0x0C;
// kPpOffSteps is an array, kPpOffDataCRC a resource id and kPpOffStartEnabled a flag; the other
// offsets are action lists that go to SendList.
constexpr uint32_t kPpOffOpened = 0x10;
constexpr uint32_t kPpOffOpening = 0x14;
constexpr uint32_t kPpOffStopOpening = 0x18;
constexpr uint32_t kPpOffSteps = 0x1C;
constexpr uint32_t kPpOffFail = 0x20;
constexpr uint32_t kPpOffDataCRC = 0x24;
constexpr uint32_t kPpOffStartEnabled = 0x28;
constexpr uint32_t kPpOffSuccess = 0x2C;
constexpr uint32_t kPpOffStartControl = 0x30;
constexpr uint32_t kPpOffEndControl = 0x34;
constexpr uint32_t kPpOffShut = 0x38;

// A progress step: its threshold at 0x0C and its action list at 0x10.
struct PpStep {
    // StepPercent reads an element by byte offset, 12 for the threshold and 16 for the actions, so
    // a change to this layout must be made there too.
    uint8_t header[12];
    float fPercent;
    uint8_t actions[4];
};

// The hero's external-control record (24 bytes).
struct PpControlRecord {
    GameObjHandle hController;
    uint8_t ucOn;
    uint8_t ucOne;
    uint8_t ucFour;
    uint8_t ucPad;
    uint32_t uiFlags;
    uint32_t uiExitState;
    uint32_t auiZero[2];
};
static_assert(sizeof(PpControlRecord) == 24, "the control record is 24 bytes");

// Turns NaN and infinity from data into 0, which the rate functions then treat as no time given.
float PpTime(float t) { return std::isfinite(t) ? t : 0.0f; }

}  // namespace

// Fills out from the tuning block. out is put back to its defaults first, so a missing block or
// one whose type word at offset 4 differs from kDataDescCRC returns false and leaves no half-read
// values.
bool WebPP::ReadTuning(const void* block, Tuning& out) {
    out = Tuning{};
    const trigger::Block data(block);
    if (!data.Present() || data.U32(4) != kDataDescCRC) return false;
    out.fRange = PpTime(data.F32(0x54));
    out.fCloseTime = PpTime(data.F32(0x58));
    out.fOpenTime = PpTime(data.F32(0x5C));
    out.bAutoClose = data.U32(0x60);
    // Stored inverted: a 0 in the data switches bOwnPosition on. The same holds for
    // bAddFlagOnRelease below.
    out.bOwnPosition = data.U32(0x9C) == 0 ? 1 : 0;
    out.uiQueryFlag = data.U32(0xC8);
    out.fStandDistance = PpTime(data.F32(0xCC));
    out.bStayOpen = data.U32(0xD0);
    out.bStoredFlag = data.U32(0xD8);
    out.bHitFailsIntro = data.U32(0xDC);
    out.bCancelByStick = data.U32(0xE4);
    out.bDoorTimer = data.U32(0xF8);
    out.bAddFlagOnRelease = data.U32(0xFC) == 0 ? 1 : 0;
    return true;
}

// Progress per second for a 0 to 1 range: an open time of 2 s gives 0.5. A zero or negative time
// uses kNoTimeRate and so avoids the division.
float WebPP::OpenRate(float fOpenTime) { return fOpenTime > 0.0f ? 1.0f / fOpenTime : kNoTimeRate; }

// Negative, as closing lowers the progress: 4 s gives -0.25. Without auto close the rate is 0, so
// a released puzzle keeps the progress it had.
float WebPP::CloseRate(float fCloseTime, bool bAutoClose) {
    if (!bAutoClose) return 0.0f;
    return fCloseTime > 0.0f ? -1.0f / fCloseTime : -kNoTimeRate;
}

// Sets up the state table (update, enter, exit) and loads the tuning, a separate parameter block
// found by its CRC. An object without valid tuning kills itself, and mbHasTuning then keeps Init,
// PostInit, the actions and the messages from working on default values.
WebPP::WebPP(void* paramData) : BaseLogic(kStateCount, paramData) {
    SetStateFn(kState_Inactive, nullptr, StateFn(&WebPP::EnterInactive), nullptr);
    SetStateFn(kState_Shut, UpdateFn(&WebPP::UpdateShut), StateFn(&WebPP::EnterShut), nullptr);
    SetStateFn(kState_Shutting, UpdateFn(&WebPP::UpdateShutting), StateFn(&WebPP::EnterShutting), nullptr);
    SetStateFn(kState_OpeningIntro, UpdateFn(&WebPP::UpdateOpeningIntro), StateFn(&WebPP::EnterOpeningIntro), nullptr);
    SetStateFn(kState_Opening, UpdateFn(&WebPP::UpdateOpening), StateFn(&WebPP::EnterOpening),
               StateFn(&WebPP::ExitOpening));
    SetStateFn(kState_OpeningSuccess, nullptr, StateFn(&WebPP::EnterOpeningSuccess), nullptr);
    SetStateFn(kState_Opened, nullptr, StateFn(&WebPP::EnterOpened), nullptr);
    const trigger::Block block(paramData);
    const uint32_t dataCRC = block.U32(kPpOffDataCRC, 0xFFFFFFFFu);
    if (gpAPIResource != nullptr && dataCRC != 0xFFFFFFFFu) {
        const ResourceHandle r = gpAPIResource->FindResourceFromCRC(kParamBlockType, dataCRC);
        const GLParamBlock* pb = r != 0xFFFFFFFFu ? gpAPIResource->GetParamBlock(r) : nullptr;
        const void* data = pb != nullptr ? pb->GetData() : nullptr;
        mbHasTuning = ReadTuning(data, mTuning);
    }
    if (gpAPIGameObj == nullptr) return;
    mhSelf = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    if (!mbHasTuning) {
        VK_LOG("web", "F%u %s no pull tuning %s: removed", fxlogic::Frame(), fxlogic::NameOf(mhSelf).sz,
               LogNames::Of(dataCRC).sz);
        gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
        return;
    }
    gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kGroupMask);
    // Remembers the active state the object starts with, because Reset restores it;
    // kMsg_WebPPSetActiveOnReset can replace it later.
    mbActiveOnReset = gpAPIGameObj->IsActive(kGameObjHandle_Self, nullptr);
}

WebPP::~WebPP() {
    if (mbHeroUnderControl) HUDManagerVK3380::RemoveContextualAction(2, mhSelf);
    if (mbContextualOwned) ContextualActionManager::UnregisterAction(kContextualType, true, mhSelf);
    // The current puzzle is shared by all WebPP objects, so it is cleared only if it still names
    // this one.
    if (HUDWebPP::mhCurrentWebPP == mhSelf) HUDWebPP::mhCurrentWebPP = kInvalidGameObjHandle;
}

void WebPP::Init() {
    BaseLogic::Init();
    if (!mbHasTuning) return;
    // Both rates come from the tuning once, here, before PostInit runs the first Reset and the
    // states begin to use them.
    mfOpenRate = OpenRate(mTuning.fOpenTime);
    mfCloseRate = CloseRate(mTuning.fCloseTime, mTuning.bAutoClose != 0);
}

void WebPP::PostInit() {
    BaseLogic::PostInit();
    if (!mbHasTuning) return;
    Reset();
}

// Held to kMaxSteps, so FireSteps never posts a step beyond that limit even if the block has more.
uint32_t WebPP::StepCount() const {
    const trigger::Block block(GetParamData());
    return std::min(block.Count<PpStep>(kPpOffSteps), kMaxSteps);
}

// Gives a step's threshold in percent and a pointer to its action list inside the block. Returns
// false and leaves both outputs alone when there is no array or the index is past its end, so an
// index taken from a message can be passed in directly.
bool WebPP::StepPercent(uint32_t step, float& percent, const uint8_t*& actions) const {
    const trigger::Block block(GetParamData());
    const GLArgBlockArray<PpStep>* steps = block.Array<PpStep>(kPpOffSteps);
    if (steps == nullptr || step >= steps->GetCount()) return false;
    const uint8_t* element = steps->GetElementData(step);
    std::memcpy(&percent, element + 12, sizeof percent);
    if (!std::isfinite(percent)) percent = 0.0f;
    actions = element + 16;
    return true;
}

void WebPP::SendList(uint32_t offset) const {
    const trigger::Block block(GetParamData());
    if (block.Present() && block.Has(offset)) block.SendList(offset);
}

// Compares with the pending state if there is one, else with the current one. Asking for the state
// already under way does nothing, so its enter function does not run again. With Shut current and
// OpeningIntro pending, GoTo(kState_Shut) still goes through and replaces the pending change.
void WebPP::GoTo(uint32_t state) {
    const uint32_t from = GetNextState() < kStateCount ? GetNextState() : GetCurrentState();
    if (from == state) return;
    VK_LOG("web", "F%u %s state %u -> %u", fxlogic::Frame(), fxlogic::NameOf(mhSelf).sz, from, state);
    SetNextState(state);
}

// Returns the puzzle to its start: no progress, first-opening list due again, steps counted from
// 0. The progress is cleared here and not left to EnterShut, because GoTo skips the change when
// the puzzle is shut already.
void WebPP::Reset() {
    mbControlLocked = false;
    mbFirstOpeningPending = true;
    SetProgress(0.0f);
    mfSavedProgress = 0.0f;
    if (mbHeroUnderControl) HUDManagerVK3380::RemoveContextualAction(2, mhSelf);
    mbStepsPending = StepCount() > 0;
    muiNextStep = 0;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, mbActiveOnReset ? 1 : 0);
    const trigger::Block block(GetParamData());
    Enable(block.Flag(kPpOffStartEnabled));
}

// Switches between Inactive and Shut. The pull point is measured at the first enable only, so
// moving the object afterwards does not move the place where the hero pulls.
void WebPP::Enable(bool bEnable) {
    mbEnabled = bEnable;
    if (!bEnable) {
        GoTo(kState_Inactive);
        return;
    }
    if (!mbPullPointReady) InitPullPoint();
    GoTo(kState_Shut);
}

void WebPP::InitPullPoint() {
    mbPullPointReady = true;
    BUVector3 pos(0.0f, 0.0f, 0.0f), front(0.0f, 0.0f, 1.0f);
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, &front, nullptr, &pos);
    }
    mvPullPoint = pos;
    // The hero pulls towards the object's back: his facing is the object's reversed front.
    BXVector3 dir(-front.x, 0.0f, -front.z);
    const float length = dir.Length();
    // The direction is flattened to the ground and normalized; a front of (0, 0, 1) gives (0, 0,
    // -1). A front pointing straight up or down leaves no length to divide by and falls back to
    // +z.
    mvPullDir = length > 1.0e-6f ? dir * (1.0f / length) : BXVector3(0.0f, 0.0f, 1.0f);
}

// True if the controlled hero is near enough, faces the right way and says he can interact. The
// cheap geometric tests come first, so he is asked only when they pass.
bool WebPP::HeroIsInRange() const {
    const GameObjHandle hero = PlayerData::GetObjControlled();
    if (hero == kInvalidGameObjHandle || gpAPIGameObj == nullptr || gpAPILogic == nullptr) return false;
    BUVector3 pos(0.0f, 0.0f, 0.0f), front(0.0f, 0.0f, 1.0f);
    gpAPIGameObj->GetPos(hero, nullptr, nullptr, &front, nullptr, &pos);
    const BXVector3 heroPos(pos);
    BXVector3 toPoint = mvPullPoint - heroPos;
    // Height does not count. With a range of 3, an offset of (1, 5, 2) has a squared ground
    // distance of 5, which is within 9.
    toPoint.y = 0.0f;
    if (toPoint.SquaredLength() > mTuning.fRange * mTuning.fRange) return false;
    const BXVector3 facing(front);
    // With bOwnPosition the hero must face the pull point from where he stands, otherwise he must
    // face along the pull direction. A negative dot product means he is turned more than 90
    // degrees away.
    const BXVector3 wanted = mTuning.bOwnPosition != 0 ? toPoint : mvPullDir;
    if (facing * wanted < 0.0f) return false;
    // Starts at 0, so a hero who does not answer the message counts as unable.
    uint8_t can = 0;
    gpAPILogic->SendMessage(hero, nullptr, kMsg_CanInteract, &can);
    return can == 1;
}

void WebPP::EnterInactive(uint32_t) { mbContextualOwned = false; }

void WebPP::EnterShut(uint32_t previous) {
    // The shut list belongs to a puzzle that has closed from Shutting; entering from another
    // state, as on the first enable, sends nothing.
    if (previous == kState_Shutting) SendList(kPpOffShut);
    SetProgress(mfSavedProgress);
    mfProgressRate = 0.0f;
}

// Offers the contextual action while the hero is in range and withdraws it when he leaves. The
// result of RegisterAction is kept, so a refused registration is tried again at the next update.
void WebPP::UpdateShut(float) {
    const bool inRange = !mbHeroUnderControl && HeroIsInRange();
    if (inRange && !mbContextualOwned) {
        mbContextualOwned = ContextualActionManager::RegisterAction(kContextualType, mhSelf);
    } else if (!inRange && mbContextualOwned) {
        ContextualActionManager::UnregisterAction(kContextualType, false, mhSelf);
        mbContextualOwned = false;
    }
}

// Takes control of the hero, by contextual action or by level action, and starts the intro through
// a posted message. The lock is set after control is taken and makes ActivateExternalControl
// refuse a release until EnterOpeningIntro, Fail, Cancel or Reset clears it.
void WebPP::TakeHero(bool bByContextualAction) {
    mbByContextualAction = bByContextualAction;
    ActivateExternalControl(true);
    mbControlLocked = true;
    if (gpAPILogic != nullptr) {
        gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_WebPPStartIntro, nullptr, 0, kPostQueue_Auto);
    }
}

// Takes or releases the hero and sends the matching list. Does nothing if he is already in the
// wanted state, so callers may release more than once; a release is also refused while
// mbControlLocked is set.
void WebPP::ActivateExternalControl(bool bOn) {
    if (bOn == mbHeroUnderControl) return;
    if (!bOn && mbControlLocked) return;
    const GameObjHandle hero = PlayerData::GetObjControlled();
    if (bOn) {
        SendList(kPpOffStartControl);
        HUDWebPP::mhCurrentWebPP = mhSelf;
    } else {
        HUDManagerVK3380::RemoveContextualAction(2, mhSelf);
        // Only a pull begun by the contextual action has one to finish; a pull started by
        // kAction_WebPPStartPull skips this.
        if (mbByContextualAction) {
            ContextualActionManager::ActionDone(kContextualType, mhSelf);
            mbContextualOwned = false;
        }
        SendList(kPpOffEndControl);
        if (HUDWebPP::mhCurrentWebPP == mhSelf) HUDWebPP::mhCurrentWebPP = kInvalidGameObjHandle;
    }
    PpControlRecord record{};
    record.hController = mhSelf;
    record.ucOn = bOn ? 1 : 0;
    record.ucOne = 1;
    record.ucFour = 4;
    // Taking control sends 5. A release sends 2 only with bAddFlagOnRelease and the puzzle in
    // Opened, otherwise 0, so a failed or cancelled pull gives 0.
    record.uiFlags = bOn ? 5u : (mTuning.bAddFlagOnRelease != 0 && GetCurrentState() == kState_Opened ? 2u : 0u);
    record.uiExitState = 0xFFFFFFFFu;
    // Marked first: the hero may answer its release at once (kMsg_ExternalControlEnded).
    mbHeroUnderControl = bOn;
    if (hero != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        gpAPILogic->SendMessage(hero, nullptr, kMsg_ExternalControl, &record);
    }
}

// Works out where the hero should stand and which way he should face. With bOwnPosition he stays
// on his own side of the point at fStandDistance: point (0, 0, 0), hero (0, 1, 4) and distance 2
// give the target (0, 1, 2), facing (0, 0, -1).
void WebPP::EnterOpeningIntro(uint32_t) {
    mbControlLocked = false;
    const GameObjHandle hero = PlayerData::GetObjControlled();
    if (hero != kInvalidGameObjHandle && gpAPIGameObj != nullptr && mTuning.bOwnPosition != 0) {
        BUVector3 pos(0.0f, 0.0f, 0.0f);
        gpAPIGameObj->GetPos(hero, nullptr, nullptr, nullptr, nullptr, &pos);
        BXVector3 away = BXVector3(pos) - mvPullPoint;
        away.y = 0.0f;
        const float length = away.Length();
        // A hero standing right on the point has no side of his own, so he is placed opposite the
        // pull direction.
        away = length > 1.0e-6f ? away * (1.0f / length) : mvPullDir * -1.0f;
        mvHeroTarget = mvPullPoint + away * mTuning.fStandDistance;
        mvHeroTarget.y = pos.y;
        mvHeroFacing = away * -1.0f;
    } else {
        mvHeroTarget = mvPullPoint;
        mvHeroFacing = mvPullDir;
    }
    // The intro animations are the hero's; a puzzle without them goes on at once.
    AnimationEnded(6);
}

void WebPP::UpdateOpeningIntro(float dt) {
    // The rate is still that of the state before: 0 after Shut, the close rate after Shutting, so
    // a puzzle taken again while closing goes on closing during the intro.
    SetProgress(std::clamp(mfProgress + mfProgressRate * dt, 0.0f, 1.0f));
    HUDWebPP::SetPercent(uint32_t(mfProgress * 100.0f), mhSelf);
    const GameObjHandle hero = PlayerData::GetObjControlled();
    if (hero == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return;
    BUVector3 pos(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(hero, nullptr, nullptr, nullptr, nullptr, &pos);
    const BXVector3 gap = mvHeroTarget - BXVector3(pos);
    const float speed = gap.Length() * kIntroSpeed;
    const float step = speed * dt;
    // The step is a share of the remaining gap, so the hero slows as he arrives: with kIntroSpeed
    // * dt at 0.1, a gap of 2 moves him 0.2. A step as long as the gap goes straight to the
    // target, which also keeps a zero gap out of the division.
    const BUVector3 to = step >= gap.Length() ? mvHeroTarget : BXVector3(pos) + gap * (step / gap.Length());
    const BUVector3 up(0.0f, 1.0f, 0.0f), front = mvHeroFacing;
    gpAPIGameObj->SetPos(hero, nullptr, &up, &front, &to);
}

void WebPP::EnterOpening(uint32_t) {
    // The HUD icon is shown only if the stick does not cancel the pull.
    if (mTuning.bCancelByStick == 0) {
        HUDManagerVK3380::AddContextualAction(kInvalidStringHandle, 2, mhSelf, kContextualActionHUD_Icon);
    }
    mfProgressRate = mfOpenRate;
    if (mbFirstOpeningPending) {
        SendList(kPpOffFirstOpening);
        mbFirstOpeningPending = false;
    }
    SendList(kPpOffOpening);
    ButtonMashingHelper::Params params;
    // Mashing goes on from the present progress, so a puzzle taken again while closing does not
    // start from 0. Presses gain at the open rate and the decay is the close rate, which is 0
    // without auto close.
    params.fFirst = mfProgress;
    params.fProgressMin = 0.0f;
    params.fProgressMax = 1.0f;
    params.fRateThreshold0 = 3.0f;
    params.fRateThreshold1 = 3.0f;
    params.fDecay = mfCloseRate;
    params.fGain0 = mfOpenRate;
    params.fGain1 = mfOpenRate;
    params.uiLogicInput = kMashInput;
    params.ucFlags = 0;
    mMashing.SetParams(params);
}

// Reads the input and passes it on. The stick is tested first: a push past kStickCancel in either
// direction fails the pull, and the button is not read in that update.
void WebPP::UpdateOpening(float dt) {
    if (mTuning.bCancelByStick != 0 && gpAPIInput != nullptr) {
        const float stick = gpAPIInput->GetInput(kStickInput, gpAPIInput->GetInputMask());
        if (std::fabs(stick) > kStickCancel) {
            Fail();
            return;
        }
    }
    bool pressed = false;
    if (gpAPIInput != nullptr) pressed = gpAPIInput->IsInputDown(kMashInput, gpAPIInput->GetInputMask());
    UpdateOpeningWith(dt, pressed);
}

void WebPP::UpdateOpeningWith(float dt, bool pressed) {
    const GameObjHandle hero = PlayerData::GetObjControlled();
    if (hero != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        uint8_t busy = 0;
        gpAPILogic->SendMessage(hero, nullptr, kMsg_QueryDamperBlock, &busy);
        // While the hero reports busy the whole update is skipped, so the progress neither rises
        // nor decays.
        if (busy == 1) return;
    }
    const float before = mfProgress;
    SetProgress(mMashing.UpdateButtonMashing(dt, pressed));
    const float dir = mfProgress > before ? 1.0f : mfProgress < before ? -1.0f : 0.0f;
    mfSoundDir = dir;
    const float slew = kSoundSlew * dt;
    // The sound level follows the direction of the progress by at most slew per update: from 0
    // towards 1 with a slew of 0.1 it reaches 0.1, then 0.2.
    mfSoundLevel += std::clamp(mfSoundDir - mfSoundLevel, -slew, slew);
    if (dir > 0.0f && hero != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        uint32_t grunt = 3;
        gpAPILogic->SendMessage(hero, nullptr, kMsg_PlayGrunt, &grunt);
    }
    HUDWebPP::SetPercent(uint32_t(mfProgress * 100.0f), mhSelf);
    if (mfProgress >= 1.0f) GoTo(kState_OpeningSuccess);
    // Runs after the success check too, so steps passed by the final press are still posted in
    // this update.
    FireSteps();
}

// As the exit function of Opening, this sends the list however the pull ends, by success, failure
// or cancel.
void WebPP::ExitOpening(uint32_t) { SendList(kPpOffStopOpening); }

void WebPP::EnterOpeningSuccess(uint32_t) {
    SendList(kPpOffSuccess);
    HUDManagerVK3380::RemoveContextualAction(2, mhSelf);
    const GameObjHandle hero = PlayerData::GetObjControlled();
    if (hero != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        uint32_t grunt = 1;
        gpAPILogic->SendMessage(hero, nullptr, kMsg_PlayGrunt, &grunt);
    }
    if (mhSuccessReceiver != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        GameObjHandle self = mhSelf;
        gpAPILogic->SendMessage(mhSuccessReceiver, nullptr, kMsg_WebPPSucceeded, &self);
    }
    // The hero's success animation is his; without it the pull ends at once.
    AnimationEnded(12);
}

void WebPP::EnterOpened(uint32_t) {
    ActivateExternalControl(false);
    SendList(kPpOffOpened);
}

// With a close rate of 0 the progress stands still and the puzzle stays in Shutting, where
// UpdateShutting still lets the hero take it again.
void WebPP::EnterShutting(uint32_t) { mfProgressRate = mfCloseRate; }

void WebPP::UpdateShutting(float dt) {
    SetProgress(std::clamp(mfProgress + mfProgressRate * dt, 0.0f, 1.0f));
    HUDWebPP::SetPercent(uint32_t(mfProgress * 100.0f), mhSelf);
    // Needs a really negative rate as well, so a puzzle that does not close by itself is not moved
    // to Shut for having no progress.
    if (mfProgress < 1.0e-6f && mfProgressRate < -1.0e-6f) GoTo(kState_Shut);
    // The hero may take the puzzle again while it closes.
    UpdateShut(dt);
}

// Moves the pull on when one of the hero's animations ends: 6 to 8 finish the intro, 12 and 13 the
// success. The pending state counts before the current one. A success animation ending in another
// state only releases the hero.
void WebPP::AnimationEnded(uint32_t anim) {
    const uint32_t state = GetNextState() < kStateCount ? GetNextState() : GetCurrentState();
    if (anim >= 6 && anim <= 8) {
        if (state == kState_OpeningIntro) GoTo(kState_Opening);
        return;
    }
    if (anim != 12 && anim != 13) return;
    if (state != kState_OpeningSuccess) {
        ActivateExternalControl(false);
        return;
    }
    if (mTuning.bStayOpen != 0) {
        GoTo(kState_Opened);
        return;
    }
    // A puzzle that does not stay open releases the hero here, sends the opened list and begins to
    // close; one that stays open does the first two in EnterOpened.
    ActivateExternalControl(false);
    SendList(kPpOffOpened);
    GoTo(kState_Shutting);
}

// Ends the pull from the puzzle's side, by stick or by a hit. The progress is kept and runs down
// in Shutting, unlike Cancel, which goes to Shut and its saved progress.
void WebPP::Fail() {
    SendList(kPpOffFail);
    const GameObjHandle hero = PlayerData::GetObjControlled();
    if (hero != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        const float fade = 0.0f;
        gpAPILogic->SendMessage(hero, nullptr, kMsg_WebRopeCut, const_cast<float*>(&fade));
    }
    HUDManagerVK3380::RemoveContextualAction(2, mhSelf);
    // The lock has to go before the release, or ActivateExternalControl would return without
    // freeing the hero.
    mbControlLocked = false;
    ActivateExternalControl(false);
    GoTo(kState_Shutting);
}

// Ends the pull when the hero's control was ended from outside. It also unregisters the contextual
// action, so UpdateShut can offer it afresh.
void WebPP::Cancel() {
    SendList(kPpOffFail);
    GoTo(kState_Shut);
    mbControlLocked = false;
    ActivateExternalControl(false);
    HUDManagerVK3380::RemoveContextualAction(2, mhSelf);
    ContextualActionManager::UnregisterAction(kContextualType, true, mhSelf);
    mbContextualOwned = false;
}

void WebPP::SetProgress(float progress) {
    // std::clamp does not remove a NaN, so it is replaced before clamping.
    if (!std::isfinite(progress)) progress = 0.0f;
    mfProgress = std::clamp(progress, 0.0f, 1.0f);
    // Compared with the last logged value and not the last progress, so small changes add up: at
    // 0.002 per update the third one is logged.
    if (std::fabs(mfProgress - mfLoggedProgress) >= 0.005f) {
        mfLoggedProgress = mfProgress;
        VK_LOG("web", "F%u %s progress %.2f", fxlogic::Frame(), fxlogic::NameOf(mhSelf).sz, double(mfProgress));
    }
}

// Posts each step whose threshold has been passed, several in one update if the progress jumped.
// The thresholds must rise through the array, as the loop stops at the first one not yet passed.
// muiNextStep goes back only in Reset, so a second pull does not repeat steps.
void WebPP::FireSteps() {
    const uint32_t count = StepCount();
    while (mbStepsPending && muiNextStep < count) {
        float percent = 0.0f;
        const uint8_t* actions = nullptr;
        // The threshold must be exceeded: a step at 50 waits at a progress of 0.50 and is posted
        // at 0.51.
        if (!StepPercent(muiNextStep, percent, actions) || !(percent < mfProgress * 100.0f)) break;
        uint32_t step = muiNextStep;
        VK_LOG("web", "F%u %s step %u", fxlogic::Frame(), fxlogic::NameOf(mhSelf).sz, step);
        if (gpAPILogic != nullptr) {
            gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_WebPPProgressStep, &step, sizeof step,
                                    kPostQueue_Auto);
        }
        ++muiNextStep;
    }
    if (muiNextStep >= count) mbStepsPending = false;
}

int32_t WebPP::HandleAction(DoActionData* data) {
    if (data != nullptr && data->pAction != nullptr && mbHasTuning) {
        uint32_t action = 0;
        // The action's id is the second word of its record; it is copied out, so the record needs
        // no alignment.
        std::memcpy(&action, static_cast<const uint8_t*>(data->pAction) + 4, sizeof action);
        const bool opened = GetCurrentState() == kState_Opened;
        switch (action) {
        case kAction_WebPPDisable:
            // A puzzle that is open or holds the hero cannot be disabled; the request still counts
            // as handled.
            if (!opened && !mbHeroUnderControl) Enable(false);
            return 1;
        case kAction_WebPPEnable:
            if (!opened) Enable(true);
            return 1;
        case kAction_WebPPReset:
            Reset();
            return 1;
        case kAction_WebPPStartPull:
            // No range or facing test here: the level action takes the hero from wherever he is.
            TakeHero(false);
            return 1;
        default:
            break;
        }
    }
    return BaseLogic::HandleAction(data);
}

int32_t WebPP::HandleMessage(uint32_t message, void* data) {
    if (!mbHasTuning) return BaseLogic::HandleMessage(message, data);
    switch (message) {
    case kMsg_DoContextualAction:
        TakeHero(true);
        return 1;
    case kMsg_WebPPStartIntro:
        GoTo(kState_OpeningIntro);
        return 1;
    case kMsg_ExternalControlEnded:
        // A release made by the puzzle itself has already cleared the flag, so the hero's answer
        // to it does not cancel anything.
        if (mbHeroUnderControl) Cancel();
        return 1;
    case kMsg_WebPPProgressStep: {
        uint32_t step = 0;
        if (data == nullptr) return 0;
        std::memcpy(&step, data, sizeof step);
        float percent = 0.0f;
        const uint8_t* actions = nullptr;
        // The message carries only the step's index; the list is looked up again in the block, and
        // an index out of range is ignored.
        if (!StepPercent(step, percent, actions)) return 1;
        const trigger::Block block(GetParamData());
        block.SendList(actions);
        return 1;
    }
    case kMsg_GetExternalRopeData: {
        // The hero's pull rope (a WebRopeData record sent within the process): without an end
        // object its far end is the puzzle itself.
        if (data == nullptr) return 0;
        WebRopeData* rope = static_cast<WebRopeData*>(data);
        if (rope->End.GetObjHandle() == kInvalidGameObjHandle) rope->End.SetObjHandle(mhSelf, PositionHelper::kNoBone);
        return 1;
    }
    case kMsg_WebPPSetSuccessReceiver:
        if (data == nullptr) return 0;
        std::memcpy(&mhSuccessReceiver, data, sizeof mhSuccessReceiver);
        return 1;
    case kMsg_WebPPSetActiveOnReset: {
        if (data == nullptr) return 0;
        uint8_t on = 0;
        std::memcpy(&on, data, 1);
        mbActiveOnReset = on != 0;
        return 1;
    }
    case kMsg_CheckpointReachedBroadcast:
        // A puzzle open when a checkpoint is reached ignores the reset messages that follow, so a
        // respawn leaves it open. kAction_WebPPReset does not look at this flag.
        mbResettable = GetCurrentState() != kState_Opened;
        return BaseLogic::HandleMessage(message, data);
    case kMsg_QueryObjectFlag: {
        if (data == nullptr) return 0;
        const uint8_t flag = mTuning.uiQueryFlag != 0 ? 1 : 0;
        std::memcpy(data, &flag, 1);
        return 1;
    }
    case kMsg_Activate: {
        // A message without data means switch on. Switching off changes only the object's active
        // state and leaves the puzzle's state as it is.
        uint8_t on = 1;
        if (data != nullptr) std::memcpy(&on, data, 1);
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, on);
        const trigger::Block block(GetParamData());
        if (on == 1 && block.Flag(kPpOffStartEnabled)) Enable(true);
        return 1;
    }
    case kMsg_ForwardAnimEvent: {
        // sender, kind, data: only from the controlled hero.
        if (data == nullptr) return 0;
        uint32_t words[3] = {};
        std::memcpy(words, data, sizeof words);
        if (words[0] != PlayerData::GetObjControlled()) return 1;
        const uint32_t state = GetCurrentState();
        if (words[1] == kMsg_HitDataKind && mbHeroUnderControl &&
            (state == kState_Opening || (state == kState_OpeningIntro && mTuning.bHitFailsIntro != 0))) {
            Fail();
        }
        return 1;
    }
    case kMsg_Reset:
    case kMsg_RespawnReset:
        if (!mbResettable) return 0;
        Reset();
        return 1;
    default:
        return BaseLogic::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(WebPP)
