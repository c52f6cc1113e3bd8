// The challenge controls' base: initialisation by the manager, start, end, the medal and the
// messages every kind shares.
#include "GameAssets/GameLogic/Common/Challenges/ChallengeControl.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "Engine/GameLogic/MsgTimeDelayTypes.h"
#include "GameAssets/GameLogic/Common/HUD/DebugPauseControl.h"
#include "GameAssets/GameLogic/Common/HUD/HUDNotification.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/HUDManagerVK3380.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// Runs one challenge from its initialising message to its result. kMsg_InitChallengeControl binds
// the control to a descriptor record and publishes it in GameManager's static fields; ReloadInfo,
// Reset and StartChallenge follow, at once or around a respawn at the challenge's start. During
// the run medal changes go to the HUD, and medal 0 or an end message leads to EndChallenge, which
// settles the medal, reports the state to the challenge manager and switches the object off. The
// static fields are shared with other code, so most message cases first check that this challenge
// is the current one.
GameObjHandle SelfHandle() {
    return gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
}

}  // namespace

// A run starts with medal 3, the one with the tightest limit, and can drop from there; 0 means no
// medal. State 0xFFFFFFFF in mhReason means no reason given.
ChallengeControl::ChallengeControl(void* paramData, uint32_t stateCount)
    : BaseLogic(stateCount, paramData),
      muiMedal(3),
      muiChallenge(0),
      mhReason(0xFFFFFFFFu),
      muiSavedDifficulty(1),
      muiForcedAction(kHudNoHandle),
      mucCounted(0) {}

ChallengeControl::~ChallengeControl() {
    // Another control may have registered itself before this one is destroyed, so each static
    // handle is cleared only while it still names this object.
    if (IsCurrent() && GameManager::smhCurrentChallengeControl == SelfHandle()) {
        HUDManager::ShowHUDElement(kResultElement, false);
        HUDManager::ShowHUDElement(kMedalElement, false);
        GameManager::smhCurrentChallengeControl = kInvalidGameObjHandle;
    }
    if (ChallengeManager::smhCurrentChallenge == SelfHandle()) ChallengeManager::smhCurrentChallenge = kInvalidGameObjHandle;
    RemoveForcedAction();
}

void ChallengeControl::Init() {
    BaseLogic::Init();
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, kGroupId);
        gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kGroupMask);
        // The object stays inactive until StartChallenge switches it on; EndChallenge switches it
        // off again.
        gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
    }
    muiChallenge = 0;
    mhReason = 0xFFFFFFFFu;
    muiForcedAction = kHudNoHandle;
}

bool ChallengeControl::IsCurrent() const {
    // Challenge 0 means not yet initialised, so a new control does not count as current even when
    // the static field is 0 too.
    return muiChallenge != 0 && muiChallenge == GameManager::smuiCurrentChallenge;
}

// Compares the present checkpoint with the record: word 2 is the level section, word 3 the
// checkpoint index. A record with 4 and 7 there matches checkpoint 7 of section 4 only. An unknown
// challenge gives false.
bool ChallengeControl::RespawnAtStart() const {
    const ChallengeDescArgs* rec = ChallengeManager::FindRecordByIndex(muiChallenge);
    return rec != nullptr && int32_t(rec->auiWords[3]) == GameManager::smuiCheckpointIndex &&
           int32_t(rec->auiWords[2]) == GameManager::smuiCheckpointLevelSection;
}

void ChallengeControl::AddForcedAction() {
    // At most one forced action is held. Without this test a second call would overwrite the
    // handle, and the first action could no longer be removed.
    if (muiForcedAction != kHudNoHandle) return;
    muiForcedAction = HUDManager::AddForceHUDAction(kForcedLayer, kHUDForce_Hide, 30);
    // A full list is stored as no handle, so RemoveForcedAction has nothing to undo and a later
    // call can try again.
    if (muiForcedAction == kHUDForceActionFull) muiForcedAction = kHudNoHandle;
}

