// The main Dravex fight's controller.
#include "GameAssets/GameLogic/BossDravex/Objects/DravexController.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "Engine/Animation/ANCutScene.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/GameLogic/GLPostedMessage.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "Engine/GameObj/GOTimer.h"
#include "GameAssets/GameLogic/BaseGameplay/SpecialAbilitySystem/SpecialAbilityManager.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Util/TriggerUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// Names from the parameter block are looked up as kPlainType; the boss alone is looked up as
// k3dObjType. kCueType goes to the resource lookup, not to the object lookup.
constexpr uint32_t kPlainType = 257, k3dObjType = 258, kCueType = 23;
constexpr uint32_t kCameraCueSetName = 0x6510FD96u;
constexpr uint32_t kHUDPriority = 21;
constexpr float kLooseRadius = 100.0f;

// Copies byte by byte, so the offset need not be aligned. It checks no bounds: the caller must
// already know that four bytes lie at p.
uint32_t Rd32(const uint8_t* p) {
    uint32_t v = 0;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

// The handle tables hold -1 until PostInit and ResetSchmuSpots fill them. The block pointer and
// its size are set together, and only when the reader accepts the data; the helpers below take a
// null block as having no parameters.
DravexController::DravexController(void* paramData) : BaseLogic(0, paramData) {
    for (GameObjHandle& h : maSpawnPoints) h = kInvalidGameObjHandle;
    for (GameObjHandle& h : maGrabPoints) h = kInvalidGameObjHandle;
    for (GameObjHandle& h : maStompPoints) h = kInvalidGameObjHandle;
    for (GameObjHandle& h : maGooA) h = kInvalidGameObjHandle;
    for (GameObjHandle& h : maGooB) h = kInvalidGameObjHandle;
    const camparams::Reader r(paramData, "DravexController");
    if (r.Valid()) {
        mpBlock = static_cast<const uint8_t*>(paramData);
        muiBlockSize = r.Size();
    }
}

// The forced HUD action is held by HUDManager, so it has to be given back here or it would outlast
// this object. Each timer id is set to kNone once killed, which is the value the other timer
// helpers skip.
DravexController::~DravexController() {
    RemoveForcedHUDAction();
    if (gpAPIGameObj != nullptr) {
        for (uint32_t* t : {&muiStageTimer, &muiStillTimer}) {
            if (*t != kNone) gpAPIGameObj->TimerKill(*t);
            *t = kNone;
        }
    }
}

// Resolves a 16-bit offset that counts from the field's own position, not from the start of the
// block. A field at 0x40 holding 0x30 leads to 0x70, accepted for 4 bytes if the block has at
// least 0x74. Zero means absent and cannot be mistaken for a record, since a zero offset is
// refused. The sums are 64-bit so that they cannot wrap.
uint32_t DravexController::SubRecord(uint32_t field, uint32_t bytes) const {
    if (mpBlock == nullptr || uint64_t(field) + 2 > muiBlockSize) return 0;
    uint16_t rel = 0;
    std::memcpy(&rel, mpBlock + field, 2);
    if (rel == 0) return 0;
    const uint64_t at = uint64_t(field) + rel;
    return at + bytes <= muiBlockSize ? uint32_t(at) : 0;
}

// An index past the end or a missing list comes back as kNone, which FindPlain turns into an
// invalid handle, so callers can chain the two without a test between them.
uint32_t DravexController::ListCRC(uint32_t field, uint32_t index) const {
    // An element is a record: its 12-byte header, then the name CRC.
    const camparams::Reader r(mpBlock, "DravexController");
    const uint32_t at = r.ArrayElement(field, index, kListElementSize, nullptr);
    return at != 0 ? Rd32(mpBlock + at + 12) : kNone;
}

// Both 0 and kNone count as "no name" and are not looked up.
GameObjHandle DravexController::FindPlain(uint32_t crc) const {
    if (gpAPIGameObj == nullptr || crc == kNone || crc == 0) return kInvalidGameObjHandle;
    return gpAPIGameObj->FindGameObjFromCRC(kPlainType, crc);
}

// Resets the fight state, hands the strafe and crawl modules their arguments, finds the boss and
// creates the timers without starting them. The level's points are resolved later, in PostInit.
void DravexController::Init() {
    BaseLogic::Init();
    mhBoss = kInvalidGameObjHandle;
    if (gpAPIGameObj != nullptr) {
        // The resolved handle is kept because it is sent to the boss as the payload of
        // kMsg_Activate and compared with query results in StopLooseObjects.
        mhSelf = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
        gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, 0xA000);
    }
    // The hero the modules are handed to becomes their owner (it registers them).
    VKSplineStrafeArgs strafe;
    VKCrawlToDeathArgs crawl;
    const uint8_t* end = mpBlock + muiBlockSize;
    // SubRecord proves that the fixed part of each record fits in the block. Read then gets the
    // block's start and end as well, and if either step fails the module is initialised with null.
    const uint32_t strafeAt = SubRecord(kOffStrafeArgs, VKSplineStrafeArgs::kSize);
    const uint32_t crawlAt = SubRecord(kOffCrawlArgs, VKCrawlToDeathArgs::kSize);
    mStrafe.InitData(strafeAt != 0 && VKSplineStrafeArgs::Read(mpBlock + strafeAt, mpBlock, end, strafe) ? &strafe : nullptr);
    mCrawlToDeath.InitData(crawlAt != 0 && VKCrawlToDeathArgs::Read(mpBlock + crawlAt, mpBlock, end, crawl) ? &crawl : nullptr);
    muiLastSpot = 0;
    mbStageStarted = mbFinalEnded = mbSpotPending = 0;
    const camparams::Reader r(mpBlock, "DravexController");
    const uint32_t boss = r.U32(kOffBoss, kNone);
    // If the name is missing or not found, mhBoss stays -1. The fight logic still runs then, but
    // SendTo, DeactivateBoss and SpawnDravex do nothing for the boss.
    if (boss != kNone && gpAPIGameObj != nullptr) mhBoss = gpAPIGameObj->FindGameObjFromCRC(k3dObjType, boss);
    if (mhBoss == kInvalidGameObjHandle) VK_LOG("boss", "F%u DravexCtrl boss 0x%08X not found", camlog::Frame(), boss);
    muiStandStillCount = 0;
    if (gpAPIGameObj != nullptr) {
        // Two numbers belong to each timer: the handle kept here starts, stops and kills it, while
        // the id passed in (kTimer_Stage or kTimer_Still) is what HandleTimer compares when
        // message 5 arrives.
        muiStageTimer = gpAPIGameObj->TimerCreate(kGameObjHandle_Self, nullptr, kTimer_Stage);
        muiStillTimer = gpAPIGameObj->TimerCreate(kGameObjHandle_Self, nullptr, kTimer_Still);
    }
    muiHUDAction = kNone;
}

