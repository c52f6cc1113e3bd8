// Fuzz target: animation events with arbitrary ids and parameter bytes handed to both handlers
// of the effects table on an object of the logic sandbox (beside a target with a child, a
// camera holder and the time-scale manager), then one frame so that the deferred posts run.
// Each step is a selector byte (bit 0: the deferred handler; bit 1: the id is read as a whole
// word, else it picks one of the table's ids), the id, a length byte and that many block bytes.
// With libFuzzer (the sanitizer build) it is a libFuzzer target; otherwise a driver that runs
// seeded mutations of the seeds (--runs N) or each INPUT file once.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/Misc/CommonFXUtil.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Tools/Fuzz/FuzzDriver.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

constexpr uint32_t kFaeIds[] = {
    0x0A6C01AAu, 0x176B1708u, 0x222CD749u, 0x23C36E44u, 0x25FBA1F7u, 0x83B2A5CCu, 0x30CF546Eu, 0x05498071u,
    0x6A9EDF39u, 0x6D9A7FA7u, 0x8F205D8Cu, 0xB3896BE0u, 0xDFD7A295u, 0x085B7A25u, 0x40247B95u, 0x422D17D2u,
    0x494054DFu, 0x4D54446Bu, 0x4DA9008Cu, 0x671722F4u, 0x803A4246u, 0x8DDA419Du, 0x8E08D22Bu, 0x9B2C96FEu,
    0xAA2F5206u, 0xADD880EDu, 0xAE3E571Cu, 0xF580BBB7u, 0xDFA40BEEu};
constexpr uint32_t kFaeIdCount = sizeof kFaeIds / sizeof kFaeIds[0];

// On message 0x7E57FA01 {u32 handler, the 20-byte event record, the block}, runs that handler
// as itself.
class AnimEventFuzzReceiver : public BaseLogic {
public:
    static constexpr uint32_t kMsg_Run = 0x7E57FA01u;
    explicit AnimEventFuzzReceiver(void* params) : BaseLogic(0, params) {}
    int32_t HandleMessage(uint32_t message, void* data) override {
        if (message == kMsg_Run && data != nullptr) {
            const auto* p = static_cast<const uint8_t*>(data);
            uint32_t handler, size;
            std::memcpy(&handler, p, 4);
            std::memcpy(&size, p + 4, 4);
            AnimEvent_MsgData event;
            std::memcpy(&event, p + 8, sizeof event);
            const uint8_t* block = size != 0 ? p + 8 + sizeof event : nullptr;
            if (handler == 0) {
                CommonFXUtil::HandleAnimEventBlock(kGameObjHandle_Self, nullptr, event, block, size);
            } else {
                CommonFXUtil::HandlePostAnimEventBlock(kGameObjHandle_Self, nullptr, event, block, size);
            }
            return 1;
        }
        return BaseLogic::HandleMessage(message, data);
    }
};
GL_LOGIC_FACTORY(AnimEventFuzzReceiver)

struct AnimEventWorld {
    sandbox::LogicSandbox sb;
    sandbox::Obj receiver;
};

// One sandbox for the process; the receiver stays, what events kill or deactivate comes back
// before each input.
AnimEventWorld& World() {
    static AnimEventWorld* w = [] {
        if (!GLAddLogicClass("AnimEventFuzzReceiver", &GLInstanciateAnimEventFuzzReceiver)) std::abort();
        AnimEventWorld* made = new AnimEventWorld;
        made->sb.World().SetCue("DemoStep", 0.2f);
        made->sb.Spawn("TimeScaleManager");
        made->receiver = made->sb.Spawn("AnimEventFuzzReceiver", {}, {.name = "DemoHero"});
        const sandbox::Obj holder = made->sb.Spawn("SandboxEcho", {}, {.name = "Holder"});
        if (!made->sb.Start() || !made->receiver.Valid()) std::abort();
        PlayerData::RegisterHero(made->sb.Handle(made->receiver), 0);
        PlayerData::smPlayerSpecificData[0].hCameraHolder = made->sb.Handle(holder);
        UniverseManager::smuiControlledUniverse = 0;
        return made;
    }();
    return *w;
}

void AddWord(std::vector<uint8_t>& out, uint32_t w) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(w >> (8 * i)));
}