void ChallengeControl::RemoveForcedAction() {
    if (muiForcedAction == kHudNoHandle) return;
    HUDManager::RemoveForceHUDAction(kForcedLayer, muiForcedAction);
    muiForcedAction = kHudNoHandle;
}

void ChallengeControl::ReloadInfo() {
    mInfo = ChallengeInfo{};
    ChallengeManager::GetChallengeInfo(muiChallenge, mInfo);
    // Makes the limits fall or stay level from medal 1 to medal 3. Entry 1 must be raised first:
    // {50, 40, 60} becomes {60, 60, 60}, while the other order would leave entry 0 at 50, below
    // entry 1.
    mInfo.auiLimits[1] = std::max(mInfo.auiLimits[1], mInfo.auiLimits[2]);
    mInfo.auiLimits[0] = std::max(mInfo.auiLimits[0], mInfo.auiLimits[1]);
    const StringHandle empty =
        gpAPIHUD != nullptr ? gpAPIHUD->FindStringFromCRC(ChallengeManager::kEmptyTextCRC) : 0xFFFFFFFFu;
    // The texts are looked up again now that the level's strings are loaded (the manager's Init
    // runs with the main package, before them).
    if (const ChallengeDescArgs* rec = ChallengeManager::FindRecordByIndex(muiChallenge); rec != nullptr && gpAPIHUD != nullptr) {
        const std::pair<StringHandle*, uint32_t> texts[] = {
            {&mInfo.hTitle, rec->auiWords[10]}, {&mInfo.hSubtitle, rec->auiWords[11]}, {&mInfo.hFourth, rec->auiWords[15]}};
        for (const auto& [h, id] : texts) {
            // A record without a text id keeps the handle that GetChallengeInfo supplied.
            if (id != 0xFFFFFFFFu) *h = gpAPIHUD->FindStringFromCRC(id);
        }
    }
    // Texts still unresolved take the empty text's handle. Without a HUD interface that handle is
    // itself 0xFFFFFFFF, so they stay invalid.
    for (StringHandle* h : {&mInfo.hTitle, &mInfo.hFourth, &mInfo.hSubtitle}) {
        if (*h == 0xFFFFFFFFu) *h = empty;
    }
}

void ChallengeControl::Reset() {
    muiMedal = 3;
    // Has to run before the tracked flag is cleared below; outside challenge mode the call would
    // otherwise return early and the display would keep the old medal.
    UpdateMedalVisual();
    PlayerData::smuiKilledEnemiesInChallenge = 0;
    GameManager::smbIsCurrentChallengeTracked = 0;
    HUDManager::ShowHUDElement(kResultElement, false);
}

// Challenge mode forces difficulty 1, so its run counts. Outside it the difficulty is left alone
// and the run counts only if it is already 1. EndChallenge reads mucCounted to decide whether a
// medal can be kept.
void ChallengeControl::StartChallenge() {
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
    ChallengeManager::smhCurrentChallenge = SelfHandle();
    const bool mode = GameManager::smiChallengeMode != 0;
    if (mode) {
        InitStatus();
        AddForcedAction();
        muiSavedDifficulty = GameManager::smuiGameplayDifficulty;
        GameManager::smuiGameplayDifficulty = 1;
        if (gpAPILogic != nullptr) gpAPILogic->SetMultiValueState(0, 1);
        GameManager::smiLowestDifficultyInSession = std::min(GameManager::smiLowestDifficultyInSession, 1);
        mucCounted = 1;
        Waypoints(true);
    } else {
        mucCounted = GameManager::smuiGameplayDifficulty == 1 ? 1 : 0;
        // Only a counted run is announced; at another difficulty the challenge starts without a
        // notification.
        if (mucCounted != 0) {
            HUDNotificationParams note;
            note.ucType = 2;
            note.uiValue = muiChallenge;
            note.hRequester = kInvalidGameObjHandle;
            note.fTime = 0.0f;
            HUDManagerVK3380::QueueNotification(&note);
        }
        // Outside challenge mode the forced HUD action is held only while the challenge is
        // tracked, and kMsg_TrackChallenge adds it again.
        RemoveForcedAction();
    }
    GameManager::smbChallengeCompleted = 0;
    if (mode) DebugPauseControl::DisplayChallengeInfoScreen(false);
    VK_LOG("challenge", "F%u start %u type %u counted %u mode %u", camlog::Frame(), muiChallenge, mInfo.uiType,
           unsigned(mucCounted), mode ? 1u : 0u);
}

