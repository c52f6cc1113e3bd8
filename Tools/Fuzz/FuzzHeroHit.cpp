// Fuzz target: arbitrary hits on the hero in the logic sandbox. Each step of the input is a
// state byte (it picks one of a small table of hero states, with the stunned flag in bit 7), then
// up to 60 bytes of the hit record; the record is also read from exactly the bytes the input
// holds. The hero is put in the state, hit (kMsg_HitData, 60 bytes, zero-padded), handed the
// same bytes as a hit result, a kill-freeze request, a move-sequence request, a sweep's ray
// result and the combo engine's notices, stepped two frames; it must stay in a registered state.
// The 3150 hero's decoy takes the same hit and the same bytes as its grab record. With libFuzzer
// (the sanitizer build) it is a libFuzzer target; otherwise a driver that runs seeded mutations
// of the seeds (--runs N) or each INPUT file once.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/BaseGameplay/HitData.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKCombatFlow.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKStates.h"
#include "GameAssets/GameLogic/BaseHero/PC/DemoHeroVK.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Tools/Fuzz/FuzzDriver.h"
#include "Tools/Lib/GameObjFixtures/VitalsBlocks.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

constexpr uint32_t kHitStates[] = {kHeroState_Idle,        kHeroState_Run,        kHeroState_Jump,
                                   kHeroState_HurtSmall,   kHeroState_HurtStrong, kHeroState_HurtGiant,
                                   kHeroState_WebSwing,    kHeroState_FPDeath,    kHeroState_CrawlIdle,
                                   kHeroState_HurtElectric, kHeroState_Death,     kHeroState_InCutscene,
                                   kHeroState_Combo,       kHeroState_ComboOutro, kHeroState_WebStrike,
                                   kHeroState_EagleKick,   kHeroState_AerialAttack, kHeroState_ComboVelkarRush,
                                   kHeroState_WebStrikePunchPerch, kHeroState_AerialWebStrikeSlam,
                                   kHeroState_AerialWebStrikeSlamOutro, kHeroState_WebStrikeEvade,
                                   kHeroState_AerialWebStrikeEvadeOutro};
constexpr uint32_t kHitStateCount = sizeof kHitStates / sizeof kHitStates[0];

struct HitWorld {
    sandbox::LogicSandbox sb;
    sandbox::Obj hero;
    sandbox::Obj decoy;
};

HitWorld& World() {
    static HitWorld* w = [] {
        HitWorld* made = new HitWorld;
        made->sb.Spawn("HealthManager", tools::HealthBarsBlock(100, 100), {.package = 2, .name = "Health"});
        made->hero = made->sb.Spawn("DemoHeroVK", {}, {.package = 10});
        made->decoy = made->sb.Spawn("VK3150Ghost", {}, {.package = 11, .name = "Decoy"});
        if (!made->sb.Start() || !made->hero.Valid()) std::abort();
        made->sb.Step();
        UniverseManager::smuiControlledUniverse = 0;
        PlayerData::RegisterHero(made->sb.Handle(made->hero), 0);
        return made;
    }();
    return *w;
}

bool RegisteredState(uint32_t state) { return state == 0xFFFF || (state < kHeroState_Count && state != 24); }

