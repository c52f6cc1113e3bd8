// The material animation player: channel clocks, key search, interpolation, end message and
// queued plays.
#include "Engine/Animation/ANMaterialAnim.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"

namespace {

// Drives a material animation from Play to its end. Play either starts an animation or puts it in
// the single queue slot. Update then moves a clock for each channel target, has UpdateKeyFrameData
// choose the two keys around it, and writes the blend into the result through BuildTexMatrix or
// InterpolateKF. Bits in the state word tie the calls together: Play and SetTime set some that the
// next Update consumes. When no channel goes on, Update notifies the owner, clears the player and
// starts the queued animation.
constexpr float kTwoPi = 6.28318530717958647692f;

// The running logic's object (0x80000001) and the query's held object (0x80000006) included.
GameObjHandle MatAnimResolveOwner(GameObjHandle owner, GetObjParams* params) {
    GOGameObj* o = GOGameObjMgrBC::GetObj(owner, params, nullptr, kGOType_Any, false, false);
    // Hands back the object's own handle because the end message is sent later without the query
    // parameters, when a handle relative to them could no longer be resolved.
    return o ? o->GetHandle() : kInvalidGameObjHandle;
}

// Looks the owner up again at send time, so an object that has gone by then gives false and no
// message.
bool MatAnimSendEnd(GameObjHandle owner, MaterialAnimEnd_MsgData& data) {
    GOGameObj* o = GOGameObjMgrBC::GetObjEx(owner, nullptr, nullptr, kGOType_Any, false, false);
    GLLogicInstance* logic = o ? o->GetLogicInstance() : nullptr;
    if (!logic) return false;
    logic->SendMessage(kMsg_MaterialAnimEnded, &data);
    return true;
}

float MatAnimLerp(float a, float b, float f) { return a + (b - a) * f; }

}  // namespace

const ANMaterialAnim::Hooks ANMaterialAnim::kEngineHooks = {MatAnimResolveOwner, MatAnimSendEnd};
// Must stay below kEngineHooks, which it copies; objects in one source file are initialised in the
// order of their definitions.
ANMaterialAnim::Hooks ANMaterialAnim::sHooks = ANMaterialAnim::kEngineHooks;

// Lays the clocks out as texture slots 0 to 5, colour slots 6 to 9 and parameters 10 to 14. Colour
// target 2 gives 6 + 2 = 8, and kMatAnim_AlphaRef gives 10. The parameter kinds ignore uiTarget
// and rely on their enum values being consecutive.
int ANMaterialAnim::TargetOf(const MaterialAnimChannel& c) {
    switch (c.ucType) {
    case kMatAnim_TexTransform:
        return c.uiTarget < kTexTargets ? int(c.uiTarget) : -1;
    case kMatAnim_Colour:
        return c.uiTarget < kColourTargets ? int(kTexTargets + c.uiTarget) : -1;
    case kMatAnim_AlphaRef:
    case kMatAnim_Intensity:
    case kMatAnim_Value4000:
    case kMatAnim_Value8000:
    case kMatAnim_Values4:
        return int(kTexTargets + kColourTargets + (c.ucType - kMatAnim_AlphaRef));
    default:
        return -1;
    }
}

