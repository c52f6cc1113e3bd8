// Audio manager: listeners, segment queries against the occlusion maps, paths through the
// propagation nodes and the spread of a sound over the speakers.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Engine/Audio/ADAudioMgrBC.h"
#include "Engine/Audio/RZAudioRPC.h"

namespace {

// Keeps the listeners' state, finds what blocks or carries a sound on its way to them, and spreads
// it over the speakers. UpdateListeners stores matrices and speaker directions, then refreshes
// each propagation node's sight flag, distance and sort order. ResetVisibleNodes gathers the nodes
// a sound can see, and FindPathFromCueToListenerV2 depends on the order it leaves them in. In this
// table x is right and z is ahead; slot 2 has no direction, so panning gives it no volume.
constexpr float kSpeakers[kADSpeakerCount][3] = {
    {-0.707f, 0.0f, 0.707f}, {0.707f, 0.0f, 0.707f}, {0.0f, 0.0f, 0.0f},   {-0.707f, 0.0f, -0.707f},
    {0.707f, 0.0f, -0.707f}, {-1.0f, 0.0f, 0.0f},    {1.0f, 0.0f, 0.0f}};

float Clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

}  // namespace

// Built on the first call and kept for the life of the program, so the pointer stays valid. It
// holds kADSpeakerCount entries in the slot order of the volume arrays.
const BUVector3* ADAudioMgrBC::GetVecSpeakerDirectionSevenPointOne() {
    static const BUVector3 table[kADSpeakerCount] = {
        {kSpeakers[0][0], 0.0f, kSpeakers[0][2]}, {kSpeakers[1][0], 0.0f, kSpeakers[1][2]},
        {0.0f, 0.0f, 0.0f},                       {kSpeakers[3][0], 0.0f, kSpeakers[3][2]},
        {kSpeakers[4][0], 0.0f, kSpeakers[4][2]}, {-1.0f, 0.0f, 0.0f},
        {1.0f, 0.0f, 0.0f}};
    return table;
}

// Every 10 units double or halve the gain: 0 gives 1, -10 gives 0.5. From -100 down the answer is
// exactly 0 instead of about 0.001.
float ADAudioMgrBC::GainFromTenths(float v) { return v <= -100.0f ? 0.0f : std::exp2(v / 10.0f); }

// The two exponents are reciprocals, so one input of weight 1 comes back unchanged. Two inputs of
// 1 give 1 with weights of 0.5 and about 1.52 with weights of 1. Inputs must not be negative, as
// pow would give NaN.
float ADAudioMgrBC::CombineChannelsByAmplitudeFromAndToVolume(float a, float wa, float b, float wb) {
    return std::pow(wa * std::pow(a, 1.660964f) + wb * std::pow(b, 1.660964f), 0.60206f);
}

void ADAudioMgrBC::SetListenerObject(uint32_t i, uint32_t object) {
    maListeners[i & 1].hObject = object;
    // Counted afresh, so replacing or clearing a listener cannot make the count drift. Both object
    // values tested below mean an empty slot.
    muiListenerCount = 0;
    for (const ADListener& l : maListeners) {
        if (l.hObject != 0xFFFFFFFFu && l.hObject != 0x80000006u) ++muiListenerCount;
    }
    mbListenersDirty = true;
    mbListenersMoved = true;
}

void ADAudioMgrBC::SetListenerMatrixForTest(uint32_t i, const BUMatrix& m) {
    ADListener& l = maListeners[i & 1];
    // An empty slot needs some object value, or the loops over the listeners would skip it and the
    // matrix would have no effect.
    if (l.hObject == 0xFFFFFFFFu) SetListenerObject(i, 0x7FFFFFF0u + i);
    l.mPending = m;
    // UpdateListeners does not clear this, so the matrix set here keeps overriding the listener
    // source on later updates.
    l.bPending = true;
    mbListenersDirty = true;
}