void AddHit(std::vector<uint8_t>& out, uint8_t state, uint32_t type, uint32_t effect, int32_t damage, uint32_t flags) {
    out.push_back(state);
    HitData h;
    h.uiType = type, h.uiEffect = effect, h.iDamage = damage, h.uiFlags = flags;
    h.afDirection[0] = 1.0f;
    uint8_t wire[HitData::kWireSize];
    h.ToBytes(wire);
    out.insert(out.end(), wire, wire + sizeof wire);
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> Seeds() {
    std::vector<uint8_t> light, strong, stun;
    AddHit(light, 0, 0, 1, 10, 0);
    AddHit(light, 3, 0, 1, 10, 0x10);
    AddHit(strong, 1, 6, 6, 20, 0x40000);
    AddHit(strong, 8, 8, 8, 1000, 0x400000);
    AddHit(stun, 0x80, 6, 4, 0, 0);
    AddHit(stun, 9, 10, 5, 5, 0x4000000);
    return {{"light", light}, {"strong", strong}, {"stun", stun}, {"empty", {}}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x1000) return 0;
    HitWorld& w = World();
    size_t at = 0;
    while (at < size) {
        const uint8_t selector = data[at++];
        const size_t take = size - at < HitData::kWireSize ? size - at : HitData::kWireSize;
        // The reader on exactly the bytes there are.
        const HitData direct = HitData::FromBytes(data + at, take);
        (void)direct;
        std::vector<uint8_t> hit(HitData::kWireSize, 0);
        if (take != 0) std::memcpy(hit.data(), data + at, take);
        at += take;
        uint8_t record[12] = {};
        const uint32_t state = kHitStates[(selector & 0x7F) % kHitStateCount];
        std::memcpy(record, &state, 4);
        record[5] = (selector & 0x80) != 0 ? 1 : 0;
        const float ground = (selector & 1) != 0 ? 0.0f : 100.0f;
        std::memcpy(record + 8, &ground, 4);
        w.sb.Send(w.hero, kMsg_DemoHeroVKSetState, std::vector<uint8_t>(record, record + sizeof record));
        w.sb.Step();
        w.sb.Send(w.hero, kMsg_HitData, hit);
        // The results and requests the fighting loop reads, on exactly the bytes there are.
        const std::vector<uint8_t> exact(data + at - take, data + at);
        PhysicPrimCollision_MsgData contact;
        (void)combatflow::ContactFromRayHit(exact.data(), uint32_t(exact.size()), contact);
        for (uint32_t id : {kMsg_HitResult, kMsg_EnemyKilledFreezeFrame, kMsg_PlayMoveSequence, kMsg_ShootComboProjectile,
                            kMsg_AoePreHitQuery, kMsg_TriggerAOE, kMsg_WebStrikeEvadeAnimEnd, kMsg_EagleKickRiseEnd,
                            kMsg_RushAfterPhysics, kMsg_ArmSlamRopes}) {
            w.sb.Send(w.hero, id, exact);
        }
        // The grab's and the sequence tree's messages, posted so that the hero sees their size.
        for (uint32_t id : {kMsg_GrabPostureReset, kMsg_CombatCleanupRequest, kMsg_ThrownOnto, kMsg_PlayOnSecondTree,
                            kMsg_WebGrabWebAttack, kMsg_RayHitObject, kMsg_ComboChargeStarted, kMsg_ComboHoldStarted,
                            kMsg_ComboHoldCompleted, kMsg_ComboInputReleased}) {
            w.sb.Post(w.hero, -1, id, exact);
        }
        w.sb.Send(w.decoy, kMsg_DecoyStart);
        w.sb.Send(w.decoy, kMsg_HitData, hit);
        w.sb.Send(w.decoy, kMsg_ExternalControl, exact);
        w.sb.Send(w.decoy, kMsg_ControllerUpdate, exact);
        w.sb.Step();
        w.sb.Step();
        GOGameObj* obj = GOGameObjMgrBC::GetObj(w.sb.Handle(w.hero), nullptr, nullptr, kGOType_Any);
        const auto* hero = obj != nullptr && obj->GetLogicInstance() != nullptr
                               ? static_cast<const DemoHeroVK*>(obj->GetLogicInstance()->GetLogicObj())
                               : nullptr;
        if (hero == nullptr || !RegisteredState(hero->GetCurrentState(0))) __builtin_trap();
    }
    // A fresh life for the next input.
    w.sb.Send(w.hero, kMsg_Activate, {1});
    w.sb.Send(w.decoy, kMsg_DecoyStop);
    w.sb.Step();
    w.sb.ClearRecord();
    return 0;
}

#ifndef VK_LIBFUZZER
int main(int argc, char** argv) {
    const fuzz::DriverSetup setup{
        "fuzz_hero_hit",
        "usage: fuzz_hero_hit [--runs N] | INPUT...\n"
        "  sends N seeded mutations of hit sequences (a state byte, then a 60-byte hit) to the hero\n"
        "  in the logic sandbox (default 200), or each INPUT file once\n",
        200, 1000000ul};
    unsigned long runs = 0;
    const int status = fuzz::DriverArgs(argc, argv, setup, LLVMFuzzerTestOneInput, &runs);
    if (status >= 0) return status;
    fuzz::RunMutations(Seeds(), runs, 0x41717, 4, LLVMFuzzerTestOneInput);
    std::printf("fuzz_hero_hit: %lu mutated inputs ok\n", runs);
    return 0;
}
#endif