void ANMaterialAnim::Play(GRMaterialAnimation* animation, unsigned flags, GameObjHandle owner, GetObjParams* params,
                          MaterialAnimHandle handle) {
    // Any animation that is set blocks the request, even a paused one.
    if ((flags & kPlay_OwnMaterial) && mpAnimation) return;
    GameObjHandle endOwner = kInvalidGameObjHandle;
    // Resolved before the choice between starting and queueing, as both paths store it. Without
    // the notify flag the owner stays invalid and Update sends no message.
    if ((flags & kPlay_NotifyOwner) && sHooks.pfnResolve) endOwner = sHooks.pfnResolve(owner, params);
    // A play requested from inside the end message must be queued even without kPlay_Queue: Update
    // clears the current animation right after the send, but keeps the queue.
    if (((flags & kPlay_Queue) && mpAnimation && (muiState & kFlag_Playing)) || (muiState & kFlag_SendingEnd)) {
        // The playing animation ends at its last key; the queued one starts then.
        muiState &= ~uint32_t(kFlag_Loop);
        // There is one queue slot, so a later request replaces an earlier one.
        mQueued.pAnimation = animation;
        // Carries no kFlag_ClearValues, so the values left by the ended animation stay in the
        // result until the queued one writes over them.
        mQueued.uiState = (flags & kPlay_Loop) ? (kFlag_Playing | kFlag_Loop) : uint32_t(kFlag_Playing);
        mQueued.uiOwner = endOwner;
        mQueued.uiHandle = handle;
        return;
    }
    // Resets the clocks and keys so the new animation starts at time zero. The animation cut short
    // sends no end message.
    if (mpAnimation && (muiState & kFlag_Playing)) Stop(false, false);
    mQueued = Queued();
    muiOwner = endOwner;
    muiHandle = handle;
    mpAnimation = animation;
    // Assigns the whole word, so an earlier pause is dropped as well.
    muiState = kFlag_Playing | kFlag_TimeChanged | kFlag_ClearValues | ((flags & kPlay_Loop) ? kFlag_Loop : 0u);
}

// Leaves the result values and the speed as they are. A state of 1 is the playing bit, but Update
// still does nothing until an animation is set.
void ANMaterialAnim::Stop(bool keepQueue, bool state) {
    muiState = state ? 1u : 0u;
    mpAnimation = nullptr;
    muiOwner = kInvalidGameObjHandle;
    muiHandle = 0xFFFFFFFFu;
    if (!keepQueue) mQueued = Queued();
    for (unsigned i = 0; i < kTargets; ++i) {
        mafTimes[i] = 0.0f;
        mapKeys[i] = nullptr;
    }
}

// Channels wrap at their own lengths, so clocks can differ: 0.5 and 1.25 with the rest at 0 give
// 1.25.
float ANMaterialAnim::GetTime() const {
    float best = 0.0f;
    for (float t : mafTimes)
        if (t > best) best = t;
    return best;
}

// Does not compare the time with any channel's length; wrapping or ending is decided in the next
// Update.
void ANMaterialAnim::SetTime(float t) {
    for (unsigned i = 0; i < kTargets; ++i) {
        mafTimes[i] = t;
        mapKeys[i] = nullptr;  // the key search starts again from the end it runs from
    }
    muiState |= kFlag_TimeChanged;
}

void ANMaterialAnim::ClearValues() {
    // The change flags are carried across the reset, so only the values return to their defaults.
    const uint32_t flags = mResult.uiFlags;
    mResult = ANMaterialAnimResult();
    mResult.uiFlags = flags;
}

