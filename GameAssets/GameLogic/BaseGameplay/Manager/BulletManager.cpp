// The bullet manager.
#include "GameAssets/GameLogic/BaseGameplay/Manager/BulletManager.h"

#include <cstring>
#include <new>

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Keeps pools of pre-made bullet copies in a static table that is packed from slot 0. Join and
// leave requests arrive through HandleMessage and change an entry's user count and wanted size at
// once, but they leave its pool array alone. Register and Unregister also post
// kMsg_BulletPoolUpdate, which requests kState_Active; that state's update defers to
// UpdateActiveAfterLogic, where pools are built, grown or dropped to match the wanted sizes.
// GetNewBullet reads the same table directly, so a newly joined type yields bullets only once that
// pass has built its pool.
BulletManager::BulletEntry BulletManager::mpBulletList[BulletManager::kTableSize] = {};
uint32_t BulletManager::muiBulletTypeCount = 0;
GameObjHandle BulletManager::smhMyHandle = kInvalidGameObjHandle;

namespace {
constexpr uint32_t kBullet3dType = 258;
constexpr uint32_t kBulletAnyType = 264;
}  // namespace

BulletManager::BulletManager(void* paramData) : BaseLogic(kStateCount, paramData) {
    SetStateFn(kState_Active, UpdateFn(&BulletManager::UpdateActive), nullptr, nullptr);
    std::memset(mpBulletList, 0, sizeof mpBulletList);
    muiBulletTypeCount = 0;
}

BulletManager::~BulletManager() {
    for (BulletEntry& e : mpBulletList) FreePool(e);
    muiBulletTypeCount = 0;
    smhMyHandle = kInvalidGameObjHandle;
}

void BulletManager::Init() {
    BaseLogic::Init();
    if (gpAPIGameObj != nullptr) smhMyHandle = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
}

// An entry that has no pool may come here too, since delete[] accepts null. The null pointer and
// zero size make GetNewBullet answer with the invalid handle until a new pool is built.
void BulletManager::FreePool(BulletEntry& e) {
    delete[] e.pPool;
    e.pPool = nullptr;
    e.ucPoolSize = 0;
    e.ucRing = 0;
}

// The checks come before any change, so a request off the main thread, or for a CRC that finds no
// object, leaves the table as it was. The clamp to 60 also keeps the count within the uint8_t
// ucWanted.
void BulletManager::Register(uint32_t crc, uint32_t wanted) {
    if (wanted > kMaxBullets) wanted = kMaxBullets;
    if (crc == 0xFFFFFFFFu || gpAPIGameObj == nullptr || gpAPILogic == nullptr) return;
    if (!gpAPILogic->IsRunningOnMainThread()) return;
    if (gpAPIGameObj->FindGameObjFromCRC(kBullet3dType, crc) == kInvalidGameObjHandle) return;
    gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_BulletPoolUpdate, nullptr, 0, kPostQueue_Auto);
    for (uint32_t i = 0; i < muiBulletTypeCount && mpBulletList[i].uiTemplateCRC != 0; ++i) {
        BulletEntry& e = mpBulletList[i];
        if (e.uiTemplateCRC != crc) continue;
        // Users share one pool sized for the largest request: joins wanting 20 and then 8 leave
        // ucWanted at 20 with two users.
        ++e.iUsers;
        if (wanted > e.ucWanted) e.ucWanted = uint8_t(wanted);
        return;
    }
    if (muiBulletTypeCount >= kMaxTypes) return;
    BulletEntry& e = mpBulletList[muiBulletTypeCount++];
    std::memset(&e, 0, sizeof e);
    e.uiTemplateCRC = crc;
    e.ucWanted = uint8_t(wanted);
    e.iUsers = 1;
}

