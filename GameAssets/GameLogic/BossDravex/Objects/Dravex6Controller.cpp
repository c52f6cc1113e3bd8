// The chip fight's controller.
#include "GameAssets/GameLogic/BossDravex/Objects/Dravex6Controller.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLPostedMessage.h"
#include "Engine/GameObj/GameObjectTypes.h"
#include "GameAssets/GameLogic/BossDravex/Boss/DravexActions.h"
#include "GameAssets/GameLogic/Common/Checkpoint/CheckpointUtil.h"
#include "GameAssets/GameLogic/Common/Manager/TimeScale/TimeScaleManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraManager.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Manager/InputManager.h"
#include "GameAssets/GameLogic/Main/Util/LogNames.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// Timer ids handed to TimerCreate in Init. Each equals the index of the maTimers slot that keeps
// the created timer, so ids and slots have to change together.
constexpr uint32_t kTimerWalk = 0, kTimerGrunt = 1;

// The flag lives in the first player's data, whichever hero is controlled at the moment. When that
// data does not exist yet the call does nothing.
void SetFightOver(bool over) {
    if (PlayerData::PlayerSpecificData* first = PlayerData::Hero(0)) first->bBossFightOver = over ? 1 : 0;
}

// Universe 2 gets an invalid handle without PlayerData being asked. Callers have to test the
// result, since both camera states skip their registration work when there is no manager.
GameObjHandle CameraManagerOfUniverse() {
    const uint32_t universe = UniverseManager::smuiControlledUniverse;
    return universe != 2 ? PlayerData::GetCameraManager(universe) : kInvalidGameObjHandle;
}

}  // namespace

// Only two states have functions; kState_Idle gets none here and is where both of them end.
// HandleMessage drives the changes: kMsg_DravexChargeRun opens the prompt,
// kMsg_DravexUnnamed9C63446D starts the camera, and a started grab, an ended grab or an ended
// time-scale request goes back to idle.
Dravex6Controller::Dravex6Controller(void* paramData) : BaseLogic(kStateCount, paramData) {
    SetStateFn(kState_PromptShown, UpdateFn(&Dravex6Controller::UpdatePromptShown),
               StateFn(&Dravex6Controller::EnterPromptShown), StateFn(&Dravex6Controller::ExitPromptShown));
    SetStateFn(kState_EndPodGrabCam, UpdateFn(&Dravex6Controller::UpdateEndPodGrabCam),
               StateFn(&Dravex6Controller::EnterEndPodGrabCam), StateFn(&Dravex6Controller::ExitEndPodGrabCam));
}

// Without the logic API the size is reported as unknown, and the fits check in HandleMessage lets
// an unknown size through. Only a known size that is too small blocks a payload access.
uint32_t Dravex6Controller::MsgSize() const {
    return gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : GLPostedMessage::kUnknownSize;
}

// 0xFFFFFFFF does double duty: it is the fallback given to the reader and the value for "no object
// named". The lookup runs anew on each call, so the position and handle queries in HandleMessage
// don't depend on anything cached in Init.
GameObjHandle Dravex6Controller::ObjectAt(uint32_t offset, uint32_t type) const {
    const camparams::Reader r(GetParamData(), "Dravex6Controller");
    const uint32_t crc = r.U32(offset, 0xFFFFFFFFu);
    if (crc == 0xFFFFFFFFu || gpAPIGameObj == nullptr) return kInvalidGameObjHandle;
    return gpAPIGameObj->FindGameObjFromCRC(type, crc);
}

GameObjHandle Dravex6Controller::StagePlace(uint32_t stage) const {
    // A u16 offset to the per-stage CRCs, bounded by the block; stages past the table have none.
    const camparams::Reader r(GetParamData(), "Dravex6Controller");
    if (stage >= kStageCount || !r.Valid() || r.Size() < kOffStagePlaces + 2) return kInvalidGameObjHandle;
    // Only the low 16 bits are the offset, and it counts from the field itself, not from the
    // block's start. With a stored 0x20 and stage 2, the CRC is read at kOffStagePlaces + 0x20 +
    // 8. A stored 0 means there is no table.
    const uint32_t rel = r.U32(kOffStagePlaces, 0) & 0xFFFFu;
    if (rel == 0) return kInvalidGameObjHandle;
    const uint32_t at = kOffStagePlaces + rel + 4 * stage;
    const uint32_t crc = r.U32(at, 0xFFFFFFFFu);
    if (crc == 0xFFFFFFFFu || gpAPIGameObj == nullptr) return kInvalidGameObjHandle;
    return gpAPIGameObj->FindGameObjFromCRC(257, crc);
}

