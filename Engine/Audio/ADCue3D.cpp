// Sound cue placement: positions, scheduling of 3D recomputations, distance and occlusion
// attenuation, paths through the propagation nodes, speaker spread, velocity and Doppler.
#include <cfloat>
#include <cmath>

#include "Engine/Audio/ADAudioMgr.h"
#include "Engine/Audio/ADCue.h"
#include "Engine/Audio/ADVoice.h"
#include "Engine/Audio/RZAudioCue.h"
#include "Engine/Audio/RZAudioRPC.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Platform/Os/Log.h"

// Keeps a cue's place in the world current and turns it into a distance gain, an occlusion or path
// gain, channel volumes, a velocity and a Doppler shift. The position setters only record data and
// raise bits in muiFlags. Precalc3DVolume then measures the movement and gives a scheduling key,
// Update3DVolume decides whether to trace a ray to the listener, and Calculate3DVolumes computes
// the volumes and clears the movement bits. Precalc3DVolume must therefore run before
// Update3DVolume, which reads its mfMoved, and CalculateVelocity must run while kFlag_Moved is
// still set.
void ADCue::SetPosition(const BUVector3& p) {
    // From here on SetOwnerPosition returns at once, so an explicit position wins over the
    // owner's.
    muiFlags |= kFlag_FixedPosition;
    // The first velocity estimate measures from where the cue was first placed.
    if (!mbPlaced) mvPrevious = p, mbPlaced = true;
    if (p == mvPosition) return;
    mvPosition = p;
    // While the cue is heard along a path, the panning point belongs to Calculate3DVolumes, which
    // places it between the path node and the cue.
    if (!(muiFlags & kFlag_OnPath)) mvPanning = p;
    muiFlags |= kFlag_Moved;
}

void ADCue::SetOwnerPosition(const BUVector3& p) {
    if (muiFlags & kFlag_FixedPosition) return;
    if (!mbPlaced) mvPrevious = p, mbPlaced = true;
    if (p == mvPosition) return;
    mvPosition = p;
    if (!(muiFlags & kFlag_OnPath)) mvPanning = p;
    muiFlags |= kFlag_Moved;
}

void ADCue::SetOwnerVelocity(const BUVector3& v) {
    // Raised even when the velocity is unchanged: CalculateVelocity consumes the bit on each call,
    // so a moving body has to report again to keep its velocity from being replaced by an
    // estimate.
    if (v.LengthSq() != 0.0f) muiFlags |= kFlag_BodyVelocity;
    if (v == mvVelocity) return;
    mvVelocity = v;
    muiFlags |= kFlag_VelocityChanged;
}

// Returns false when there is nothing to compute in 3D. If neither the cue nor the listener moved
// it returns true and leaves the earlier key in place.
bool ADCue::Precalc3DVolume() {
    if (!Is3D()) {
        mf3DTimer = std::fmod(mf3DTimer, 0.1f);
        return false;
    }
    if (!(muiFlags & (kFlag_Moved | kFlag_ListenerMoved))) return true;
    mfPrevListenerDistance = mfListenerDistance;
    uint32_t l = 0;
    float d2 = 0.0f;
    if (!gpAudioMgrPtr || !gpAudioMgrPtr->FindNearestListener(mvPosition, l, d2)) return false;
    muiNearestListener = l;
    mfListenerDistance = std::sqrt(d2);
    const float m = (mvPosition - mvLastUpdate).Length();
    mfMoved = m;
    const float nearest = std::min(mfPrevListenerDistance, mfListenerDistance);
    // The key grows with distance and shrinks with movement and waiting time. At distance 10
    // without movement it is 0.06 + 0.4 = 0.46; after moving 2 units or more it is 0.06; a timer
    // of 2 halves either value. Timers below 1 count as 1, so the division cannot blow the key up.
    mf3DKey = (0.006f * nearest + 0.4f * std::max(0.0f, 1.0f - m / 2.0f)) / std::max(1.0f, mf3DTimer);
    return true;
}