// Without a listener it answers false, with d2 at FLT_MAX and listener untouched. At equal
// distances the lower index wins.
bool ADAudioMgrBC::FindNearestListener(const BUVector3& p, uint32_t& listener, float& d2) const {
    bool found = false;
    d2 = FLT_MAX;
    for (uint32_t i = 0; i < 2; ++i) {
        const ADListener& l = maListeners[i];
        if (l.hObject == 0xFFFFFFFFu || l.hObject == 0x80000006u) continue;
        const float d = (p - l.GetPosition()).LengthSq();
        if (!found || d < d2) {
            d2 = d;
            listener = i;
            found = true;
        }
    }
    return found;
}

void ADAudioMgrBC::UpdateListeners() {
    mbListenersMoved = false;
    for (uint32_t i = 0; i < 2; ++i) {
        ADListener& l = maListeners[i];
        if (l.hObject == 0xFFFFFFFFu || l.hObject == 0x80000006u) continue;
        BUMatrix m;
        m.SetIdentity();
        BUVector3 vel(0.0f, 0.0f, 0.0f);
        // A pending matrix goes before the listener source; with neither, the listener sits at the
        // identity with no velocity.
        if (l.bPending) {
            m = l.mPending;
            vel = l.vPendingVelocity;
        } else if (spListenerSource) {
            spListenerSource(l.hObject, m, vel);
        }
        l.vVelocity = vel;
        // The comparison is with the last accepted matrix, not the last one seen, so a slow drift
        // adds up until it passes the tolerance.
        if (m.IsIdentical(l.mMatrix, 1e-4f)) {
            l.fMoved = 0.0f;
        } else {
            // Must come before mMatrix is replaced, or fMoved would measure the new position
            // against itself.
            l.vPreviousPos = l.GetPosition();
            l.mMatrix = m;
            m.Invert(l.mInverse);
            l.fMoved = (l.GetPosition() - l.vPreviousPos).Length();
            mbListenersMoved = true;
        }
        const BUVector3* dirs = GetVecSpeakerDirectionSevenPointOne();
        for (uint32_t j = 0; j < kADSpeakerCount; ++j) {
            BUVector3 w;
            l.mMatrix.TransformVector(w, dirs[j]);
            // Normalising takes out any scale in the matrix. Slot 2 is left alone because its
            // direction is zero.
            if (j != 2 && w.LengthSq() > 0.0f) w = w / w.Length();
            l.avSpeakers[j] = w;
        }
        UpdateNodeAttenuation(i);
    }
    mbListenersDirty = false;
}

void ADAudioMgrBC::UpdateNodeAttenuation(uint32_t listener) {
    // The flag is shared by both listeners: once listener 0 has moved in this pass, listener 1 has
    // its nodes refreshed too, even when it stands still.
    if (!mbListenersMoved) return;
    const ADListener& l = maListeners[listener & 1];
    const BUVector3 lp = l.GetPosition();
    for (ADOcclusionMap* map : mOcclusionMaps) {
        ADPropagationGraph& g = map->GetGraph();
        for (uint32_t n = 0; n < g.GetDataNodeCount(); ++n) {
            ADPropagationNode& node = g.GetNode(n);
            uint8_t& f = node.auiFlags[listener & 1];
            bool test = false;
            if (f & kPropNode_ForceTest) {
                // A forced test is used up by the one test it causes.
                f &= uint8_t(~kPropNode_ForceTest);
                test = true;
            } else {
                const float d = (node.vPosition - lp).Length();
                const float moved = (node.avListenerPos[listener & 1] - lp).Length();
                // Saves rays for far nodes: one 50 units away is tested again only after the
                // listener has moved more than 5 units since its last test, one within 7.5 units
                // each time.
                test = d <= 7.5f || moved > 0.1f * d;
            }
            if (!test) continue;
            node.avListenerPos[listener & 1] = lp;
            ADRayIntersectionIn in;
            in.vOrigin = node.vPosition;
            in.vSegment = lp - node.vPosition;
            in.uiFlags = ADRayIntersectionIn::kFlag_FirstHitOnly;
            ADRayIntersectionOut out[4];
            if (TestRayIntersection(in, out) == 0) f |= kPropNode_SeesListener;
            else f &= uint8_t(~kPropNode_SeesListener);
        }
        // Distances first, then the sort by them; ResetVisibleNodes relies on that order to stop
        // early.
        g.UpdateNodeDistanceToListener(lp, listener);
        g.SortNodesByDistanceToListener(listener);
    }
}