void Dravex6Controller::SendActionList(uint32_t offset) const {
    dravexactions::SendBlockActions(GetParamData(), offset, "Dravex6Ctrl");
}

// Without a boss or the logic API the message is dropped silently. A caller that passes a buffer
// for an answer must therefore fill in a default first, as kAction_Dravex6CheckBoss does.
void Dravex6Controller::SendBoss(uint32_t message, void* data) const {
    if (mhBoss != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(mhBoss, nullptr, message, data);
}

// The message comes back through this object's own HandleMessage. Callers use it to put work off
// until after the current handler, with the delay given in frames.
void Dravex6Controller::PostToSelf(uint32_t message, uint32_t frames) {
    if (gpAPILogic == nullptr) return;
    gpAPILogic->PostDelayedMessage(kGameObjHandle_Self, nullptr, message, nullptr, 0, frames, MsgTimeDelayTypes_e(2), 0.0f, 0);
}

// Copies position and orientation from one object to the other. If either handle is invalid the
// object stays where it is, so a stage with no place in the block leaves the boss standing.
void Dravex6Controller::PlaceAt(GameObjHandle object, GameObjHandle at) {
    if (gpAPIGameObj == nullptr || object == kInvalidGameObjHandle || at == kInvalidGameObjHandle) return;
    BUVector3 up, front, pos;
    gpAPIGameObj->GetPos(at, nullptr, nullptr, &up, &front, &pos);
    gpAPIGameObj->SetPos(object, nullptr, &up, &front, &pos);
}

void Dravex6Controller::Init() {
    BaseLogic::Init();
    mhBoss = kInvalidGameObjHandle;
    if (gpAPIGameObj != nullptr) {
        mhSelf = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
        gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, 0xA000);
        // Created as the fight has them; nothing here starts them.
        maTimers[0] = gpAPIGameObj->TimerCreate(kGameObjHandle_Self, nullptr, kTimerWalk);
        maTimers[1] = gpAPIGameObj->TimerCreate(kGameObjHandle_Self, nullptr, kTimerGrunt);
    }
    mbBossSpawned = mbLateActionsPending = 0;
    SetNextState(kState_Idle);
    // The boss and the end camera are looked up once and kept. The boss handle stays valid for
    // this code while the boss is inactive, which is why KillDravex and SpawnDravex ask IsActive
    // instead of testing the handle alone.
    mhBoss = ObjectAt(kOffBossCRC, 258);
    mhEndCamera = ObjectAt(kOffEndCameraCRC);
}

void Dravex6Controller::PostInit() {
    BaseLogic::PostInit();
    const camparams::Reader r(GetParamData(), "Dravex6Controller");
    uint32_t count = 0;
    // Asked with an element size of 0, this call is only after the element count.
    r.ArrayElement(kOffSpots, 0, 0, &count);
    // All kSpotCount slots are reset, including those past the block's count. NearestFreeSpot
    // scans the whole array and relies on the invalid handle to pass over the unused ones.
    for (uint32_t i = 0; i < kSpotCount; ++i) {
        SchmuSpotDesc& s = maSpots[i];
        s.hSpot = kInvalidGameObjHandle;
        s.bTaken = 0;
        if (i >= count) continue;
        // Each element: its 12-byte header, then the spot's name CRC.
        const uint32_t at = r.ArrayElement(kOffSpots, i, 16, nullptr);
        const uint32_t crc = at != 0 ? r.U32(at + 12, 0xFFFFFFFFu) : 0xFFFFFFFFu;
        if (crc == 0xFFFFFFFFu || gpAPIGameObj == nullptr) continue;
        s.hSpot = gpAPIGameObj->FindGameObjFromCRC(257, crc);
        // The position is read once and cached, so the distance test in NearestFreeSpot treats the
        // spots as fixed. A spot object that moved later would still be judged by this position.
        s.vPos = dravexactions::PosOf(s.hSpot);
    }
}