void ADCue::Update3DVolume() {
    ++muiUpdate3DCount;
    if ((meState & (kCueState_Idle | kCueState_WaitingInstance | kCueState_Prepared | kCueState_Paused | kCueState_Finished)) ||
        !Is3D() || !gpAudioMgrPtr) {
        return;
    }
    ADAudioMgr& mgr = *gpAudioMgrPtr;
    uint32_t l = 0;
    float d2 = 0.0f;
    if (!mgr.FindNearestListener(mvPosition, l, d2)) return;
    muiNearestListener = l;
    const BUVector3 lp = mgr.GetListener(l).GetPosition();
    if (muiFlags & (kFlag_Moved | kFlag_ListenerMoved)) {
        const float lm = (lp - mvTracedListener).LengthSq();
        // The tolerated movement grows with distance. With mfRetrace 1 at distance 10 the limit is
        // 2; a cue and a listener that each moved 1.5 give 2.25 + 2.25 = 4.5, above 4, so a new
        // trace is due. Comparing squares avoids two more roots.
        const float limit = mfRetrace * 0.2f * std::sqrt(d2);
        if (lm + mfMoved * mfMoved > limit * limit) {
            // Movement is measured from the place of the last trace, so many small steps add up
            // until they pass the limit.
            mvLastUpdate = mvPosition;
            mvTracedListener = lp;
            muiFlags |= kFlag_Trace;
        }
    }
    const bool beyond = mpCurveData && (mpCurveData->uiFlags & AudioRPCCurveData::kFlag_CutOff) &&
                        d2 >= mpCurveData->fCutOff * mpCurveData->fCutOff;
    // Beyond the cut-off the ray and path work is skipped. kFlag_Trace stays set on this branch,
    // so the trace is made up for once the cue is in range again.
    if ((muiFlags & kFlag_Trace) && beyond) {
        if (mf3DVolume != 0.0f) mf3DVolume = 0.0f, ++muiVolumeCounter;
        // Silencing also takes the cue out of its cue and category instance counts, see
        // SetCueIsSilent.
        if (mpCueRes && ((mpCueRes->GetFlags() >> 11) & 3) == 1) SetSilent(true, false);
    } else {
        if (muiFlags & kFlag_Trace) {
            ADRayIntersectionIn in;
            in.vOrigin = mvPosition;
            in.vSegment = lp - mvPosition;
            in.uiFlags = ADRayIntersectionIn::kFlag_FirstHitOnly;
            ADRayIntersectionOut out[4];
            if (mgr.TestRayIntersection(in, out)) {
                // A kept volume does not know about the obstacle, so later plays have to calculate
                // again.
                muiFlags &= ~kFlag_Kept3DVolume;
                muiFlags |= kFlag_Occluded;
                mgr.ResetVisibleNodes(mvPosition, mVisible, mpCurveData && (mpCurveData->uiFlags & AudioRPCCurveData::kFlag_CutOff) ? mpCurveData->fCutOff : 0.0f, l);
            } else {
                muiFlags &= ~kFlag_Occluded;
            }
        } else if (muiFlags & kFlag_ListenerMoved) {
            // Without a new trace the known nodes are only refreshed for the moved listener, not
            // gathered anew.
            mgr.UpdateVisibleNodes(mVisible);
        }
        Calculate3DVolumes(false, 0xFFFFFFFFu);
        // Cleared after the calculation, because Calculate3DVolumes reads this bit to decide
        // whether to search for a path.
        muiFlags &= ~kFlag_Trace;
    }
    // Keeps the remainder instead of zeroing the timer: 0.25 becomes 0.05.
    mf3DTimer = std::fmod(mf3DTimer, 0.1f);
}

