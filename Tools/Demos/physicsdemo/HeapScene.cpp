// physicsdemo's heap: 500 unit boxes, each tilted about x, dropped in five layers of 10 x 10
// on the flat floor. At 10, 20 and 30 s it prints the heap's mean and largest speed, how many
// boxes sleep, the lowest corner and the deepest overlap of two boxes; the checks want every
// box asleep by 20 s, no corner below -0.01 and no overlap above 0.01.
#include <cstdio>
#include <string>
#include <vector>

#include "Engine/Physic/PSPhysicMgr.h"
#include "Engine/Physic/PSRigidBodyGO.h"
#include "Tools/Demos/physicsdemo/PhysicsDemo.h"
#include "Tools/Lib/BoxHeap/BoxHeap.h"

namespace physicsdemo {

namespace {

constexpr uint32_t kSide = 10, kBoxes = 500;
constexpr uint32_t kSeconds[3] = {10, 20, 30};

std::vector<std::string> gHeapNames;
std::vector<const PSRigidBody*> gHeap;
tools::HeapState gAt[3];
bool gMeasured[3] = {false, false, false};

float HeapColour(uint32_t i, uint32_t k) { return float((i * (53 + 40 * k) + 90 + 30 * k) % 200 + 40); }

void HeapBuild(std::vector<DemoBody>& bodies) {
    LoadFloorFixture("flat");
    gHeapNames.clear();
    gHeap.clear();
    for (bool& m : gMeasured) m = false;
    for (uint32_t i = 0; i < kBoxes; ++i) gHeapNames.push_back("heap" + std::to_string(i));
    PSPhysicParams p;
    for (uint32_t i = 0; i < kBoxes; ++i) {
        PSRigidBodyGO* b = tools::NewHeapBox(i, kSide, p);
        b->SetDebugName(gHeapNames[i].c_str());
        gpPhysicMgrPtr->Register(static_cast<PSCollidable*>(b), true);
        bodies.push_back({gHeapNames[i].c_str(), b, {HeapColour(i, 0), HeapColour(i, 1), HeapColour(i, 2)}});
        gHeap.push_back(b);
    }
}

// After the frame that ends second 10, 20 or 30 (frame 60 s - 1 at 60 frames a second).
void HeapAfterFrame(uint32_t frame, uint32_t, std::FILE*) {
    for (uint32_t k = 0; k < 3; ++k) {
        if (frame + 1 != kSeconds[k] * 60) continue;
        gAt[k] = tools::MeasureHeap(gHeap);
        gMeasured[k] = true;
        std::printf("heap %2u s: mean speed %.4f, max speed %.4f, asleep %u of %zu, lowest corner %.4f, worst "
                    "overlap %.4f\n",
                    kSeconds[k], gAt[k].meanSpeed, gAt[k].maxSpeed, gAt[k].asleep, gHeap.size(), gAt[k].lowestCorner,
                    gAt[k].worstOverlap);
    }
}

std::string HeapNum(double v) {
    char b[32];
    std::snprintf(b, sizeof(b), "%.4g", v);
    return b;
}

void HeapCheck(const std::vector<DemoBody>&, const std::vector<FrameRecord>&, std::vector<CheckResult>& out) {
    if (!gMeasured[1]) {
        out.push_back({"heap-asleep", false, "needs 1200 frames (20 s)"});
        return;
    }
    std::string asleep;
    for (uint32_t k = 1; k < 3; ++k)
        if (gMeasured[k] && gAt[k].asleep != gHeap.size())
            asleep += std::to_string(gHeap.size() - gAt[k].asleep) + " awake at " + std::to_string(kSeconds[k]) + " s; ";
    out.push_back({"heap-asleep", asleep.empty(), asleep});
    std::string low, overlap;
    for (uint32_t k = 0; k < 3; ++k) {
        if (!gMeasured[k]) continue;
        if (gAt[k].lowestCorner < -0.01f)
            low += "corner at " + HeapNum(gAt[k].lowestCorner) + " at " + std::to_string(kSeconds[k]) + " s; ";
        if (gAt[k].worstOverlap > 0.01f)
            overlap += "overlap " + HeapNum(gAt[k].worstOverlap) + " at " + std::to_string(kSeconds[k]) + " s; ";
    }
    out.push_back({"heap-above-floor", low.empty(), low});
    out.push_back({"heap-no-overlap", overlap.empty(), overlap});
}

}  // namespace

// 30 s and one frame more, so that --png-every 300 draws the heap at 0, 5, ... and 30 s.
const Scenario kHeapScenario = {"heap",
                                "500 tilted boxes dropped in five layers come to rest and sleep by 20 s",
                                1801,
                                EverySixtieth,
                                NeverPaused,
                                FullSpeed,
                                HeapBuild,
                                HeapCheck,
                                nullptr,
                                AddFlatFloorDecor,
                                BUVector3(14.0f, 11.0f, -20.0f),
                                BUVector3(0.0f, 1.5f, 0.0f),
                                HeapAfterFrame};

}  // namespace physicsdemo