void ChallengeControl::InitStatus() {
    struct {
        StringHandle hTitle;
        uint32_t uiType;
    } init{mInfo.hTitle, mInfo.uiType};
    HUDManager::SendMessageHUD(kMedalElement, kMsg_InitChallengeMedal, &init);
}

void ChallengeControl::UpdateMedalVisual() {
    // An untracked challenge outside challenge mode has no medal on display. Changes still collect
    // in muiMedal, and kMsg_TrackChallenge sends the present one when tracking begins.
    if (GameManager::smbIsCurrentChallengeTracked == 0 && GameManager::smiChallengeMode == 0) return;
    uint32_t medal = muiMedal;
    HUDManager::SendMessageHUD(kMedalElement, kMsg_SetChallengeMedal, &medal);
}

void ChallengeControl::HandleChallengeSetMedal(uint32_t medal) {
    // A repeated medal is ignored, so the same value can be reported again and again without new
    // HUD messages or a second ending.
    if (medal == muiMedal) return;
    if (medal != 0) {
        muiMedal = medal;
        VK_LOG("challenge", "F%u medal %u %u", camlog::Frame(), muiChallenge, medal);
        UpdateMedalVisual();
    } else {
        muiMedal = 0;
        EndChallenge();
    }
}

// Ends the challenge without comparing medals, so a run that holds medal 3 and finishes with 3
// still ends, where HandleChallengeSetMedal would return.
void ChallengeControl::HandleChallengeEnd(uint32_t medal) {
    muiMedal = medal;
    EndChallenge();
}

