// The enemy spawner.
#include "GameAssets/GameLogic/BaseEnemies/Spawner/Spawner.h"

#include <cstdio>
#include <cstring>

#include "Engine/GameLogic/GLAPICamera.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPackage.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/GameObj/GameObjectTypes.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseAI.h"
#include "GameAssets/GameLogic/BaseEnemies/NPC/BaseEnemy.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// Marks "no object" or "no resource" in parameters and requests. The two lookup helpers below turn
// it into an invalid handle without asking the engine.
constexpr uint32_t kSpawnerNoCRC = 0xFFFFFFFFu;
// Resource types for the lookups by CRC: the spawn animation, the two constants blocks of a class,
// and its resource list.
constexpr uint32_t kSpawnerAnimType = 23, kSpawnerDataType = 21, kSpawnerListType = 28;
// The state a pre-spawned enemy goes to when the spawner lets go of it.
constexpr uint32_t kSpawnerReleaseState = 33;
// External control: keep the body's activation state, zero its velocity, targeting off, the
// body's collision off.
constexpr uint32_t kSpawnerHoldFlags = 0x29;

// Rows are found by their first value, not by position, because the class numbers have gaps: 6,
// 18, 19 and 22 have no row, so those classes pass the range check in Init but get no template and
// no package. Some classes share nearly everything; 8, 31 and 32 differ only in the number and the
// fifth value.
constexpr Spawner::ClassRow kSpawnerClasses[] = {
    {1, 0x622A4AD2u, 0x63, 0xD8BDB867u, 0xEA44E570u, 0x7FA5D8AFu},
    {2, 0x622A4AD2u, 0x62, 0x17C84053u, 0x3F44B6B2u, 0x740BB82Du},
    {3, 0x622A4AD2u, 0x51, 0xBD318AB7u, 0x4E6D2AEDu, 0xB09157F0u},
    {4, 0x622A4AD2u, 0x4A, 0x67AC1489u, 0xB91FFBE7u, 0x84ADE1A8u},
    {5, 0x299DFE02u, 0x53, 0x8254080Cu, 0x2C17F190u, 0x3B01396Du},
    {7, 0x622A4AD2u, 0x5E, 0x261AAAFAu, 0xDCBD5F87u, 0x0FECC3BEu},
    {8, 0x622A4AD2u, 0x47, 0xB17AF96Cu, 0x9347CE33u, 0xF37FB892u},
    {9, 0x622A4AD2u, 0x4F, 0xF8318189u, 0x01A62C53u, 0x23B43E38u},
    {10, 0x622A4AD2u, 0x44, 0xEF67D168u, 0x4CCC5FFFu, 0xA018F297u},
    {11, 0x622A4AD2u, 0x5D, 0xA47D1EF1u, 0x5261F44Bu, 0x5074D45Au},
    {12, 0x04169A50u, 0x4E, 0xD54A1175u, 0xAD4F3650u, 0xF5FB3868u},
    {13, 0x622A4AD2u, 0x54, 0x3907BF9Du, 0xC26E8191u, 0x721F9769u},
    {14, 0xCBABC967u, 0x46, 0x7F6CEC52u, 0xF8928273u, 0x2D7F6639u},
    {15, 0x299DFE02u, 0x52, 0x2C4D76DFu, 0x3C7F434Fu, 0x18CE2275u},
    {16, 0xCBABC967u, 0x46, 0x7F6CEC52u, 0x05A875FEu, 0x2D7F6639u},
    {17, 0x0BF3EB86u, 0x4B, 0x59044D30u, 0xC071DCA5u, 0xDCEF4BC8u},
    {20, 0x8B70EC8Du, 0x60, 0x86D5ECACu, 0x022B1534u, 0x560D48DDu},
    {21, 0x8B70EC8Du, 0x61, 0x86D5ECACu, 0x3F8A4BF4u, 0x1124DEC1u},
    {23, 0xF892A80Eu, 8, 0x7B86BFFEu, 0xF9006A89u, 0xC7DC0FAEu},
    {24, 0x622A4AD2u, 8, 0x375C312Fu, 0xBAD1DB6Cu, 0x58B3C8CCu},
    {25, 0x622A4AD2u, 8, 0xE20978D4u, 0xC78D14BBu, 0x9D113969u},
    {26, 0x622A4AD2u, 0x55, 0x12B00351u, 0xE9CE5908u, 0x5A94D77Cu},
    {27, 0x622A4AD2u, 0x5F, 0xD5260A82u, 0x3BE2279Au, 0xAE5EB1F3u},
    {28, 0x622A4AD2u, 0x50, 0x4593BC6Fu, 0x2DED3AF5u, 0x2F3DBC4Du},
    {29, 0x0BF3EB86u, 0x42, 0xA1CC7BCEu, 0x9B0067CBu, 0x7B223C94u},
    {30, 0x622A4AD2u, 8, 0xA2B38E82u, 0x20F1B48Eu, 0xE9F6BF4Bu},
    {31, 0x622A4AD2u, 0x47, 0xB17AF96Cu, 0xE4D91CC3u, 0xF37FB892u},
    {32, 0x622A4AD2u, 0x47, 0xB17AF96Cu, 0x7F7C50ACu, 0xF37FB892u},
    {33, 0x622A4AD2u, 0x4A, 0x67AC1489u, 0xCE812917u, 0x84ADE1A8u},
    {34, 0x622A4AD2u, 0x4A, 0x67AC1489u, 0x55246578u, 0x84ADE1A8u},
    {35, 0x622A4AD2u, 0x44, 0xEF67D168u, 0x3B528D0Fu, 0xA018F297u},
    {36, 0x622A4AD2u, 0x44, 0xEF67D168u, 0xA0F7C160u, 0xA018F297u},
    {37, 0x622A4AD2u, 0x5D, 0xA47D1EF1u, 0x25FF26BBu, 0x5074D45Au},
    {38, 0x622A4AD2u, 0x5D, 0xA47D1EF1u, 0xBE5A6AD4u, 0x5074D45Au},
    {39, 0x8B70EC8Du, 0x60, 0x86D5ECACu, 0x4DF196BFu, 0x560D48DDu},
};

