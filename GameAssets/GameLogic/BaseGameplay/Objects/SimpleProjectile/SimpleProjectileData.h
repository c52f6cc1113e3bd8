// The launch record of a projectile (kMsg_LaunchProjectile). The first 0x78 bytes keep the
// record's wire layout; the four hit filters that follow are native function pointers, so the
// record is 0x78 + 4 pointers here and is always sent, never posted.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitHelper.h"

struct SimpleProjectileData {
    static constexpr uint32_t kFlag_NoWallFX = 0x2;
    static constexpr uint32_t kFlag_NoImpactFX = 0x4;
    static constexpr uint32_t kFlag_SingleRay = 0x10;
    static constexpr uint32_t kFlag_IgnoreClass2 = 0x20;
    static constexpr uint32_t kFlag_KeepVelocity = 0x40;
    static constexpr uint32_t kFlag_ShooterVelocity = 0x80;
    static constexpr uint32_t kFlag_VisualVariant = 0x100;
    static constexpr uint32_t kFilterCount = 4;
    static constexpr uint32_t kWireSize = 0x78;  // the bytes before the native filter pointers

    uint32_t hLaunchCue = 0xFFFFFFFFu;
    uint32_t hLaunchCueCurve = 0xFFFFFFFFu;
    GameObjHandle hShooter = kInvalidGameObjHandle;
    uint32_t uiUserWord = 0;
    GameObjHandle hLinkedObject = kInvalidGameObjHandle;
    GameObjHandle hTarget = kInvalidGameObjHandle;
    uint32_t uiPierceGroupId = 0;
    uint32_t uiLaunchFlags = 0;
    float fExtraDelay = 0.0f;
    float fBackRayLength = 0.0f;
    uint8_t bUseHitData = 0;
    uint8_t aucPad[3] = {0, 0, 0};
    HitData oHitData;
    float vUserVector[3] = {0.0f, 0.0f, 0.0f};
    uint32_t uiUserWord2 = 0;
    HitFilterFn apHitFilters[kFilterCount] = {nullptr, nullptr, nullptr, nullptr};
};
static_assert(offsetof(SimpleProjectileData, hShooter) == 0x08 && offsetof(SimpleProjectileData, hLinkedObject) == 0x10);
static_assert(offsetof(SimpleProjectileData, hTarget) == 0x14 && offsetof(SimpleProjectileData, uiPierceGroupId) == 0x18);
static_assert(offsetof(SimpleProjectileData, uiLaunchFlags) == 0x1C && offsetof(SimpleProjectileData, fExtraDelay) == 0x20);
static_assert(offsetof(SimpleProjectileData, fBackRayLength) == 0x24 && offsetof(SimpleProjectileData, bUseHitData) == 0x28);
static_assert(offsetof(SimpleProjectileData, oHitData) == 0x2C && offsetof(SimpleProjectileData, vUserVector) == 0x68);
static_assert(offsetof(SimpleProjectileData, uiUserWord2) == 0x74 && offsetof(SimpleProjectileData, apHitFilters) == 0x78);
static_assert(sizeof(SimpleProjectileData) == 0x78 + SimpleProjectileData::kFilterCount * sizeof(HitFilterFn));
