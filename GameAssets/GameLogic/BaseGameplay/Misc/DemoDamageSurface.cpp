// The stand-in damage surface.
#include "GameAssets/GameLogic/BaseGameplay/Misc/DemoDamageSurface.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIEnvironment.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/DamageSurfaceManager.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Registers one collision surface with DamageSurfaceManager under the object's own handle and
// takes it back in the destructor. The constructor only checks that the block is long enough, and
// PostInit does the lookup and the registration. mbRegistered records that PostInit got that far,
// so the destructor leaves the manager alone otherwise.
DemoDamageSurface::DemoDamageSurface(void* paramData) : BaseLogic(0, paramData) {
    const camparams::Reader r(paramData);
    mbValid = r.Valid() && r.Size() >= kBlockSize;
}

DemoDamageSurface::~DemoDamageSurface() {
    if (mbRegistered && gpAPIGameObj != nullptr) {
        DamageSurfaceManager::UnregisterAllSurfaces(gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr));
    }
}

void DemoDamageSurface::PostInit() {
    BaseLogic::PostInit();
    if (!mbValid || gpAPIGameObj == nullptr) return;
    const camparams::Reader r(GetParamData());
    const uint32_t envCRC = r.U32(kOffEnvironment, 0xFFFFFFFFu);
    const EnvironmentHandle env = gpAPIEnvironment != nullptr ? gpAPIEnvironment->FindEnvironmentFromCRC(envCRC) : 0xFFFFFFFFu;
    DamageSurfaceDamage damage;
    // The size check in the constructor covers this copy: kBlockSize leaves 32 bytes from byte 20,
    // so the block has to hold at least 52.
    std::memcpy(&damage, static_cast<const uint8_t*>(GetParamData()) + kOffDamage, sizeof damage);
    const uint32_t surface = r.U32(kOffSurface, 0xFFFFFFFFu);
    DamageSurfaceManager::RegisterSurface(gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr), env, surface, 0, &damage);
    mbRegistered = true;
    VK_LOG("dmgsurf", "F%u surface %u of environment %08X by %s", camlog::Frame(), surface, env,
           camlog::Name(gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr)).szText);
}

GL_LOGIC_FACTORY(DemoDamageSurface)
