// The damage surface manager: level objects register surfaces of an environment's collision (an
// environment and a surface identifier) that hurt whoever touches them, with damage values of
// their own or a preset of the manager's block; the hero and enemies report every contact with
// the environment through ApplySurfaceDamage, which starts a damage-over-time entry for the
// object at its first contact with a registered surface and keeps it alive while contacts go on;
// once the surface's linger time passes without a contact the entry is removed. Surfaces and
// damaged objects live in static tables of 20. The "dmgsurf" channel writes "contact <obj>"
// (once per frame and object) and "leave <obj>". Main thread, but ApplySurfaceDamage runs in the
// caller's logic (its requests are posted off the main thread).
#pragma once

#include <cstddef>
#include <cstdint>

#include "GameAssets/GameLogic/Main/Math/BXVector3.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

using EnvironmentHandle = uint32_t;

namespace Enums {
// A preset of the manager's block; 0 means the registration's own values.
using DamageSurfacePreset_e = uint32_t;
}  // namespace Enums

namespace ParamDescBlocks {
// One preset element of the manager's block (fields from element byte 12).
struct DamageSurfaceDamageArgs {
    static constexpr uint32_t kFieldsOffset = 12;
    static constexpr uint32_t kFieldsSize = 40;  // bytes 12 to 52
    uint32_t uiType = 2;
    uint32_t uiSubtype = 1;
    float fForce = 1.0f;
    uint32_t uiSubtypeParam = 0;
    uint32_t uiDamage = 0;
    float fLingerTime = 0.0f;
    float fTickInterval = 0.0f;
    uint32_t uiReserved = 0;
    uint32_t uiFxCRC = 0xFFFFFFFFu;
    uint32_t uiPreset = 0;
    // The fields of an element of `bytes` bytes from its start; false (defaults kept) when it is
    // too short to hold them.
    static bool FromElement(const uint8_t* element, size_t bytes, DamageSurfaceDamageArgs* out);
};
static_assert(sizeof(DamageSurfaceDamageArgs) == DamageSurfaceDamageArgs::kFieldsSize);
}  // namespace ParamDescBlocks

// The damage of one surface (32 bytes).
struct DamageSurfaceDamage {
    static constexpr float kMinLinger = 0.05f;
    static constexpr float kMinTick = 0.05f;
    float fTickInterval = 0.0f;       // 0.05 or less: no damage over time
    float fLingerTime = kMinLinger;   // damage goes on this long after the last contact
    uint32_t uiFxCRC = 0xFFFFFFFFu;   // the hits' tag value; the FX started on a victim hit
    uint32_t uiType = 2;
    uint32_t uiSubtype = 1;
    uint32_t uiSubtypeParam = 0;
    float fForce = 1.0f;
    uint32_t uiDamage = 0;

    DamageSurfaceDamage() = default;
    explicit DamageSurfaceDamage(const ParamDescBlocks::DamageSurfaceDamageArgs* args) { FillFrom(args); }
    // Copies a preset in, raising a linger time below 0.05 to 0.05 (null: nothing).
    void FillFrom(const ParamDescBlocks::DamageSurfaceDamageArgs* args);
};
static_assert(sizeof(DamageSurfaceDamage) == 32, "a surface's damage is 32 bytes");

// kMsg_RegisterDamageSurface (48 bytes).
struct DamageSurfaceRegisterPrivMsgData {
    GameObjHandle hOwner = kInvalidGameObjHandle;
    uint32_t uiSurfaceId = 0xFFFFFFFFu;
    EnvironmentHandle hEnvironment = 0xFFFFFFFFu;
    uint32_t uiPreset = 0;
    DamageSurfaceDamage damage;
};
static_assert(sizeof(DamageSurfaceRegisterPrivMsgData) == 48, "the registration is 48 bytes");

class DamageSurfaceManager : public BaseLogic {
public:
    static constexpr uint32_t kMaxSurfaces = 20;
    static constexpr uint32_t kMaxDamagedObjects = 20;
    static constexpr uint32_t kNoSurface = kMaxSurfaces;
    static constexpr uint32_t kFxObjectType = 259;
    static constexpr uint32_t kFxBone = 3;
    enum State_e : uint32_t { kState_Active = 0, kStateCount };

    struct DamageSurfaceData {
        GameObjHandle hOwner = kInvalidGameObjHandle;
        uint32_t uiSurfaceId = 0xFFFFFFFFu;
        EnvironmentHandle hEnvironment = 0xFFFFFFFFu;
        DamageSurfaceDamage damage;
    };
    struct DamagedObjectData {
        GameObjHandle hObject = kInvalidGameObjHandle;
        uint32_t uiSurface = kNoSurface;
        float fLingerTimer = 0.0f;
    };

    static DamageSurfaceData smpSurfaces[kMaxSurfaces];
    static DamagedObjectData smpDamagedObjects[kMaxDamagedObjects];
    static GameObjHandle smhMgrHandle;

    explicit DamageSurfaceManager(void* paramData);
    ~DamageSurfaceManager() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    // Posts a registration to the manager: with preset 0 the values of `damage` (null cancels
    // the call), else the manager's preset of that identifier. Any thread.
    static void RegisterSurface(GameObjHandle owner, EnvironmentHandle env, unsigned surfaceId,
                                Enums::DamageSurfacePreset_e preset, const DamageSurfaceDamage* damage);
    // Posts the removal of every surface of `owner`. Any thread.
    static void UnregisterAllSurfaces(GameObjHandle owner);
    // One contact of `object` with the environment: starts or renews its damage when the
    // surface is registered; true when the contact is with a damaging surface taken in hand.
    // Runs in the caller's logic.
    static bool ApplySurfaceDamage(GameObjHandle object, EnvironmentHandle env, unsigned surfaceId,
                                   BXVector3& contactPoint);
    // Every table entry free (tests and a new level).
    static void ResetTables();

    void UpdateDamage(float dt);

private:
    void Register(const DamageSurfaceRegisterPrivMsgData& request);
    void UnregisterSurfacesOf(GameObjHandle owner);
    static void RemoveDamage(uint32_t entry);
};