// The hit count runs on from map to map, so the limit holds for the whole query. Without
// kFlag_FirstHitOnly, out needs room for four hits.
uint32_t ADAudioMgrBC::TestRayIntersection(const ADRayIntersectionIn& in, ADRayIntersectionOut* out) {
    ++muiRaySerial;
    const uint32_t maximum = (in.uiFlags & ADRayIntersectionIn::kFlag_FirstHitOnly) ? 1 : 4;
    uint32_t hits = 0;
    for (ADOcclusionMap* map : mOcclusionMaps) {
        if (hits >= maximum) break;
        map->CheckRayIntersection(in, out, hits, maximum, muiRaySerial);
    }
    return hits;
}

bool ADAudioMgrBC::IsAtSilentDistance(const BUVector3& p, const AudioRPCCurveData* curve, uint32_t& listener,
                                      float* distanceSquared) {
    // A distance of 0 or more from the caller is taken as it stands, and listener is then not
    // written. Null or a negative value starts a search, whose result goes back through the
    // pointer.
    float d2 = distanceSquared ? *distanceSquared : -1.0f;
    if (d2 < 0.0f) {
        if (!FindNearestListener(p, listener, d2)) return false;
        if (distanceSquared) *distanceSquared = d2;
    }
    if (!curve) return false;
    // Both sides are squared, which saves the root: a cut-off of 20 compares with 400.
    if (curve->uiFlags & AudioRPCCurveData::kFlag_CutOff) return d2 >= curve->fCutOff * curve->fCutOff;
    uint32_t seg = 0;
    return CalculateRPC(std::sqrt(d2), curve, seg) < -56.5f;
}

// True means nothing is in the way, and factor is then left as it was, so the caller must set it
// beforehand. This is also the answer without listeners or maps.
bool ADAudioMgrBC::CheckDirectConnection(const BUVector3& p, uint32_t listener, float& factor, float& distanceVolume) {
    if (muiListenerCount == 0 || mOcclusionMaps.empty()) return true;
    ADRayIntersectionIn in;
    in.vOrigin = p;
    in.vSegment = maListeners[listener & 1].GetPosition() - p;
    ADRayIntersectionOut out[4];
    const uint32_t hits = TestRayIntersection(in, out);
    if (!hits) return true;
    float f = 1.0f;
    // Each obstacle passes on its share: hits of 0.5 and 0.4 at a distance volume of 0.8 give a
    // factor of 0.16.
    for (uint32_t i = 0; i < hits; ++i) f *= out[i].fTransmission;
    factor = f * distanceVolume;
    return false;
}

bool ADAudioMgrBC::FindPathFromCueToListenerV2(const BUVector3& p, uint32_t listener, const ADVisibleNodes& nodes,
                                               float& length, BUVector3& nodePos, float& attenuation) {
    const uint32_t l = listener & 1;
    float best = FLT_MAX;
    const ADPropagationGraph* bestGraph = nullptr;
    uint32_t bestNode = 0;
    for (const ADVisiblePropagationNodes& v : nodes.aNodes) {
        ADOcclusionMap* map = GetOcclusionMap(v.uiMap);
        // The list may outlast its maps, so entries whose map or node no longer exists are passed
        // over.
        if (!map || v.uiNode >= map->GetGraph().GetDataNodeCount()) continue;
        const ADPropagationNode& n = map->GetGraph().GetNode(v.uiNode);
        // The nodes are sorted by their distance to the listener, and a whole path is never
        // shorter than that part. Once it reaches the best length, no later node can win. An
        // unsorted list, or one sorted for the other listener, could lose the shortest path here.
        if (!(n.afDistance[l] < best)) break;
        const float len = (n.vPosition - p).Length() + n.afDistance[l];
        if (len < best) {
            best = len;
            bestGraph = &map->GetGraph();
            bestNode = v.uiNode;
        }
    }
    if (!bestGraph || best >= FLT_MAX) return false;
    length = best;
    float att = 1.0f;
    int32_t cur = int32_t(bestNode);
    uint32_t guard = 0;
    // Follows the links towards the listener and multiplies the attenuations on the way. nodePos
    // ends as the last node of the chain, not the one nearest the sound.
    for (;;) {
        const ADPropagationNode& n = bestGraph->GetNode(uint32_t(cur));
        att *= n.fAttenuation;
        nodePos = n.vPosition;
        // The counter ends the walk even if the links form a loop.
        if (n.aiNext[l] < 0 || ++guard > ADPropagationGraph::kMaxNodes) break;
        cur = n.aiNext[l];
    }
    attenuation = att;
    return true;
}