// Copies the four bytes instead of casting the pointer, since a message payload need not be
// aligned. There is no bounds check: the caller must have made sure that at + 4 bytes exist.
uint32_t SpawnerWord(const uint8_t* b, uint32_t at) {
    uint32_t w = 0;
    std::memcpy(&w, b + at, 4);
    return w;
}

// Gives the invalid handle for the "none" CRC, so callers can pass an optional parameter straight
// in.
GameObjHandle FindSpawnerObject(uint32_t crc) {
    if (crc == kSpawnerNoCRC || gpAPIGameObj == nullptr) return kInvalidGameObjHandle;
    return gpAPIGameObj->FindGameObjFromCRC(kGOType_Any, crc);
}

// Same rule as FindSpawnerObject, but the failure value is 0xFFFFFFFF, which the preload loops
// test before they load or unload.
ResourceHandle FindSpawnerResource(uint32_t type, uint32_t crc) {
    if (crc == kSpawnerNoCRC || gpAPIResource == nullptr) return 0xFFFFFFFFu;
    return gpAPIResource->FindResourceFromCRC(type, crc);
}

// Guards the messages relayed to the enemy. It only tells whether the object has been killed; an
// enemy that is dead but still present passes, and IsSpawnedEnemyDead has to ask the enemy itself.
bool LiveSpawnedEnemy(GameObjHandle h) {
    return h != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(h, nullptr);
}

}  // namespace

// Checks everything before the first write, so `out` is untouched when this returns false. Fields
// are read by fixed offset, which keeps the record independent of the struct's own padding.
bool ActivateSpawnerData::FromBytes(const void* data, uint32_t size, ActivateSpawnerData* out) {
    if (data == nullptr || size < kWireSize || out == nullptr) return false;
    const uint8_t* b = static_cast<const uint8_t*>(data);
    out->hRequester = SpawnerWord(b, 0x00);
    out->uiTargetCRC = SpawnerWord(b, 0x04);
    out->uiPatrolZoneCRC = SpawnerWord(b, 0x08);
    out->uiAttackZoneCRC = SpawnerWord(b, 0x0C);
    out->ucGeneration = b[0x10];
    out->ucMode = b[0x11];
    return true;
}

// The buffer is cleared first so that bytes not covered by a field go out as zero and not as
// leftovers from the stack. The offsets must stay the same as in FromBytes.
void ActivateSpawnerData::ToBytes(uint8_t (&out)[kWireSize]) const {
    std::memset(out, 0, sizeof out);
    std::memcpy(out + 0x00, &hRequester, 4);
    std::memcpy(out + 0x04, &uiTargetCRC, 4);
    std::memcpy(out + 0x08, &uiPatrolZoneCRC, 4);
    std::memcpy(out + 0x0C, &uiAttackZoneCRC, 4);
    out[0x10] = ucGeneration;
    out[0x11] = ucMode;
}

// The last ticket handed out, shared by all spawners; TakeTicket is what moves it on.
uint32_t Spawner::suiNextSpawnerAllowed = 0;
// Indexed directly by class number, so slot 0 stays unused. The table holds plain pointers and
// owns none of the blocks.
const void* Spawner::smpEnemyExtraDataList[Spawner::kClassCount] = {};
bool Spawner::mbStaticDataInitialized = false;

namespace {

// Runs its body once, from whichever comes first: a spawner's constructor or a SetEnemyExtraData
// call. Later calls must not clear the table again, or blocks already registered would be lost.
void InitSpawnerStaticData() {
    if (Spawner::mbStaticDataInitialized) return;
    for (const void*& p : Spawner::smpEnemyExtraDataList) p = nullptr;
    Spawner::mbStaticDataInitialized = true;
}

}  // namespace

// Null means either a class outside the table or a class with no block registered.
const void* Spawner::GetEnemyExtraData(uint32_t enemyClass) {
    return enemyClass >= 1 && enemyClass < kClassCount ? smpEnemyExtraDataList[enemyClass] : nullptr;
}