// One user leaving does not shrink the pool; the wanted size falls to 0 when the last one goes.
// The entry stays in the table until the deferred pass, so a type joined again before then finds
// it with kFlag_Rebuild still set.
void BulletManager::Unregister(uint32_t crc) {
    if (gpAPILogic != nullptr) {
        gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_BulletPoolUpdate, nullptr, 0, kPostQueue_Auto);
    }
    for (uint32_t i = 0; i < muiBulletTypeCount; ++i) {
        BulletEntry& e = mpBulletList[i];
        if (e.uiTemplateCRC != crc) continue;
        if (e.iUsers > 0) --e.iUsers;
        if (e.iUsers == 0) {
            e.ucWanted = 0;
            e.ucFlags |= kFlag_Rebuild;
        }
        return;
    }
}

void BulletManager::SendTypeRequest(uint32_t message, uint32_t typeCRC, uint32_t count) {
    if (gpAPILogic == nullptr) return;
    // A user made before the manager's Init finds it by its name.
    GameObjHandle to = smhMyHandle;
    if (to == kInvalidGameObjHandle && gpAPIGameObj != nullptr) to = gpAPIGameObj->FindGameObjFromCRC(257, BUCRCGenerate("BulletManager"));
    BulletTypeRequest request{typeCRC, count};
    const bool leave = message == kMsg_UnregisterBulletType;
    // Leaving carries the bare CRC and joining the CRC with the count. HandleMessage checks the
    // size of each form before it reads it.
    void* payload = leave ? static_cast<void*>(&typeCRC) : static_cast<void*>(&request);
    const uint32_t size = leave ? sizeof typeCRC : sizeof request;
    if (gpAPILogic->IsRunningOnMainThread()) gpAPILogic->SendMessage(to, nullptr, message, payload);
    else gpAPILogic->PostMessage(to, nullptr, message, payload, size, kPostQueue_Auto);
}

GameObjHandle BulletManager::GetNewBullet(uint32_t typeCRC) {
    for (uint32_t i = 0; i < muiBulletTypeCount; ++i) {
        BulletEntry& e = mpBulletList[i];
        if (e.uiTemplateCRC != typeCRC) continue;
        if (e.pPool == nullptr || e.ucPoolSize == 0) return kInvalidGameObjHandle;
        if (e.ucRing >= e.ucPoolSize) e.ucRing = 0;
        // The ring does not ask whether a bullet is still in flight. With a pool of 3, slots 0, 1
        // and 2 go out, ucRing wraps through (2 + 1) % 3 to 0, and the fourth call takes the first
        // bullet again and resets it.
        const GameObjHandle bullet = e.pPool[e.ucRing];
        e.ucRing = uint8_t((e.ucRing + 1) % e.ucPoolSize);
        if (gpAPILogic != nullptr) gpAPILogic->SendMessage(bullet, nullptr, kMsg_RespawnReset, nullptr);
        return bullet;
    }
    return kInvalidGameObjHandle;
}

void BulletManager::UpdateActive(float) { CallPostUpdate<&BulletManager::UpdateActiveAfterLogic>(kEngineState_None); }

