// Engine-wide state, language requests and frame timing.
#include "Engine/KNEngineMgrBC.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Platform/Os/Clock.h"

namespace {

// The frame-time and load-factor limits compare raw bit patterns as signed integers, so a
// negative value (or negative zero) falls below every positive limit.
int32_t FloatBits(float f) {
    int32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

}  // namespace

KNEngineMgrBC::KNEngineMgrBC() = default;

void KNEngineMgrBC::SetActiveLanguage(Languages_e language, bool deferred) {
    if (!deferred) {
        muiActiveLanguage = language;
        muiRequestedLanguage = language;
        if (gpPackageMgrPtr) gpPackageMgrPtr->UpdateActiveLanguage(false);
        return;
    }
    if (!gpResourceMgrPtr) return;
    RZDiscardableDataLoadingThread& loader = gpResourceMgrPtr->GetDiscardableLoader();
    if (loader.IsLanguageChangeRequested()) return;
    muiActiveLanguage = language;
    muiRequestedLanguage = language;
    loader.RequestLanguageChange();
}

void KNEngineMgrBC::SetText(unsigned index, const char* text) {
    if (index < 3) std::snprintf(mszTexts[index], sizeof(mszTexts[index]), "%s", text);
}

void KNEngineMgrBC::SetGameName(const char* name) {
    std::snprintf(mszGameName, sizeof(mszGameName), "%s", name ? name : "");
}

void KNEngineMgrBC::SetAssertFilterPrefix(const char* prefix) {
    if (std::strlen(prefix) >= 253) return;
    std::snprintf(mszAssertFilterPrefix, sizeof(mszAssertFilterPrefix), ",%s,", prefix);
}

void KNEngineMgrBC::SetRequestedTimeScale(float scale) {
    if (std::isfinite(scale) && scale > 0.0f) mfRequestedTimeScale = scale;
}

float KNEngineMgrBC::UpdateFrameTime() {
    float t = mFrameTimer.LapSeconds();
    if (t < 0.0f) t = kMinFrameTime;
    float sleepMs = (kMinFrameTime - t) * 1000.0f;
    // A clock that follows the frames does not move while the main thread sleeps: the frame
    // time is the shortest one either way, and the sleep would only cost host time.
    if (sleepMs >= 1.0f && !platform::ClockFollowsFrames()) {
        platform::SleepMilliseconds(int64_t(sleepMs));
        t += mFrameTimer.LapSeconds();
    }
    mfMeasuredFrameTime = t;
    if (FloatBits(t) < FloatBits(kMinFrameTime)) return kMinFrameTime;
    if (FloatBits(t) > FloatBits(kMaxFrameTime)) return kMaxFrameTime;
    return t;
}

void KNEngineMgrBC::UpdateLoadFactor(float workSeconds, bool loadRelief) {
    if (loadRelief || workSeconds <= kLoadFactorWorkLimit) {
        mfLoadFactor -= 0.01f;
    } else {
        mfLoadFactor += 0.1f;
    }
    if (FloatBits(mfLoadFactor) > FloatBits(1.5f)) {
        mfLoadFactor = 1.5f;
    } else if (FloatBits(mfLoadFactor) <= FloatBits(1.0f)) {
        mfLoadFactor = 1.0f;
    }
}

void KNEngineMgrBC::SetEngineState(EngineStates_e state) {
    muiEngineState.store(state, std::memory_order_release);
    if (muiStateTraceCount < kMaxStateTrace) muiStateTrace[muiStateTraceCount++] = state;
}
