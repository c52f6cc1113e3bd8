// The Ostral hero's ground weapon.
#include "GameAssets/GameLogic/BaseOstral/Objects/GroundWeapon.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/ChunkHelper.h"
#include "GameAssets/GameLogic/BaseOstral/PC/OstralRules.h"
#include "GameAssets/GameLogic/Common/FX/FXDecalManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// Plays out the ground weapon's life as a chain of messages. Activation stores the chunk index,
// then starts the first effect, which looks itself up by that index. A detonation only posts a
// second message, and the explosion runs when that one arrives. The explosion reads its own
// position first and kills the object last, since the steps between still work on the live object.
// The emitter, the chunk list and the decal are looked up through one cached parameter block,
// whose first four bytes are read as its size.
uint32_t BlockSize(const void* block) {
    if (block == nullptr) return 0;
    uint32_t size = 0;
    std::memcpy(&size, block, 4);
    return size;
}

// The object controlled in the current universe; -1 when none or killed.
GameObjHandle ControlledObject() {
    const uint32_t universe = UniverseManager::smuiControlledUniverse;
    GameObjHandle h = universe < 2 ? PlayerData::GetPlayerGameObj(universe) : kInvalidGameObjHandle;
    // Without the game object API nobody can tell whether the handle is still alive, so it counts
    // as none too. Callers then need to check for the invalid handle only.
    if (h != kInvalidGameObjHandle && (gpAPIGameObj == nullptr || gpAPIGameObj->IsKilled(h, nullptr))) h = kInvalidGameObjHandle;
    return h;
}

}  // namespace

// Sets up the physics and the group only; the parameter block is not cached until Init or
// kEngineMsg_InitArgs.
GroundWeapon::GroundWeapon(void* paramData) : BaseLogic(kState_Count, paramData) {
    if (gpAPIPhysic != nullptr) {
        gpAPIPhysic->SetMass(kGameObjHandle_Self, nullptr, kMass);
        gpAPIPhysic->CollidableFlagsAdd(kGameObjHandle_Self, nullptr, kPhysicFlag);
    }
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, kGroupId);
}

GroundWeapon::~GroundWeapon() {
    // Ties the object to its logic: whichever way the logic ends, its object is asked to go as
    // well.
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
}

void GroundWeapon::Init() {
    BaseLogic::Init();
    mpParams = GetParamData();
}

const char* GroundWeapon::Name() {
    // The name is looked up on first use and kept. An empty first character means not built yet,
    // and a name longer than 47 characters is cut to fit the buffer.
    if (mszName[0] == 0) {
        const GameObjHandle self = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : 0;
        std::snprintf(mszName, sizeof mszName, "%s", camlog::Name(self).szText);
    }
    return mszName;
}

// Casts a ray down for the ground point, finds the emitter for the stored chunk index and starts
// it there along the surface normal. Each step that finds nothing ends with false, so a missing
// effect never stops the caller.
bool GroundWeapon::PlayGroundEffect(const BUVector3& from, uint32_t which, bool threadSafe) {
    if (gpAPIPhysic == nullptr || gpAPIGameObj == nullptr) return false;
    PSRayIntersectionIn in;
    // Starting above the position lets one that lies on the ground, or slightly in it, still hit
    // the surface. With from.y = 10 the ray runs from 12 down to 7.
    in.vOrigin = BUVector3(from.x, from.y + 2.0f, from.z);
    in.vDelta = BUVector3(0.0f, -5.0f, 0.0f);
    in.uiEnvMask = kRayFlags;
    // The ray passes through the weapon's own place, so the weapon must be ignored or it could be
    // hit instead of the ground.
    in.hIgnored = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    PSRayIntersectionOut out;
    if (gpAPIPhysic->RayIntersect(in, out) == 0) return false;
    // A null parameter block gives size 0 and the lookup answers 0xFFFFFFFF, so missing parameters
    // need no check of their own here.
    const uint32_t crc = ostral::GroundWeaponEmitterCRC(mpParams, BlockSize(mpParams), muiChunkIndex, which);
    if (crc == 0xFFFFFFFFu) return false;  // an index outside the lists plays nothing
    const GameObjHandle fx = gpAPIGameObj->FindGameObjFromCRC(kEmitterType, crc);
    if (fx == kInvalidGameObjHandle) return false;
    BUVector3 front(0.0f, 0.0f, 1.0f);
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &front, nullptr);
    if (threadSafe) {
        FXUtil::StartFxEventPosInWorldThreadSafe(fx, &out.vPoint, &out.vNormal, &front, false, false, nullptr);
    } else {
        FXUtil::StartFxEventPosInWorld(fx, &out.vPoint, &out.vNormal, &front, false, false);
    }
    return true;
}

