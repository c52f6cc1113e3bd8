// Fuzz target: arbitrary trigger action records (the input is the record, its size word set to
// the input's length) sent to each level trigger and each timer, key, flash and objective HUD
// element in the logic sandbox, then three frames. With libFuzzer (the sanitizer build) it is a
// libFuzzer target; otherwise a driver that runs seeded mutations of the seeds (--runs N) or
// each INPUT file once.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Tools/Fuzz/FuzzDriver.h"
#include "Tools/Lib/GameObjFixtures/LevelTriggerBlocks.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

struct Target {
    const char* szClass;
    std::vector<uint8_t> block;
};

const std::vector<Target>& Targets() {
    static const std::vector<Target> targets = [] {
        tools::ZoneTriggerBlock zone;
        zone.enter = {{0x1234u, kAction_Activate, {}}};
        tools::ProximityTriggerBlock proximity;
        proximity.objects = {{0x1234u, {}, {}}};
        tools::TimerTriggerBlock timer;
        timer.events = {{0.5f, {}}};
        tools::SequenceTriggerBlock sequence;
        sequence.steps = {{1, {}}, {2, {}}};
        tools::ObjectiveCounterBlock goal;
        goal.target = 3;
        goal.hideDelay = 0.1f;
        tools::VOTriggerBlock vo;
        vo.maxCooldown = 1.0f;
        tools::SyncObjGroupBlock group;
        group.members = {0x1234u, 0x5678u};
        tools::RandomTimerTriggerBlock random;
        return std::vector<Target>{
            {"ZoneTrigger", zone.Bytes()},
            {"ProximityTrigger", proximity.Bytes()},
            {"ButtonTrigger", tools::ButtonTriggerBlock{}.Bytes()},
            {"TimerTrigger", timer.Bytes()},
            {"MultiTimerTrigger", tools::SandboxMultiTimerBlock()},
            {"RandomTimerTrigger", random.Bytes()},
            {"CounterTrigger", tools::SandboxCounterBlock()},
            {"SequenceTrigger", sequence.Bytes()},
            {"RelayTrigger", tools::RelayTriggerBlock{}.Bytes()},
            {"LoadingTrigger", {}},
            {"VOTrigger", vo.Bytes()},
            {"ObjectiveCounter", goal.Bytes()},
            {"SyncObjGroup", group.Bytes()},
            {"HUDGenericTimer", {}},
            {"HUDDoorTimer", {}},
            {"HUDKey", {}},
            {"HUDFlash", {}},
            {"HUDObjectiveCounter", {}},
            {"EnvironmentManager", {}},
            {"StreamedLevelControl", {}},
            {"DialogManager", {}},
            {"PiPManager", {}},
            {"PiPWhiteFlash", {}},
            {"HUDTimeLine", {}},
            {"HUDPiPTimeLine", {}},
        };
    }();
    return targets;
}

sandbox::LogicSandbox& Sandbox() {
    static sandbox::LogicSandbox* sb = [] {
        sandbox::LogicSandbox* s = new sandbox::LogicSandbox;
        if (!s->Start()) std::abort();
        return s;
    }();
    return *sb;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x400) return 0;
    sandbox::LogicSandbox& sb = Sandbox();
    // The record as the input gives it, its size word the input's length (a record shorter
    // than its size word cannot be told from level data): a handler reads nothing past it.
    std::vector<uint8_t> record(data, data + size);
    if (record.size() >= 4) {
        const uint32_t bytes = uint32_t(record.size());
        std::memcpy(record.data(), &bytes, 4);
    }
    for (const Target& t : Targets()) {
        const sandbox::Obj o = sb.Spawn(t.szClass, t.block);
        if (!o.Valid()) __builtin_trap();
        if (record.size() >= 8) {
            DoActionData action{};
            action.hSender = 0xFFFFFFFFu;
            action.pAction = record.data();
            std::vector<uint8_t> bytes(sizeof action);
            std::memcpy(bytes.data(), &action, sizeof action);
            for (int repeat = 0; repeat < 4; ++repeat) sb.Send(o, kMsg_DoAction, bytes);
        }
        for (int frame = 0; frame < 3; ++frame) sb.Step();
        if (!sb.Unload(o)) __builtin_trap();
        sb.ClearRecord();
    }
    return 0;
}

#ifndef VK_LIBFUZZER
namespace {

// Records of each action the targets read parameters of, whole and cut short.
std::vector<std::pair<std::string, std::vector<uint8_t>>> Seeds() {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    const uint32_t actions[] = {kAction_SequenceStep, kAction_TimerPause,    kAction_GenericTimerStart, kAction_DoorTimerStart,
                                kAction_HUDFlashStart, kAction_TimerStart,   kAction_CounterIncrement,  kAction_RelayFire,
                                kAction_ObjectiveIncrement, kAction_VOTriggerPlay, kAction_ZoneTriggerEnable,
                                kAction_ColMaterialSetFlags, kAction_ColMaterialSetBasicFlags, kAction_LevelActivate,
                                kAction_PlayDialog, kAction_StopDialog, kAction_PiPPlayIfSection, kAction_PiPStopIndex,
                                kAction_PiPTimeScale, kAction_WhiteFlashStart, kAction_HUDTimeLineShow};
    for (uint32_t action : actions) {
        for (uint32_t words : {0u, 1u, 3u, 12u}) {
            std::vector<uint8_t> r(12 + 4 * words, 0);
            std::memcpy(r.data() + 4, &action, 4);
            for (uint32_t i = 0; i < words; ++i) {
                const float f = 0.25f * float(i + 1);
                std::memcpy(r.data() + 12 + 4 * i, &f, 4);
            }
            seeds.push_back({std::to_string(action) + "/" + std::to_string(words), r});
        }
    }
    return seeds;
}

}  // namespace

int main(int argc, char** argv) {
    const fuzz::DriverSetup setup{
        "fuzz_trigger_actions",
        "usage: fuzz_trigger_actions [--runs N] | INPUT...\n"
        "  sends arbitrary trigger action records to each level trigger, timer, key, flash and\n"
        "  objective HUD element and the environment manager in the logic sandbox on N seeded\n"
        "  mutations of the seed records (default 100), or on each INPUT file once\n",
        100, 1000000ul};
    unsigned long runs = 0;
    const int status = fuzz::DriverArgs(argc, argv, setup, LLVMFuzzerTestOneInput, &runs);
    if (status >= 0) return status;
    LLVMFuzzerTestOneInput(nullptr, 0);
    fuzz::RunMutations(Seeds(), runs, 0x3381, 4, LLVMFuzzerTestOneInput);
    std::printf("fuzz_trigger_actions: %lu mutated inputs ok\n", runs);
    return 0;
}
#endif
