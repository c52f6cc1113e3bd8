// Facade table APIPhysic: the winds game code creates, re-parameterises, pauses and removes.
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/Physic/PSPhysicMgr.h"

namespace {
// Null without a physics manager, and the callers test the result, so setting, reading or pausing
// then does nothing.
PSWind* FindWind(uint32_t id) { return gpPhysicMgrPtr ? gpPhysicMgrPtr->GetWinds().GetWind(id) : nullptr; }
}  // namespace

// Failure is answered with 0xFFFFFFFF, not with 0 as the module entries do.
uint32_t GLAPIPhysic::WindCreate(const PSWindParams* params) {
    if (!gpPhysicMgrPtr || !params) return 0xFFFFFFFFu;
    return gpPhysicMgrPtr->GetWinds().CreateWind(params);
}

void GLAPIPhysic::WindRemove(uint32_t wind) {
    if (gpPhysicMgrPtr) gpPhysicMgrPtr->GetWinds().RemoveWind(wind);
}

void GLAPIPhysic::WindParamsSet(uint32_t wind, const PSWindParams* params) {
    PSWind* w = FindWind(wind);
    if (w && params) w->SetWindParams(*params);
}

void GLAPIPhysic::WindParamsGet(uint32_t wind, PSWindParams* params) {
    const PSWind* w = FindWind(wind);
    // Written only when the wind is found; otherwise the caller's record keeps its contents.
    if (w && params) *params = w->GetParams();
}

void GLAPIPhysic::WindPause(uint32_t wind, bool pause) {
    if (PSWind* w = FindWind(wind)) w->SetPaused(pause);
}
