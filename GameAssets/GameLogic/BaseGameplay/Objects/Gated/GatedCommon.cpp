// The doors', switches' and keys' shared helpers.
#include "GameAssets/GameLogic/BaseGameplay/Objects/Gated/GatedCommon.h"

#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "Engine/GameObj/GODeactivableDistances.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"

namespace gated {

namespace {
// Gives the gated objects null-tolerant wrappers round the engine interfaces: look-ups end in a
// null pointer, an invalid handle or -1 when the interface or the CRC is missing, so callers test
// the result alone. Both settings look-ups go through TypedBlock, which checks a block's type
// before handing it out. The physics calls act on a body that exists, and a wall-crawl
// registration made by SetUpPhysics is undone by ReleasePhysics.
constexpr float kFadeDistance = 55.0f, kClipDistance = 60.0f, kNoClip = 1.5e37f;

const void* TypedBlock(ResourceHandle r, uint32_t typeCrc) {
    if (r == kInvalidResourceHandle || gpAPIResource == nullptr) return nullptr;
    const GLParamBlock* pb = gpAPIResource->GetParamBlock(r);
    const void* data = pb != nullptr ? pb->GetData() : nullptr;
    const trigger::Block block(data);
    // A block needs at least 12 bytes, and its word at 4 has to match the type, since callers read
    // fields at fixed offsets and another layout would give them wrong values.
    if (!block.Present() || block.Size() < 12 || block.U32(4) != typeCrc) return nullptr;
    // Hands on the pointer the parameter block gave, so nothing is allocated here for the caller
    // to free.
    return data;
}
}  // namespace

uint32_t Frame() { return gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0; }

LogNames::Text SelfName() {
    return fxlogic::NameOf(gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle);
}

const void* GeometrySettings(GameObjHandle object, uint32_t typeCrc) {
    if (gpAPI3dObj == nullptr) return nullptr;
    return TypedBlock(gpAPI3dObj->GeometryGet(object, nullptr), typeCrc);
}

const void* DataSettings(uint32_t crc, uint32_t typeCrc) {
    if (crc == kNone) return nullptr;
    return TypedBlock(FindResource(kDataType, crc), typeCrc);
}

ResourceHandle FindResource(uint32_t type, uint32_t crc) {
    if (crc == kNone || gpAPIResource == nullptr) return kInvalidResourceHandle;
    return gpAPIResource->FindResourceFromCRC(type, crc);
}

int32_t FindMaterial(GameObjHandle object, uint32_t crc) {
    if (crc == kNone || gpAPI3dObj == nullptr || object == kInvalidGameObjHandle) return -1;
    return gpAPI3dObj->FindMaterialIndexFromCRC(object, nullptr, crc);
}

GameObjHandle FindObject(uint32_t type, uint32_t crc) {
    if (crc == kNone || gpAPIGameObj == nullptr) return kInvalidGameObjHandle;
    return gpAPIGameObj->FindGameObjFromCRC(type, crc);
}

void SetUpPhysics(const PhysicsSetUp& setUp) {
    if (gpAPIPhysic == nullptr || gpAPIGameObj == nullptr || !gpAPIGameObj->HasPhysic(kGameObjHandle_Self, nullptr)) return;
    if (setUp.bActivationState0) gpAPIPhysic->SetBodyActivationState(kGameObjHandle_Self, nullptr, PSActivationState_e(0));
    const uint32_t prims = gpAPIPhysic->ColPrimGetNb(kGameObjHandle_Self, nullptr);
    for (uint32_t i = 0; i < prims; ++i) {
        // 3 is flags 1 and 2; SetSolid later toggles flag 1 alone, so flag 2 outlasts an object
        // being made passable.
        gpAPIPhysic->ColPrimFlagsAdd(kGameObjHandle_Self, nullptr, i, 3u);
        gpAPIPhysic->ColPrimCollisionFlagsObjAdd(kGameObjHandle_Self, nullptr, i, setUp.uiObjCollisionFlags);
        // Removing exactly the flags just read leaves the primitive with no disabling flags.
        gpAPIPhysic->ColPrimDisableCollisionFlagsRemove(
            kGameObjHandle_Self, nullptr, i, gpAPIPhysic->ColPrimDisableCollisionFlagsGet(kGameObjHandle_Self, nullptr, i));
    }
    gpAPIPhysic->SetMass(kGameObjHandle_Self, nullptr, 0.0f);
    PSPhysicParams params;
    // The parameters are read first so that changing the gravity leaves the other values as they
    // were.
    gpAPIPhysic->GetPhysicParams(kGameObjHandle_Self, nullptr, params);
    params.vGravity = BUVector3(0.0f, 0.0f, 0.0f);
    gpAPIPhysic->SetPhysicParams(kGameObjHandle_Self, nullptr, params);
    if (setUp.bPhysicFlag8) gpAPIPhysic->AddFlags(kGameObjHandle_Self, nullptr, 8u);
    if (setUp.bWallCrawl) gpAPIPhysic->WallCrawlRegisterObj(kGameObjHandle_Self, nullptr, 0x10100u, kNone);
    PSUpdateFrequencyParams frequency;
    frequency.fDistance0 = setUp.fFrequency0;
    frequency.fDistance1 = setUp.fFrequency1;
    gpAPIPhysic->SetPSUpdateFrequency(kGameObjHandle_Self, nullptr, frequency);
}

void ReleasePhysics(bool wallCrawl) {
    // The argument has to repeat the bWallCrawl given to SetUpPhysics, so that an object that
    // wasn't registered isn't unregistered.
    if (!wallCrawl || gpAPIPhysic == nullptr || gpAPIGameObj == nullptr) return;
    if (gpAPIGameObj->HasPhysic(kGameObjHandle_Self, nullptr)) gpAPIPhysic->WallCrawlUnregisterObj(kGameObjHandle_Self, nullptr);
}

void SetSolid(GameObjHandle object, bool on) {
    if (object == kInvalidGameObjHandle || gpAPIPhysic == nullptr || gpAPIGameObj == nullptr ||
        !gpAPIGameObj->HasPhysic(object, nullptr)) {
        return;
    }
    if (on) {
        gpAPIPhysic->ColPrimFlagsAddToAllPrimitives(object, nullptr, 1u);
    } else {
        gpAPIPhysic->ColPrimFlagsRemoveFromAllPrimitives(object, nullptr, 1u);
    }
}

void InitAutoDeactivate() {
    // A call made while the status is not 2 registers nothing and leaves no request behind, so it
    // has to be repeated after the spawn.
    if (GameManager::smuiSpawnStatus != 2 || gpAPIGameObj == nullptr) return;
    float clip = gpAPI3dObj != nullptr ? gpAPI3dObj->GetClipDistance(kGameObjHandle_Self, nullptr) : kNoClip + 1.0f;
    // A distance above 1.5e37 counts as no clipping: such an object gets fade 55 and clip 60, and
    // 60 serves as both deactivation distances. An object with a clip distance of 40 keeps it and
    // uses 40 for both.
    if (clip > kNoClip) {
        if (gpAPI3dObj != nullptr) {
            gpAPI3dObj->SetFadeDistance(kGameObjHandle_Self, nullptr, kFadeDistance);
            gpAPI3dObj->SetClipDistance(kGameObjHandle_Self, nullptr, kClipDistance);
        }
        clip = kClipDistance;
    }
    GODeactivableDistances distances;
    distances.fDeactivation = clip;
    distances.fPhysic = clip;
    gpAPIGameObj->AutoDeactivationAddDeactivableObjects(kGameObjHandle_Self, nullptr, distances);
}

}  // namespace gated
