// Facade table APIEngine: the entry bodies.
#include "Engine/GameLogic/GLAPIEngine.h"

// Forwards engine queries and changes to the engine manager, answering with a neutral value or
// doing nothing when it is absent. Language and time-scale changes are handed over as requests, so
// a getter need not show them at once. Frame times go through GLAPIDeltaTime, which holds no state
// and can be used alone.
#define VK_API_SERVICE Engine
#include "Engine/GameLogic/GLAPITableImpl.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "BaseUtils/BUTimer.h"
#include "Engine/GameLogic/GLAPIResolve.h"
#include "Engine/GameLogic/GLLogicMgr.h"
#include "Engine/KNEngineMgr.h"
#include "Platform/Os/Clock.h"

float GLAPIDeltaTime(DeltaTypes_e kind, float dt, float scale) {
    // With dt 0.4 and scale 2, u is 0.2. The kinds then give 0.2 scaled and limited, 0.4 scaled,
    // 0.1 unscaled and limited, and 0.2 unscaled. A scale of 0 would divide by zero, so u becomes
    // 0.
    const float u = scale != 0.0f ? dt / scale : 0.0f;
    switch (kind) {
        case kDelta_ScaledLimited: return scale * std::min(u, 0.1f);
        case kDelta_Scaled: return dt;
        case kDelta_UnscaledLimited: return std::min(u, 0.1f);
        case kDelta_Unscaled: return u;
    }
    return 0.0f;
}

uint32_t GLAPIEngine::GetFileIOErrorHandler() { return GLLogicMgr::GetFileIOErrorHandler(); }

void GLAPIEngine::Quit() {
    if (gpEngineMgrPtr != nullptr) gpEngineMgrPtr->Quit();
}

uint32_t GLAPIEngine::GetFrameCount() {
    if (gpEngineMgrPtr != nullptr) return gpEngineMgrPtr->GetFrameCounter();
    // Without an engine (tools and tests drive the passes): the logic manager's counter.
    return gpLogicMgrPtr != nullptr ? gpLogicMgrPtr->GetFrameCounter() : 0u;
}

void GLAPIEngine::SetFileIOErrorHandler(GameObjHandle h, GetObjParams* p) {
    GOGameObj* o = GLAPINext<GOGameObj>(h, p, nullptr);
    // When nothing resolves, the handler set earlier stays.
    if (o != nullptr) GLLogicMgr::SetFileIOErrorHandler(o->GetHandle());
}

void GLAPIEngine::GetSysClock(SysTime* time) {
    if (time != nullptr) KNEngineMgrImp::GetSysClock(time);
}

Languages_e GLAPIEngine::GetActiveLanguage() {
    return gpEngineMgrPtr != nullptr ? gpEngineMgrPtr->GetActiveLanguage() : kLanguage_English;
}

float GLAPIEngine::GetDeltaTime(DeltaTypes_e kind) {
    if (gpEngineMgrPtr == nullptr) return 0.0f;
    const float scale = gpEngineMgrPtr->GetTimeScale();
    // The engine's step is unscaled, so it is multiplied first: GLAPIDeltaTime expects a scaled
    // time and divides again.
    return GLAPIDeltaTime(kind, gpEngineMgrPtr->GetTimeStep() * scale, scale);
}

void GLAPIEngine::SetGameName(const char* name) {
    if (gpEngineMgrPtr != nullptr && name != nullptr) gpEngineMgrPtr->SetGameName(name);
}

void GLAPIEngine::SetActiveLanguage(Languages_e language, GameObjHandle h, GetObjParams* p) {
    if (gpEngineMgrPtr == nullptr) return;
    gpEngineMgrPtr->SetRequestedLanguage(language);
    // Replaces the previous listener, with null if nothing resolves.
    gpEngineMgrPtr->SetLanguageListener(GLAPINext<GOGameObj>(h, p, nullptr));
}

void GLAPIEngine::SetTimeScale(float scale) {
    // Written as a negated comparison so that NaN is refused along with 0 and negatives; infinity
    // needs the separate test.
    if (gpEngineMgrPtr == nullptr || !(scale > 0.0f) || !std::isfinite(scale)) return;
    gpEngineMgrPtr->SetRequestedTimeScale(scale);
}

float GLAPIEngine::GetTimeScale() { return gpEngineMgrPtr != nullptr ? gpEngineMgrPtr->GetTimeScale() : 1.0f; }

void GLAPIEngine::SetGameLogicTarget(GameLogicTargets_e target) {
    if (gpEngineMgrPtr != nullptr) gpEngineMgrPtr->SetGameLogicTarget(uint8_t(target));
}

uint64_t GLAPIEngine::GetCurrentHardwareTime() { return uint64_t(platform::GetTicks()); }

// A float holds 24 significant bits, so large tick counts are rounded; convert differences rather
// than absolute times.
float GLAPIEngine::ConvertHardwareTimeToSeconds(uint64_t ticks) { return float(ticks) * BUTimer::sfInvFrequency; }

void GLAPIEngine::SetIsInBlockingLoadingScreen(bool on) {
    if (gpEngineMgrPtr != nullptr) gpEngineMgrPtr->SetIsInBlockingLoadingScreen(on);
}
