// Fuzz target: arbitrary hits on a demo enemy copy in the logic sandbox. Each step of the input is
// a state byte (one of a table of combat, hurt and death states) and up to 60 bytes of the hit
// record, zero-padded. The enemy is put in the state (on the ground or in the air by the byte's
// top bit), hit (kMsg_HitData) and stepped two frames; it must stay in a registered state with its
// health within 0 and its maximum. With libFuzzer (the sanitizer build) it is a libFuzzer target;
// otherwise a driver that runs seeded mutations of the seeds (--runs N) or each INPUT file once.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgrBC.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "GameAssets/GameLogic/BaseEnemies/Misc/DemoEnemy.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Tools/Fuzz/FuzzDriver.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

constexpr uint32_t kHitStates[] = {
    BaseEnemy::kState_CombatIdle,         BaseEnemy::kState_CombatHurtPushBack,  BaseEnemy::kState_CombatHurtKnockBack,
    BaseEnemy::kState_CombatHurtAerial,   BaseEnemy::kState_CombatHurtSmall,     BaseEnemy::kState_CombatHurtTimeParadox,
    BaseEnemy::kState_ImpactGround,       BaseEnemy::kState_Block,               BaseEnemy::kState_OnGround,
    BaseEnemy::kState_StandUp,            BaseEnemy::kState_CombatHurtAttackCountered, BaseEnemy::kState_AerialHurtKnockDown,
    BaseEnemy::kState_CombatStunned,      BaseEnemy::kState_CombatMezzed,        BaseEnemy::kState_DeathIn,
    BaseEnemy::kState_Dead,               BaseEnemy::kState_PatrolIdle,          BaseEnemy::kState_Grabbed,
    BaseEnemy::kState_CombatHurtAerialKnockBack, BaseEnemy::kState_CombatHurtAirLaunch, BaseEnemy::kState_CombatHurtAerialFall,
    BaseEnemy::kState_RagdollRecovery};
constexpr uint32_t kHitStateCount = sizeof kHitStates / sizeof kHitStates[0];

struct HitWorld {
    sandbox::LogicSandbox sb;
    sandbox::Obj enemy;
    sandbox::Obj hero;
};

std::vector<uint8_t> EnemyBlock() {
    std::vector<uint8_t> b(28, 0);  // after the size word: the class (1) and no data records
    const uint32_t enemyClass = 1, none = 0xFFFFFFFFu;
    std::memcpy(&b[12], &enemyClass, 4);
    std::memcpy(&b[16], &none, 4);
    std::memcpy(&b[24], &none, 4);
    return b;
}

HitWorld& World() {
    static HitWorld* w = [] {
        HitWorld* made = new HitWorld;
        made->enemy = made->sb.Spawn("DemoEnemy", EnemyBlock(), {.package = 2, .name = "0xFFFFFFFF"});
        made->hero = made->sb.SpawnHelper("Hero", 2);
        if (!made->sb.Start() || !made->enemy.Valid()) std::abort();
        UniverseManager::smuiControlledUniverse = 0;
        PlayerData::RegisterHero(made->sb.Handle(made->hero), 0);
        made->sb.Step();
        return made;
    }();
    return *w;
}

DemoEnemy* Enemy(HitWorld& w, GLLogicInstance** instance) {
    GOGameObj* obj = GOGameObjMgrBC::sHandles.Get(w.sb.Handle(w.enemy));
    *instance = obj != nullptr ? obj->GetLogicInstance() : nullptr;
    return *instance != nullptr ? static_cast<DemoEnemy*>((*instance)->GetLogicObj()) : nullptr;
}

bool RegisteredState(uint32_t state) {
    return state == 0xFFFF || (state < BaseEnemy::kEnemyStateCount && state != BaseEnemy::kState_Unused78) ||
           state == DemoEnemy::kState_DemoWalkTo || state == DemoEnemy::kState_DemoStepToSlot;
}

void AddHit(std::vector<uint8_t>& out, uint8_t state, uint32_t type, uint32_t effect, int32_t damage, uint32_t flags) {
    out.push_back(state);
    HitData h;
    h.uiType = type, h.uiEffect = effect, h.iDamage = damage, h.uiFlags = flags;
    h.uiTagValue = 85;
    uint8_t wire[HitData::kWireSize];
    h.ToBytes(wire);
    out.insert(out.end(), wire, wire + sizeof wire);
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> Seeds() {
    std::vector<uint8_t> flinch, kill, effects;
    AddHit(flinch, 0, 2, 1, 10, 0);
    AddHit(flinch, 4, 2, 1, 10, 0);
    AddHit(kill, 0x80, 5, 1, 1000, 0);
    AddHit(kill, 14, 2, 1, -7, 0x800);
    AddHit(effects, 12, 9, 4, 1, 0);
    AddHit(effects, 13, 2, 3, 1, 0x2000000);
    AddHit(effects, 0, 16, 10, 1, 0x400);
    return {{"flinch", flinch}, {"kill", kill}, {"effects", effects}, {"empty", {}}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x1000) return 0;
    HitWorld& w = World();
    size_t at = 0;
    while (at < size) {
        const uint8_t selector = data[at++];
        const size_t take = size - at < HitData::kWireSize ? size - at : HitData::kWireSize;
        std::vector<uint8_t> hit(HitData::kWireSize, 0);
        if (take != 0) std::memcpy(hit.data(), data + at, take);
        at += take;
        GLLogicInstance* instance = nullptr;
        DemoEnemy* enemy = Enemy(w, &instance);
        if (enemy == nullptr) __builtin_trap();
        GLLogicMgrBC::PushLogicInstance(instance);
        enemy->mKnowledgeBank.mbOnGround = (selector & 0x80) != 0 ? 0 : 1;
        enemy->BaseAI::SetNextState(kHitStates[(selector & 0x7F) % kHitStateCount], BaseAI::kMainLayer);
        GLLogicMgrBC::PopLogicInstance();
        w.sb.Step();
        w.sb.Send(w.enemy, kMsg_HitData, hit);
        w.sb.Step();
        w.sb.Step();
        enemy = Enemy(w, &instance);
        if (enemy == nullptr || !RegisteredState(enemy->GetCurrentState(BaseAI::kMainLayer)) ||
            enemy->mKnowledgeBank.muiHealth > enemy->mKnowledgeBank.muiMaxHealth) {
            __builtin_trap();
        }
    }
    // A fresh life for the next input.
    GLLogicInstance* instance = nullptr;
    if (DemoEnemy* enemy = Enemy(w, &instance)) {
        enemy->mKnowledgeBank.muiHealth = enemy->mKnowledgeBank.muiMaxHealth;
        enemy->mbEssenceSpawned = enemy->mbFigureRewarded = false;
    }
    w.sb.ClearRecord();
    return 0;
}

#ifndef VK_LIBFUZZER
int main(int argc, char** argv) {
    const fuzz::DriverSetup setup{
        "fuzz_enemy_hit",
        "usage: fuzz_enemy_hit [--runs N] | INPUT...\n"
        "  sends N seeded mutations of hit sequences (a state byte, then a 60-byte hit) to a demo\n"
        "  enemy copy in the logic sandbox (default 200), or each INPUT file once\n",
        200, 1000000ul};
    unsigned long runs = 0;
    const int status = fuzz::DriverArgs(argc, argv, setup, LLVMFuzzerTestOneInput, &runs);
    if (status >= 0) return status;
    fuzz::RunMutations(Seeds(), runs, 0x48e11, 4, LLVMFuzzerTestOneInput);
    std::printf("fuzz_enemy_hit: %lu mutated inputs ok\n", runs);
    return 0;
}
#endif