void ADAudioMgrBC::InterpolateBetweenBestNodeAndSoundPos(const BUVector3& sound, float a, const BUVector3& node,
                                                         float b, BUVector3& outPos, float& outVolume) {
    // The louder side pulls harder: a = 0.2 and b = 0.6 give c = 0.75, a volume of 0.5 and a
    // position three quarters of the way to the node. With both at 0 the position stays at the
    // sound.
    const float c = (a + b) > 0.0f ? b / (a + b) : 0.0f;
    outVolume = c * b + (1.0f - c) * a;
    outPos = node * c + sound * (1.0f - c);
}

void ADAudioMgrBC::ResetVisibleNodes(const BUVector3& p, ADVisibleNodes& nodes, float maxDistance, uint32_t listener) {
    const uint32_t l = listener & 1;
    nodes.aNodes.clear();
    nodes.uiListener = l;
    for (uint32_t m = 0; m < mOcclusionMaps.size(); ++m) {
        const ADPropagationGraph& g = mOcclusionMaps[m]->GetGraph();
        for (uint32_t n : g.GetSortedNodes(l)) {
            const ADPropagationNode& node = g.GetNode(n);
            // Nodes come nearest first, so the first one with no route to the listener ends this
            // map.
            if (node.afDistance[l] >= FLT_MAX) break;
            // Skips instead of stopping, because the order follows the distance to the listener,
            // not to p. A maxDistance of 0 or less means no limit.
            if (maxDistance > 0.0f && (node.vPosition - p).Length() > maxDistance) continue;
            ADRayIntersectionIn in;
            in.vOrigin = p;
            in.vSegment = node.vPosition - p;
            in.uiFlags = ADRayIntersectionIn::kFlag_FirstHitOnly;
            ADRayIntersectionOut out[4];
            if (TestRayIntersection(in, out) == 0) nodes.aNodes.push_back({m, n});
        }
    }
    // Each map's nodes were added in order, but the path search needs one order across all maps.
    UpdateVisibleNodes(nodes);
}

// Sorts again by the current distances without casting rays. Entries whose map or node is gone
// count as FLT_MAX and move to the end.
void ADAudioMgrBC::UpdateVisibleNodes(ADVisibleNodes& nodes) {
    const uint32_t l = nodes.uiListener & 1;
    auto dist = [&](const ADVisiblePropagationNodes& v) {
        ADOcclusionMap* map = GetOcclusionMap(v.uiMap);
        return map && v.uiNode < map->GetGraph().GetDataNodeCount() ? map->GetGraph().GetNode(v.uiNode).afDistance[l]
                                                                   : FLT_MAX;
    };
    std::stable_sort(nodes.aNodes.begin(), nodes.aNodes.end(),
                     [&](const ADVisiblePropagationNodes& a, const ADVisiblePropagationNodes& b) { return dist(a) < dist(b); });
}