// Needs at least one key, since the last is read at n - 1, with key times in ascending order. On
// entry current is a search hint: null, or a pointer into this channel's keys. On return both
// pointers are set.
int ANMaterialAnim::UpdateKeyFrameData(const MaterialAnimChannel* channel, bool loop, float& time,
                                       const MaterialKeyFrameData** current,
                                       const MaterialKeyFrameData** next) const {
    const MaterialKeyFrameData* keys = channel->pKeys;
    const uint32_t n = channel->uiKeyCount;
    const MaterialKeyFrameData* last = &keys[n - 1];
    const float length = last->fTime;
    // A clock that became infinite or not a number would defeat the comparisons and the wrap
    // below.
    if (!std::isfinite(time)) time = 0.0f;
    uint32_t at = *current ? uint32_t(*current - keys) : 0u;
    // A speed of zero takes the backward path, where a clock at or above zero keeps returning 1.
    if (mfSpeed > 0.0f) {
        // Reaching the last key's time exactly already counts as the end.
        if (!(time < length)) {
            if (!loop) {
                *current = *next = last;
                return 0;
            }
            if (!(length > 0.0f)) {  // nothing to wrap over: hold the last key
                *current = *next = last;
                return 1;
            }
            // With length 2, a time of 5 becomes 5 - 2 * 2 = 1, so a long step can skip several
            // rounds.
            time -= std::floor(time / length) * length;
            // Rounding may leave the wrapped time on the length itself, which is outside the
            // loop's range.
            if (!(time < length)) time = 0.0f;
            at = 0;
        }
        // The hint saves walking from the first key, but is dropped when the clock has moved back
        // past it. With keys at 0, 1 and 2 and a time of 1.5, the search stops at index 2, giving
        // keys 1 and 2. A time before the first key gives that key twice.
        if (at >= n || keys[at].fTime > time) at = 0;
        while (at < n && keys[at].fTime < time) ++at;  // first key at or after the time
        *next = &keys[at < n ? at : n - 1];
        *current = at > 0 ? &keys[at - 1] : &keys[0];
        return 1;
    }
    // Backward.
    if (time < 0.0f) {
        if (!loop) {
            *current = *next = &keys[0];
            return 0;
        }
        if (!(length > 0.0f)) {
            *current = *next = &keys[0];
            return 1;
        }
        // With length 2, a time of -0.5 gains one length and becomes 1.5, and -5 gains three and
        // becomes 1.
        time += std::ceil(-time / length) * length;
        // A tiny negative time can round up to the full length when added to it.
        if (time < 0.0f || !(time < length)) time = 0.0f;
        at = n - 1;
    }
    // A clock set past the end holds the last key until it has run back below the length.
    if (time >= length) {
        *current = *next = last;
        return 1;
    }
    if (at >= n || keys[at].fTime > time) at = n - 1;
    while (at > 0 && keys[at].fTime > time) --at;  // last key at or before the time
    *current = &keys[at];
    *next = &keys[at + 1 < n ? at + 1 : at];
    return 1;
}

void ANMaterialAnim::InterpolateKF(unsigned slot, CMMaterialAnimationTypes_e kind, float fraction,
                                   const MaterialKeyFrameData* a, const MaterialKeyFrameData* b) {
    switch (kind) {
    case kMatAnim_Colour: {
        // Guards the colour array and keeps the flag shift within the colour bits.
        if (slot >= kColourTargets) return;
        static const unsigned kShift[4] = {16, 8, 0, 24};  // R, G, B, A of 0xAARRGGBB
        for (unsigned k = 0; k < 4; ++k) {
            // Each byte is blended on its own, because blending the packed word would carry
            // between channels. Bytes 255 and 0 at fraction 0.5 give 127.5, stored as 0.5.
            const float x = float((a->auiValues[0] >> kShift[k]) & 0xFF);
            const float y = float((b->auiValues[0] >> kShift[k]) & 0xFF);
            mResult.afColours[slot][k] = MatAnimLerp(x, y, fraction) / 255.0f;
        }
        mResult.uiFlags |= 1u << slot;
        return;
    }
    case kMatAnim_AlphaRef: {
        const float v = MatAnimLerp(float(a->auiValues[0]), float(b->auiValues[0]), fraction);
        // Converting a float outside the integer's range is undefined, so the value is limited
        // first. 4294967040 is the largest float below 2^32 and equals 0xFFFFFF00; negative values
        // and NaN become 0.
        mResult.uiAlphaRef = v > 0.0f ? (v < 4294967040.0f ? uint32_t(v) : 0xFFFFFF00u) : 0u;
        mResult.uiFlags |= ANMaterialAnimResult::kFlag_AlphaRef;
        return;
    }
    case kMatAnim_Intensity:
        mResult.fIntensity = MatAnimLerp(a->GetFloat(0), b->GetFloat(0), fraction);
        mResult.uiFlags |= ANMaterialAnimResult::kFlag_Intensity;
        return;
    case kMatAnim_Value4000:
        mResult.fValue4000 = MatAnimLerp(a->GetFloat(0), b->GetFloat(0), fraction);
        mResult.uiFlags |= ANMaterialAnimResult::kFlag_Value4000;
        return;
    case kMatAnim_Value8000:
        mResult.fValue8000 = MatAnimLerp(a->GetFloat(0), b->GetFloat(0), fraction);
        mResult.uiFlags |= ANMaterialAnimResult::kFlag_Value8000;
        return;
    case kMatAnim_Values4:
        for (unsigned k = 0; k < 4; ++k) mResult.afValues4[k] = MatAnimLerp(a->GetFloat(k), b->GetFloat(k), fraction);
        mResult.uiFlags |= ANMaterialAnimResult::kFlag_Values4;
        return;
    default:
        return;
    }
}