// Stores the pointer, not a copy, so the block must stay alive until it is replaced or cleared
// with null. EnemyExtraDataLoader clears its entry when it is destroyed, provided the entry is
// still its own.
void Spawner::SetEnemyExtraData(uint32_t enemyClass, const void* block) {
    if (enemyClass < 1 || enemyClass >= kClassCount) return;
    // A loader registering before any spawner exists keeps its block.
    InitSpawnerStaticData();
    smpEnemyExtraDataList[enemyClass] = block;
}

// Searches linearly and returns null for a class without a row; callers have to handle that even
// for numbers below kClassCount.
const Spawner::ClassRow* Spawner::ClassData(uint32_t enemyClass) {
    for (const ClassRow& r : kSpawnerClasses) {
        if (r.ucClass == enemyClass) return &r;
    }
    return nullptr;
}

uint32_t Spawner::ClassRowCount() { return uint32_t(sizeof kSpawnerClasses / sizeof kSpawnerClasses[0]); }

// Looks the template up at the time of the call, so the result depends on whether the template
// object can be found at that moment. It is the source that CreateEnemy copies.
GameObjHandle Spawner::GetEnemyCopyObj(uint32_t enemyClass) {
    const ClassRow* row = ClassData(enemyClass);
    if (row == nullptr || gpAPIGameObj == nullptr) return kInvalidGameObjHandle;
    return gpAPIGameObj->FindGameObjFromCRC(kGOType_3dObj, row->uiTemplateCRC);
}

uint32_t Spawner::GetEnemyPackage(uint32_t enemyClass) {
    const ClassRow* row = ClassData(enemyClass);
    return row != nullptr ? row->uiPackage : kNoPackage;
}

// Gives every caller a different, rising number so that spawners started together do not all spawn
// in one frame. With 90 as the last ticket, three calls in frame 100 get 100, 101 and 102; as the
// update functions wait for a frame above the ticket, they act in frames 101, 102 and 103 at the
// earliest.
uint32_t Spawner::TakeTicket(uint32_t frame) {
    uint32_t ticket = frame;
    if (ticket <= suiNextSpawnerAllowed) ticket = suiNextSpawnerAllowed + 1;
    suiNextSpawnerAllowed = ticket;
    return ticket;
}

// Sets the members to the same idle values as Reset, registers the functions of the states and,
// when the preload parameter is set, loads the class's three resources. The enemy package is not
// loaded here but through a message that Init posts.
Spawner::Spawner(void* paramData) : BaseLogic(kStateCount, paramData, 1), mpParams(paramData) {
    InitSpawnerStaticData();
    mhEnemy = mhActivator = mhCarrier = kInvalidGameObjHandle;
    mucSpawnerFlags = 0;
    mfSpawnerTimer = kOffCameraPeriod;
    mucStateAfterOffCamera = kState_Active;
    muiSpawnTicket = 0;
    mbCopyFailLogged = false;
    SetStateFn(kState_DelayedActive, UpdateFn(&Spawner::UpdateDelayedActive), StateFn(&Spawner::EnterDelayed), nullptr);
    SetStateFn(kState_Active, UpdateFn(&Spawner::UpdateActive), StateFn(&Spawner::EnterTicket), nullptr);
    SetStateFn(kState_DelayedPreSpawn, UpdateFn(&Spawner::UpdateDelayedPreSpawn), StateFn(&Spawner::EnterDelayed), nullptr);
    SetStateFn(kState_PendingOffCamera, UpdateFn(&Spawner::UpdatePendingOffCamera), StateFn(&Spawner::EnterPendingOffCamera),
               nullptr);
    SetStateFn(kState_PendingPreSpawn, UpdateFn(&Spawner::UpdatePendingPreSpawn), StateFn(&Spawner::EnterTicket), nullptr);
    SetStateFn(kState_Despawned, UpdateFn(&Spawner::UpdateDespawned), StateFn(&Spawner::EnterDespawned), nullptr);
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kRespawnGroups);
        gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, kGroupId);
    }
    // Copied once into the member, so SelfName can hand out a pointer that lasts as long as the
    // spawner.
    std::snprintf(mszName, sizeof mszName, "%s", camlog::Name(gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle).szText);
    if (Flag(kOffPreload) && gpAPIResource != nullptr) {
        if (const ClassRow* row = ClassData(Param(kOffClass, 0))) {
            for (const ResourceHandle r : {FindSpawnerResource(kSpawnerListType, row->uiResourceListCRC),
                                           FindSpawnerResource(kSpawnerDataType, row->uiFXConstantsCRC),
                                           FindSpawnerResource(kSpawnerDataType, row->uiGameConstantsCRC)}) {
                // A resource that was not found is skipped. The destructor repeats the same three
                // lookups to release them, so both lists must be changed together.
                if (r != 0xFFFFFFFFu) gpAPIResource->LoadDiscardableData(r);
            }
        }
    }
}

