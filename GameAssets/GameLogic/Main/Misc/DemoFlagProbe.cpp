// The busy-flag demo of the game ROM.
#include "GameAssets/GameLogic/Main/Misc/DemoFlagProbe.h"

#include <iterator>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "GameAssets/GameLogic/VK3380/GLLogicFactories.h"
#include "Platform/Os/Log.h"

GL_LOGIC_FACTORY(DemoFlagProbe)

namespace {

constexpr uint32_t kNoBusyFlag = 0xFFFFFFFFu;
constexpr uint32_t kKindFive = 5;
constexpr uint32_t kKindEight = 8;

// Raises a busy flag of `kind` into `handle` (only while it holds none).
void Raise(uint32_t frame, uint32_t kind, uint32_t* handle) {
    if (*handle != kNoBusyFlag) return;
    VK_LOG("game", "F%u DemoFlagProbe raises busy %u", frame, kind);
    *handle = GameStateManager::AddBusyFlag(static_cast<BusyFlag_e>(kind));
}

// Drops the busy flag held in `handle`.
void Drop(uint32_t frame, uint32_t kind, uint32_t* handle) {
    if (*handle == kNoBusyFlag) return;
    VK_LOG("game", "F%u DemoFlagProbe drops busy %u", frame, kind);
    GameStateManager::RemoveBusyFlag(*handle);
    *handle = kNoBusyFlag;
}

}  // namespace

DemoFlagProbe::DemoFlagProbe(void* paramData)
    : BaseLogic(1, paramData), muiFirstFive(kNoBusyFlag), muiSecondFive(kNoBusyFlag), muiEight(kNoBusyFlag), muiStep(0) {
    SetStateFn(0, UpdateFn(&DemoFlagProbe::Update), nullptr, nullptr);
    SetNextState(0);
}

DemoFlagProbe::~DemoFlagProbe() {
    const uint32_t frame = gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0u;
    Drop(frame, kKindFive, &muiFirstFive);
    Drop(frame, kKindFive, &muiSecondFive);
    Drop(frame, kKindEight, &muiEight);
}

// Frame 20: busy 5 on; 25: busy 8 on; 30: a second kind-5 entry (no change); 35: busy 8 off;
// 38: the first kind-5 entry goes (still busy 5); 40: busy 5 off. A step whose frame passed
// while the probe was paused (a quick start's loading pause) is taken on its next update, so
// that no flag stays raised for the rest of the run.
void DemoFlagProbe::Update(float) {
    if (gpAPIEngine == nullptr) return;
    const uint32_t frame = gpAPIEngine->GetFrameCount();
    struct Step {
        uint32_t frame;
        bool raise;
        uint32_t kind;
        uint32_t DemoFlagProbe::*handle;
    };
    static constexpr Step kSteps[] = {{20, true, kKindFive, &DemoFlagProbe::muiFirstFive},
                                      {25, true, kKindEight, &DemoFlagProbe::muiEight},
                                      {30, true, kKindFive, &DemoFlagProbe::muiSecondFive},
                                      {35, false, kKindEight, &DemoFlagProbe::muiEight},
                                      {38, false, kKindFive, &DemoFlagProbe::muiFirstFive},
                                      {40, false, kKindFive, &DemoFlagProbe::muiSecondFive}};
    // A probe that comes after the first step's frame (one placed in a later package) stays quiet.
    if (muiStep == 0 && frame > kSteps[0].frame) muiStep = uint32_t(std::size(kSteps));
    while (muiStep < std::size(kSteps) && frame >= kSteps[muiStep].frame) {
        const Step& step = kSteps[muiStep++];
        if (step.raise) {
            Raise(frame, step.kind, &(this->*step.handle));
        } else {
            Drop(frame, step.kind, &(this->*step.handle));
        }
    }
}
