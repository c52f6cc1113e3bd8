// A combo move being played or chosen, the situation the combo engine tests moves against, and
// a move's expanded list of next nodes.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"
#include "GameAssets/GameLogic/BaseHero/Helper/CombatMoveArgs.h"

// Combat nodes 0-119; 0 is the root (no move in progress), 120 and above none.
constexpr uint32_t kComboNodeCount = 120;

struct ComboData {
    // Move flag bits (from the move's flags record, in its field order).
    static constexpr uint8_t kMoveFlagCount = 6;

    GameObjHandle hPickedObject = kInvalidGameObjHandle;
    const CombatMoveArgs* pMove = nullptr;
    uint32_t uiInitKind = 0;
    uint32_t uiNode = 0;
    HitData hit;
    HitData hit2;
    float afExtra[3] = {0.0f, 0.0f, 0.0f};
    uint32_t uiExtraWord = 0;
    uint8_t ucMoveFlags = 0;

    // Takes the move's node, kind and flags and draws its object pick (null move: nothing).
    void Init(const CombatMoveArgs* move);
};

// The hero's situation for a move choice (refreshed by the hero before each attempt).
struct ComboHelperBattleData {
    uint32_t uiHeroFlags = 0;
    float fDistance = 100.0f;  // to the target; 100 without one
    uint32_t uiEnemyFlags = 0;
    uint32_t uiDirectionType = 0;
    uint32_t uiHeightType = 0;
    uint32_t uiEnemyClass = 0;
};

// A move's next nodes, groups expanded, at most 120.
struct NextPossibleMove {
    uint32_t auiNodes[kComboNodeCount];
    uint32_t uiCount = 0;
};

// The five moveset layers: 0 the hero's default moveset, 1-4 overrides; 5 stands for 1-4 when
// clearing.
enum ComboHelperMovesetLayer_e : uint32_t {
    kComboLayer_Default = 0,
    kComboLayer_Override1 = 1,
    kComboLayer_Override2 = 2,
    kComboLayer_Override3 = 3,
    kComboLayer_Override4 = 4,
    kComboLayer_AllOverrides = 5,
};
constexpr uint32_t kComboLayerCount = 5;