// Undoes the preloading under the same parameter as the constructor. The enemy itself is left
// alone: destroying the spawner does not remove what it spawned.
Spawner::~Spawner() {
    if (!Flag(kOffPreload) || gpAPIResource == nullptr) return;
    const uint32_t cls = Param(kOffClass, 0);
    if (const ClassRow* row = ClassData(cls)) {
        for (const ResourceHandle r : {FindSpawnerResource(kSpawnerListType, row->uiResourceListCRC),
                                       FindSpawnerResource(kSpawnerDataType, row->uiFXConstantsCRC),
                                       FindSpawnerResource(kSpawnerDataType, row->uiGameConstantsCRC)}) {
            if (r != 0xFFFFFFFFu) gpAPIResource->UnloadDiscardableData(r);
        }
    }
    // Unloads the package only if this spawner asked for it, which balances the Load call. Reset
    // and ForgetEnemy leave this flag alone for that reason.
    if ((mucSpawnerFlags & kFlag_PackageRequested) != 0 && GetEnemyPackage(cls) != kNoPackage && gpAPIPackage != nullptr) {
        gpAPIPackage->Unload(GetEnemyPackage(cls));
    }
}

// Reads one word of the parameter block. A block too short to hold the offset yields the fallback,
// so older or smaller blocks work without a separate check at each use.
uint32_t Spawner::Param(uint32_t offset, uint32_t fallback) const {
    const trigger::Block block(mpParams);
    return block.Has(offset) ? block.U32(offset) : fallback;
}

void Spawner::SendParamActions(uint32_t offset) const {
    const trigger::Block block(mpParams);
    block.SendList(offset);
}

const char* Spawner::SelfName() const { return mszName; }

void Spawner::Init() {
    // A class outside 1-39 (0 included) has nothing to spawn: the spawner removes itself.
    const uint32_t cls = Param(kOffClass, 0);
    // Kill does not end the function: the base initialisation, the reset and the package request
    // below still run for a spawner that has just removed itself.
    if ((cls == 0 || cls >= kClassCount) && gpAPIGameObj != nullptr) {
        VK_LOG("spawn", "F%u %s class %u: removed", camlog::Frame(), SelfName(), cls);
        gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
    }
    BaseLogic::Init();
    Reset();
    // Posted to itself instead of loading here, so the load happens when the message is handled in
    // HandleMessage.
    if (Flag(kOffPreload) && gpAPILogic != nullptr) {
        gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_LoadEnemyPackage, nullptr, 0, kPostQueue_Auto);
    }
}

// Returns the spawner to its idle state: it forgets the enemy without killing it, forgets who
// activated it and deactivates its own object until the next activation. The package flag survives
// because the package is still loaded.
void Spawner::Reset() {
    mucSpawnerFlags &= uint8_t(~(kFlag_Spawned | kFlag_PreSpawned));
    mhEnemy = kInvalidGameObjHandle;
    mucStateAfterOffCamera = kState_Active;
    mhActivator = kInvalidGameObjHandle;
    muiSpawnTicket = 0;
    mhCarrier = kInvalidGameObjHandle;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
}

uint32_t Spawner::GetEnemyClassToSpawn() const { return Param(kOffClass, 0); }

// Makes the enemy once and keeps it: if a handle is already held it returns true at once, which is
// how Spawn takes over an enemy that PreSpawn made earlier. On failure mhEnemy stays invalid, so a
// later call tries again. The copy is placed at the spawner's own position and orientation.
bool Spawner::CreateEnemy() {
    if (mhEnemy != kInvalidGameObjHandle) return true;
    if (gpAPIGameObj == nullptr) return false;
    const uint32_t cls = GetEnemyClassToSpawn();
    const GameObjHandle templ = GetEnemyCopyObj(cls);
    if (templ == kInvalidGameObjHandle) return false;
    mhEnemy = gpAPIGameObj->Copy(templ, nullptr, nullptr, 0);
    if (mhEnemy == kInvalidGameObjHandle) return false;
    BUVector3 x(1.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &x, &up, &at, &pos);
    gpAPIGameObj->SetPos(mhEnemy, nullptr, &up, &at, &pos);
    return true;
}