// Resolves the names of goo spots, grab points and spawn points to handles, leaving -1 for every
// entry the block does not supply.
void DravexController::PostInit() {
    BaseLogic::PostInit();
    ResetSchmuSpots();
    const camparams::Reader r(mpBlock, "DravexController");
    uint32_t count = 0;
    // Called for the count alone, with an element size of 0; the returned offset is ignored.
    r.ArrayElement(kOffGrabs, 0, 0, &count);
    for (uint32_t i = 0; i < kGrabCount; ++i) {
        maGrabPoints[i] = i < count ? FindPlain(ListCRC(kOffGrabs, i)) : kInvalidGameObjHandle;
        // The stomp points are the first kStompCount grab points, not a list of their own, so a
        // change to the order of the grab list also changes where the boss can stomp.
        if (i < kStompCount) maStompPoints[i] = maGrabPoints[i];
    }
    // Unlike the grab list, this is a bare row of CRC words without element headers. It is taken
    // whole or not at all: if fewer than kSpawnCount words fit, every spawn point is -1.
    // SpawnDravex indexes it by stage number.
    const uint32_t spawns = SubRecord(kOffSpawns, 4 * kSpawnCount);
    for (uint32_t i = 0; i < kSpawnCount; ++i) {
        maSpawnPoints[i] = spawns != 0 ? FindPlain(Rd32(mpBlock + spawns + 4 * i)) : kInvalidGameObjHandle;
    }
}

// ---------------------------------------------------------------------------------------------
// Helpers

GameObjHandle DravexController::Hero() const { return PlayerData::GetObjControlled(); }

