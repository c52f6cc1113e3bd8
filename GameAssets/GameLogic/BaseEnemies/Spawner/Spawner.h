// A spawner stands for one enemy of one enemy class: activated by a trigger action or by an
// activator's kMsg_ActivateSpawner, it copies the class's template, hands the copy its spawn
// record (kMsg_Spawn) and from then on stands in for it: it tells the activator when the enemy
// has appeared and when it has been defeated, relays actions to it and removes it on request.
// Spawners that activate through their pending states take frame tickets, so spawners
// activated together spawn one per frame in the order they entered.
//
// Log channel "spawn": "F<frame> <spawner> activate|spawned <enemy>|defeated <enemy>|despawn",
// "F<frame> <spawner> SpawnNow" when a ticket comes due and "F<frame> <spawner> notice spawned
// to <activator>".
//
// Left out for now: the carrier copy and the pre-spawn animation under external control (a
// pre-spawn only creates and places the enemy; the later spawn sends it kMsg_Spawn), the
// cutscene relays, SpawnerVersatile and StealthSpawner.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

// kMsg_ActivateSpawner's payload (20 bytes): who is told of the enemy's appearance and defeat,
// the target, patrol-zone and attack-zone name CRCs (-1: the spawner's own), the generation and
// the mode (0 spawn now, 1 pre-spawn, others nothing beyond the activation).
struct ActivateSpawnerData {
    static constexpr uint32_t kWireSize = 20;
    GameObjHandle hRequester = kInvalidGameObjHandle;
    uint32_t uiTargetCRC = 0xFFFFFFFFu;
    uint32_t uiPatrolZoneCRC = 0xFFFFFFFFu;
    uint32_t uiAttackZoneCRC = 0xFFFFFFFFu;
    uint8_t ucGeneration = 0;
    uint8_t ucMode = 0;
    // False for a payload shorter than the wire size.
    static bool FromBytes(const void* data, uint32_t size, ActivateSpawnerData* out);
    void ToBytes(uint8_t (&out)[kWireSize]) const;
};

class Spawner : public BaseLogic {
public:
    enum States : uint32_t {
        kState_DelayedActive = 0,
        kState_Active = 1,
        kState_DelayedPreSpawn = 2,
        kState_PendingOffCamera = 3,
        kState_PendingPreSpawn = 4,
        kState_Despawned = 5,
        kStateCount = 6
    };
    // The parameter block.
    static constexpr uint32_t kOffWaitOffCamera = 0x0C, kOffSpawnAnim = 0x10, kOffTarget = 0x14,
                              kOffFirstPatrolPoint = 0x18, kOffPreSpawnAnim = 0x1C, kOffPreSpawnHold = 0x20,
                              kOffCarrier = 0x24, kOffDefeatActions = 0x28, kOffSpawnActions = 0x2C, kOffClass = 0x30,
                              kOffPatrolZone = 0x34, kOffAttackZone = 0x38, kOffPreSpawnActions = 0x3C,
                              kOffSpawnFlag4 = 0x40, kOffPreload = 0x44, kOffDelayed = 0x48, kOffSpawnEffect = 0x4C,
                              kOffRespawnable = 0x50, kParamEnd = 0x54;
    // mucSpawnerFlags.
    static constexpr uint8_t kFlag_PackageRequested = 1, kFlag_Spawned = 2, kFlag_PreSpawned = 4;
    static constexpr uint32_t kNoTicket = 0xFFFFFFFFu;
    static constexpr uint32_t kClassCount = 40;
    static constexpr uint32_t kNoPackage = 8;
    static constexpr uint32_t kGroupId = 23;
    static constexpr uint32_t kRespawnGroups = 0xC000;
    static constexpr float kOffCameraPeriod = 0.5f;

    // One row of the class-to-data table: the template's name CRC, the package (8: none of its
    // own), the resource list, the game constants and the FX constants.
    struct ClassRow {
        uint8_t ucClass;
        uint32_t uiTemplateCRC;
        uint32_t uiPackage;
        uint32_t uiResourceListCRC;
        uint32_t uiGameConstantsCRC;
        uint32_t uiFXConstantsCRC;
    };
    // The row of a class; null for a class without data (0, 6, 18, 19, 22 and beyond 39).
    static const ClassRow* ClassData(uint32_t enemyClass);
    static uint32_t ClassRowCount();
    static GameObjHandle GetEnemyCopyObj(uint32_t enemyClass);
    static uint32_t GetEnemyPackage(uint32_t enemyClass);

    // The ticket of a spawner entering Active or PendingPreSpawn in `frame`: the frame, raised
    // past the last ticket handed out (unsigned); the shared last ticket becomes it.
    static uint32_t TakeTicket(uint32_t frame);
    static uint32_t suiNextSpawnerAllowed;

    // The enemy classes' extra parameter blocks, registered by their loaders: the block of a
    // class 1-39, null for any other class or when none is registered. Setting a class outside
    // 1-39 does nothing. Logic code only.
    static const void* GetEnemyExtraData(uint32_t enemyClass);
    static void SetEnemyExtraData(uint32_t enemyClass, const void* block);
    static const void* smpEnemyExtraDataList[kClassCount];
    // Set by the first spawner constructed (or the first registration), which clears the table.
    static bool mbStaticDataInitialized;

    explicit Spawner(void* paramData);
    ~Spawner() override;

    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    virtual uint32_t GetEnemyClassToSpawn() const;
    void Reset();
    // Copies the class's template once (mhEnemy -1); false when there is no copy.
    bool CreateEnemy();
    void Spawn(const ActivateSpawnerData* data);
    void PreSpawn(const ActivateSpawnerData* data);
    bool IsOffCamera(float dt);
    // Whether the spawned enemy is gone: killed, or answering kMsg_QueryIsDead nonzero (the
    // answer preset to 1, so one that does not answer counts as dead).
    bool IsSpawnedEnemyDead() const;

    GameObjHandle mhEnemy = kInvalidGameObjHandle;
    uint8_t mucSpawnerFlags = 0;
    uint32_t muiSpawnTicket = 0;
    GameObjHandle mhActivator = kInvalidGameObjHandle;
    GameObjHandle mhCarrier = kInvalidGameObjHandle;
    float mfSpawnerTimer = kOffCameraPeriod;
    uint8_t mucStateAfterOffCamera = kState_Active;

private:
    uint32_t Param(uint32_t offset, uint32_t fallback = 0xFFFFFFFFu) const;
    bool Flag(uint32_t offset) const { return Param(offset, 0) != 0; }
    // Sends the action list at `offset` of the parameter block.
    void SendParamActions(uint32_t offset) const;
    // Posts the activator kMsg_SpawnerEnemySpawned (none without one).
    void NotifySpawned();
    void ForgetEnemyIfRespawnable();
    void ForgetEnemy();
    void RelayKill(uint32_t message);
    int32_t RelayAction(DoActionData* data);
    const char* SelfName() const;
    void EnterDelayed(uint32_t);
    void UpdateDelayedActive(float dt);
    void UpdateDelayedPreSpawn(float dt);
    void EnterTicket(uint32_t);
    void UpdateActive(float dt);
    void UpdatePendingPreSpawn(float dt);
    void EnterPendingOffCamera(uint32_t);
    void UpdatePendingOffCamera(float dt);
    void EnterDespawned(uint32_t);
    void UpdateDespawned(float) {}

    void* mpParams = nullptr;
    bool mbCopyFailLogged = false;
    char mszName[48] = {};
};