// Turns the held or newly made enemy loose. It releases a pre-spawned enemy from external control,
// then posts the spawn record, sends the spawn actions and sets kFlag_Spawned, which blocks
// further calls until the enemy is forgotten. `data` is null when the spawner started itself, and
// then parameters and defaults fill the record.
void Spawner::Spawn(const ActivateSpawnerData* data) {
    if ((mucSpawnerFlags & kFlag_Spawned) != 0) return;
    if (!CreateEnemy()) {
        // A class without a template makes no enemy: nothing is reported, so an arena does not
        // count an enemy that never dies, and the spawner can be activated again.
        if (!mbCopyFailLogged) {
            VK_LOG("spawn", "F%u %s class %u has no template: nothing spawned", camlog::Frame(), SelfName(), GetEnemyClassToSpawn());
            mbCopyFailLogged = true;
        }
        return;
    }
    // Read once here because it decides two things: whether the enemy must be released from the
    // hold PreSpawn put on it, and whether the activator still has to be told. PreSpawn has
    // already sent that notice.
    const bool preSpawned = (mucSpawnerFlags & kFlag_PreSpawned) != 0;
    // Sent, not posted, and before kMsg_Spawn goes out, so the hold is ended by the time the enemy
    // handles its spawn record.
    if (preSpawned && gpAPILogic != nullptr) {
        ExternalControlData end;
        end.hController = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
        end.ucStart = 0;
        end.uiFlags = 0;
        end.uiExitState = kSpawnerReleaseState;
        gpAPILogic->SendMessage(mhEnemy, nullptr, kMsg_ExternalControl, &end);
    }
    SpawnData spawn;
    // The target parameter wins over the request, and the request over the object the player
    // controls. A request that names no target leaves the enemy without one; the player is used
    // only when there is no request at all.
    const uint32_t paramTarget = Param(kOffTarget);
    GameObjHandle target = kInvalidGameObjHandle;
    if (paramTarget != kSpawnerNoCRC) target = FindSpawnerObject(paramTarget);
    else if (data != nullptr) target = FindSpawnerObject(data->uiTargetCRC);
    else target = PlayerData::GetObjControlled();
    spawn.hTarget = target;
    BUVector3 x(1.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
    // Without a target the record keeps its default target position.
    if (target != kInvalidGameObjHandle) {
        gpAPIGameObj->GetPos(target, nullptr, &x, &up, &at, &pos);
        spawn.vTargetPos = pos;
    }
    // Overwrites the vectors that the target lookup may have filled, so the initial placement is
    // the spawner's and not the target's.
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &x, &up, &at, &pos);
    spawn.vInitialPos = pos;
    spawn.vInitialRight = x;
    spawn.vInitialUp = up;
    spawn.vInitialAt = at;
    spawn.hSpawner = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    // For the zones the order is the reverse of the target's: a zone in the request replaces the
    // parameter, and each zone is decided separately.
    const bool dataPatrol = data != nullptr && data->uiPatrolZoneCRC != kSpawnerNoCRC;
    const bool dataAttack = data != nullptr && data->uiAttackZoneCRC != kSpawnerNoCRC;
    spawn.hPatrolZone = FindSpawnerObject(dataPatrol ? data->uiPatrolZoneCRC : Param(kOffPatrolZone));
    spawn.hAttackZone = FindSpawnerObject(dataAttack ? data->uiAttackZoneCRC : Param(kOffAttackZone));
    spawn.hFirstPatrolPoint = FindSpawnerObject(Param(kOffFirstPatrolPoint));
    spawn.ucGeneration = data != nullptr ? data->ucGeneration : 0;
    // Bit 0 is set on every spawn, 0x10 comes from a parameter and 0x02 is added below when there
    // is a spawn animation. With both extras the byte is 0x13.
    spawn.ucFlags = uint8_t(1u | (Flag(kOffSpawnFlag4) ? 0x10u : 0u));
    const uint32_t anim = Param(kOffSpawnAnim);
    if (anim != kSpawnerNoCRC) {
        spawn.hSpawnAnim = FindSpawnerResource(kSpawnerAnimType, anim);
        spawn.ucFlags |= 0x02;
        spawn.eSpawnEffect = Param(kOffSpawnEffect, 0);
    }
    uint8_t bytes[SpawnData::kWireSize];
    spawn.ToBytes(bytes);
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(mhEnemy, nullptr, kMsg_Spawn, bytes, sizeof bytes, kPostQueue_Auto);
    SendParamActions(kOffSpawnActions);
    // Set only after an enemy exists, so a failed CreateEnemy leaves the spawner free to try
    // again.
    mucSpawnerFlags |= kFlag_Spawned;
    char enemy[48];
    BaseAI::MakeLogName(mhEnemy, enemy, sizeof enemy);
    VK_LOG("spawn", "F%u %s spawned %s", camlog::Frame(), SelfName(), enemy);
    if (!preSpawned) NotifySpawned();
}