// A step naming the id by its index in the table, with parameter words.
void AddEvent(std::vector<uint8_t>& out, uint8_t handler, uint8_t index, std::initializer_list<uint32_t> words) {
    out.push_back(handler);
    AddWord(out, index);
    out.push_back(uint8_t(12 + 4 * words.size()));
    AddWord(out, uint32_t(12 + 4 * words.size()));
    AddWord(out, 0);
    AddWord(out, 0);
    for (uint32_t w : words) AddWord(out, w);
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> Seeds() {
    const uint32_t self = 0xFFFFFFFFu, hero = BUCRCGenerate("DemoHero"), step = BUCRCGenerate("DemoStep");
    std::vector<uint8_t> sounds;
    AddEvent(sounds, 0, 10, {0, 0, self, step, self, 0, self});
    AddEvent(sounds, 1, 10, {0, 1, 0, step, self, 0, hero});
    AddEvent(sounds, 0, 7, {self, step, 3});
    std::vector<uint8_t> deferred;
    AddEvent(deferred, 0, 13, {hero, 0});
    AddEvent(deferred, 1, 24, {1, hero});
    AddEvent(deferred, 1, 28, {1, 15, 0, 0x3F800000u, 30});
    AddEvent(deferred, 1, 14, {1, self, 1, 2, step, 0, 0, self});
    std::vector<uint8_t> shakes;
    AddEvent(shakes, 0, 3, {1, 2, 0x3F000000u, 3, 1, 2});
    AddEvent(shakes, 0, 11, {self, self, 0, 0, 0, 1, 2, 0, 3});
    AddEvent(shakes, 1, 20, {0x3F800000u, 4, 5});
    return {{"sounds", sounds}, {"deferred", deferred}, {"shakes", shakes}, {"empty", {}}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x2000) return 0;
    AnimEventWorld& w = World();
    size_t at = 0;
    while (at < size) {
        const uint8_t selector = data[at++];
        uint32_t id = 0;
        for (int i = 0; i < 4 && at < size; ++i) id |= uint32_t(data[at++]) << (8 * i);
        if ((selector & 2) == 0) id = kFaeIds[id % kFaeIdCount];
        const uint32_t length = at < size ? data[at++] : 0u;
        const uint32_t take = uint32_t(size - at < length ? size - at : length);
        const AnimEvent_MsgData event{0xFFFFFFFFu, id, 0, 0, 0.0f};
        std::vector<uint8_t> payload(8 + sizeof event + take);
        const uint32_t handler = selector & 1u;
        std::memcpy(payload.data(), &handler, 4);
        std::memcpy(payload.data() + 4, &take, 4);
        std::memcpy(payload.data() + 8, &event, sizeof event);
        if (take != 0) std::memcpy(payload.data() + 8 + sizeof event, data + at, take);
        at += take;
        w.sb.Send(w.receiver, AnimEventFuzzReceiver::kMsg_Run, payload);
        // The engine's route too: the event record alone (its block is looked up and not found).
        std::vector<uint8_t> record(sizeof event);
        std::memcpy(record.data(), &event, sizeof event);
        w.sb.Send(w.receiver, kMsg_AnimEvent, record);
        w.sb.Step();
    }
    // The receiver lives on for the next input.
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(w.sb.Handle(w.receiver), nullptr, 1);
    w.sb.ClearRecord();
    return 0;
}

#ifndef VK_LIBFUZZER
int main(int argc, char** argv) {
    const fuzz::DriverSetup setup{
        "fuzz_anim_events",
        "usage: fuzz_anim_events [--runs N] | INPUT...\n"
        "  hands N seeded mutations of animation event sequences (ids and parameter bytes) to both\n"
        "  effect handlers of an object in the logic sandbox (default 300), or each INPUT file once\n",
        300, 1000000ul};
    unsigned long runs = 0;
    const int status = fuzz::DriverArgs(argc, argv, setup, LLVMFuzzerTestOneInput, &runs);
    if (status >= 0) return status;
    fuzz::RunMutations(Seeds(), runs, 0xA1E7, 4, LLVMFuzzerTestOneInput);
    std::printf("fuzz_anim_events: %lu mutated inputs ok\n", runs);
    return 0;
}
#endif
