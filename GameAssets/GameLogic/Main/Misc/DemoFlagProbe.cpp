// The busy-flag demo of the game ROM.
#include "GameAssets/GameLogic/Main/Misc/DemoFlagProbe.h"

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
    : BaseLogic(1, paramData), muiFirstFive(kNoBusyFlag), muiSecondFive(kNoBusyFlag), muiEight(kNoBusyFlag) {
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
// 38: the first kind-5 entry goes (still busy 5); 40: busy 5 off.
void DemoFlagProbe::Update(float) {
    if (gpAPIEngine == nullptr) return;
    const uint32_t frame = gpAPIEngine->GetFrameCount();
    if (frame == 20) Raise(frame, kKindFive, &muiFirstFive);
    if (frame == 25) Raise(frame, kKindEight, &muiEight);
    if (frame == 30) Raise(frame, kKindFive, &muiSecondFive);
    if (frame == 35) Drop(frame, kKindEight, &muiEight);
    if (frame == 38) Drop(frame, kKindFive, &muiFirstFive);
    if (frame == 40) Drop(frame, kKindFive, &muiSecondFive);
}