// The activator is known only from kMsg_ActivateSpawner and is dropped by Reset; a spawner started
// by an action alone has nobody to tell and returns here.
void Spawner::NotifySpawned() {
    if (mhActivator == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    VK_LOG("spawn", "F%u %s notice spawned to %s", camlog::Frame(), SelfName(), camlog::Name(mhActivator).szText);
    gpAPILogic->PostMessage(mhActivator, nullptr, kMsg_SpawnerEnemySpawned, nullptr, 0, kPostQueue_Auto);
}

// Makes the enemy ahead of time and holds it under external control until Spawn releases it. When
// there is no pre-spawn animation kFlag_PreSpawned stays clear, so the later Spawn reuses the
// enemy but skips the release and sends the notice itself.
void Spawner::PreSpawn(const ActivateSpawnerData*) {
    if ((mucSpawnerFlags & (kFlag_Spawned | kFlag_PreSpawned)) != 0) return;
    if (!CreateEnemy()) return;
    // Without a pre-spawn animation the enemy is only made and placed.
    if (Param(kOffPreSpawnAnim) == kSpawnerNoCRC || gpAPILogic == nullptr) return;
    // Follows CreateEnemy because the enemy must already stand at the spawner when it is told to
    // capture its position.
    gpAPILogic->SendMessage(mhEnemy, nullptr, kMsg_CaptureInitialPos, nullptr);
    uint32_t on = 1;
    gpAPILogic->SendMessage(mhEnemy, nullptr, kMsg_Activate, &on);
    ExternalControlData hold;
    hold.hController = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    hold.ucStart = 1;
    hold.uiFlags = kSpawnerHoldFlags;
    // No exit state is named when the hold starts; Spawn names kSpawnerReleaseState when it ends
    // it.
    hold.uiExitState = kSpawnerNoCRC;
    gpAPILogic->SendMessage(mhEnemy, nullptr, kMsg_ExternalControl, &hold);
    mucSpawnerFlags |= kFlag_PreSpawned;
    gpAPIGameObj->Activate(mhEnemy, nullptr, 1);
    SendParamActions(kOffPreSpawnActions);
    char enemy[48];
    BaseAI::MakeLogName(mhEnemy, enemy, sizeof enemy);
    VK_LOG("spawn", "F%u %s prespawned %s", camlog::Frame(), SelfName(), enemy);
    NotifySpawned();
    // Comes last, when the enemy is already held and active.
    gpAPILogic->SendMessage(mhEnemy, nullptr, kMsg_PreSpawn, nullptr);
}

// False until Spawn has run, so an enemy that is only pre-spawned never counts as dead. After that
// a killed object is dead, and otherwise the enemy is asked.
bool Spawner::IsSpawnedEnemyDead() const {
    if ((mucSpawnerFlags & kFlag_Spawned) == 0 || mhEnemy == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return false;
    if (gpAPIGameObj->IsKilled(mhEnemy, nullptr)) return true;
    // Starts at 1, so an enemy that does not answer the query counts as dead.
    uint8_t dead = 1;
    if (gpAPILogic != nullptr) gpAPILogic->SendMessage(mhEnemy, nullptr, kMsg_QueryIsDead, &dead);
    return dead != 0;
}

// Counts the timer down and looks at the camera only once per kOffCameraPeriod; between checks it
// returns false, which means "not known yet" and not "visible". The test is a sphere of radius 1
// around the spawner's position. Without a camera the spawner counts as off camera, so it cannot
// wait for ever.
bool Spawner::IsOffCamera(float dt) {
    mfSpawnerTimer -= dt;
    if (mfSpawnerTimer >= 0.0f) return false;
    mfSpawnerTimer = kOffCameraPeriod;
    if (gpAPICamera == nullptr || gpAPIGameObj == nullptr) return true;
    const GameObjHandle camera = gpAPICamera->GetRenderCam(0);
    BUVector3 x, up, at, pos(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &x, &up, &at, &pos);
    return camera == kInvalidGameObjHandle || !gpAPICamera->IsSphereInFrustum(camera, nullptr, pos, 1.0f);
}

// Drops the handle and the flags only. The enemy stays in the world, but the spawner can no longer
// reach it and is free to make another.
void Spawner::ForgetEnemy() {
    mucSpawnerFlags &= uint8_t(~(kFlag_Spawned | kFlag_PreSpawned));
    mhEnemy = kInvalidGameObjHandle;
}

// Without this step a second activation would do nothing, because Spawn returns at once while
// kFlag_Spawned is set. Spawners that are not respawnable keep the flag and so spawn once until
// they are reset.
void Spawner::ForgetEnemyIfRespawnable() {
    if (Flag(kOffRespawnable) && (mucSpawnerFlags & kFlag_Spawned) != 0) ForgetEnemy();
}

// Picks a random wait so that spawners activated together drift apart. A Rand() of 16384 gives a
// wait of about 1.0 and 32767 gives 2.0; without the utility API the wait is 0.
void Spawner::EnterDelayed(uint32_t) {
    const uint32_t r = gpAPIUtil != nullptr ? gpAPIUtil->Rand() : 0;
    mfSpawnerTimer = float(r) / 32767.0f * 2.0f;
}

// Leads to kState_Active, not directly to the spawn, so the ticket wait is added after the random
// delay.
void Spawner::UpdateDelayedActive(float dt) {
    mfSpawnerTimer -= dt;
    if (mfSpawnerTimer < 0.0f) SetNextState(kState_Active);
}

void Spawner::UpdateDelayedPreSpawn(float dt) {
    mfSpawnerTimer -= dt;
    if (mfSpawnerTimer < 0.0f) SetNextState(kState_PendingPreSpawn);
}

// Entry function of both kState_Active and kState_PendingPreSpawn, so spawns and pre-spawns draw
// from the same row of tickets.
void Spawner::EnterTicket(uint32_t) {
    muiSpawnTicket = TakeTicket(gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0);
}

// Waits for a frame above the ticket, then posts kMsg_SpawnNow to itself and gives up the state,
// so one activation posts one message.
void Spawner::UpdateActive(float) {
    const uint32_t frame = gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0;
    if (frame <= muiSpawnTicket) return;
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_SpawnNow, nullptr, 0, kPostQueue_Auto);
    SetNextState(0xFFFF);
}

// Unlike UpdateActive this does not change the state. The handling of kMsg_PreSpawnNow replaces
// the ticket with kNoTicket, and remaining in the state lets HandleAction recognise a repeated
// pre-spawn action.
void Spawner::UpdatePendingPreSpawn(float) {
    const uint32_t frame = gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0;
    if (frame <= muiSpawnTicket) return;
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_PreSpawnNow, nullptr, 0, kPostQueue_Auto);
}

