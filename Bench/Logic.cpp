// Logic benchmarks: one logic pass over 2,000 instances (updating, transitioning every frame,
// and gated out by sleep), and posted-message throughput beside a std::mutex + std::deque
// queue delivering the same messages.
#include <benchmark/benchmark.h>

#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "API/BaseObject.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgr.h"
#include "Engine/GameObj/GOGameObj.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Support/LogicTestEnv.h"

namespace {

// Parameter data: size, then the mode (0 updating, 1 transitioning every frame).
class BenchLogic : public BaseObject {
public:
    enum : uint32_t { kRun, kHopA, kHopB, kCount };
    explicit BenchLogic(void* data) : BaseObject(kCount, data, false) {
        uint32_t mode = 0;
        // The mode sits at byte 4, after the size word, and memcpy reads it whatever the alignment
        // of the blob. Null data leaves it 0, so the instance starts in kRun.
        if (data != nullptr) std::memcpy(&mode, static_cast<uint8_t*>(data) + 4, 4);
        SetStateFn(kRun, UpdateFn(&BenchLogic::Run), nullptr, nullptr);
        SetStateFn(kHopA, UpdateFn(&BenchLogic::Hop), StateFn(&BenchLogic::Enter), StateFn(&BenchLogic::Exit));
        SetStateFn(kHopB, UpdateFn(&BenchLogic::Hop), StateFn(&BenchLogic::Enter), StateFn(&BenchLogic::Exit));
        SetNextState(mode == 1 ? kHopA : kRun);
    }
    int32_t HandleMessage(uint32_t message, void* data) override {
        // Word 0 of the data is added when there is data: message 7 carrying 5 adds 12.
        muiSum += message + (data != nullptr ? *static_cast<uint32_t*>(data) : 0);
        return 1;
    }
    void Run(float dt) { mfTime += dt; }
    // An instance in kHopA asks for kHopB and the reverse, so a hopping one requests a change on
    // every update and never settles.
    void Hop(float) { SetNextState(GetCurrentState() == kHopA ? kHopB : kHopA); }
    void Enter(uint32_t) { ++muiEnters; }
    void Exit(uint32_t) { ++muiExits; }

    float mfTime = 0.0f;
    uint32_t muiEnters = 0;
    uint32_t muiExits = 0;
    uint32_t muiSum = 0;
};

GL_LOGIC_FACTORY(BenchLogic)

std::vector<uint8_t> Mode(uint32_t mode) {
    std::vector<uint8_t> blob(16, 0);
    // Writing the low byte is enough for a size of 16 on a little-endian machine, as the other
    // three size bytes are already zero.
    blob[0] = 16;
    std::memcpy(blob.data() + 4, &mode, 4);
    return blob;
}

void BM_LogicPass2000(benchmark::State& state) {
    GLAddLogicClass("BenchLogic", &GLInstanciateBenchLogic);
    test::LogicTestEnv env;
    std::vector<GOGameObj*> objects;
    for (uint32_t i = 0; i < 2000; ++i) {
        // Over 2,000 instances this gives 1,000 updating, 500 transitioning and 500 asleep.
        const uint32_t kind = i % 4;  // 0, 1: updating; 2: transitioning; 3: gated out
        GOGameObj* o = env.MakeObject("Bench" + std::to_string(i), "BenchLogic", true, Mode(kind == 2 ? 1 : 0));
        if (kind == 3) o->GetLogicInstance()->SetSleepTime(-1.0f);
        objects.push_back(o);
    }
    env.Frame();
    for (auto _ : state) {
        env.Logic().Update(1.0f / 30.0f);
        env.Logic().ProcessPostLogicUpdates();
    }
    // The sleeping quarter is counted too, so the time per item is an average over the whole mix
    // and not the cost of one update.
    state.SetItemsProcessed(state.iterations() * 2000);
    state.counters["listed"] = double(env.Logic().GetUpdateListCount());
}
BENCHMARK(BM_LogicPass2000)->Unit(benchmark::kMicrosecond);

constexpr uint32_t kBatch = 1000;

void BM_PostedMessages(benchmark::State& state) {
    GLAddLogicClass("BenchLogic", &GLInstanciateBenchLogic);
    test::LogicTestEnv env;
    GOGameObj* target = env.MakeObject("Target", "BenchLogic");
    const GameObjHandle handle = target->GetHandle();
    uint32_t payload[4] = {1, 2, 3, 4};
    for (auto _ : state) {
        for (uint32_t i = 0; i < kBatch; ++i) {
            // Word 0 changes with each post, so a batch carries 0 to 999 there while the other
            // three words stay 2, 3 and 4.
            payload[0] = i;
            env.Logic().PostMessage(nullptr, handle, nullptr, 7, payload, sizeof(payload), 0);
        }
        env.Logic().ProcessPostedMessages(0);
        env.Logic().ProcessPostedMessages(1);
        env.Logic().ProcessPostedMessages(2);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_PostedMessages);

// The outside reference: a locked standard deque of copied messages, delivered by a direct
// call on the target's logic.
void BM_MutexDequeMessages(benchmark::State& state) {
    GLAddLogicClass("BenchLogic", &GLInstanciateBenchLogic);
    test::LogicTestEnv env;
    GOGameObj* target = env.MakeObject("Target", "BenchLogic");
    // Fetched once before the timing, so delivery here needs no handle lookup, although each
    // message still carries the handle.
    GLLogicInstance* logic = target->GetLogicInstance();
    struct Message {
        GameObjHandle hTarget;
        uint32_t uiMessage;
        uint32_t auiData[4];
    };
    std::mutex lock;
    std::deque<Message> queue;
    uint32_t payload[4] = {1, 2, 3, 4};
    for (auto _ : state) {
        for (uint32_t i = 0; i < kBatch; ++i) {
            payload[0] = i;
            // The guard ends with each pass of the loop, so posting a batch takes the lock 1,000
            // times. It has to be released before the drain below locks again, because a thread
            // must not lock a std::mutex it already holds.
            std::lock_guard<std::mutex> guard(lock);
            queue.push_back({target->GetHandle(), 7, {payload[0], payload[1], payload[2], payload[3]}});
        }
        std::lock_guard<std::mutex> guard(lock);
        while (!queue.empty()) {
            // Copied out before pop_front, which destroys the front element; the data pointer
            // passed on then refers to this copy.
            Message m = queue.front();
            queue.pop_front();
            logic->SendMessage(m.uiMessage, m.auiData);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_MutexDequeMessages);

}  // namespace