// Only the explode message is consumed here with 1. The others go on to BaseLogic after their own
// handling, a refused activation included.
int32_t GroundWeapon::HandleMessage(uint32_t message, void* data) {
    // A sent message's size is not known (0xFFFFFFFF).
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0xFFFFFFFFu;
    if (message == kMsg_Activate) {
        // A record shorter than the position and the chunk index is refused.
        if (data != nullptr && size >= sizeof(GroundWeaponActivateData)) {
            GroundWeaponActivateData a;
            std::memcpy(&a, data, sizeof a);
            SetNextState(kState_Live);
            if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
            // Must be stored before the effect below starts, because PlayGroundEffect picks the
            // emitter by this member.
            muiChunkIndex = a.uiChunkIndex;
            // Uses the height as it was sent, since the effect's ray adds its own 2. Raised
            // beforehand, a height of 10 would give a ray from 14 to 9 and miss ground at 8.
            ActivateVFXGrabChunk(BUVector3(a.afPosition[0], a.afPosition[1], a.afPosition[2]));
            // The payload's height is raised in place, as the sender may read it back.
            a.afPosition[1] += 2.0f;
            std::memcpy(data, &a, sizeof a);
            VK_LOG("heroobj", "F%u GroundWeapon %s active", camlog::Frame(), Name());
        }
    } else if (message == kMsg_Explode || message == kMsg_GroundWeaponDetonate) {
        // Deferred to the next posted-message pass of the resources state.
        if (gpAPILogic != nullptr) {
            // Both messages end in the same posted one, which carries no data. The weapon is
            // therefore not torn down inside the handler of whoever sent the detonation.
            gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_GroundWeaponExplode, nullptr, 0, kEngineState_Resources);
        }
    } else if (message == kMsg_GroundWeaponExplode) {
        Explode();
        // Returns at once, so the base handler does not run on an object that Explode has just
        // killed.
        return 1;
    } else if (message == kEngineMsg_PrimCollision) {
        const GameObjHandle hero = ControlledObject();
        if (hero != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(hero, nullptr, kMsg_WeaponContact, data);
    } else if (message == kEngineMsg_InitArgs) {
        // Replaces the pointer cached by Init; later lookups of emitter, chunks and decal read the
        // new block.
        if (gpAPILogic != nullptr) mpParams = gpAPILogic->GetLogicInitArgs(kGameObjHandle_Self, nullptr);
    } else if (message == kMsg_LevelRespawned) {
        // Goes without effect, chunks or decal, unlike a detonation.
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
    }
    return BaseLogic::HandleMessage(message, data);
}