// Restarts the period, so the first camera check comes a full kOffCameraPeriod after entry.
void Spawner::EnterPendingOffCamera(uint32_t) { mfSpawnerTimer = kOffCameraPeriod; }

// The state to go on to was stored by HandleAction before it requested this one.
void Spawner::UpdatePendingOffCamera(float dt) {
    if (IsOffCamera(dt)) SetNextState(mucStateAfterOffCamera);
}

void Spawner::EnterDespawned(uint32_t) {
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_Despawn, nullptr, 0, kPostQueue_Auto);
}

// Does nothing when the enemy is missing or already killed. It does not look at kFlag_Spawned, so
// an enemy that is only pre-spawned receives the message too.
void Spawner::RelayKill(uint32_t message) {
    if (!LiveSpawnedEnemy(mhEnemy) || gpAPILogic == nullptr) return;
    gpAPILogic->PostMessage(mhEnemy, nullptr, message, nullptr, 0, kPostQueue_Auto);
}

// Hands the action to the enemy and returns the enemy's answer. It has to be sent and not posted,
// because the result is read from the local query right after the call; it stays 0 if the enemy
// writes nothing.
int32_t Spawner::RelayAction(DoActionData* data) {
    if (!LiveSpawnedEnemy(mhEnemy) || gpAPILogic == nullptr) return 0;
    CameraRelayActionData query{data, 0};
    gpAPILogic->SendMessage(mhEnemy, nullptr, kMsg_CameraRelayAction, &query);
    return query.iResult;
}

// Runs the level's actions. Activation and pre-spawn only choose a state here, and the spawn
// follows later through the states and a message to itself. An action that cannot be read, or is
// not known here, goes to the base class.
int32_t Spawner::HandleAction(DoActionData* data) {
    trigger::Action a;
    if (!trigger::ReadAction(data, a)) return BaseLogic::HandleAction(data);
    switch (a.uiAction) {
        case kAction_ActivateSpawner:
            // Only a spawner already waiting on its ticket refuses. Activation during a delay, an
            // off-camera wait or a pending pre-spawn replaces that wait.
            if (GetCurrentState() == kState_Active) return 0;
            ForgetEnemyIfRespawnable();
            if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
            VK_LOG("spawn", "F%u %s activate", camlog::Frame(), SelfName());
            // Waiting for the camera takes the place of the random delay: with both parameters
            // set, the spawner goes from the off-camera wait straight to kState_Active.
            if (Flag(kOffWaitOffCamera)) {
                mucStateAfterOffCamera = kState_Active;
                SetNextState(kState_PendingOffCamera);
            } else {
                SetNextState(Flag(kOffDelayed) ? kState_DelayedActive : kState_Active);
            }
            return 1;
        case kAction_PreSpawnEnemy: {
            const uint32_t now = GetCurrentState();
            // A repeat while one of these waits is running is accepted but restarts nothing. The
            // off-camera wait may also belong to an activation, which then keeps its own follow-up
            // state.
            if (now == kState_DelayedPreSpawn || now == kState_PendingOffCamera || now == kState_PendingPreSpawn) return 1;
            ForgetEnemyIfRespawnable();
            if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
            // Here, unlike in activation, the random delay is kept and follows the off-camera wait
            // when both parameters are set.
            const uint8_t target = Flag(kOffDelayed) ? kState_DelayedPreSpawn : kState_PendingPreSpawn;
            if (Flag(kOffWaitOffCamera)) {
                mucStateAfterOffCamera = target;
                SetNextState(kState_PendingOffCamera);
            } else {
                SetNextState(target);
            }
            return 1;
        }
        case kAction_KillSpawnedEnemy:
            RelayKill(kMsg_StopAndRemove);
            return 1;
        case kAction_SpawnedEnemyDieInVortex:
            RelayKill(kMsg_DieInVortex);
            return 1;
        // These actions are meant for the enemy, so they are passed on unchanged and its result is
        // returned.
        case 0x23BD70A1u:
        case 0x5CFED6A2u:
        case 0x7270E010u:
        case 0x9320242Du:
        case 0x9BD2E5FAu:
        case 0xC1EEBBFAu:
        case 0xE9A121D0u:
        case kAction_QueuePatrolPoint:
            return RelayAction(data);
        default:
            return BaseLogic::HandleAction(data);
    }
}