// An inactive boss is left alone, and mbBossSpawned then keeps its value. The flag is cleared only
// when this call really switches the boss off.
void Dravex6Controller::KillDravex() {
    if (gpAPIGameObj == nullptr || mhBoss == kInvalidGameObjHandle) return;
    if (!gpAPIGameObj->IsActive(mhBoss, nullptr)) return;
    gpAPIGameObj->Activate(mhBoss, nullptr, 0);
    mbBossSpawned = 0;
}

// Activates the boss if needed, puts it at the stage's place and tells it who controls it and
// which stage runs. muiPhase must already hold the new stage. An already active boss in stage 3,
// for example, gets both messages but keeps its position.
void Dravex6Controller::SpawnDravex() {
    if (gpAPIGameObj == nullptr || gpAPILogic == nullptr || mhBoss == kInvalidGameObjHandle) return;
    bool place = true;
    if (!gpAPIGameObj->IsActive(mhBoss, nullptr)) {
        gpAPIGameObj->Activate(mhBoss, nullptr, 1);
    } else {
        // An active boss is placed again only in stage 2.
        place = muiPhase == 2;
    }
    if (place) PlaceAt(mhBoss, StagePlace(muiPhase));
    const GameObjHandle self = mhSelf;
    gpAPILogic->PostMessage(mhBoss, nullptr, kMsg_Activate, &self, 4, kPostQueue_Auto);
    // The boss gets a pointer to a copy, so a handler writing through it cannot change muiPhase.
    uint32_t phase = muiPhase;
    SendBoss(kMsg_DravexSetPhase, &phase);
}