void ADAudioMgrBC::CalculateChannelVolumes(float* v, const BUVector3& p, uint32_t listener, uint32_t channels) {
    if (muiListenerCount == 0) return;
    // mInverse below must match the listener's current matrix.
    if (mbListenersDirty) UpdateListeners();
    if (channels == 6) channels = 5;
    if (channels == 8) channels = 7;
    const ADListener& l = maListeners[listener & 1];
    BUVector3 local;
    l.mInverse.TransformPoint(local, p);
    for (uint32_t j = 0; j < kADSpeakerCount; ++j) v[j] = 0.0f;
    // Straight above, below or at the listener there is no horizontal direction and the division
    // below would fail, so the sound goes evenly to all slots but 2. This holds for mono and
    // stereo too.
    if (std::fabs(local.x) + std::fabs(local.z) <= 0.01f) {
        for (uint32_t j = 0; j < kADSpeakerCount; ++j) v[j] = j == 2 ? 0.0f : 0.5f;
        return;
    }
    const float len = std::sqrt(local.x * local.x + local.z * local.z);
    const float x = local.x / len, z = local.z / len;
    // At least five slots are filled even for one or two channels, as the fold-down below needs
    // the rear pair.
    const uint32_t n = std::max<uint32_t>(channels, 5);
    // The cosine of the angle between sound and speaker, with speakers facing away at 0. A sound
    // straight ahead gives 0.707 in slots 0 and 1 and nothing behind.
    for (uint32_t j = 0; j < n && j < kADSpeakerCount; ++j) v[j] = Clamp01(x * kSpeakers[j][0] + z * kSpeakers[j][2]);
    if (channels == 4 || channels == 5) v[5] = v[6] = 0.0f;
    if (channels > 2) return;
    // Folds the rear speaker into the front one of its side at a lower weight: a sound straight
    // behind, 0.707 in slot 3, still gives about 0.57 in slot 0.
    const float fl = Clamp01(CombineChannelsByAmplitudeFromAndToVolume(v[0], 1.0f, v[3], 0.707f));
    const float fr = Clamp01(CombineChannelsByAmplitudeFromAndToVolume(v[1], 1.0f, v[4], 0.707f));
    for (uint32_t j = 0; j < kADSpeakerCount; ++j) v[j] = 0.0f;
    v[0] = fl;
    v[1] = fr;
    if (channels == 1) v[0] = v[1] = Clamp01(CombineChannelsByAmplitudeFromAndToVolume(fl, 0.5f, fr, 0.5f));
}

// Pans by angle instead of position, so no listener is needed. r goes from range[0] at 0 to
// range[1] at 1, in radians, with 0 straight ahead and positive angles to the right: a range of -1
// to 1 with r = 0.5 is straight ahead.
void ADAudioMgrBC::Calc2DSoundPanningVolumes(float* v, const float* range, uint32_t channels, float r) {
    const float angle = range[0] + r * (range[1] - range[0]);
    const float x = std::sin(angle), z = std::cos(angle);
    for (uint32_t j = 0; j < kADSpeakerCount; ++j) v[j] = 0.0f;
    const uint32_t n = std::max<uint32_t>(channels, 5);
    for (uint32_t j = 0; j < n && j < kADSpeakerCount; ++j) v[j] = Clamp01(x * kSpeakers[j][0] + z * kSpeakers[j][2]);
    if (channels == 5) v[5] = v[6] = 0.0f;
    if (channels <= 2) {
        const float fl = Clamp01(CombineChannelsByAmplitudeFromAndToVolume(v[0], 1.0f, v[3], 0.707f));
        const float fr = Clamp01(CombineChannelsByAmplitudeFromAndToVolume(v[1], 1.0f, v[4], 0.707f));
        for (uint32_t j = 0; j < kADSpeakerCount; ++j) v[j] = 0.0f;
        v[0] = fl;
        v[1] = fr;
    }
}

float ADAudioMgrBC::DopplerShift(const BUVector3& cuePos, const BUVector3& cueVel, const BUVector3& listenerPos,
                                 const BUVector3& listenerVel, float factor) {
    if (factor == 0.0f) return 0.0f;
    BUVector3 u = listenerPos - cuePos;
    const float len = u.Length();
    // At the same point there is no direction to measure along, and the division would fail.
    if (len <= 0.0f) return 0.0f;
    u = u / len;
    // Positive while the two approach, negative while they part. A cue coming straight at a
    // resting listener at 33 units per second gives 0.1 with a factor of 1.
    return -(u.Dot(listenerVel - cueVel)) / 330.0f * factor;
}
