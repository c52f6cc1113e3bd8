// The bullet manager: pools of ready-made copies of bullet templates, per bullet type (the
// template's name CRC). Users join a type with kMsg_RegisterBulletType {CRC, count} (at most 60
// bullets, 31 types; main thread only) and leave with kMsg_UnregisterBulletType; the pools are
// rebuilt after the logic pass of a frame that changed them. A copy that does not answer
// kMsg_SetPooled with 1 stops the rebuild: that pass's copies are killed and the rebuild is
// tried again the next frame (GetNewBullet answers -1 meanwhile; one "bullets" line the first
// time a type fails). GetNewBullet hands the pool out as a ring. Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class BulletManager : public BaseLogic {
public:
    static constexpr uint32_t kTableSize = 32;
    static constexpr uint32_t kMaxTypes = 31;
    static constexpr uint32_t kMaxBullets = 60;
    static constexpr uint8_t kFlag_Rebuild = 1;
    static constexpr uint8_t kFlag_Refused = 2;  // a copy refused pooling (logged once)
    enum State_e : uint32_t { kState_Active = 0, kStateCount };

    struct BulletTypeRequest {
        uint32_t uiTemplateCRC;
        uint32_t uiWanted;
    };
    struct BulletEntry {
        GameObjHandle* pPool;
        uint32_t uiTemplateCRC;
        int32_t iUsers;
        uint8_t ucPoolSize;
        uint8_t ucWanted;
        uint8_t ucRing;
        uint8_t ucFlags;
    };

    explicit BulletManager(void* paramData);
    ~BulletManager() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    // The next bullet of the type (sent kMsg_RespawnReset); -1 for an unknown or unbuilt type.
    static GameObjHandle GetNewBullet(uint32_t typeCRC);
    // Joins (kMsg_RegisterBulletType with `count`) or leaves (kMsg_UnregisterBulletType) a
    // bullet type: sent at once on the main thread, posted from any other.
    static void SendTypeRequest(uint32_t message, uint32_t typeCRC, uint32_t count);
    static uint32_t TypeCount() { return muiBulletTypeCount; }
    static const BulletEntry& Entry(uint32_t i) { return mpBulletList[i % kTableSize]; }

    void Register(uint32_t crc, uint32_t wanted);
    void Unregister(uint32_t crc);
    void UpdateActiveAfterLogic(float dt);

private:
    void UpdateActive(float dt);
    static void FreePool(BulletEntry& e);

    static BulletEntry mpBulletList[kTableSize];
    static uint32_t muiBulletTypeCount;
    static GameObjHandle smhMyHandle;
};
