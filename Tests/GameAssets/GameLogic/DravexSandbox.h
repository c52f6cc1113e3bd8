// Shared pieces of the Dravex fights' sandbox tests: the object's logic run directly, a u32
// payload, a built block with its size word, and the ground and controlled hero every fight needs.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgrBC.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "Tools/Lib/GameObjFixtures/DravexBlocks.h"
#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace dravextest {

// fn(T&) with the object's logic instance current (its own handle resolves).
template <class T, class F>
void WithLogic(sandbox::LogicSandbox& sb, sandbox::Obj o, F fn) {
    if (!sb.WithLogic<T>(o, fn)) ADD_FAILURE() << "no logic object";
}

inline std::vector<uint8_t> U32(uint32_t v) {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

// A built block with its size word first, as the readers take it.
inline std::vector<uint8_t> Sized(const tools::ParamBlockBuilder& b) {
    std::vector<uint8_t> bytes = U32(uint32_t(b.Size()));
    const std::vector<uint8_t> body = b.Bytes();
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

// After Start: every ray hits (`hits`), the hero is the controlled one of universe 0.
inline void SetUpFight(sandbox::LogicSandbox& sb, sandbox::Obj hero, bool hits = true) {
    sb.Answer("APIPhysic.RayIntersect",
              [hits](const sandbox::Call&) -> std::optional<sandbox::Value> { return sandbox::Value::Int(hits ? 1 : 0); });
    PlayerData::RegisterHero(sb.Handle(hero), 0);
    UniverseManager::smuiControlledUniverse = 0;
}

}  // namespace dravextest