// The result is the distance gain times a direct factor, or the blended gain of direct sound and
// path. With atPlay set, the channel volumes are computed even for an inaudible cue and the
// movement bits stay set for the next regular update. The track argument limits which voices may
// be finished; 0xFFFFFFFF means all of them.
void ADCue::Calculate3DVolumes(bool atPlay, uint32_t track) {
    if (!Is3D() || meState == kCueState_Finished || !gpAudioMgrPtr) return;
    // Without an owner or an explicit position the cue has no meaningful place.
    if (!mpOwner && !(muiFlags & kFlag_FixedPosition)) return;
    ADAudioMgr& mgr = *gpAudioMgrPtr;
    if (mgr.GetListenerCount() == 0) return;
    // Distance, occlusion and path.
    uint32_t l = 0;
    float d2 = 0.0f;
    mgr.FindNearestListener(mvPosition, l, d2);
    muiNearestListener = l;
    mfListenerDistance = std::sqrt(d2);
    float dv = 1.0f;
    if (mpCurveData) {
        if ((mpCurveData->uiFlags & AudioRPCCurveData::kFlag_CutOff) && d2 >= mpCurveData->fCutOff * mpCurveData->fCutOff) {
            dv = 0.0f;
        } else {
            // Direct distance and path length keep separate curve segment indices, 0 and 1, since
            // the two lookups work at different distances.
            dv = ADAudioMgrBC::GainFromTenths(ADAudioMgrBC::CalculateRPC(mfListenerDistance, mpCurveData, mauiSegments[0]));
        }
    }
    float direct = 1.0f;
    mfOcclusion = 1.0f;
    bool pathUsed = false;
    if (mpCurveData && dv > 0.02f) {
        float factor = 1.0f;
        const bool otherListener = mVisible.uiListener != l && !mVisible.aNodes.empty();
        bool clear = true;
        if (!otherListener) clear = mgr.CheckDirectConnection(mvPosition, l, factor, dv);
        // The factor already contains the distance gain, so it is divided out here. With a gain of
        // 0.5 and a factor of 0.2 the occlusion is 0.4, and multiplying back below gives 0.2
        // again.
        if (!clear) mfOcclusion = dv > 0.0f ? factor / dv : 0.0f;
        if ((otherListener || !clear) && !mVisible.aNodes.empty()) {
            // The path search runs only after a change; otherwise the stored node, length and path
            // volume are used again while kFlag_OnPath holds.
            if (muiFlags & (kFlag_ListenerMoved | kFlag_Trace | kFlag_Moved)) {
                float len = 0.0f, att = 1.0f;
                BUVector3 node;
                if (mgr.FindPathFromCueToListenerV2(mvPosition, l, mVisible, len, node, att)) {
                    mfPathLength = len;
                    mvPathNode = node;
                    mfPathVolume = ADAudioMgrBC::GainFromTenths(ADAudioMgrBC::CalculateRPC(len, mpCurveData, mauiSegments[1])) * att;
                    muiFlags |= kFlag_OnPath;
                } else {
                    muiFlags &= ~kFlag_OnPath;
                }
            }
            if (muiFlags & kFlag_OnPath) {
                // Between the direct (occluded) sound and the sound along the path.
                float vol = 0.0f;
                ADAudioMgrBC::InterpolateBetweenBestNodeAndSoundPos(mvPosition, factor, mvPathNode, mfPathVolume, mvPanning, vol);
                dv = vol;
                direct = 1.0f;
                pathUsed = true;
            } else {
                direct = factor / (dv > 0.0f ? dv : 1.0f);
            }
        } else {
            muiFlags &= ~kFlag_OnPath;
            mvPanning = mvPosition;
            if (!clear) direct = factor / (dv > 0.0f ? dv : 1.0f);
        }
    } else {
        mvPanning = mvPosition;
    }
    // A length of zero tells readers that no path was used in this result.
    if (!pathUsed) mfPathLength = 0.0f;
    const float v3 = dv * direct;
    if (v3 != mf3DVolume) {
        mf3DVolume = v3;
        ++muiVolumeCounter;
    }
    SetListenerVolume(l < 2 ? mgr.GetListener(l).fVolume : 1.0f);
    // Bits 11 and 12 choose what happens to an inaudible cue: 2 finishes its voices, 1 silences it
    // and frees its instances, other values let it run on.
    const uint32_t behaviour = mpCueRes ? (mpCueRes->GetFlags() >> 11) & 3 : 0;
    if (mf3DVolume < 0.02f) {
        if ((muiFlags & kFlag_Occluded) || dv < 0.02f) {
            if (behaviour == 2) {
                for (uint32_t t = 0; t < muiTrackCount; ++t) {
                    if ((!atPlay || t == track || track == 0xFFFFFFFFu) && mapVoices[t]) mapVoices[t]->Finish(kVoiceState_Finished);
                }
            } else if (behaviour == 1) {
                SetSilent(true, false);
            }
        }
    } else if (!IsVirtual() && (muiFlags & kFlag_Silent)) {
        // Regaining sound goes through the instance limits again, which may refuse or even finish
        // the cue. Virtual cues are left out because they return through
        // UpdateSilencedLimitInstance.
        SetSilent(false, false);
    }
    // Must follow the path search above, which tests these bits.
    if (!atPlay) muiFlags &= ~(kFlag_Moved | kFlag_ListenerMoved);
    if (mf3DVolume >= 0.02f || atPlay) {
        mgr.CalculateChannelVolumes(mafChannels, mvPanning, l, mgr.GetOutputMode());
        ++muiChannelCounter;
    }
    if (sbTrace3D) VK_LOG("audio", "cue %u: distance %.3f path %.3f occlusion %.4f volume %.4f channels %.3f %.3f %.3f %.3f", mhHandle,
           mfListenerDistance, mfPathLength, mfOcclusion, mf3DVolume, mafChannels[0], mafChannels[1], mafChannels[3],
           mafChannels[4]);
}