// Applies the setup of the current stage without changing muiPhase. It also runs again for the
// same stage when a grab ends, so whatever is added here must bear repeating.
void Dravex6Controller::HandlePhaseSwitch() {
    if (muiPhase < kStageCount) VK_LOG("boss", "F%u Dravex6Ctrl stage %u", camlog::Frame(), muiPhase);
    const GameObjHandle hero = PlayerData::GetObjControlled();
    switch (muiPhase) {
        case 0: SendActionList(kOffStage0Actions); break;
        case 1: SendActionList(kOffStage1Actions); break;
        case 2:
            SendActionList(kOffStage2Actions);
            // Hero and boss are both placed before the charge is ordered, so the charge starts
            // from the stage's positions and not from where the last stage left them.
            PlaceAt(hero, ObjectAt(kOffHeroPlace2CRC));
            PlaceAt(mhBoss, StagePlace(muiPhase));
            SendBoss(kMsg_DravexChargeNext, nullptr);
            break;
        case 3: {
            uint8_t off = 0, on = 1;
            if (hero != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(hero, nullptr, kMsg_DisableMainAbility, &off);
            SendActionList(kOffStage3Actions);
            uint32_t phase = muiPhase;
            // On a normal spawn or stage step the boss has already been given this phase. Sending
            // it here as well covers the callers that only run HandlePhaseSwitch, such as
            // kMsg_BossPhaseChanged.
            SendBoss(kMsg_DravexSetPhase, &phase);
            SendBoss(kMsg_DravexSetStandStillDone, &on);
            break;
        }
        case 4:
            SendActionList(kOffStage4Actions);
            PlaceAt(hero, ObjectAt(kOffHeroPlace4CRC));
            SendBoss(kMsg_DravexDecide, nullptr);
            break;
        default: break;
    }
    // Runs for every phase value, even one with no case above, so any stage setup clears the flag
    // that kMsg_DravexUnnamed920BA091 sets.
    SetFightOver(false);
}

// Returns the index of the closest free spot more than 5 units from the hero, or -1. Squared
// distances avoid the root: with 16, 36 and 100 the first is too near and the second wins. On a
// tie the lower index stays. The negated test also throws out a NaN distance.
int32_t Dravex6Controller::NearestFreeSpot(const SchmuSpotDesc* spots, uint32_t count, const BXVector3& hero) {
    int32_t best = -1;
    float bestD2 = 0.0f;
    for (uint32_t i = 0; i < count; ++i) {
        if (spots[i].hSpot == kInvalidGameObjHandle || spots[i].bTaken != 0) continue;
        const float d2 = (spots[i].vPos - hero).SquaredLength();
        if (!(d2 > 25.0f)) continue;
        if (best < 0 || d2 < bestD2) best = int32_t(i), bestD2 = d2;
    }
    return best;
}

// Choosing and reserving happen together, so two requests in a row cannot get the same spot. It
// stays taken until kMsg_FreeSchmuTarget returns its handle; when no spot qualifies the answer is
// an invalid handle.
GameObjHandle Dravex6Controller::GetValidSchmuSpot() {
    const int32_t i = NearestFreeSpot(maSpots, kSpotCount, dravexactions::PosOf(PlayerData::GetObjControlled()));
    if (i < 0) return kInvalidGameObjHandle;
    maSpots[i].bTaken = 1;
    return maSpots[i].hSpot;
}

int32_t Dravex6Controller::HandleMessage(uint32_t message, void* data) {
    const uint32_t size = MsgSize();
    auto fits = [data, size](uint32_t need) { return data != nullptr && (size == GLPostedMessage::kUnknownSize || size >= need); };
    // The message counts as handled even if the buffer cannot take the handle, in which case
    // nothing is written.
    auto answer = [&](GameObjHandle h) {
        if (fits(4)) std::memcpy(data, &h, 4);
        return int32_t(1);
    };
    const GameObjHandle hero = PlayerData::GetObjControlled();
    auto toHero = [&](uint32_t msg, void* payload) {
        if (hero != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(hero, nullptr, msg, payload);
    };
    switch (message) {
        case kMsg_DravexCtrlSpawnBoss: {
            // Compared unsigned: no current checkpoint reads as -1 and passes.
            const uint32_t index = CheckpointUtil::GetCurrentCheckpointIndex();
            if (index > kSpawnCheckpointAfter) {
                SpawnDravex();
                HandlePhaseSwitch();
            } else {
                VK_LOG("boss", "F%u Dravex6Ctrl spawn refused at checkpoint %u", camlog::Frame(), index);
            }
            return 1;
        }
        case kMsg_BossPhaseChanged:
            // A payload that is missing or too short leaves muiPhase as it was, and the current
            // stage's setup is then simply run again.
            if (fits(4)) std::memcpy(&muiPhase, data, 4);
            HandlePhaseSwitch();
            return 1;
        case kMsg_LevelRespawned:
            if (mbBossSpawned) KillDravex();
            return 1;
        case kMsg_DravexCtrlDeactivateBoss: KillDravex(); return 1;
        case kMsg_DravexCtrlAnnounce: SendBoss(kMsg_DravexResume, nullptr); return 1;
        case kMsg_DravexGrabEnded:
            // The stage number stays the same: after the grab-end list, the setup of the running
            // stage is applied once more. In stage 2 that means hero and boss are placed again and
            // a new charge is ordered.
            SetNextState(kState_Idle);
            SendActionList(kOffGrabEndActions);
            HandlePhaseSwitch();
            return 1;
        case kMsg_DravexGrabRamDone:
            // Second half of kAction_Dravex6CheckBoss: the list held back there goes out now.
            // Clearing the flag makes it a single send, however often this message arrives.
            if (mbLateActionsPending) {
                SendActionList(kOffLateActions);
                mbLateActionsPending = 0;
            }
            return 1;
        case kMsg_DravexChargeRun: SetNextState(kState_PromptShown); return 1;
        case kMsg_DravexUnnamed9C63446D: SetNextState(kState_EndPodGrabCam); return 1;
        case kMsg_DravexGrabStarted:
        case kMsg_TimeScaleRequestEnded: SetNextState(kState_Idle); return 1;
        case kMsg_DravexFinishInput:
            // Stages 1 and 4 have lists of their own; every other stage, such as 2, shares
            // kOffFinishActions.
            SendActionList(muiPhase == 4 ? kOffFinish4Actions : muiPhase == 1 ? kOffFinish1Actions : kOffFinishActions);
            return 1;
        case kMsg_DravexWalkArrived: SendActionList(kOffArrivedActions); return 1;
        case kMsg_DravexUnnamed920BA091:
            SetFightOver(true);
            VK_LOG("boss", "F%u Dravex6Ctrl fight over", camlog::Frame());
            SendActionList(kOffFightOverActions);
            return 1;
        case kMsg_TeleportBossToStart:
            if (gpAPIGameObj != nullptr && mhBoss != kInvalidGameObjHandle) {
                const BUVector3 at = dravexactions::PosOf(ObjectAt(kOffStompSpotCRC));
                BUVector3 up, front;
                // Only the position comes from the spot. The boss's present orientation is read
                // first and written back unchanged.
                gpAPIGameObj->GetPos(mhBoss, nullptr, nullptr, &up, &front, nullptr);
                gpAPIGameObj->SetPos(mhBoss, nullptr, &up, &front, &at);
            }
            return 1;
        case kMsg_Dravex6LockInput:
            // AddMask's result has to be kept, because ExitPromptShown needs it to take this same
            // mask off again.
            muiInputMask = GameStateManager::smInputMask.AddMask(kPromptMask, kPromptMaskPriority);
            VK_LOG("boss", "F%u Dravex6Ctrl input mask %u", camlog::Frame(), muiInputMask);
            return 1;
        // Arrives three frames after the button was seen. It sends 1 with kMsg_DisableMainAbility,
        // the counterpart of the 0 sent when the prompt opened.
        case kMsg_Dravex6PromptAnswered: {
            uint8_t on = 1;
            toHero(kMsg_DisableMainAbility, &on);
            toHero(kMsg_DecoyDismiss, nullptr);
            return 1;
        }
        case kMsg_Dravex6ReplaceHero:
            if (gpAPIGameObj != nullptr && hero != kInvalidGameObjHandle) {
                BUVector3 up, front, pos;
                gpAPIGameObj->GetPos(hero, nullptr, nullptr, &up, &front, &pos);
                gpAPIGameObj->SetPos(hero, nullptr, &up, &front, &pos);
            }
            toHero(kMsg_PromptClosed, nullptr);
            VK_LOG("boss", "F%u Dravex6Ctrl prompt closed", camlog::Frame());
            return 1;
        case kMsg_DravexUnnamed6FF2A522: {
            GameObjHandle target = kInvalidGameObjHandle;
            // The target handle is the second word of an 8-byte payload. A shorter payload leaves
            // it invalid and nothing is sent.
            if (fits(8)) std::memcpy(&target, static_cast<const uint8_t*>(data) + 4, 4);
            if (target != kInvalidGameObjHandle && gpAPILogic != nullptr) {
                gpAPILogic->SendMessage(target, nullptr, kMsg_AnimReplay, nullptr);
                gpAPILogic->SendMessage(target, nullptr, kMsg_SetAnimSpeed, mauiAnimSpeedRecord);
            }
            return 1;
        }
        case kMsg_GetSchmuSpot: return answer(GetValidSchmuSpot());
        // Releases a spot reserved by GetValidSchmuSpot. A handle that matches no slot changes
        // nothing.
        case kMsg_FreeSchmuTarget: {
            GameObjHandle spot = kInvalidGameObjHandle;
            if (fits(4)) std::memcpy(&spot, data, 4);
            for (SchmuSpotDesc& s : maSpots) {
                if (s.hSpot == spot) {
                    s.bTaken = 0;
                    break;
                }
            }
            return 1;
        }
        case kMsg_GetBossHandle: return answer(mhBoss);
        case kMsg_GetWalkTarget: return answer(ObjectAt(kOffWalkTargetCRC));
        case kMsg_IsWalkAllowed:
            if (fits(1)) std::memcpy(data, &mbWalkAllowed, 1);
            return 1;
        case kMsg_GetThrownLandingSpot: return answer(ObjectAt(kOffLandingSpotCRC));
        case kMsg_GetThrowSpot: return answer(ObjectAt(kOffThrowSpotCRC));
        case kMsg_GetNearestGrabPos: return answer(ObjectAt(kOffGrabPosCRC));
        case kMsg_GetStompSpot: return answer(ObjectAt(kOffStompSpotCRC));
        case kMsg_DravexUnnamed35AFD125:
            if (fits(12)) {
                const BXVector3 p = dravexactions::PosOf(ObjectAt(kOffPosQueryCRC, kGOType_Any));
                // Copying three plain floats writes exactly the 12 bytes that were checked,
                // whatever size BXVector3 has.
                const float xyz[3] = {p.x, p.y, p.z};
                std::memcpy(data, xyz, 12);
            }
            return 1;
        case kMsg_CutsceneObjectStart:
            if (data == nullptr || !fits(4)) return 0;
            // The caller's buffer is filled before it is passed on, so the boss's handler finds
            // its own handle in it.
            std::memcpy(data, &mhBoss, 4);
            SendBoss(message, data);
            return 1;
        default: return BaseLogic::HandleMessage(message, data);
    }
}

int32_t Dravex6Controller::HandleAction(DoActionData* data) {
    if (data == nullptr || data->pAction == nullptr) return 0;
    uint32_t action = 0, arg = 0;
    // The action's id sits at byte 4 of its record and its argument at byte 12. The argument is
    // read only for the three actions that use one, so no other record needs to be 16 bytes long.
    std::memcpy(&action, static_cast<const uint8_t*>(data->pAction) + 4, 4);
    switch (action) {
        case kAction_Dravex6StartStage: case kAction_Dravex6BossCommand: case kAction_DravexHold:
            std::memcpy(&arg, static_cast<const uint8_t*>(data->pAction) + 12, 4);
            break;
        default: break;
    }
    switch (action) {
        case kAction_Dravex6StartStage:
            // The stage is stored first because the posted spawn message reads it when it arrives.
            // That message still has to pass the checkpoint test, so mbBossSpawned records the
            // request, not an active boss.
            muiPhase = arg;
            PostToSelf(kMsg_DravexCtrlSpawnBoss, 0);
            mbBossSpawned = 1;
            return 1;
        case kAction_DravexNextStep: {
            // The boss hears of the broken chip while the old stage still holds, and only then of
            // the new one. From stage 2 the order is chip broken, phase 3, then stage 3's setup.
            // There is no upper limit: past stage 4 the setup just clears the fight-over flag.
            SendBoss(kMsg_DravexChipBroken, nullptr);
            muiPhase += 1;
            uint32_t phase = muiPhase;
            SendBoss(kMsg_DravexSetPhase, &phase);
            HandlePhaseSwitch();
            return 1;
        }
        case kAction_Dravex6BossCommand:
            if (arg == 18) SendBoss(kMsg_DravexAllowDecisions, nullptr);
            if (arg == 20) SendBoss(kMsg_DravexThrow, nullptr);
            return 1;
        case kAction_DravexHold: {
            uint8_t hold = arg != 0 ? 1 : 0;
            SendBoss(kMsg_DravexHold, &hold);
            return 1;
        }
        case kAction_Dravex6PromptEnd:
            // The flag outlives the prompt state; it is reset only when the next prompt opens, so
            // the answer can still be read here after the change to idle.
            if (mbPromptAnswered) PostToSelf(kMsg_Dravex6ReplaceHero, 0);
            TimeScaleManager::StopTimeScale(mhSelf, kPromptBlend);
            return 1;
        case kAction_Dravex6CheckBoss: {
            // Starts at 0 so that an unanswered question counts as not lethal. The boss may set
            // it; then the late list goes out at once, otherwise it waits for
            // kMsg_DravexGrabRamDone.
            uint8_t lethal = 0;
            SendBoss(kMsg_DravexUnnamed5FFDA0DA, &lethal);
            if (lethal != 0) SendActionList(kOffLateActions);
            mbLateActionsPending = lethal == 0 ? 1 : 0;
            return 1;
        }
        case kAction_DravexDeactivateBoss: KillDravex(); return 1;
        default: return 0;
    }
}

void Dravex6Controller::EnterPromptShown(uint32_t) {
    SendActionList(kOffPromptEnterActions);
    // The request is made under mhSelf, the same handle kAction_Dravex6PromptEnd uses to stop it.
    // Leaving the state does not stop the slowdown by itself.
    TimeScaleManager::StartTimeScale(kPromptScale, mhSelf, Enums::TimeScalePriority_e(kPromptTimePriority), 0, kPromptBlend,
                                     kPromptHold, kPromptBlend, kInvalidGameObjHandle, 1.0f);
    PostToSelf(kMsg_Dravex6LockInput, 1);
    mbPromptAnswered = 0;
    uint8_t off = 0;
    const GameObjHandle hero = PlayerData::GetObjControlled();
    if (hero != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(hero, nullptr, kMsg_DisableMainAbility, &off);
    VK_LOG("boss", "F%u Dravex6Ctrl prompt shown", camlog::Frame());
}

void Dravex6Controller::UpdatePromptShown(float) {
    if (gpAPIInput == nullptr) return;
    const uint32_t player = 0;
    // Inputs are numbered in one block per player, so the index is the player times the block
    // length plus the input. For player 0 that is just kPromptInput.
    if (!gpAPIInput->IsInputDown(player * InputManager::smuiLogicInputCount + kPromptInput, gpAPIInput->GetInputMask())) return;
    mbPromptAnswered = 1;
    SetNextState(kState_Idle);
    PostToSelf(kMsg_Dravex6PromptAnswered, 3);
    VK_LOG("boss", "F%u Dravex6Ctrl prompt answered", camlog::Frame());
}

void Dravex6Controller::ExitPromptShown(uint32_t) {
    // Always, answered or not: the hero's input is never left locked.
    GameStateManager::smInputMask.RemoveMask(muiInputMask);
    muiInputMask = 0;
    SendActionList(kOffPromptExitActions);
}

// Boss position plus three offsets from the block, each along one axis fixed by
// EnterEndPodGrabCam. The camera therefore follows the boss as it moves but does not swing round
// when the hero or the boss turns.
void Dravex6Controller::UpdateFixedCamPos() {
    if (gpAPIGameObj == nullptr || mhEndCamera == kInvalidGameObjHandle) return;
    const camparams::Reader r(GetParamData(), "Dravex6Controller");
    const BXVector3 pos = dravexactions::PosOf(mhBoss) + mvCamSide * r.F32(kOffCamSide, 0.0f) + mvCamUp * r.F32(kOffCamUp, 0.0f) +
                          mvCamForward * r.F32(kOffCamForward, 0.0f);
    gpAPIGameObj->SetPos(mhEndCamera, nullptr, &mvCamUp, &mvCamForward, &pos);
}

void Dravex6Controller::EnterEndPodGrabCam(uint32_t) {
    BXVector3 forward = dravexactions::PosOf(mhBoss) - dravexactions::PosOf(PlayerData::GetObjControlled());
    // With hero and boss at the same point there is no direction to normalize, and dividing by a
    // zero length would spoil the camera's axes. World z stands in.
    if (forward.Length() <= 1e-6f) {
        forward = BXVector3(0.0f, 0.0f, 1.0f);
    } else {
        forward.Normalize();
    }
    mvCamForward = forward;
    mvCamUp = BXVector3(0.0f, 1.0f, 0.0f);
    // The operand order sets the sign of the side offset. With forward (0, 0, 1) and up (0, 1, 0)
    // the side axis is (-1, 0, 0), so a positive offset moves the camera toward negative x.
    mvCamSide = mvCamForward.Cross(mvCamUp);
    // The camera is placed before it is registered, so the manager never takes it over at its old
    // position.
    UpdateFixedCamPos();
    const GameObjHandle manager = CameraManagerOfUniverse();
    if (manager == kInvalidGameObjHandle) return;
    RegisterCamData cam;
    cam.Set(mhEndCamera, kEndCamPriority, 0, 1, 0.0f, 2, 0.5f, 0, 0);
    CameraManager::RegisterCamera(manager, cam);
}

void Dravex6Controller::UpdateEndPodGrabCam(float) { UpdateFixedCamPos(); }

void Dravex6Controller::ExitEndPodGrabCam(uint32_t) {
    const GameObjHandle manager = CameraManagerOfUniverse();
    if (manager == kInvalidGameObjHandle) return;
    RegisterCamData cam;
    // The registration is found by priority, with no camera handle given. It must stay the same
    // kEndCamPriority that EnterEndPodGrabCam registered, or the end camera would remain in
    // charge.
    cam.uiPriority = kEndCamPriority;
    cam.uiLayer = 0;
    cam.hCamera = kInvalidGameObjHandle;
    CameraManager::UnregisterCamera(manager, cam);
}

GL_LOGIC_FACTORY(Dravex6Controller)
