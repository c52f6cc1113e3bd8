// The damage surface declaration.
#include "GameAssets/GameLogic/BaseGameplay/Objects/DamageSurface/DamageSurface.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIEnvironment.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/DamageSurfaceManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Destructible/BlockView.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {
// Marks the collision materials listed in the parameter block as damaging and tells
// DamageSurfaceManager what damage they do. Registration walks the list, resolves each element to
// an environment and a material, and passes on either a preset or the element's own values.
// mbRegistered keeps a second registration from running until the first is undone. Init, two
// actions and the reload messages drive it, and the destructor undoes it.
constexpr uint32_t kSurfaceNone = 0xFFFFFFFFu;

GameObjHandle SurfaceOwnHandle() { return gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle; }

// The environment and material of element `at`; false when either is not found.
bool SurfaceLocate(const breakables::BlockView& block, uint32_t at, EnvironmentHandle* env, int32_t* material) {
    // A true answer implies that both APIs exist, which is why RegisterAllSurfaces uses
    // gpAPIPhysic without a test of its own.
    if (gpAPIEnvironment == nullptr || gpAPIPhysic == nullptr) return false;
    *env = gpAPIEnvironment->FindEnvironmentFromCRC(block.U32(at + DamageSurface::kElemEnvironment, kSurfaceNone));
    if (*env == kSurfaceNone) return false;
    *material = gpAPIPhysic->ColMaterialFindIndexFromCRC(*env, block.U32(at + DamageSurface::kElemMaterial, kSurfaceNone));
    // A negative index means the material wasn't found; callers convert the index to unsigned, so
    // it must not get past here.
    return *material >= 0;
}
}  // namespace

// There are no states; everything runs from Init, actions, messages and the destructor.
DamageSurface::DamageSurface(void* paramData) : BaseLogic(0, paramData), mbRegistered(false) {}

DamageSurface::~DamageSurface() { UnregisterAllSurfaces(); }

void DamageSurface::Init() {
    BaseLogic::Init();
    RegisterAllSurfaces();
}

void DamageSurface::RegisterAllSurfaces() {
    if (mbRegistered) return;
    const breakables::BlockView block(GetParamData());
    uint32_t count = 0;
    // Called only for the count; the element offset it returns isn't used.
    block.Element(kOffSurfaces, 0, kElemBytes, &count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = block.Element(kOffSurfaces, i, kElemBytes, nullptr);
        EnvironmentHandle env = kSurfaceNone;
        int32_t material = -1;
        // Offset 0 means there is no such element. One that can't be resolved is skipped and the
        // rest are still registered.
        if (at == 0 || !SurfaceLocate(block, at, &env, &material)) continue;
        gpAPIPhysic->ColMaterialAddCollisionFlags(env, uint32_t(material), kDamageSurfaceFlag);
        const uint32_t preset = block.U32(at + kElemPreset, 0);
        VK_LOG("hazard", "F%u %s register %u %d preset %u", camlog::Frame(), camlog::Name(SurfaceOwnHandle()).szText, env, material, preset);
        // A preset replaces the element's own values: the manager gets either a nonzero preset and
        // no damage, or preset 0 and a damage record.
        if (preset != 0) {
            DamageSurfaceManager::RegisterSurface(SurfaceOwnHandle(), env, unsigned(material), preset, nullptr);
            continue;
        }
        // The element's own damage values, from its nested block.
        ParamDescBlocks::DamageSurfaceDamageArgs args;
        uint16_t rel = 0;
        std::memcpy(&rel, block.Data() + at + kElemDamage, 2);
        // The stored offset counts from its own field, not from the start of the block: a field at
        // byte 40 holding 24 points to byte 64, which is read only if the block is longer than 64
        // bytes. Offset 0 means no nested block, and args keeps its initial values.
        const uint64_t nested = uint64_t(at) + kElemDamage + rel;
        if (rel != 0 && nested < block.Size()) {
            ParamDescBlocks::DamageSurfaceDamageArgs::FromElement(block.Data() + nested, size_t(block.Size() - nested), &args);
        }
        const DamageSurfaceDamage damage(&args);
        DamageSurfaceManager::RegisterSurface(SurfaceOwnHandle(), env, unsigned(material), 0, &damage);
    }
    // Set even if elements were skipped, so those are tried again only after UnregisterAllSurfaces
    // has cleared the flag.
    mbRegistered = true;
}

void DamageSurface::UnregisterAllSurfaces() {
    if (!mbRegistered) return;
    const breakables::BlockView block(GetParamData());
    uint32_t count = 0;
    block.Element(kOffSurfaces, 0, kElemBytes, &count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = block.Element(kOffSurfaces, i, kElemBytes, nullptr);
        EnvironmentHandle env = kSurfaceNone;
        int32_t material = -1;
        if (at != 0 && SurfaceLocate(block, at, &env, &material)) DamageSurfaceManager::UnregisterAllSurfaces(SurfaceOwnHandle());
    }
    mbRegistered = false;
}

int32_t DamageSurface::HandleAction(DoActionData* data) {
    switch (fxlogic::ActionOf(data)) {
        case kAction_DamageSurfaceRegister: RegisterAllSurfaces(); return 1;
        case kAction_DamageSurfaceUnregister: UnregisterAllSurfaces(); return 1;
        default: return 0;
    }
}

int32_t DamageSurface::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_ReloadParams || message == kMsg_EnvironmentReloaded) {
        // Unregistering must come first, because RegisterAllSurfaces returns at once while
        // mbRegistered is set. The message still goes on to BaseLogic.
        UnregisterAllSurfaces();
        RegisterAllSurfaces();
    }
    return BaseLogic::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(DamageSurface)