void ChallengeControl::EndChallenge() {
    // A run that does not count loses its medal whatever its value. This comes first because the
    // HUD messages and the status below depend on muiMedal.
    if (mucCounted == 0) muiMedal = 0;
    const bool mode = GameManager::smiChallengeMode != 0;
    const bool tracked = GameManager::smbIsCurrentChallengeTracked != 0;
    const uint32_t previous = ChallengeManager::MedalOf(mInfo.uiBest, mInfo.auiLimits);
    if (mode || !tracked) {
        HUDManager::ShowHUDElement(kMedalElement, false);
    } else {
        if (muiMedal != 0) {
            // The reward covers only the step above the earlier medal. With previous 2 and a new 3
            // it is asked for 2 to 3; with a new 1 it is asked for 2 to 2.
            const uint32_t to = std::max(previous, muiMedal);
            uint32_t won[3] = {muiMedal, ChallengeManager::GetReward(mInfo, previous, to),
                               ChallengeManager::GetGoldenReward(mInfo, previous, to)};
            HUDManager::SendMessageHUD(kMedalElement, kMsg_ChallengeSucceeded, won);
        } else {
            HUDManager::SendMessageHUD(kMedalElement, kMsg_HideChallengeMedal, nullptr);
        }
        RemoveForcedAction();
    }
    GameManager::smbChallengeCompleted = 1;
    GameManager::smbIsCurrentChallengeTracked = 0;
    const uint32_t value = GetCurrentChallengeValue();
    VK_LOG("challenge", "F%u end %u value %u medal %u", camlog::Frame(), muiChallenge, value, muiMedal);
    uint8_t payload[12] = {};
    uint32_t status = 0;
    bool post = true;
    // A run without a medal posts status 2 in every case. A run with one posts only if it improves
    // the stored best, so post is cleared and set again in the loop.
    if (muiMedal == 0) {
        status = 2;
    } else {
        post = false;
        for (uint32_t i = 0; i + 1 < ChallengeManager::kChallengeCount; ++i) {
            ChallengeManager::ChallengeDesc& c = ChallengeManager::smChallengeDesc[i];
            if (c.uiIndex != muiChallenge) continue;
            // Lower values are better. kNoValue means no result so far, so it is tested separately
            // and a first result is stored whatever its size.
            if (value < c.uiBest || c.uiBest == ChallengeManager::kNoValue) {
                c.uiBest = value;
                const uint32_t m = ChallengeManager::MedalOf(value, c.auiLimits);
                // The medal is rated again from the value: medal 1 gives status 3 and medal 3
                // gives 5, while a value that earns none gives 2, the same as a failed run.
                status = m == 0 ? 2 : 2 + m;
                post = true;
            }
            break;
        }
    }
    // The payload holds the challenge at byte 0, the status at 4 and a single byte 9 at 8; the
    // last three bytes stay zero. Without a logic interface or manager object, the same three
    // values go straight to the static handler, so the state is not lost.
    if (post && gpAPILogic != nullptr && ChallengeManager::shChallengeManagerHandle != kInvalidGameObjHandle) {
        std::memcpy(payload, &muiChallenge, 4);
        std::memcpy(payload + 4, &status, 4);
        payload[8] = 9;
        gpAPILogic->PostMessage(ChallengeManager::shChallengeManagerHandle, nullptr, kMsg_SetChallengeState, payload,
                                sizeof payload, EngineStates_e(0xFFFFFFFFu));
    } else if (post) {
        ChallengeManager::HandleSetChallengeState(muiChallenge, status, 9);
    }
    // Only challenge mode ends on a result screen with the game paused; outside it play goes on.
    if (mode) {
        GameManager::smuiGameplayDifficulty = muiSavedDifficulty;
        if (gpAPILogic != nullptr) gpAPILogic->SetMultiValueState(0, muiSavedDifficulty);
        GameManager::smiLowestDifficultyInSession =
            std::min(GameManager::smiLowestDifficultyInSession, int32_t(muiSavedDifficulty));
        HUDChallengeInfo info;
        GetHudChallengeInfo(info);
        HUDManager::SendMessageHUD(kResultElement, kMsg_SetChallengeResultInfo, &info);
        HUDManager::ShowHUDElement(kResultElement, true);
        DebugPauseControl::PauseGame(true);
    }
    ChallengeManager::smhCurrentChallenge = kInvalidGameObjHandle;
    Waypoints(false);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
}

// Past the widest limit the shown value is one less than the real one: with a limit of 60, 61 is
// shown as 60, and 60 itself is shown unchanged.
uint32_t ChallengeControl::GetCurrentChallengeDisplayValue() {
    const uint32_t v = GetCurrentChallengeValue();
    return v > mInfo.auiLimits[0] ? v - 1 : v;
}

// Medal 1 reads entry 0 and medal 3 entry 2. Medal 0 and numbers above 3 have no limit and give
// 0xFFFFFFFF.
uint32_t ChallengeControl::GetMedalValue(uint32_t medal) {
    return medal >= 1 && medal <= 3 ? mInfo.auiLimits[medal - 1] : 0xFFFFFFFFu;
}

void ChallengeControl::GetHudChallengeInfo(HUDChallengeInfo& out) {
    out = HUDChallengeInfo{};
    out.hName = mInfo.hTitle;
    out.hDescription = mInfo.hFourth;
    out.hThird = mInfo.hSubtitle;
    out.uiUnused = mhReason;
    out.uiType = mInfo.uiType;
    const bool running = ChallengeManager::smhCurrentChallenge == SelfHandle();
    // 0 while this control is the running challenge, otherwise 2 with a medal and 1 without.
    out.ucResult = running ? 0 : muiMedal != 0 ? 2 : 1;
    out.uiPreviousMedal = ChallengeManager::MedalOf(mInfo.uiBest, mInfo.auiLimits);
    out.uiNewMedal = ChallengeManager::MedalOf(GetCurrentChallengeValue(), mInfo.auiLimits);
    for (uint32_t m = 1; m <= 3; ++m) out.auiMedalValues[m - 1] = GetMedalValue(m);
    out.uiMedalValue0 = GetMedalValue(0);
    out.uiObjectivesDone = GetCurrentMainObjectiveCount();
    out.uiObjectivesTotal = mInfo.uiTarget;
    out.uiReward = ChallengeManager::GetReward(mInfo, out.uiPreviousMedal, out.uiNewMedal);
    out.uiGoldenReward = ChallengeManager::GetGoldenReward(mInfo, out.uiPreviousMedal, out.uiNewMedal);
    out.uiBestValue = mInfo.uiBest;
    out.uiDisplayValue = GetCurrentChallengeDisplayValue();
    out.ucPauseDetail = 0;
}