// Composes the matrix for row vectors, with the offset in the last row. The rotation comes in
// turns, not radians.
void ANMaterialAnim::BuildTexMatrix(unsigned slot, const MaterialAnimChannel& c, float turns, float su, float sv,
                                    float u, float v) {
    // Whole turns do not change the result: 2.25 becomes 0.25 and -0.25 becomes 0.75.
    turns -= std::floor(turns);
    const float angle = turns * kTwoPi;
    const float cs = std::cos(angle), sn = std::sin(angle);
    // The V coordinate of both pivots is flipped, so a stored 0.25 is used as 0.75.
    const float pu = c.afTexParams[0], pv = 1.0f - c.afTexParams[1];
    const float qu = c.afTexParams[2], qv = 1.0f - c.afTexParams[3];
    // Rotation about (pu, pv), then scale about (qu, qv), then the scroll.
    const float rx = pu * (1.0f - cs) + pv * sn, ry = pv * (1.0f - cs) - pu * sn;
    BUMatrix& m = mResult.aTexMatrices[slot];
    for (auto& row : m.m)
        for (float& e : row) e = 0.0f;
    m.m[0][0] = cs * su, m.m[0][1] = sn * sv;
    m.m[1][0] = -sn * su, m.m[1][1] = cs * sv;
    m.m[2][2] = 1.0f;
    // The (1 - su) * qu term keeps the scale pivot still. Unrotated, with scale 2 about 0.5 and no
    // scroll, the offset is -0.5, and 0.5 maps to 0.5 * 2 - 0.5 = 0.5.
    m.m[3][0] = rx * su + (1.0f - su) * qu + u;
    m.m[3][1] = ry * sv + (1.0f - sv) * qv + v;
    m.m[3][3] = 1.0f;
    mResult.uiFlags |= ANMaterialAnimResult::kFlag_TexMatrix0 << slot;
}