void GroundWeapon::GenerateChunks(const BUVector3& pos) {
    const GameObjHandle hero = ControlledObject();
    // Starting from the weapon's own position makes the difference zero when there is no hero, and
    // ChunkDirection then answers +Z.
    BUVector3 heroPos = pos;
    if (hero != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(hero, nullptr, nullptr, nullptr, nullptr, &heroPos);
    const float w[3] = {pos.x, pos.y, pos.z}, h[3] = {heroPos.x, heroPos.y, heroPos.z};
    float d[3];
    // The direction is a unit vector from hero to weapon: weapon (3, 0, 4) and hero at the origin
    // give (0.6, 0, 0.8).
    ostral::ChunkDirection(w, h, d);
    VK_LOG("heroobj", "F%u GroundWeapon %s chunks dir %.2f %.2f %.2f", camlog::Frame(), Name(), double(d[0]), double(d[1]),
           double(d[2]));
    BXVector3 direction(d[0], d[1], d[2]);
    const camparams::Reader params(mpParams, "GroundWeapon");
    uint32_t chunkList = params.U32(kParam_ChunkList, 0xFFFFFFFFu);
    // Read from the weapon while it still exists, so that the chunks are created with the same
    // light grid setting.
    const bool lightGrid = gpAPI3dObj != nullptr && gpAPI3dObj->GetObjectLightGridEnable(kGameObjHandle_Self, nullptr);
    ChunkHelper::CreateSubModelChunk(&direction, kChunkSpeed, nullptr, &chunkList, lightGrid, nullptr);
}

void GroundWeapon::Explode() {
    BUVector3 pos(0.0f, 0.0f, 0.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &pos);
    VK_LOG("heroobj", "F%u GroundWeapon %s explode at %.2f %.2f %.2f", camlog::Frame(), Name(), double(pos.x), double(pos.y),
           double(pos.z));
    // 1. The explode effect on the ground below.
    ActivateVFXExplodeChunk(pos);
    // 2. The chunks, away from the controlled hero.
    GenerateChunks(pos);
    const camparams::Reader params(mpParams, "GroundWeapon");
    // 3. The decal on the ground beneath.
    const uint32_t decalCRC = params.U32(kParam_DecalBlock, 0);
    // 0 is the default for an absent parameter and 0xFFFFFFFF the mark for no CRC; either one
    // means no decal.
    if (decalCRC != 0 && decalCRC != 0xFFFFFFFFu && gpAPIResource != nullptr && gpAPILogic != nullptr) {
        const ResourceHandle r = gpAPIResource->FindResourceFromCRC(kDecalBlockType, decalCRC);
        // A failed step leaves a null pointer for the next one, so the single test on decal below
        // covers the whole chain.
        GLParamBlock* block = r != 0xFFFFFFFFu ? gpAPIResource->GetParamBlock(r) : nullptr;
        const void* decal = block != nullptr ? block->GetData() : nullptr;
        BUVector3 ground(0.0f, 0.0f, 0.0f);
        // The size is checked before the block is handed on, and the ground search runs only when
        // there is a usable decal to place.
        if (decal != nullptr && BlockSize(decal) >= ParamDescBlocks::FXDecalInfoArgs::kSize &&
            FXUtil::GetGroundBeneath(kGameObjHandle_Self, nullptr, &ground, kGroundSearch)) {
            BXMatrix4 placement;
            std::memset(&placement, 0, sizeof placement);
            float* m = reinterpret_cast<float*>(&placement);
            // The matrix is written as 16 floats, four to a row: index 6 is row 1, column 2, index
            // 9 is row 2, column 1, and 12 to 14 hold the position.
            m[6] = 1.0f;   // up: +Z
            m[9] = 1.0f;   // front: +Y
            m[12] = ground.x, m[13] = ground.y, m[14] = ground.z;
            m[15] = 1.0f;
            // The request points at the placement on this stack frame. It has to be sent, not
            // posted, because a later pass would find the frame gone.
            FXDecalRequestData request{decal, &placement};
            gpAPILogic->SendMessage(FXDecalManager::smhFXDecalManager, nullptr, kMsg_RequestDecal, &request);
        }
    }
    // 4. Gone.
    if (gpAPIGameObj != nullptr) {
        // Leaves its parent before the kill. Nothing may use the weapon's own handle after these
        // two calls.
        gpAPIGameObj->LeaveParent(kGameObjHandle_Self, nullptr);
        gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
    }
}

GL_LOGIC_FACTORY(GroundWeapon)