void ChallengeControl::SendStatus(uint8_t kind, uint32_t count, uint32_t target, uint32_t third, uint32_t fourth) {
    // The layout is packed: the kind at byte 0 and the words at 1, 5, 9 and 13. These places are
    // unaligned, hence memcpy; a plain struct would normally be padded to 20 bytes.
    uint8_t bytes[17] = {};
    bytes[0] = kind;
    std::memcpy(bytes + 1, &count, 4);
    std::memcpy(bytes + 5, &target, 4);
    std::memcpy(bytes + 9, &third, 4);
    std::memcpy(bytes + 13, &fourth, 4);
    HUDManager::SendMessageHUD(kMedalElement, kMsg_UpdateChallengeStatus, bytes);
}

void ChallengeControl::Waypoints(bool on) {
    if (gpAPILogic == nullptr) return;
    GetObjParams query;
    query.muiFlags = kGetObj_TypeMask | kGetObj_Identifier;
    // WaypointDistance selects by the same identifier; the two must stay equal, or the waypoints
    // switched on here are not the ones measured there.
    query.muiIdentifier = kWaypointGroup;
    gpAPILogic->SendMessage(kGameObjHandle_NextAfter, &query,
                            on ? kMsg_WaypointChallengeStarted : kMsg_WaypointChallengeEnded, nullptr);
}

// An invalid handle starts a search and receives the winner. Passed in again, it makes later calls
// ask that waypoint alone, so a closer one goes unnoticed until the caller resets the handle.
uint32_t ChallengeControl::WaypointDistance(GameObjHandle& nearest) {
    if (gpAPILogic == nullptr || gpAPIGameObj == nullptr) return 0;
    float best = 3.0e37f;
    if (nearest == kInvalidGameObjHandle) {
        GetObjParams query;
        query.muiFlags = kGetObj_TypeMask | kGetObj_Identifier;
        query.muiIdentifier = kWaypointGroup;
        for (GameObjHandle h = gpAPIGameObj->GetGameObj(kGameObjHandle_First, &query); h != kInvalidGameObjHandle;
             h = gpAPIGameObj->GetGameObj(kGameObjHandle_Next, &query)) {
            // Set afresh for each waypoint, so one that does not answer stays at the ceiling and
            // cannot win.
            float d = 3.0e37f;
            gpAPILogic->SendMessage(h, nullptr, kMsg_WaypointDistance, &d);
            if (d < best) {
                best = d;
                nearest = h;
            }
        }
    } else {
        gpAPILogic->SendMessage(nearest, nullptr, kMsg_WaypointDistance, &best);
    }
    // The fraction is cut, so 12.9 gives 12. No answer, or a distance not above 0, gives 0.
    return best < 3.0e37f && best > 0.0f ? uint32_t(best) : 0;
}

