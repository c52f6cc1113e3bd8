// The shot request an enemy posts to its ranged weapon (kMsg_EnemyShoot, 120 bytes): target
// and bone, accuracy, the warn flag, the muzzle bone, the shooting time and interval, the hit
// each bullet carries and four damage filters (as hit filter ids, so the record keeps its size
// and a posted record never carries a raw function address). Main thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/BaseEnemies/Objects/HitDamageDataAoE.h"

struct EnemyShootData {
    static constexpr uint32_t kWireSize = 120;
    static constexpr uint32_t kFilterCount = 4;
    GameObjHandle hTarget = kInvalidGameObjHandle;  // -1 shoots without a target
    uint32_t uiTargetBone = 255;                    // 255: the target object's position
    float fAccuracy = 0.0f;                         // 1.0 exact; 0 or less always misses
    uint8_t ucWarnTarget = 0;
    uint8_t aucPad[3] = {0, 0, 0};
    uint32_t uiMuzzleBone = 255;
    float fShootTime = 0.0f;
    float fShotInterval = 0.0f;  // 0 or less: the weapon's own
    HitDamageDataAoE oHit;
    uint32_t auiFilterIds[kFilterCount] = {0, 0, 0, 0};

    // The record from a payload of `size` bytes (GLPostedMessage::kUnknownSize for a sent one);
    // false, with `out` untouched, when the payload is shorter than the record.
    static bool FromBytes(const void* data, uint32_t size, EnemyShootData* out);
};
static_assert(sizeof(EnemyShootData) == EnemyShootData::kWireSize, "the shot request is 120 bytes");
static_assert(offsetof(EnemyShootData, oHit) == 28 && offsetof(EnemyShootData, auiFilterIds) == 104);