// Takes a reference on the new curve and gives back the old one. Without force, the call is
// ignored for an unchanged curve or a cue that is not 3D.
void ADCue::SetDistanceCurve(RZAudioRPC* curve, bool force, bool noRecompute) {
    if (!force && !(curve != mpCurve && Is3D())) return;
    if (mpCurve) mpCurve->Release();
    // The segment indices belong to the old curve's points.
    mauiSegments[0] = mauiSegments[1] = 0;
    mpCurve = curve;
    mpCurveData = nullptr;
    if (curve) {
        curve->Get();
        const AudioRPCCurveData* d = curve->GetCurve(0);
        // A curve without points counts as no curve, which leaves the distance gain at 1.
        if (d && d->uiPointCount) mpCurveData = d;
        if (mpOwner) mpOwner->UpdateSoundPos();
        // Both bits are raised so that the next calculation searches for a path and the next
        // update traces, even if nothing moved.
        muiFlags |= kFlag_Moved | kFlag_Trace;
        if (!noRecompute) Calculate3DVolumes(false, 0xFFFFFFFFu);
    }
}

void ADCue::ForceUpdateVisibleNodes() {
    if (mVisible.aNodes.empty() || !gpAudioMgrPtr) return;
    muiFlags |= kFlag_Occluded;
    gpAudioMgrPtr->ResetVisibleNodes(
        mvPosition, mVisible, mpCurveData && (mpCurveData->uiFlags & AudioRPCCurveData::kFlag_CutOff) ? mpCurveData->fCutOff : 0.0f,
        mVisible.uiListener);
}

void ADCue::CalculateVelocity(float dt) {
    const bool body = (muiFlags & kFlag_BodyVelocity) != 0;
    muiFlags &= ~kFlag_BodyVelocity;
    if (body || (muiFlags & kFlag_VelocityOverride)) {
        // Keeps following the position, so the first estimate after the body stops reporting does
        // not span the whole way it travelled.
        mvPrevious = mvPosition;
        return;
    }
    // A change still pending is not overwritten, and a zero time step would divide by zero.
    if ((muiFlags & kFlag_VelocityChanged) || dt == 0.0f) return;
    if (!(Is3D() && (muiFlags & kFlag_Moved))) {
        if (!(muiFlags & kFlag_VelocityAlongOwner) && mvVelocity.LengthSq() != 0.0f) {
            mvVelocity = BUVector3(0.0f, 0.0f, 0.0f);
            muiFlags |= kFlag_VelocityChanged;
        }
        return;
    }
    BUVector3 v;
    // A cue that moved 0.5 units in 0.1 seconds gets a speed of 5 units per second.
    if ((muiFlags & kFlag_VelocityAlongOwner) && mpOwner) v = mpOwner->GetWorldMatrix().GetRow(2) * mfOverrideSpeed;
    else v = (mvPosition - mvPrevious) / dt;
    mvPrevious = mvPosition;
    if (!(v == mvVelocity)) {
        mvVelocity = v;
        muiFlags |= kFlag_VelocityChanged;
    }
}

void ADCue::SetVelocityOverride(float x, float y, float z, bool alongOwner) {
    BUVector3 v;
    if (alongOwner) {
        if (!mpOwner) return;
        // A pure z value keeps its sign, so (0, 0, -3) means backwards at 3, while (0, 3, -4)
        // becomes the length 5.
        mfOverrideSpeed = (x == 0.0f && y == 0.0f) ? z : std::sqrt(x * x + y * y + z * z);
        v = mpOwner->GetWorldMatrix().GetRow(2) * mfOverrideSpeed;
        muiFlags |= kFlag_VelocityAlongOwner;
    } else {
        v = BUVector3(x, y, z);
        muiFlags |= kFlag_VelocityOverride;
    }
    if (!(v == mvVelocity)) {
        mvVelocity = v;
        muiFlags |= kFlag_VelocityChanged;
    }
}

void ADCue::RecalculateDopplerEffect() {
    // The listener index must be 0 or 1, and cues tied to a movie keep their pitch.
    if (!gpAudioMgrPtr || muiNearestListener >= 2 || mhMovie != 0xFFFFFFFFu) return;
    const ADListener& l = gpAudioMgrPtr->GetListener(muiNearestListener);
    const float f = mpCueRes ? mpCueRes->GetDopplerFactor() : 0.0f;
    const float s = ADAudioMgrBC::DopplerShift(mvPosition, mvVelocity, l.GetPosition(), l.vVelocity, f);
    // A NaN compares unequal to everything, so the finite test is what keeps it out of mfDoppler.
    if (s != mfDoppler && std::isfinite(s)) {
        mfDoppler = s;
        ++muiPitchCounter;
    }
}