// An invalid handle yields the origin, not an error, so the caller must test the handle where the
// difference matters, as StopLooseObjects does for the boss.
BXVector3 DravexController::PosOf(GameObjHandle h) const {
    BUVector3 x, y, z, pos(0.0f, 0.0f, 0.0f);
    if (h != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(h, nullptr, &x, &y, &z, &pos);
    return BXVector3(pos.x, pos.y, pos.z);
}

// `offset` is the position of the array field itself. The field must fit before it may be looked
// at, and IsInside must accept the array before its actions are sent, because both come from data.
void DravexController::SendActionList(uint32_t offset) {
    if (mpBlock == nullptr || uint64_t(offset) + 4 > muiBlockSize) return;
    const auto* list = reinterpret_cast<const GLArgBlockArray<GLActionArgs>*>(mpBlock + offset);
    if (!list->IsInside(mpBlock, mpBlock + muiBlockSize)) {
        VK_LOG("boss", "F%u DravexCtrl action list at 0x%X outside its block: none", camlog::Frame(), offset);
        return;
    }
    TriggerUtil::SendActions(*list, nullptr, mpBlock, mpBlock + muiBlockSize);
}

// Having no receiver is a normal case: the message is dropped without a log line, so callers need
// not test the handle first.
void DravexController::SendTo(GameObjHandle to, uint32_t message, void* data) {
    if (to != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(to, nullptr, message, data);
}

void DravexController::SendBoss(uint32_t message, void* data) { SendTo(mhBoss, message, data); }

// Queues the message instead of calling the handler, so it comes back through HandleMessage like
// one from outside.
void DravexController::PostSelfMsg(uint32_t message) {
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, message, nullptr, 0, kPostQueue_Auto);
}

// Besides hiding the boss this decides how the next SpawnDravex behaves: an inactive boss is
// placed at its spawn point and told its stage again.
void DravexController::DeactivateBoss() {
    if (mhBoss != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->Activate(mhBoss, nullptr, 0);
}

// The stored bit means "unavailable", so making a reward available clears it. Other flag bits are
// kept, and an index out of range is ignored.
void DravexController::SetRewardAvailable(uint32_t reward, bool available) {
    if (reward >= ChallengeManager::kRewardCount) return;
    uint8_t& flags = ChallengeManager::smRewardDesc[reward].ucFlags;
    flags = available ? uint8_t(flags & ~kRewardUnavailable) : uint8_t(flags | kRewardUnavailable);
}

// At most one forced action is held at a time. Stage 5 reaches this twice, through StartPhase4 and
// at the end of HandlePhaseSwitch; without the test the first id would be overwritten and could no
// longer be removed.
void DravexController::AddForcedHUDAction() {
    if (muiHUDAction != kNone) return;
    muiHUDAction = HUDManager::AddForceHUDAction(kHUDForcedLayer, kHUDForce_Hide, kHUDPriority);
}

// Going back to kNone makes repeated calls harmless: the destructor may run after
// TriggerFinalPhaseEnd has already removed the action.
void DravexController::RemoveForcedHUDAction() {
    if (muiHUDAction == kNone) return;
    HUDManager::RemoveForceHUDAction(kHUDForcedLayer, muiHUDAction);
    muiHUDAction = kNone;
}

// The reset comes first so that a timer already running or expired counts the full new interval.
// HandleTimer relies on this to restart the still timer from its own event.
void DravexController::StartTimer(uint32_t timer, float interval) {
    if (timer == kNone || gpAPIGameObj == nullptr) return;
    gpAPIGameObj->TimerReset(timer);
    gpAPIGameObj->TimerSetInterval(timer, interval);
    gpAPIGameObj->TimerStart(timer);
}

// Stops without killing: the handles stay usable, and a later stage can start the same timers
// again.
void DravexController::StopTimers() {
    if (gpAPIGameObj == nullptr) return;
    for (uint32_t t : {muiStageTimer, muiStillTimer}) {
        if (t != kNone) gpAPIGameObj->TimerStop(t);
    }
}

// ---------------------------------------------------------------------------------------------
// Messages

int32_t DravexController::HandleMessage(uint32_t message, void* data) {
    // Payload sizes are checked per message. kUnknownSize passes these checks, because then there
    // is nothing to compare with.
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : GLPostedMessage::kUnknownSize;
    // A payload known to be shorter than a handle is refused.
    const bool holdsWord = data != nullptr && (size == GLPostedMessage::kUnknownSize || size >= 4);
    // Queries are answered in the sender's own buffer: the handle overwrites the first word of
    // `data`. Without room nothing is written, yet the message still counts as handled.
    auto answer = [&](GameObjHandle h) {
        if (holdsWord) std::memcpy(data, &h, 4);
        return 1;
    };
    switch (message) {
        case 5: {
            if (data == nullptr || (size != GLPostedMessage::kUnknownSize && size < sizeof(Timer_MsgData))) return 0;
            Timer_MsgData t;
            std::memcpy(&t, data, sizeof t);
            return HandleTimer(t.uiId);
        }
        case kMsg_DravexClawStrike:
            // The dodge is closed before the hurt is requested. kMsg_DravexClawHoldStart opens it,
            // so the player's window runs from the hold to the strike.
            mStrafe.AllowDodge(false);
            mStrafe.RequestHurt();
            return 1;
        case kMsg_DravexClawHoldStart:
            mStrafe.AllowDodge(true);
            return 1;
        case kMsg_LevelRespawned:
            // Only stage 1 falls back to 0, where HandlePhaseSwitch does nothing; later stages
            // keep their number over a respawn.
            if (muiPhase == 1) muiPhase = 0;
            DeactivateBoss();
            return 1;
        case kMsg_DravexCtrlDeactivateBoss:
            DeactivateBoss();
            return 1;
        case kMsg_DravexCtrlRespawnBoss:
            // Deactivating first forces SpawnDravex down its inactive path, so the boss returns to
            // the stage's spawn point instead of staying where it stands.
            DeactivateBoss();
            SpawnDravex();
            return 1;
        case kMsg_DravexCtrlSpawnBoss:
            SpawnDravex();
            SetWebPowersPerPhase();
            return 1;
        case kMsg_Respawned:
            // Before any start-stage action there is no stage to replay, so only the goo spots are
            // reset. Afterwards the current stage is set up again from its beginning.
            if (mbStageStarted) {
                SpawnDravex();
                HandlePhaseSwitch();
            }
            ResetSchmuSpots();
            return 1;
        case kMsg_BossPhaseChanged: {
            if (!holdsWord) return 1;
            std::memcpy(&muiPhase, data, 4);
            VK_LOG("boss", "F%u DravexCtrl stage %u", camlog::Frame(), muiPhase);
            HandlePhaseSwitch();
            return 1;
        }
        // Announces the current stage to the boss without moving it or changing the stage; the
        // next-step action posts this message.
        case kMsg_DravexCtrlAnnounce: {
            GameObjHandle self = mhSelf;
            if (mhBoss != kInvalidGameObjHandle && gpAPILogic != nullptr) {
                gpAPILogic->PostMessage(mhBoss, nullptr, kMsg_Activate, &self, 4, kPostQueue_Auto);
            }
            uint32_t phase = muiPhase;
            SendBoss(kMsg_DravexSetPhase, &phase);
            return 1;
        }
        case kMsg_DravexCtrlStartCrawl:
            mCrawlToDeath.Start();
            return 1;
        case kMsg_StandStillEntered:
            VK_LOG("boss", "F%u DravexCtrl standstill %u", camlog::Frame(), muiStandStillCount);
            // The first standstill runs one action list, the second another, and from the third on
            // the boss is released at once. Entering stage 4 sets the count back to 0.
            if (muiStandStillCount == 0) {
                SendActionList(kOffStandStill1Actions);
            } else if (muiStandStillCount == 1) {
                SendActionList(kOffStandStill2Actions);
            } else {
                uint8_t release = 1;
                SendBoss(kMsg_DravexReleaseStandStill, &release);
            }
            muiStandStillCount += 1;
            return 1;
        case kMsg_StandStillOver:
            HandleStandStillOver();
            return 1;
        case kMsg_DravexFinalPhaseEnd:
            TriggerFinalPhaseEnd();
            return 1;
        case kMsg_DravexPhaseEvent:
            SendActionList(kOffStageEndActions);
            return 1;
        case kMsg_DravexBerserkOver:
            VK_LOG("boss", "F%u DravexCtrl berserk over", camlog::Frame());
            SendActionList(kOffStageEndActions);
            DeactivateBoss();
            return 1;
        case kMsg_DravexAnimCueActions:
            SendActionList(kOffAnimEventActions);
            return 1;
        case kMsg_GetSchmuSpot:
            if (!holdsWord) return 1;
            return answer(GetValidSchmuSpot());
        case kMsg_SchmuLaunched: {
            // Only a spot handed out since the last launch takes the goo: after a refused query
            // (-1) nothing was taken and no earlier spot's goo is overwritten.
            if (!holdsWord || !mbSpotPending) return 1;
            GameObjHandle goo = kInvalidGameObjHandle;
            std::memcpy(&goo, data, 4);
            // The goo is stored under the index of the spot last handed out, so each goo entry
            // matches its spot and RecallSchmu can reach it later. Clearing the pending flag makes
            // a second launch without a new query have no effect.
            if (muiLastSpot < kSpotCount) CurrentGoo()[muiLastSpot] = goo;
            mbSpotPending = 0;
            return 1;
        }
        case kMsg_FreeSchmuTarget: {
            if (!holdsWord) return 1;
            GameObjHandle spot = kInvalidGameObjHandle;
            std::memcpy(&spot, data, 4);
            SchmuSpotDesc* spots = CurrentSpots();
            for (uint32_t i = 0; i < kSpotCount; ++i) {
                // Empty entries also hold -1, so an invalid handle must not match them. The goo
                // handle of the spot is left alone, and a recall still reaches it.
                if (spots[i].hSpot == spot && spot != kInvalidGameObjHandle) {
                    spots[i].bTaken = 0;
                    break;
                }
            }
            return 1;
        }
        case kMsg_SchmuSpotRecall: {
            if (data == nullptr || (size != GLPostedMessage::kUnknownSize && size < 4)) return 1;
            float value = 0.0f;
            std::memcpy(&value, data, 4);
            RecallSchmu(value);
            return 1;
        }
        case kMsg_GetNearestGrabPos:
            return answer(GetNearestGrabPos());
        case kMsg_GetStompSpot: {
            const camparams::Reader r(mpBlock, "DravexController");
            // Stage 3 uses one fixed spot named in the block; every other stage picks the stomp
            // point nearest to the boss.
            return answer(muiPhase == 3 ? FindPlain(r.U32(kOffStompSpot, kNone)) : GetNearestStompPos());
        }
        case kMsg_GetThrownLandingSpot: {
            const camparams::Reader r(mpBlock, "DravexController");
            return answer(FindPlain(r.U32(kOffLanding, kNone)));
        }
        case kMsg_GetBossHandle:
            return answer(mhBoss);
        case kMsg_CutsceneObjectStart: {
            // Without a record the message is not this object's.
            if (data == nullptr || size == 0) return 0;
            // The record's object field (after its tag, size, resource and cutscene words).
            constexpr uint32_t kObjectField = offsetof(CutSceneObjectStart_MsgData, hObject);
            if (size != GLPostedMessage::kUnknownSize && size < kObjectField + 4) return 1;
            // The boss handle is written into the sender's record before it is passed on, so the
            // boss and the sender both see the same object in it.
            std::memcpy(static_cast<uint8_t*>(data) + kObjectField, &mhBoss, 4);
            SendBoss(message, data);
            return 1;
        }
        // Claimed without any effect, so it does not go on to BaseLogic.
        case kMsg_DravexCtrlUnnamed6AE60BC0:
            return 1;
        default:
            return BaseLogic::HandleMessage(message, data);
    }
}

int32_t DravexController::HandleAction(DoActionData* data) {
    // The action id is the second word of the record. The argument is read only by the cases that
    // call `argument`, so an action without one is never read at byte 12.
    if (data == nullptr || data->pAction == nullptr) return 0;
    const auto* record = static_cast<const uint8_t*>(data->pAction);
    const uint32_t action = Rd32(record + 4);
    // The argument, the record's fourth word (the records of these actions are 16 bytes).
    auto argument = [record]() { return Rd32(record + 12); };
    switch (action) {
        case kAction_DravexStartStage:
            muiPhase = argument();
            VK_LOG("boss", "F%u DravexCtrl stage %u", camlog::Frame(), muiPhase);
            // Stage 2 is played without the boss, so its start removes him; every other stage
            // spawns him. HandlePhaseSwitch is not called here: the stage's action list waits for
            // the set-stage action, a phase message or a respawn.
            PostSelfMsg(muiPhase == 2 ? kMsg_DravexCtrlDeactivateBoss : kMsg_DravexCtrlSpawnBoss);
            if (muiPhase == 7) {
                mCrawlToDeath.Start();
                SendBoss(kMsg_DravexStartFinalPhase, nullptr);
            }
            // From now on kMsg_Respawned rebuilds the stage.
            mbStageStarted = 1;
            return 1;
        case kAction_DravexSetStage:
            muiPhase = argument();
            VK_LOG("boss", "F%u DravexCtrl stage %u", camlog::Frame(), muiPhase);
            HandlePhaseSwitch();
            return 1;
        case kAction_DravexPlayAnim: {
            const uint32_t index = argument();
            const uint32_t list = SubRecord(kOffAnims, 4);
            if (list == 0) return 1;
            const uint32_t count = Rd32(mpBlock + list);
            // The record is a count followed by that many CRC words. Index 2 is read at list + 12
            // and needs the block to reach list + 16. The count comes from data too, so passing
            // the index test alone is not enough.
            if (index >= count || uint64_t(list) + 4 + 4 * uint64_t(index) + 4 > muiBlockSize) return 1;
            const uint32_t crc = Rd32(mpBlock + list + 4 + 4 * index);
            uint32_t anim = gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(kCueType, crc) : kNone;
            SendBoss(kMsg_DravexPlayAnim, &anim);
            return 1;
        }
        case kAction_DravexFreeze: {
            const GameObjHandle hero = Hero();
            uint32_t on = 1;
            // kMsg_HeroReaction is the hero's scripted-control message.
            if (hero != kInvalidGameObjHandle && gpAPILogic != nullptr) {
                // Hero and boss are held in different ways: the hero gets a 4-byte value through
                // the post queue, the boss a 1-byte value sent directly.
                gpAPILogic->PostMessage(hero, nullptr, kMsg_HeroReaction, &on, 4, kPostQueue_Auto);
            }
            uint8_t hold = 1;
            SendBoss(kMsg_DravexHold, &hold);
            return 1;
        }
        case kAction_DravexClawAttack:
            SendBoss(kMsg_DravexClawAttack, nullptr);
            return 1;
        case kAction_DravexNextStep:
            PostSelfMsg(kMsg_DravexCtrlAnnounce);
            return 1;
        case kAction_DravexDeactivateBoss:
            DeactivateBoss();
            return 1;
        default:
            return BaseLogic::HandleAction(data);
    }
}

// ---------------------------------------------------------------------------------------------
// Stages

void DravexController::HandlePhaseSwitch() {
    const camparams::Reader r(mpBlock, "DravexController");
    // The seven stage lists are consecutive 4-byte fields starting with stage 1, so stage 3 reads
    // kOffStageActions + 8. The list is sent before the stage's own work below.
    if (muiPhase >= 1 && muiPhase <= 7) SendActionList(kOffStageActions + 4 * (muiPhase - 1));
    switch (muiPhase) {
        case 1:
            SendBoss(kMsg_DravexPrepareSound, nullptr);
            break;
        case 2:
            DeactivateBoss();
            break;
        case 4:
            // Strafing begins with stage 4, and the standstill count restarts so that the first
            // standstill runs its first list again.
            mStrafe.Start();
            muiStandStillCount = 0;
            break;
        case 5:
            StartPhase4();
            break;
        case 6:
            StopLooseObjects();
            SendHeroTuning();
            break;
        case 7:
            PostSelfMsg(kMsg_DravexCtrlStartCrawl);
            // Two ways lead to the end of stage 7: the stage limit runs out, or the still timer
            // finds the hero near the position stored here. Clearing mbFinalEnded lets the ending
            // run again when the stage is replayed after a respawn.
            StartTimer(muiStageTimer, r.F32In(kOffStage7Limit, 0.0f, 0.0f, 3600.0f));
            StartTimer(muiStillTimer, r.F32In(kOffStillInterval, 0.0f, 0.0f, 3600.0f));
            mvHeroStartPos = PosOf(Hero());
            mbFinalEnded = 0;
            break;
        default:
            break;
    }
    // Numbers outside 1 to 7 stop here, so stage 0 leaves web powers and HUD as they were.
    if (muiPhase == 0 || muiPhase > 7) return;
    SetWebPowersPerPhase();
    // From stage 4 on the HUD action stays in force until TriggerFinalPhaseEnd or the destructor
    // removes it.
    if (muiPhase >= 4) AddForcedHUDAction();
}

void DravexController::StopLooseObjects() {
    if (gpAPIGameObj == nullptr || mhBoss == kInvalidGameObjHandle) return;
    GetObjParams query;
    // The query covers a sphere of kLooseRadius around the boss. First and Next are both given
    // this same object, so it must stay unchanged while the loop runs.
    query.muiFlags = 0x201002u;
    const BXVector3 at = PosOf(mhBoss);
    query.mvPoint = BUVector3(at.x, at.y, at.z);
    query.mfRadius = kLooseRadius;
    const GameObjHandle hero = Hero();
    // The controlled hero and the hero side's objects (cameras and their holders among them)
    // keep moving: only the arena's loose objects drop.
    for (GameObjHandle h = gpAPIGameObj->GetGameObj(kGameObjHandle_First, &query); h != kInvalidGameObjHandle;
         h = gpAPIGameObj->GetGameObj(kGameObjHandle_Next, &query)) {
        if (h == mhBoss || h == hero || h == mhSelf || gpAPIGameObj->GetGroupId(h, nullptr) == kHeroSideGroup) continue;
        if (gpAPIPhysic == nullptr) continue;
        // Each remaining body gets activation state 0 and then a velocity of 10 units along
        // negative y, which replaces whatever motion it had.
        gpAPIPhysic->SetBodyActivationState(h, nullptr, PSActivationState_e(0));
        gpAPIPhysic->SetLinearVelocity(h, nullptr, BUVector3(0.0f, -10.0f, 0.0f));
    }
}

void DravexController::SpawnDravex() {
    if (gpAPIGameObj == nullptr || mhBoss == kInvalidGameObjHandle) return;
    // An inactive boss is activated, moved to the stage's spawn point and told the stage. A boss
    // already active stays where he is and is told the stage only in stages 3 and 5.
    bool announce = true;
    if (!gpAPIGameObj->IsActive(mhBoss, nullptr)) {
        gpAPIGameObj->Activate(mhBoss, nullptr, 1);
        // The stage number indexes the table directly and can come from a message, hence the range
        // check. Without a spawn point the boss is activated where he was.
        const GameObjHandle spawn = muiPhase < kSpawnCount ? maSpawnPoints[muiPhase] : kInvalidGameObjHandle;
        if (spawn != kInvalidGameObjHandle) {
            BUVector3 x, y, z, pos;
            gpAPIGameObj->GetPos(spawn, nullptr, &x, &y, &z, &pos);
            gpAPIGameObj->SetPos(mhBoss, nullptr, &y, &z, &pos);
        }
    } else {
        announce = muiPhase == 3 || muiPhase == 5;
    }
    if (announce) {
        GameObjHandle self = mhSelf;
        if (gpAPILogic != nullptr) gpAPILogic->PostMessage(mhBoss, nullptr, kMsg_Activate, &self, 4, kPostQueue_Auto);
        uint32_t phase = muiPhase;
        SendBoss(kMsg_DravexSetPhase, &phase);
        // Announcing stage 5 also starts its timer and camera, so a boss spawned straight into
        // that stage has both without a separate stage switch.
        if (muiPhase == 5) StartPhase4();
    }
    // Both modules get their opponent on every spawn, including when the boss was already active.
    mCrawlToDeath.SetOpponent(mhBoss);
    mStrafe.SetOpponent(mhBoss);
    const GameObjHandle hero = Hero();
    uint32_t zero = 0;
    SendTo(hero, kMsg_SetBossSpawnFlag, &zero);
    // A spawn reopens the fight; TriggerFinalPhaseEnd and HandleStandStillOver set this flag
    // again.
    PlayerData::smPlayerSpecificData[0].bBossFightOver = 0;
}

void DravexController::SendHeroTuning() {
    // The block itself (its size word first) goes to the hero.
    const uint32_t tuning = SubRecord(kOffHeroTuning, 4);
    if (tuning != 0) SendTo(Hero(), kMsg_StartStunnedMode, const_cast<uint8_t*>(mpBlock + tuning));
}

// Runs when muiPhase is 5, in spite of the 4 in its name. It tunes the hero, plays a camera cue
// fitted to the stage's length, and starts the stage timer whose end sends the stage-end actions.
void DravexController::StartPhase4() {
    const camparams::Reader r(mpBlock, "DravexController");
    SendHeroTuning();
    const float stageDuration = r.F32In(kOffStage5Duration, 0.0f, 0.0f, 3600.0f);
    // The camera cue: its first animation's duration D sets the speed D / (duration × 1.5).
    const uint32_t cueCRC = r.U32(kOffCameraCue, kNone);
    const uint32_t cue = gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(kCueType, cueCRC) : kNone;
    float duration = 0.0f;
    if (cue != kNone && gpAPIAnimation != nullptr && gpAPIUtil != nullptr) {
        const uint32_t count = gpAPIAnimation->AnimCueResourceGetAnimsCount(cue);
        if (count > 0) {
            const uint32_t bytes = 4 * count;
            // The cue's handles are fetched into a work buffer, though only the first one's
            // duration is used. The buffer must be freed with the same byte count it was requested
            // with, also when no animation is returned.
            auto* anims = static_cast<ResourceHandle*>(gpAPIUtil->GetWorkBuffer(bytes));
            if (anims != nullptr) {
                if (gpAPIAnimation->AnimCueResourceGetAnims(cue, count, anims) > 0) {
                    duration = gpAPIAnimation->AnimationGetDuration(anims[0]);
                }
                gpAPIUtil->FreeWorkBuffer(bytes, anims);
            }
        }
    }
    const uint32_t controlled = UniverseManager::smuiControlledUniverse;
    const GameObjHandle holder = PlayerData::GetCameraHolderID(controlled);
    if (holder != kInvalidGameObjHandle && gpAPILogic != nullptr && cue != kNone) {
        // With a 30-second animation and a 40-second stage the speed is 30 / 60 = 0.5, so the
        // camera move lasts 60 seconds, half as long again as the stage, and does not finish
        // before the timer fires. A stage length of 0 would divide by zero, so it takes speed 1.
        const float speed = stageDuration > 0.0f && std::isfinite(duration) ? duration / (stageDuration * 1.5f) : 1.0f;
        // The play request (48 bytes), the cue request (16 bytes) and the cue listener (none):
        // the holder reads all three.
        uint32_t words[17] = {};
        // Words 0 to 11 form the play request, 12 to 15 the cue request, and 16 is the listener.
        // They must stay in one array, as the message carries only the one pointer.
        words[16] = kNone;
        words[0] = 0xD4E50005u, words[1] = 48, words[2] = 8, words[3] = cue;
        const float one = 1.0f, blend = 0.1f;
        // Floats are copied as bits; a plain assignment to a word would convert 0.5 to 0.
        std::memcpy(&words[6], &speed, 4);
        std::memcpy(&words[7], &one, 4);
        words[8] = 2;
        std::memcpy(&words[9], &blend, 4);
        words[10] = 3, words[11] = 5;
        words[12] = 0xD4E50003u, words[13] = 16, words[14] = kNone, words[15] = kNone;
        gpAPILogic->SendMessage(holder, nullptr, kMsg_HolderPlayCameraAnim, words);
    }
    // The play request goes to the holder of the controlled universe, this parameter to the holder
    // of the object's own universe. An object without one falls back to the controlled universe.
    const uint32_t own = GetUniverse() == UniverseManager::kNoUniverse ? controlled : GetUniverse();
    const GameObjHandle ownHolder = PlayerData::GetCameraHolderID(own);
    if (ownHolder != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        // The 20 matches the five words from the tag onward; the name stands ahead of them and is
        // not counted.
        uint32_t set[6] = {kCameraCueSetName, 0xD4E50001u, 20, 0, 0, 0};
        gpAPILogic->SendMessage(ownHolder, nullptr, kMsg_HolderSetCameraAnimParam, set);
    }
    StartTimer(muiStageTimer, stageDuration);
    AddForcedHUDAction();
}

// The result becomes the answer to message 5: 2 where the timer is left finished, 1 where it was
// started again, 0 for an id that is not one of the two. The stage timer acts only in stages 5 and
// 7.
int32_t DravexController::HandleTimer(uint32_t timer) {
    if (timer == kTimer_Stage) {
        VK_LOG("boss", "F%u DravexCtrl timer 0 fired", camlog::Frame());
        if (muiPhase == 5) SendActionList(kOffStageEndActions);
        if (muiPhase == 7) TriggerFinalPhaseEnd();
        return 2;
    }
    if (timer == kTimer_Still) {
        VK_LOG("boss", "F%u DravexCtrl timer 1 fired", camlog::Frame());
        const BXVector3 d = PosOf(Hero()) - mvHeroStartPos;
        // Distance is measured from where the hero stood at the start of stage 7, since the stored
        // position is not renewed on restart. A hero who walks off and is back near that point
        // when the timer fires counts as still. Comparing squares saves the root.
        if (d.x * d.x + d.y * d.y + d.z * d.z >= kStillMoveDist2) {
            const camparams::Reader r(mpBlock, "DravexController");
            StartTimer(muiStillTimer, r.F32In(kOffStillInterval, 0.0f, 0.0f, 3600.0f));
            return 1;
        }
        TriggerFinalPhaseEnd();
        return 2;
    }
    return 0;
}

void DravexController::TriggerFinalPhaseEnd() {
    // The ending can be asked for by the stage timer, the still timer or the boss's message, and
    // must run once. The flag is set before anything is sent, so a message that leads back here
    // finds it already set.
    if (mbFinalEnded) return;
    mbFinalEnded = 1;
    VK_LOG("boss", "F%u DravexCtrl fight over final", camlog::Frame());
    EnableWebSkills(true);
    PlayerData::smPlayerSpecificData[0].bBossFightOver = 1;
    SendTo(SpecialAbilityManager::smhMe, kMsg_SavingActive, nullptr);
    StopTimers();
    SendActionList(kOffFinalEndActions);
    RemoveForcedHUDAction();
}

// The other ending, reached through the standstill: it also closes the strafe module and opens the
// fight's reward, which TriggerFinalPhaseEnd does not do.
void DravexController::HandleStandStillOver() {
    VK_LOG("boss", "F%u DravexCtrl fight over standstill", camlog::Frame());
    mStrafe.RequestEnd();
    PlayerData::smPlayerSpecificData[0].bBossFightOver = 1;
    EnableWebSkills(true);
    SendTo(SpecialAbilityManager::smhMe, kMsg_SavingActive, nullptr);
    SetRewardAvailable(kFightReward, true);
    ChallengeManager::SetRewarded(kFightReward, true);
    SendActionList(kOffStandStillEndActions);
}

// ---------------------------------------------------------------------------------------------
// Web powers

void DravexController::SetWebPowersPerPhase() {
    // The special ability and the web skills end at different stages: stages 0 to 2 have both,
    // stage 3 keeps only the web skills, and from stage 4 on both are off.
    const bool on = muiPhase <= 2;
    VK_LOG("boss", "F%u DravexCtrl web powers %s", camlog::Frame(), on ? "on" : "off");
    const GameObjHandle manager = SpecialAbilityManager::smhMe;
    if (on) {
        // kMsg_SavingActive enables the special ability.
        SendTo(manager, kMsg_SavingActive, nullptr);
        SetRewardAvailable(kFightReward, true);
    } else {
        // kMsg_Stop disables it; the main ability's energy is drained.
        SendTo(manager, kMsg_Stop, nullptr);
        EnergyHelper* bars = SpecialAbilityManager::smMainAbilityEnergyHelper;
        uint32_t drained = 0;
        // With the second bar in use, both are drained: bars of 60 and 25 ask the second for 85,
        // and what it reports as left is taken from the first. The drained amount is measured from
        // the bars afterwards and serves only the log.
        if (SpecialAbilityManager::smuiCurrentMainAbilityEnergyHelper == 1) {
            const uint32_t total = bars[0].GetCurrent() + bars[1].GetCurrent();
            const uint32_t before = total;
            const uint32_t left = bars[1].Decrease(total);
            bars[0].Decrease(left);
            drained = before - (bars[0].GetCurrent() + bars[1].GetCurrent());
        }
        VK_LOG("boss", "F%u DravexCtrl energy drained %u", camlog::Frame(), drained);
        SpecialAbilityManager::smuiCurrentMainAbilityEnergyHelper = 0;
        // The exhausted state is set only if the first bar is really empty, since the drain above
        // is skipped when the second bar was not in use. The hero is then told that his ability
        // changed.
        if (bars[0].IsEmpty()) {
            SpecialAbilityManager::smbEnableInfiniteMainAbility = 0;
            SpecialAbilityManager::smiCurrentStatus = SpecialAbilityManager::kStatus_Exhausted;
            bars[0].SetRegenDelayTimer(0.0f);
            uint32_t one = 1;
            const GameObjHandle hero = SpecialAbilityManager::smhVelkarManObj;
            SendTo(hero, kMsg_SpecialAbilityChanged, &one);
        }
        SetRewardAvailable(kFightReward, false);
    }
    // Marked as rewarded in either case; whether the reward can be used depends on the flag set in
    // the branches above.
    ChallengeManager::SetRewarded(kFightReward, true);
    EnableWebSkills(muiPhase < 4);
}

void DravexController::EnableWebSkills(bool on) {
    // The rewards are switched even when there is no hero. For the hero the sense is reversed:
    // turning the skills on removes the boss moveset, turning them off adds it.
    for (uint32_t reward : kWebRewards) SetRewardAvailable(reward, on);
    const GameObjHandle hero = Hero();
    if (hero == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    if (on) {
        gpAPILogic->SendMessage(hero, nullptr, kMsg_RemoveBossMoveset, nullptr);
    } else if (mpBlock != nullptr && muiBlockSize > kOffWebSettings) {
        // These settings lie in the block itself at this offset, not behind a relative offset, so
        // SubRecord is not used.
        gpAPILogic->SendMessage(hero, nullptr, kMsg_AddBossMoveset, const_cast<uint8_t*>(mpBlock + kOffWebSettings));
    }
}

// ---------------------------------------------------------------------------------------------
// Goo spots, grab and stomp positions

void DravexController::ResetSchmuSpots() {
    const camparams::Reader r(mpBlock, "DravexController");
    // Both tables are rebuilt, not just the one in use. The loop runs over all kSpotCount entries,
    // so those beyond the list's count are emptied too. Positions are stored once here, and
    // GetValidSchmuSpot measures against them without asking the spot objects again.
    for (uint32_t table = 0; table < 2; ++table) {
        const uint32_t field = table == 0 ? kOffSpotsA : kOffSpotsB;
        SchmuSpotDesc* spots = table == 0 ? maSpotsA : maSpotsB;
        GameObjHandle* goo = table == 0 ? maGooA : maGooB;
        uint32_t count = 0;
        r.ArrayElement(field, 0, 0, &count);
        for (uint32_t i = 0; i < kSpotCount; ++i) {
            spots[i].hSpot = i < count ? FindPlain(ListCRC(field, i)) : kInvalidGameObjHandle;
            spots[i].vPos = spots[i].hSpot != kInvalidGameObjHandle ? PosOf(spots[i].hSpot) : BXVector3(0.0f, 0.0f, 0.0f);
            spots[i].bTaken = 0;
            // The goo handles are only forgotten: no recall is sent to them.
            goo[i] = kInvalidGameObjHandle;
        }
    }
    mbSpotPending = 0;
}

// Hands out the nearest free spot that is farther from the hero than the minimum distance. With
// spots at 8 and 12 units, both beyond it, 64 is less than 144 and the first wins.
GameObjHandle DravexController::GetValidSchmuSpot() {
    SchmuSpotDesc* spots = CurrentSpots();
    const BXVector3 hero = PosOf(Hero());
    uint32_t best = kNone;
    float bestDist2 = 0.0f;
    for (uint32_t i = 0; i < kSpotCount; ++i) {
        if (spots[i].hSpot == kInvalidGameObjHandle || spots[i].bTaken) continue;
        const BXVector3 d = spots[i].vPos - hero;
        const float dist2 = d.x * d.x + d.y * d.y + d.z * d.z;
        // Written as a negated comparison so that a distance that is not a number is rejected as
        // well.
        if (!(dist2 > kSpotMinDist2)) continue;
        if (best == kNone || dist2 < bestDist2) {
            best = i;
            bestDist2 = dist2;
        }
    }
    if (best == kNone) {
        VK_LOG("boss", "F%u DravexCtrl spot -1 table %c", camlog::Frame(), CurrentTable());
        return kInvalidGameObjHandle;
    }
    // The spot stays taken until kMsg_FreeSchmuTarget names it or the tables are reset. The index
    // and the pending flag belong together: they tell the next kMsg_SchmuLaunched where to store
    // its goo.
    spots[best].bTaken = 1;
    muiLastSpot = best;
    mbSpotPending = 1;
    VK_LOG("boss", "F%u DravexCtrl spot %u table %c dist %.2f", camlog::Frame(), best, CurrentTable(),
           double(std::sqrt(bestDist2)));
    return spots[best].hSpot;
}

// Sends the value to each goo object of the current table and then forgets it, so a second recall
// reaches only goo launched in between.
void DravexController::RecallSchmu(float value) {
    GameObjHandle* goo = CurrentGoo();
    for (uint32_t i = 0; i < kSpotCount; ++i) {
        if (goo[i] == kInvalidGameObjHandle) continue;
        if (gpAPILogic != nullptr) gpAPILogic->SendMessage(goo[i], nullptr, kMsg_SchmuSpotRecall, &value);
        goo[i] = kInvalidGameObjHandle;
    }
}

namespace {

// The entry nearest to `at` (skipping -1); a later entry replaces the candidate only when
// strictly nearer.
GameObjHandle NearestOf(const GameObjHandle* points, uint32_t count, const BXVector3& at) {
    // An invalid `best` doubles as "none yet", so the first usable point is taken without being
    // compared with the starting distance of 0. If no point is usable, -1 is returned.
    GameObjHandle best = kInvalidGameObjHandle;
    float bestDist2 = 0.0f;
    for (uint32_t i = 0; i < count; ++i) {
        if (points[i] == kInvalidGameObjHandle || gpAPIGameObj == nullptr) continue;
        BUVector3 x, y, z, pos;
        gpAPIGameObj->GetPos(points[i], nullptr, &x, &y, &z, &pos);
        const float dx = pos.x - at.x, dy = pos.y - at.y, dz = pos.z - at.z;
        const float dist2 = dx * dx + dy * dy + dz * dz;
        if (best == kInvalidGameObjHandle || dist2 < bestDist2) {
            best = points[i];
            bestDist2 = dist2;
        }
    }
    return best;
}

}  // namespace

// Measured from the boss, not the hero, and with the points' positions at the time of the query,
// unlike the stored positions of the goo spots.
GameObjHandle DravexController::GetNearestGrabPos() const { return NearestOf(maGrabPoints, kGrabCount, PosOf(mhBoss)); }

GameObjHandle DravexController::GetNearestStompPos() const { return NearestOf(maStompPoints, kStompCount, PosOf(mhBoss)); }

GL_LOGIC_FACTORY(DravexController)
