// Play validation and the parameter record family.
#include "Engine/Animation/Utils/ANValidation.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Resources/RZAnimationCue.h"
#include "Engine/Resources/RZResource.h"

size_t ANRecordNativeSize(uint32_t tag) {
    switch (tag) {
        case kTag_BlenderGetParams: return sizeof(BlenderGetParams);
        case kTag_BlenderFadeParams: return sizeof(BlenderFadeParams);
        case kTag_AnimCueGetParams: return sizeof(AnimCueGetParams);
        case kTag_KFPlayParams: return sizeof(AnimKFPlayParams);
        case kTag_AnimCuePlayParams: return sizeof(AnimCuePlayParams);
        case kTag_AnimCueSyncPlayParams: return sizeof(AnimCueSyncPlayParams);
        default: return 0;
    }
}

bool ANCopyRecord(void* dest, size_t capacity, const AnimCueParams& src) {
    const size_t n = ANRecordNativeSize(src.uiTag);
    if (n == 0 || n > capacity) return false;
    std::memcpy(dest, &src, n);
    return true;
}

float ANValidation::ValidateTime(float max, float value, float fallback) {
    if (!std::isfinite(value)) return fallback;
    if (value < 0.0f) return 0.0f;
    return value > max ? max : value;
}

float ANValidation::ValidateSpeed(float value, float old) {
    if (!std::isfinite(value)) return old;
    return value > 0.0f ? value : 0.0f;
}

float ANValidation::ValidateAdditiveFactor(float value, float old) {
    if (!std::isfinite(value)) return old;
    return value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
}

bool ANValidation::ValidateBone(const ANAnimationHandler& handler, uint32_t bone) {
    return handler.pSkeleton && bone < handler.GetBoneCount();
}

void AnimPlayInfo::Free() {
    if (pCueRes) pCueRes->Release();
    if (pAnim) pAnim->Release();
    pCueRes = nullptr;
    pAnim = nullptr;
    uiPending = 0;
}

bool AnimPlayInfo::CheckAnimProc(const AnimCueParams* r) {
    if (!r) return false;
    switch (r->uiTag) {
        case 0xD4E50009u: case 0xD4E5000Au: case 0xD4E5000Bu: case 0xD4E5000Cu: case 0xD4E5000Du: case 0xD4E5000Eu:
        case 0xD4E5000Fu: case 0xD4E50010u: case 0xD4E50011u: case 0xD4E50015u: case 0xD4E50016u: return true;
        default: return false;
    }
}

void AnimPlayInfo::SetupTransition(AnimPlayInfo& to) {
    uiPending = 0;
    if (pCueRes) pCueRes->Get();
    if (pAnim) pAnim->Get();
    to.pCueRes = pCueRes;
    to.pAnim = pAnim;
    to.fFactor = fFactor;
    to.fSpeed = fSpeed;
    to.fStartTime = fStartTime;
    to.fDuration = fDuration;
    to.uiAdditive = uiAdditive;
    to.uiFlags = uiFlags;
    to.pSyncCue = pSyncCue;
    to.uiTransFlags = 0;
    to.uiTransKind = 0;
    to.fTransTime = 0.0f;
    fFactor = 1.0f;
    fSpeed = 1.0f;
    fStartTime = 0.0f;
    uiAdditive = 0;
    uiFlags = 0;
    pSyncCue = nullptr;
}

int AnimPlayInfo::ValidateValues(const AnimPlayRequest& q) {
    const AnimCuePlayParams& r = *q.pRecord;
    uiPending = 1;
    fDuration = q.fDuration;
    uiAdditive = q.bAdditive ? 1 : 0;
    fFactor = std::isfinite(r.fFactor) ? (r.fFactor < 0.0f ? 0.0f : r.fFactor > 1.0f ? 1.0f : r.fFactor) : 1.0f;
    fSpeed = std::isfinite(r.fSpeed) ? (r.fSpeed > 0.0f ? r.fSpeed : 0.0f) : 1.0f;
    uiFlags = ANValidation::ValidateAnimFlags(r.uiFlags);
    if (!std::isfinite(r.fStartTime)) {
        fStartTime = 0.0f;
    } else if (r.uiFlags & AnimCuePlayParams::kFlag_StartFraction) {
        const float f = r.fStartTime < 0.0f ? 0.0f : r.fStartTime > 1.0f ? 1.0f : r.fStartTime;
        fStartTime = f * fDuration;
    } else {
        fStartTime = r.fStartTime < 0.0f ? 0.0f : r.fStartTime > fDuration ? fDuration : r.fStartTime;
    }
    uiPending = 0;
    uiTransKind = 0;
    fTransTime = 0.0f;
    const AnimPlaySlotView& s = q.mSlot;
    if (r.uiTransKind != 0 && s.bPresent && s.bHasHandle && std::isfinite(r.fTransTime) && r.fTransTime != 0.0f) {
        if (s.bAdditive != q.bAdditive) return 1;
        uiTransFlags = r.uiTransFlags;
        uiTransKind = r.uiTransKind;
        const float oldDuration = s.bLoop ? FLT_MAX : s.fDuration;
        if (s.fTime >= oldDuration) {
            if (uiTransKind == 1) uiTransKind = 2;
            else if (uiTransKind == 3) uiTransKind = 4;
        }
        float t = r.fTransTime;
        if (r.uiTransFlags & 0x4) t *= fDuration - fStartTime;
        const bool loops = (uiFlags & 1) != 0;
        if (!loops && uiTransKind != 3 && uiTransKind != 4 && !(q.bTree && fDuration == 0.0f)) {
            const float limit = 0.99f * (fDuration * fSpeed - fStartTime);
            if (t > limit) t = limit;
        }
        fTransTime = t;
        return 1;
    }
    if (!uiLenient && s.bPresent && s.bAdditive != q.bAdditive) {
        uiPending = 1;
        return 0;
    }
    return 1;
}

void AnimPlayInfo::TreeDuration(const float* durations, const bool* additive, const uint32_t* cueFlags, uint32_t count,
                                float& duration, bool& treeAdditive) {
    duration = 0.0f;
    treeAdditive = count > 0;
    bool main = false;
    for (uint32_t i = 0; i < count; ++i) {
        treeAdditive = treeAdditive && additive[i];
        if (main) continue;
        if (cueFlags[i] & 8) {
            duration = durations[i];
            main = true;
            continue;
        }
        const float d = (cueFlags[i] & 1) ? kANForever : durations[i];
        if (d > duration) duration = d;
    }
}