// Most messages are finished here and return 1. Only the two reset messages and unknown ones go on
// to the base class.
int32_t Spawner::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_ActivateSpawner: {
            ActivateSpawnerData activation;
            // A posted payload shorter than the record is refused (a sent one is the sender's).
            const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0xFFFFFFFFu;
            // A size of 0xFFFFFFFF means the size is not known, and the payload is then taken to
            // be a full record.
            if (!ActivateSpawnerData::FromBytes(data, size != 0xFFFFFFFFu ? size : ActivateSpawnerData::kWireSize, &activation)) {
                return 1;
            }
            if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
            ForgetEnemyIfRespawnable();
            // Stored before Spawn or PreSpawn, which use it for their notice. This path spawns at
            // once, with no ticket, delay or camera check, and a mode other than 0 or 1 only
            // activates the spawner and records the requester.
            mhActivator = activation.hRequester;
            VK_LOG("spawn", "F%u %s activate", camlog::Frame(), SelfName());
            if (activation.ucMode == 0) Spawn(&activation);
            else if (activation.ucMode == 1) PreSpawn(&activation);
            return 1;
        }
        case kMsg_SpawnNow:
            VK_LOG("spawn", "F%u %s SpawnNow", camlog::Frame(), SelfName());
            muiSpawnTicket = kNoTicket;
            // With no request the target is the parameter's or the player's object, the zones are
            // the parameters' and the generation is 0.
            Spawn(nullptr);
            return 1;
        case kMsg_PreSpawnNow:
            muiSpawnTicket = kNoTicket;
            PreSpawn(nullptr);
            return 1;
        case kMsg_LoadEnemyPackage: {
            const uint32_t package = GetEnemyPackage(Param(kOffClass, 0));
            if (package != kNoPackage && gpAPIPackage != nullptr) {
                gpAPIPackage->Load(package, 0, LoadingPriorities_e(3));
                // The destructor relies on this flag to know that it has a package to unload.
                mucSpawnerFlags |= kFlag_PackageRequested;
            }
            return 1;
        }
        // Reports the death but keeps the handle and kFlag_Spawned, so kMsg_IsSpawnedEnemyDead
        // still answers for this enemy and Spawn stays blocked.
        case kMsg_SpawnedEnemyDied: {
            char enemy[48];
            BaseAI::MakeLogName(mhEnemy, enemy, sizeof enemy);
            VK_LOG("spawn", "F%u %s defeated %s", camlog::Frame(), SelfName(), enemy);
            SendParamActions(kOffDefeatActions);
            if (mhActivator != kInvalidGameObjHandle && gpAPILogic != nullptr) {
                gpAPILogic->SendMessage(mhActivator, nullptr, kMsg_SpawnerEnemyDefeated, nullptr);
            }
            return 1;
        }
        case kMsg_IsSpawnedEnemyDead:
            if (data != nullptr) *static_cast<uint8_t*>(data) = IsSpawnedEnemyDead() ? 1 : 0;
            return 1;
        case kMsg_GetRedirectObject:  // the spawners' kMsg_QueryObjectHandle
            // Answers with the invalid handle when there is no enemy.
            if (data != nullptr) std::memcpy(data, &mhEnemy, 4);
            return 1;
        case kMsg_Despawn:
            // The enemy is reset first, while its handle is still held, and then forgotten, which
            // allows another spawn.
            if ((mucSpawnerFlags & kFlag_Spawned) != 0) {
                VK_LOG("spawn", "F%u %s despawn", camlog::Frame(), SelfName());
                if (LiveSpawnedEnemy(mhEnemy) && gpAPILogic != nullptr) gpAPILogic->SendMessage(mhEnemy, nullptr, kMsg_Reset, nullptr);
                mhEnemy = kInvalidGameObjHandle;
                mucSpawnerFlags &= uint8_t(~kFlag_Spawned);
            }
            return 1;
        // Resets the enemy but, unlike kMsg_Despawn, keeps the handle and the flag, so no new
        // enemy can be spawned in its place.
        case kMsg_DespawnEnemy:
            if (LiveSpawnedEnemy(mhEnemy) && gpAPILogic != nullptr) {
                VK_LOG("spawn", "F%u %s despawn", camlog::Frame(), SelfName());
                gpAPILogic->SendMessage(mhEnemy, nullptr, kMsg_Reset, nullptr);
            }
            return 1;
        // Forgets the old enemy whatever the respawnable parameter says, and spawns at once. The
        // activator is kept and is notified again.
        case kMsg_SpawnerRespawn:
            ForgetEnemy();
            Spawn(nullptr);
            return 1;
        case kMsg_SpawnIfMissing:
            if (mhEnemy == kInvalidGameObjHandle) {
                // The handle can be gone while a flag is still set, and Spawn would then refuse;
                // clearing the flags first prevents that.
                ForgetEnemy();
                Spawn(nullptr);
            }
            return 1;
        case kMsg_SplineEndReached:  // kMsg_Appear for the spawner, relayed to its enemy
            if (LiveSpawnedEnemy(mhEnemy) && gpAPILogic != nullptr) gpAPILogic->SendMessage(mhEnemy, nullptr, message, nullptr);
            return 1;
        case kMsg_RespawnReset:  // the piece's kMsg_Reset
            // Abandons a wait in progress; the enemy, the flags and the activator are kept.
            SetNextState(0xFFFF);
            return 1;
        case kMsg_Reset:       // the piece's kMsg_LevelReset
        case kMsg_Respawned:   // the piece's kMsg_HeroRespawned
            // Leaves the switch instead of returning, so the base class handles the reset as well.
            Reset();
            // A spawner copied at run time has no name and no place of its own in the level.
            if (gpAPIGameObj != nullptr && gpAPIGameObj->GetGameObjCRC(kGameObjHandle_Self, nullptr) == kSpawnerNoCRC) {
                gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
            }
            break;
        default:
            break;
    }
    return BaseLogic::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(Spawner)