void BulletManager::UpdateActiveAfterLogic(float) {
    if (gpAPIGameObj == nullptr || gpAPILogic == nullptr) return;
    for (uint32_t i = 0; i < muiBulletTypeCount;) {
        BulletEntry& e = mpBulletList[i];
        // 1. Dropped and taken again: the pool starts anew.
        if ((e.ucFlags & kFlag_Rebuild) != 0 && e.ucWanted != 0) {
            FreePool(e);
            e.ucFlags = uint8_t(e.ucFlags & ~kFlag_Rebuild);
        }
        // 2. Grown to the wanted size.
        if (e.ucPoolSize < e.ucWanted) {
            // The handles of a smaller pool are carried over, so growing from 4 to 10 keeps the 4
            // bullets in slots 0 to 3 and makes new ones for slots 4 to 9.
            GameObjHandle* pool = new (std::nothrow) GameObjHandle[e.ucWanted];
            if (pool == nullptr) return;  // tried again next frame
            for (uint32_t k = 0; k < e.ucWanted; ++k) pool[k] = k < e.ucPoolSize ? e.pPool[k] : kInvalidGameObjHandle;
            delete[] e.pPool;
            e.pPool = pool;
            const GameObjHandle templ = gpAPIGameObj->FindGameObjFromCRC(kBulletAnyType, e.uiTemplateCRC);
            const uint32_t package = gpAPIGameObj->GetPackage(templ, nullptr);
            // The index is signed because a first build has ucPoolSize 0: the loop ends when k
            // reaches -1, which an unsigned index could not hold.
            for (int32_t k = int32_t(e.ucWanted) - 1; k >= int32_t(e.ucPoolSize); --k) {
                const GameObjHandle copy = gpAPIGameObj->Copy(templ, nullptr, nullptr, 0);
                pool[k] = copy;
                gpAPIGameObj->SetPackage(copy, nullptr, package);
                if (copy != kInvalidGameObjHandle && gpAPILogic->SendMessage(copy, nullptr, kMsg_SetPooled, nullptr) == 1) {
                    continue;
                }
                // Refused: this pass's copies go, and the rebuild is tried again next frame.
                for (int32_t m = int32_t(e.ucWanted) - 1; m >= k; --m) {
                    if (pool[m] != kInvalidGameObjHandle && !gpAPIGameObj->IsKilled(pool[m], nullptr)) {
                        gpAPIGameObj->Kill(pool[m], nullptr);
                    }
                    pool[m] = kInvalidGameObjHandle;
                }
                if ((e.ucFlags & kFlag_Refused) == 0) {
                    // The rebuild step clears just its own bit, so this mark lasts as long as the
                    // entry and later retries stay out of the log.
                    e.ucFlags |= kFlag_Refused;
                    VK_LOG("bullets", "F%u type %08X: a copy refused pooling", camlog::Frame(), e.uiTemplateCRC);
                }
                return;
            }
            // The size is raised only after every new copy has accepted pooling; until then the
            // entry still counts as too small and is tried again.
            e.ucPoolSize = e.ucWanted;
            e.ucRing = 0;
            VK_LOG("bullets", "F%u type %08X pool %u", camlog::Frame(), e.uiTemplateCRC, e.ucPoolSize);
        }
        // 3. Dropped: its bullets are killed and the later types move down.
        if (e.ucWanted < e.ucPoolSize) {
            // Register only raises ucWanted and Unregister only sets it to 0, so a wanted size
            // below the pool size means nobody uses the type and the whole pool goes. The bullets
            // are killed before FreePool discards their handles.
            for (uint32_t k = 0; k < e.ucPoolSize; ++k) {
                if (!gpAPIGameObj->IsKilled(e.pPool[k], nullptr)) gpAPIGameObj->Kill(e.pPool[k], nullptr);
            }
            VK_LOG("bullets", "F%u type %08X dropped", camlog::Frame(), e.uiTemplateCRC);
            FreePool(e);
            // The last entry fills the gap: dropping B from A, B, C puts C in slot 1 and leaves a
            // count of 2. Its old slot is zeroed so that two entries never own one pool array, and
            // i stays put so that C gets its own turn in this pass.
            mpBulletList[i] = mpBulletList[muiBulletTypeCount - 1];
            std::memset(&mpBulletList[muiBulletTypeCount - 1], 0, sizeof(BulletEntry));
            --muiBulletTypeCount;
            continue;
        }
        ++i;
    }
    // The early returns above skip this, so the state stays active and the unfinished pool is
    // tried again.
    SetNextState(0xFFFF);
}

int32_t BulletManager::HandleMessage(uint32_t message, void* data) {
    // Without the logic API the size counts as the largest value, so the length checks below pass
    // and the null checks alone decide.
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0xFFFFFFFFu;
    switch (message) {
        case kMsg_RegisterBulletType: {
            if (data == nullptr || size < sizeof(BulletTypeRequest)) return 1;
            BulletTypeRequest request;
            std::memcpy(&request, data, sizeof request);
            Register(request.uiTemplateCRC, request.uiWanted);
            return 1;
        }
        case kMsg_UnregisterBulletType: {
            if (data == nullptr || size < 4) return 1;
            uint32_t crc;
            std::memcpy(&crc, data, sizeof crc);
            Unregister(crc);
            return 1;
        }
        case kMsg_BulletPoolUpdate:
            SetNextState(kState_Active);
            return 1;
        default:
            break;
    }
    return BaseLogic::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(BulletManager)
