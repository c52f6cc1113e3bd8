// The demo spawn point stand-in.
#include "GameAssets/GameLogic/BaseEnemies/Misc/DemoSpawnPoint.h"

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIZone.h"
#include "Engine/GameObj/GameObjectTypes.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseEnemy.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/LevelManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Sets up a logic with two states on one layer: 0 waits for the level and makes the copy, 1 waits
// for the hero and sends the spawn record. The block's words are read with defaults, so a word
// that is absent switches its feature off.
DemoSpawnPoint::DemoSpawnPoint(void* paramData) : BaseLogic(2, paramData, 1) {
    // The demo's spawn points, named in the log by their names.
    camlog::AddKnownName("IdleSpawn");
    camlog::AddKnownName("PathSpawn");
    camlog::AddKnownName("HitA");
    camlog::AddKnownName("HitB");
    camlog::AddKnownName("HitsEnemy");
    camlog::AddKnownName("PatternEnemy");
    for (const char* n : {"CombatWest", "CombatMiddle", "CombatEast", "PatternWest", "PatternMiddle", "PatternEast"}) camlog::AddKnownName(n);
    for (const char* n : {"ZooGunnerRifle", "ZooGunnerJumper", "ZooRifle", "ZooTracer", "ZooRangerA", "ZooLauncher", "ZooRocket", "ZooStunnerA", "ZooBasherA", "ZooClub"}) camlog::AddKnownName(n);
    for (const char* n : {"ZooCrasher", "ZooZombieA", "ZooZombieB", "ZooZombieC", "ZooCart", "ZooGhostDouble", "ZooGhostFoeA", "ZooGhostFoeB"}) camlog::AddKnownName(n);
    for (const char* n : {"ZooAndroid36", "ZooAndroid1", "ZooCleanerA", "ZooBlockerA", "ZooLaserBotA"}) camlog::AddKnownName(n);
    for (const char* n : {"ZooDuskfellA", "ZooGrabberA"}) camlog::AddKnownName(n);
    SetStateFn(0, UpdateFn(&DemoSpawnPoint::WaitForLevel), nullptr, nullptr);
    SetStateFn(1, UpdateFn(&DemoSpawnPoint::WaitForHero), nullptr, nullptr);
    const camparams::Reader r(paramData);
    muiTemplateCRC = r.U32(kOffTemplateCRC, 0xFFFFFFFFu);
    muiTemplateType = r.U32(kOffTemplateType, kDefaultType);
    // Three words in a row at bytes 20, 24 and 28. mahZones keeps the same order, and
    // SendSpawnRecord and WaitForHero rely on it: index 1 is the outer zone, index 2 the patrol
    // zone.
    for (uint32_t i = 0; i < 3; ++i) mauiZoneCRCs[i] = r.U32(kOffZoneCRCs + 4 * i, 0xFFFFFFFFu);
    mbSpawnRecord = r.U32(kOffSpawnRecord, 0) == 1;
    muiSpawnTargetCRC = r.U32(kOffSpawnTarget, 0xFFFFFFFFu);
    mbCopyOnRelay = r.U32(kOffCopyOnRelay, 0) == 1;
}

void DemoSpawnPoint::SendSpawnRecord() {
    // The copy may have been killed between its making and the hero's arrival, and a dead copy
    // gets no record.
    if (gpAPILogic == nullptr || gpAPIGameObj == nullptr || mhCopy == kInvalidGameObjHandle || gpAPIGameObj->IsKilled(mhCopy, nullptr)) return;
    SpawnData spawn;
    spawn.hTarget = PlayerData::GetObjControlled();
    if (muiSpawnTargetCRC != 0xFFFFFFFFu) {
        spawn.hTarget = gpAPIGameObj->FindGameObjFromCRC(kDefaultType, muiSpawnTargetCRC);
        // A named target that is not found does not fall back to the hero: the record still goes
        // out, with an invalid target handle and the target position left as SpawnData sets it.
        if (spawn.hTarget == kInvalidGameObjHandle) VK_LOG("enemy", "F%u spawn target %08X not found", camlog::Frame(), muiSpawnTargetCRC);
    }
    BUVector3 x(1.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
    if (spawn.hTarget != kInvalidGameObjHandle) {
        gpAPIGameObj->GetPos(spawn.hTarget, nullptr, &x, &up, &at, &pos);
        spawn.vTargetPos = pos;
    }
    // The same four vectors are filled again, now with the spawn point's own pose, so the target's
    // position has to be stored before this call.
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &x, &up, &at, &pos);
    spawn.vInitialPos = pos;
    spawn.vInitialRight = x;
    spawn.vInitialUp = up;
    spawn.vInitialAt = at;
    spawn.hSpawner = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    spawn.hPatrolZone = mahZones[2];
    spawn.hAttackZone = mahZones[1];
    spawn.ucFlags = 1;
    uint8_t bytes[SpawnData::kWireSize];
    spawn.ToBytes(bytes);
    gpAPILogic->PostMessage(mhCopy, nullptr, kMsg_Spawn, bytes, sizeof bytes, kPostQueue_Auto);
}