int ANMaterialAnim::Update(float dt, unsigned materialIndex, GameObjHandle object) {
    if (!mpAnimation) return 0;
    // A paused player gets through once after its time was set, so the new position shows.
    if ((muiState & kFlag_Paused) && !(muiState & kFlag_TimeChanged)) return 0;
    const bool first = (muiState & kFlag_TimeChanged) != 0;
    muiState &= ~uint32_t(kFlag_TimeChanged);
    if (!(muiState & kFlag_Playing)) return 0;
    if (muiState & kFlag_ClearValues) {
        muiState &= ~uint32_t(kFlag_ClearValues);
        ClearValues();
    }
    // Flags mark only what this update writes; the values themselves stay from earlier updates.
    mResult.uiFlags = 0;
    // While paused the step is zero, so the time that was set is applied exactly.
    const float step = (first && (muiState & kFlag_Paused)) ? 0.0f : dt * mfSpeed;
    const bool loop = (muiState & kFlag_Loop) != 0;
    // One running channel keeps the animation alive, while shorter ones that do not loop hold
    // their end key. If no channel is usable this stays false and the animation ends on this
    // update.
    bool goesOn = false;
    for (uint32_t i = 0; i < mpAnimation->GetChannelCount(); ++i) {
        const MaterialAnimChannel& c = *mpAnimation->GetChannel(i);
        if (c.uiKeyCount == 0 || !c.pKeys) continue;
        const int target = TargetOf(c);
        if (target < 0) continue;
        float& time = mafTimes[target];
        time += step;
        const MaterialKeyFrameData* cur = mapKeys[target];
        const MaterialKeyFrameData* next = nullptr;
        // A key pointer kept from another animation's channel is not searched from.
        if (cur && (cur < c.pKeys || cur >= c.pKeys + c.uiKeyCount)) cur = nullptr;
        const bool on = UpdateKeyFrameData(&c, loop, time, &cur, &next) != 0;
        // Kept as the hint for the next update's search.
        mapKeys[target] = cur;
        goesOn = goesOn || on;
        if (!on) next = cur;  // the reached key's value, unchanged
        // Keys at 1 and 3 with a time of 1.5 give 0.5 / 2 = 0.25. When both pointers are the same
        // key the span is 0, and the test avoids the division.
        const float span = next->fTime - cur->fTime;
        const float f = span > 0.0f ? (time - cur->fTime) / span : 0.0f;
        if (c.ucType == kMatAnim_TexTransform) {
            using K = MaterialKeyFrameData;
            // The current key's flag bits hold a part at that key's value until the next key: 0x1
            // for the translation, 0x2 for the rotation and 0x4 for the scale.
            const float fs = (cur->uiFlags & 0x1) ? 0.0f : f;
            const float fr = (cur->uiFlags & 0x2) ? 0.0f : f;
            const float fz = (cur->uiFlags & 0x4) ? 0.0f : f;
            // Blended before whole turns are dropped, so keys at 0 and 4 pi really spin twice;
            // halfway the value is 1 turn.
            const float turns = MatAnimLerp(cur->GetFloat(K::kRotation) / kTwoPi, next->GetFloat(K::kRotation) / kTwoPi, fr);
            BuildTexMatrix(c.uiTarget, c, turns, MatAnimLerp(cur->GetFloat(K::kScaleU), next->GetFloat(K::kScaleU), fz),
                           MatAnimLerp(cur->GetFloat(K::kScaleV), next->GetFloat(K::kScaleV), fz),
                           MatAnimLerp(cur->GetFloat(K::kTranslateU), next->GetFloat(K::kTranslateU), fs),
                           MatAnimLerp(cur->GetFloat(K::kTranslateV), next->GetFloat(K::kTranslateV), fs));
        } else {
            // Only colours use the slot; the other kinds have a single place in the result.
            const unsigned slot = c.ucType == kMatAnim_Colour ? c.uiTarget : 0u;
            InterpolateKF(slot, CMMaterialAnimationTypes_e(c.ucType), (cur->uiFlags & 0x1) ? 0.0f : f, cur, next);
        }
    }
    if (goesOn) return 0;
    if (muiOwner != kInvalidGameObjHandle && sHooks.pfnSend) {
        // Filled in before the send, so hQueued does not show a play the receiver requests while
        // handling the message.
        MaterialAnimEnd_MsgData data{muiHandle, materialIndex, object, mQueued.uiHandle};
        // Makes Play queue instead of start while the receiver runs.
        muiState |= kFlag_SendingEnd;
        (void)sHooks.pfnSend(muiOwner, data);
        muiState &= ~uint32_t(kFlag_SendingEnd);
    }
    // The queue is kept because it is read just below; the clocks go back to zero for the
    // animation that follows.
    Stop(true, true);
    if (!mQueued.pAnimation) return 0;
    mpAnimation = mQueued.pAnimation;
    muiState = mQueued.uiState;
    muiOwner = mQueued.uiOwner;
    muiHandle = mQueued.uiHandle;
    // Emptied so the queued animation starts only once.
    mQueued = Queued();
    return -1;
}