int32_t ChallengeControl::HandleMessage(uint32_t message, void* data) {
    // Cases that return 1 end here; those that break are passed on to BaseLogic as well.
    switch (message) {
        case kMsg_IsChallengeRunCounted:
            if (data != nullptr) *static_cast<uint8_t*>(data) = mucCounted;
            return 1;
        case kMsg_ChallengeDifficultyChanged:  // the run is voided
            // The challenge keeps running, but EndChallenge will finish it with medal 0.
            mucCounted = 0;
            return 1;
        case kMsg_RespawnReset:
            if (!IsCurrent()) break;
            // At the challenge's own checkpoint the run is only prepared again; kMsg_Respawned
            // starts it later. Anywhere else, outside challenge mode, the run is lost. A medal of
            // 0 is skipped there, so a run already lost does not end twice.
            if (RespawnAtStart()) {
                ReloadInfo();
                Reset();
                HUDManager::ShowHUDElement(kMedalElement, false);
            } else if (GameManager::smiChallengeMode == 0 && muiMedal != 0) {
                muiMedal = 0;
                EndChallenge();
            }
            return 1;
        case kMsg_UpdateChallengeMedalVisual:
            UpdateMedalVisual();
            return 1;
        case kMsg_InitChallengeControl: {
            if (data == nullptr) return 1;
            const ChallengeDescArgs* rec = nullptr;
            // data points to a pointer to the record, not to the record, so the pointer itself is
            // copied out first.
            std::memcpy(&rec, data, sizeof rec);
            if (rec == nullptr) return 1;
            muiChallenge = rec->auiWords[0];
            GameManager::SetChallengeSectionIndex(GameManager::smuiCheckpointLevelSection, GameManager::smuiCheckpointIndex);
            GameManager::smuiCurrentChallenge = muiChallenge;
            GameManager::smhCurrentChallengeControl = SelfHandle();
            // With the player already spawned the challenge starts at once. Otherwise the respawn
            // messages take over: kMsg_RespawnReset prepares the run and kMsg_Respawned starts it.
            if (GameManager::smuiSpawnStatus == GameManager::kSpawn_Spawned) {
                ReloadInfo();
                Reset();
                StartChallenge();
            }
            return 1;
        }
        case kMsg_StartChallenge:
            StartChallenge();
            return 1;
        case kMsg_Respawned:  // the respawn finished
            if (IsCurrent() && RespawnAtStart() && gpAPILogic != nullptr) {
                // The start is posted to this object with a delay of 1.0 on unscaled time, so
                // slowed game time does not stretch the wait. kMsg_StartChallenge above then runs
                // it.
                gpAPILogic->PostDelayedMessage(kGameObjHandle_Self, nullptr, kMsg_StartChallenge, nullptr, 0, 30,
                                               kMsgTimeDelay_UnscaledMeasuredTime, 1.0f, 4);
            }
            break;
        case kMsg_GetHudChallengeInfo:
            // A control that is not current leaves data untouched but still answers 1, so the
            // return value does not tell the sender whether the record was filled.
            if (IsCurrent() && data != nullptr) GetHudChallengeInfo(*static_cast<HUDChallengeInfo*>(data));
            return 1;
        case kMsg_EndChallenge:
            if (IsCurrent()) EndChallenge();
            return 1;
        case kMsg_ChallengeInfoConfirmed:  // the player took the challenge on from its information screen
        case kMsg_TrackChallenge:
            // Must be set before UpdateMedalVisual, which sends nothing outside challenge mode
            // while the flag is clear.
            GameManager::smbIsCurrentChallengeTracked = 1;
            InitStatus();
            UpdateStatus();
            UpdateMedalVisual();
            Waypoints(true);
            AddForcedAction();
            return 1;
        case kMsg_UntrackChallenge:
            // Only the display ends: the run, its medal and its waypoints carry on.
            GameManager::smbIsCurrentChallengeTracked = 0;
            HUDManager::SendMessageHUD(kMedalElement, kMsg_HideChallengeMedal, nullptr);
            RemoveForcedAction();
            return 1;
        case kMsg_StopChallenge:
            if (!IsCurrent()) return 1;
            // The reason is held only around EndChallenge, so that result information built there
            // can carry it, and is reset below. With no data it stays 0xFFFFFFFF.
            if (data != nullptr) std::memcpy(&mhReason, data, sizeof mhReason);
            // Medal 0 means that the run is already lost, so it is not ended again.
            if (muiMedal != 0) {
                muiMedal = 0;
                EndChallenge();
            }
            mhReason = 0xFFFFFFFFu;
            return 1;
        default:
            break;
    }
    return BaseLogic::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(ChallengeControl)