GameObjHandle DemoSpawnPoint::SpawnCopy() {
    // Both the activation message and WaitForLevel can lead here, and relayed messages too. The
    // flag lets the first call do the work; later calls return the stored handle.
    if (mbSpawned || gpAPIGameObj == nullptr) return mhCopy;
    // Set before the lookups, so a missing template or a failed copy is logged once and not tried
    // again; mhCopy then stays invalid.
    mbSpawned = true;
    const GameObjHandle templ = gpAPIGameObj->FindGameObjFromCRC(muiTemplateType, muiTemplateCRC);
    const camlog::Name self(gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr));
    if (templ == kInvalidGameObjHandle) {
        VK_LOG("enemy", "F%u %s names no template %08X", camlog::Frame(), self.szText, muiTemplateCRC);
        return kInvalidGameObjHandle;
    }
    mhCopy = gpAPIGameObj->Copy(templ, nullptr, nullptr, 0);
    if (mhCopy == kInvalidGameObjHandle) {
        VK_LOG("enemy", "F%u %s could not copy %s", camlog::Frame(), self.szText, camlog::Name(templ).szText);
        return kInvalidGameObjHandle;
    }
    BUVector3 up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, &up, &at, &pos);
    // The copy is moved before it is told to capture its initial position. BaseAI::Init puts a
    // character back at its recorded place, so a record taken before the move would hold the wrong
    // one.
    gpAPIGameObj->SetPos(mhCopy, nullptr, &up, &at, &pos);
    // The copy's own record of where it started.
    if (gpAPILogic != nullptr) gpAPILogic->SendMessage(mhCopy, nullptr, kMsg_CaptureInitialPos, nullptr);
    for (uint32_t i = 0; i < 3; ++i) {
        mahZones[i] = mauiZoneCRCs[i] != 0xFFFFFFFFu ? gpAPIGameObj->FindGameObjFromCRC(kGOType_Zone, mauiZoneCRCs[i]) : kInvalidGameObjHandle;
    }
    // One named zone is enough to send the list. A zone that is not named, or not found, travels
    // in it as an invalid handle. The message goes out before the copy is activated.
    if (gpAPILogic != nullptr && (mauiZoneCRCs[0] != 0xFFFFFFFFu || mauiZoneCRCs[1] != 0xFFFFFFFFu || mauiZoneCRCs[2] != 0xFFFFFFFFu)) {
        gpAPILogic->SendMessage(mhCopy, nullptr, kMsg_DemoCombatZones, mahZones);
    }
    gpAPIGameObj->Activate(mhCopy, nullptr, 1);
    char copyName[48];
    BaseAI::MakeLogName(mhCopy, copyName, sizeof copyName);
    VK_LOG("enemy", "F%u %s copied %s -> %s", camlog::Frame(), self.szText, camlog::Name(templ).szText, copyName);
    return mhCopy;
}

void DemoSpawnPoint::Init() {
    BaseLogic::Init();
    SetNextState(0);
}

void DemoSpawnPoint::WaitForLevel(float) {
    // The level manager tells only the level controls of the activation: the spawn point looks
    // at its level's record itself.
    if (gpAPIGameObj == nullptr) return;
    // With the copy held back for a relay there is nothing to poll for: 0xFFFF is neither of the
    // two states, and HandleMessage makes the copy instead.
    if (mbCopyOnRelay) {
        SetNextState(0xFFFF);
        return;
    }
    if (!mbSpawned) {
        const LevelManager::Level* level = LevelManager::FindLevel(gpAPIGameObj->GetPackage(kGameObjHandle_Self, nullptr), false);
        if (level == nullptr || level->uiState != LevelManager::kState_Activated) return;
        SpawnCopy();
    }
    // WaitForHero is entered only when a record is wanted and a copy exists to receive it;
    // otherwise the spawn point's updates end here.
    SetNextState(mbSpawnRecord && mhCopy != kInvalidGameObjHandle ? 1 : 0xFFFF);
}

void DemoSpawnPoint::WaitForHero(float) {
    const GameObjHandle hero = PlayerData::GetObjControlled();
    // The hero may not be registered yet, so a missing one means trying again next frame. Without
    // an outer zone the record is not sent.
    if (hero == kInvalidGameObjHandle || mahZones[1] == kInvalidGameObjHandle || gpAPIGameObj == nullptr || gpAPIZone == nullptr) return;
    BUVector3 pos(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(hero, nullptr, nullptr, nullptr, nullptr, &pos);
    if (!gpAPIZone->IsPointInZone(mahZones[1], nullptr, pos)) return;
    SendSpawnRecord();
    SetNextState(0xFFFF);
}

int32_t DemoSpawnPoint::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_LevelActivated && !mbCopyOnRelay) SpawnCopy();
    // Trigger actions and a double's start and stop aimed at the spawn point are meant for its
    // copy, which has no name of its own.
    const bool relayed = message == kMsg_DoAction || message == kMsg_DecoyStart || message == kMsg_DecoyStop;
    // The copy is made first and then gets the very message that caused it, so the first trigger
    // is not lost.
    if (relayed && mbCopyOnRelay) SpawnCopy();
    if (relayed && mhCopy != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        gpAPILogic->SendMessage(mhCopy, nullptr, message, data);
        return 1;
    }
    return BaseLogic::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(DemoSpawnPoint)
