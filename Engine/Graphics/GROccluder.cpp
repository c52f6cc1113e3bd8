// Occluder primitives, the occluder list and each clip camera's occluder selection.
#include "Engine/Graphics/GROccluder.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Engine/Graphics/GRClipCam.h"
#include "Platform/Os/Log.h"

namespace {

// Reads occluder polygons from data, keeps them in a slot list and picks a few for each camera.
// Slots can have holes, and Defrag closes them by moving occluders, so SelectOccluders compacts
// the list and refreshes the slot numbers of its old entries before anything else. It then keeps
// the old occluders that hid enough and tops up with new ones, or goes through the list from the
// start when there is no earlier selection. Each candidate passes TryCandidate, which clips the
// polygon, may measure its screen size and turns it into planes.
float ReadF32(const uint8_t* p) {
    const uint32_t u = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

BUVector3 ReadVec(const uint8_t* p) { return BUVector3(ReadF32(p), ReadF32(p + 4), ReadF32(p + 8)); }

bool Finite(const BUVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Marks an old selection index that has no place in the new selection; maRemap holds bytes, so new
// indices must stay below 255.
constexpr uint8_t kNoRemap = 255;
constexpr float kClipBias = 0.005f;
constexpr float kEdgeOn = 0.001f;

}  // namespace

bool CMReadOcclusionPrim(const uint8_t* data, uint32_t size, CMOcclusionPrim& out) {
    if (!data || size < CMOcclusionPrim::kFileSize) return false;
    CMOcclusionPrim p;
    for (int i = 0; i < 4; ++i) p.avVertices[i] = ReadVec(data + 12 * i);
    p.vNormal = ReadVec(data + 48);
    p.fDistance = ReadF32(data + 60);
    p.usVertexCount = uint16_t(data[64] | data[65] << 8);
    p.usFlags = uint16_t(data[66] | data[67] << 8);
    if (p.usVertexCount != 3 && p.usVertexCount != 4) return false;
    // All four vertices are checked, so a triangle with a non-finite fourth vertex is refused too.
    for (int i = 0; i < 4; ++i)
        if (!Finite(p.avVertices[i])) return false;
    if (!Finite(p.vNormal) || !std::isfinite(p.fDistance)) return false;
    // The run-time registration flag never comes from data.
    p.usFlags = uint16_t(p.usFlags & ~CMOcclusionPrim::kFlag_Registered);
    out = p;
    return true;
}

// A main camera asks only for the main flag, another camera for at least one of the object,
// instance and mesh flags. The masks must also share a bit, so a mask of 0 disables an occluder.
bool GROccluder::ShouldOcclude(uint32_t cameraFlags, uint32_t cameraMask) const {
    const uint16_t f = mPrim.usFlags;
    const bool kind = (cameraFlags & GRClipCam::kOcc_Main)
                          ? (f & CMOcclusionPrim::kFlag_Main) != 0
                          : (f & (CMOcclusionPrim::kFlag_Objs | CMOcclusionPrim::kFlag_EnvInst |
                                  CMOcclusionPrim::kFlag_EnvMesh)) != 0;
    return kind && (uiRenderCamMask & cameraMask) != 0;
}

// Walks the polygon once and emits points in its own winding order. A vertex behind the plane is
// copied; a cut-off one is replaced by the crossing points on its edges to kept neighbours.
// Cutting one corner off a quad gives 3 + 2 = 5 points, and a polygon wholly in front gives 0.
uint32_t GROccluder::ClipVertices(BUVector3* out, const BUPlane& plane) const {
    const uint32_t n = mPrim.usVertexCount == 3 ? 3 : 4;
    float d[4];
    for (uint32_t i = 0; i < n; ++i) d[i] = plane.normal.Dot(mPrim.avVertices[i]) + plane.d + kClipBias;
    uint32_t k = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const BUVector3& v = mPrim.avVertices[i];
        if (d[i] < 0.0f) {
            out[k++] = v;
            continue;
        }
        const uint32_t prev = (i + n - 1) % n;
        const uint32_t next = (i + 1) % n;
        if (d[prev] <= 0.0f) {
            // With d = 3 here and -1 at the previous vertex, t = 3 / 4, so the crossing lies three
            // quarters of the way there. The denominator is 0 only when both distances are 0.
            const float den = d[i] - d[prev];
            const float t = den != 0.0f ? d[i] / den : 0.0f;
            out[k++] = v + (mPrim.avVertices[prev] - v) * t;
        }
        if (d[next] <= 0.0f) {
            const float den = d[next] - d[i];
            const float t = den != 0.0f ? d[next] / den : 0.0f;
            const BUVector3& w = mPrim.avVertices[next];
            out[k++] = w + (v - w) * t;
        }
    }
    return k;
}

GROccluderList::GROccluderList() {
    mpSlots = new (std::nothrow) GROccluder[kInitialCapacity];
    if (mpSlots) muiCapacity = kInitialCapacity;
}

GROccluderList::~GROccluderList() { delete[] mpSlots; }

// The pair is not checked for duplicates. The index must not be kFree, since that value marks a
// slot as empty.
uint32_t GROccluderList::AddOccluder(const CMOcclusionPrim& prim, uint32_t env, uint32_t mask, uint32_t index) {
    if (muiCount == muiCapacity) {
        // Grows by a quarter but by at least 8: 32 slots become 40, then 50. This also works from
        // capacity 0, when the constructor got no memory.
        const uint32_t grow = muiCapacity / 4 > 8 ? muiCapacity / 4 : 8;
        GROccluder* slots = new (std::nothrow) GROccluder[muiCapacity + grow];
        if (!slots) {
            VK_LOG("render", "occluders: no memory for %u slots", muiCapacity + grow);
            return GROccluder::kFree;
        }
        for (uint32_t i = 0; i < muiCapacity; ++i) slots[i] = mpSlots[i];
        delete[] mpSlots;
        mpSlots = slots;
        muiCapacity += grow;
    }
    uint32_t slot = muiHighWater;
    // A count below the high-water mark means there is a hole to reuse; otherwise the slot just
    // past the mark is taken, which the growth above keeps within capacity.
    if (muiCount < muiHighWater) {
        for (uint32_t i = 0; i < muiHighWater; ++i) {
            if (mpSlots[i].uiIndex == GROccluder::kFree) {
                slot = i;
                break;
            }
        }
    }
    if (slot + 1 > muiHighWater) muiHighWater = slot + 1;
    GROccluder& o = mpSlots[slot];
    o.uiEnv = env;
    o.uiIndex = index;
    o.mPrim = prim;
    o.uiRenderCamMask = mask;
    ++muiCount;
    return slot;
}

uint32_t GROccluderList::RemoveOccluder(uint32_t env, uint32_t index) {
    uint32_t removed = 0;
    for (uint32_t i = 0; i < muiHighWater; ++i) {
        GROccluder& o = mpSlots[i];
        if (o.uiIndex == GROccluder::kFree || o.uiEnv != env) continue;
        if (index != GROccluder::kFree && o.uiIndex != index) continue;
        o.uiIndex = GROccluder::kFree;
        ++removed;
        if (index != GROccluder::kFree) break;
    }
    while (muiHighWater > 0 && mpSlots[muiHighWater - 1].uiIndex == GROccluder::kFree) --muiHighWater;
    muiCount -= removed;
    return removed;
}

uint32_t GROccluderList::FindOccluderIdx(uint32_t env, uint32_t index) const {
    for (uint32_t i = 0; i < muiHighWater; ++i)
        if (mpSlots[i].uiIndex == index && index != GROccluder::kFree && mpSlots[i].uiEnv == env) return i;
    return GROccluder::kFree;
}

// Moves the last occupied slot into the first hole until the two meet, so order is not kept: A _ B
// _ C becomes A C B. Slot numbers held elsewhere must be looked up again afterwards.
void GROccluderList::Defrag() {
    if (muiHighWater == muiCount) return;
    uint32_t front = 0;
    uint32_t back = muiHighWater;
    for (;;) {
        while (front < muiHighWater && mpSlots[front].uiIndex != GROccluder::kFree) ++front;
        while (back > 0 && mpSlots[back - 1].uiIndex == GROccluder::kFree) --back;
        if (back == 0 || front >= back - 1) break;
        mpSlots[front] = mpSlots[back - 1];
        mpSlots[back - 1].uiIndex = GROccluder::kFree;
    }
    muiHighWater = muiCount;
}

void GROccluderList::SetPackageOccluderRenderCamMask(uint32_t env, uint32_t mask) {
    for (uint32_t i = 0; i < muiHighWater; ++i)
        if (mpSlots[i].uiIndex != GROccluder::kFree && mpSlots[i].uiEnv == env) mpSlots[i].uiRenderCamMask = mask;
}

// ---- per-camera selection ----

GRClipCam::GRClipCam() {
    mViewProj.SetIdentity();
    for (BUPlane& p : maPlanes) p = BUPlane(BUVector3(0.0f, 0.0f, 0.0f), 0.0f);
    std::memset(maRemap, kNoRemap, sizeof(maRemap));
}

GRClipCam::~GRClipCam() { delete[] mpSelected; }

// Negative is inside. A polygon fails only when all its vertices miss the inside of one same
// plane, so one lying off a corner of the frustum can still pass. Plane 0 is not tested.
bool GRClipCam::PassesFrustum(const CMOcclusionPrim& prim) const {
    const uint32_t n = prim.usVertexCount == 3 ? 3 : 4;
    for (uint32_t p = 1; p < muiPlaneCount; ++p) {
        bool inside = false;
        for (uint32_t i = 0; i < n && !inside; ++i)
            inside = maPlanes[p].normal.Dot(prim.avVertices[i]) + maPlanes[p].d < 0.0f;
        if (!inside) return false;
    }
    return true;
}

// Clamps the projected points to the -1..1 square and returns their bounding box as a share of its
// area of 4. A box 1 wide and 1 high gives 0.25, or 0.175 for three points. Points that all lie
// off one side clamp to the same edge and give 0.
float GRClipCam::ComputeScreenCoverage(const BUVector3* v, uint32_t count) const {
    float minX = 1.0f, minY = 1.0f, maxX = -1.0f, maxY = -1.0f;
    const auto& m = mViewProj.m;
    for (uint32_t i = 0; i < count; ++i) {
        const float x = v[i].x * m[0][0] + v[i].y * m[1][0] + v[i].z * m[2][0] + m[3][0];
        const float y = v[i].x * m[0][1] + v[i].y * m[1][1] + v[i].z * m[2][1] + m[3][1];
        const float w = v[i].x * m[0][3] + v[i].y * m[1][3] + v[i].z * m[2][3] + m[3][3];
        float px = w != 0.0f ? x / w : 0.0f;
        float py = w != 0.0f ? y / w : 0.0f;
        px = px < -1.0f ? -1.0f : (px > 1.0f ? 1.0f : px);
        py = py < -1.0f ? -1.0f : (py > 1.0f ? 1.0f : py);
        if (px < minX) minX = px;
        if (px > maxX) maxX = px;
        if (py < minY) minY = py;
        if (py > maxY) maxY = py;
    }
    if (count == 0 || maxX < minX || maxY < minY) return 0.0f;
    const float area = (maxX - minX) * (maxY - minY) * 0.25f;
    return count == 3 ? area * 0.7f : area;
}

// Puts the polygon's own plane first, turned so that the eye is not on its negative side, then one
// plane per edge, spanned by the edge and the viewing direction. When the first plane is turned
// the edge planes are turned with it, because the winding is then seen from the other side.
bool GRClipCam::PrecalcOccluder(GRPrecalcOccluder& out, const CMOcclusionPrim* prim, const BUVector3* v,
                                uint32_t count) const {
    out.usFlags = prim->usFlags;
    BUPlane own(prim->vNormal, prim->fDistance);
    const bool ortho = mViewProj.m[2][3] == 0.0f;
    if (ortho) {
        if (std::fabs(own.normal.Dot(mvViewDir)) < kEdgeOn) return false;
    } else if (std::fabs(own.normal.Dot(prim->avVertices[0] - mvEye)) < kEdgeOn) {
        return false;
    }
    const bool flip = own.normal.Dot(mvEye) + own.d < 0.0f;
    if (flip) own = BUPlane(-own.normal, -own.d);
    out.aPlanes[0] = own;
    uint32_t planes = 1;
    for (uint32_t i = 0; i < count && planes < GRPrecalcOccluder::kMaxPlanes; ++i) {
        const BUVector3& a = v[i];
        const BUVector3& b = v[(i + 1) % count];
        BUVector3 n = ortho ? ((a - b) ^ mvViewDir) : ((a - b) ^ (a - mvEye));
        const float len = n.Length();
        if (!(len > 0.0f)) continue;  // degenerate edge: no plane
        n = n / len;
        float d = -n.Dot(a);
        if (flip) {
            n = -n;
            d = -d;
        }
        // An edge gets no plane when both its ends lie outside the same one of planes 2 to 5 and
        // its normal does not point against that plane's.
        bool drop = false;
        for (uint32_t k = 2; k < 6 && k < muiPlaneCount && !drop; ++k) {
            const BUPlane& s = maPlanes[k];
            drop = s.normal.Dot(n) >= 0.0f && s.normal.Dot(a) + s.d > 0.0f && s.normal.Dot(b) + s.d > 0.0f;
        }
        if (!drop) out.aPlanes[planes++] = BUPlane(n, d);
    }
    out.uiPlaneCount = planes;
    for (uint32_t i = planes; i < GRPrecalcOccluder::kMaxPlanes; ++i) out.aPlanes[i] = BUPlane(BUVector3(0, 0, 0), 0);
    return true;
}

// On failure the entry may be partly written. Callers do not advance their count then, so the next
// candidate overwrites it.
bool GRClipCam::TryCandidate(GRClipCamOccEntry& c, const GROccluder& occ, bool coverage) const {
    BUVector3 pts[8];
    const uint32_t n = occ.ClipVertices(pts, maPlanes[1]);
    if (n < 3) return false;
    if (coverage && ComputeScreenCoverage(pts, n) < kMinCoverage) return false;
    return PrecalcOccluder(c.mPrecalc, &occ.mPrim, pts, n);
}

uint32_t GRClipCam::SelectOccludersCoverage(GRClipCamOccEntry* out, GROccluderList& list, uint32_t max) {
    list.Defrag();
    uint32_t k = 0;
    uint32_t last = GROccluder::kFree;
    for (uint32_t j = 0; j < list.GetHighWater() && k < max; ++j) {
        const GROccluder& o = list.GetSlot(j);
        if (o.uiIndex == GROccluder::kFree) continue;
        if (!o.ShouldOcclude(muiOcclusionFlags, muiRenderCamMask) || !PassesFrustum(o.mPrim)) continue;
        if (!TryCandidate(out[k], o, true)) continue;
        out[k].uiEnv = o.uiEnv;
        out[k].uiIndex = o.uiIndex;
        out[k].uiSlot = j;
        out[k].uiAge = 0;
        ++k;
        last = j;
    }
    muiCursor = last == GROccluder::kFree ? 1 : last + 1;
    return k;
}

// Keeps the old occluders that hid the most, best first, while they reach the threshold. They skip
// the coverage test and carry their age on.
uint32_t GRClipCam::SelectOccludersEfficiency(GRClipCamOccEntry* out, GROccluderList& list, uint32_t max) {
    list.Defrag();
    // One hidden item per 32 tests, but at least 8: 600 object and 360 environment tests give 960
    // / 32 = 30.
    const uint32_t tests = (muiObjTests + muiEnvTests) / 32;
    const uint32_t threshold = tests > 8 ? tests : 8;
    const uint32_t prev = miSelectedCount > 0 ? uint32_t(miSelectedCount) : 0;
    uint32_t k = 0;
    for (uint32_t round = 0; round < prev && k < max; ++round) {
        uint32_t best = prev;
        uint32_t bestSum = 0;
        for (uint32_t i = 0; i < prev; ++i) {
            const GRClipCamOccEntry& e = mpSelected[i];
            const uint32_t sum = e.uiObjsHidden + e.uiEnvHidden;
            if (e.uiSlot != GROccluder::kFree && sum > bestSum) {
                best = i;
                bestSum = sum;
            }
        }
        if (best == prev || bestSum < threshold) break;
        GRClipCamOccEntry& e = mpSelected[best];
        // Clearing the counts keeps this entry from being picked again, so the next round moves on
        // even if the occluder is refused below.
        e.uiObjsHidden = e.uiEnvHidden = 0;
        if (e.uiSlot >= list.GetHighWater()) continue;
        const GROccluder& o = list.GetSlot(e.uiSlot);
        if (!o.ShouldOcclude(muiOcclusionFlags, muiRenderCamMask)) continue;
        if (!PassesFrustum(o.mPrim) || !TryCandidate(out[k], o, false)) continue;
        out[k].uiEnv = e.uiEnv;
        out[k].uiIndex = e.uiIndex;
        out[k].uiSlot = e.uiSlot;
        out[k].uiAge = e.uiAge;
        maRemap[best] = uint8_t(k);
        ++k;
    }
    return k;
}

// Tries a limited run of slots from the cursor on and wraps round, so successive calls move
// through the list. With 10 slots, cursor 8 and 4 tries, the slots are 8, 9, 0 and 1.
uint32_t GRClipCam::SelectNewOccluders(GRClipCamOccEntry* out, GROccluderList& list, uint32_t first, uint32_t max) {
    list.Defrag();
    const uint32_t n = list.GetCount();
    if (n == 0) return 0;
    uint32_t kept[kMaxOccluders];
    uint32_t keptCount = 0;
    const uint32_t prev = miSelectedCount > 0 ? uint32_t(miSelectedCount) : 0;
    for (uint32_t i = 0; i < prev; ++i)
        if (mpSelected[i].uiSlot != GROccluder::kFree && maRemap[i] != kNoRemap) kept[keptCount++] = mpSelected[i].uiSlot;
    const uint32_t tries = n < kMaxNewTries ? n : kMaxNewTries;
    const bool main = (muiOcclusionFlags & kOcc_Main) != 0;
    uint32_t taken = 0;
    uint32_t last = GROccluder::kFree;
    for (uint32_t j = 0; j < tries && taken < max; ++j) {
        const uint32_t slot = (muiCursor + j) % n;
        bool marked = false;
        for (uint32_t i = 0; i < keptCount && !marked; ++i) marked = kept[i] == slot;
        if (marked) continue;
        const GROccluder& o = list.GetSlot(slot);
        if (!o.ShouldOcclude(muiOcclusionFlags, muiRenderCamMask)) continue;
        GRClipCamOccEntry& c = out[first + taken];
        // Main cameras skip this test; a polygon off the screen gets coverage 0 in TryCandidate
        // instead.
        if (!main && !PassesFrustum(o.mPrim)) continue;
        if (!TryCandidate(c, o, true)) continue;
        c.uiEnv = o.uiEnv;
        c.uiIndex = o.uiIndex;
        c.uiSlot = slot;
        c.uiAge = 0;
        ++taken;
        last = slot;
    }
    muiCursor = last == GROccluder::kFree ? muiCursor + tries : last + 1;
    return taken;
}

// Picks into a local array and copies it over the old entries only at the end, because their slots
// and hidden counts steer the choice.
void GRClipCam::SelectOccluders(GROccluderList& list) {
    // Slots move only in Defrag: compact first so the refreshed slots stay right for this frame.
    list.Defrag();
    const uint32_t prev = miSelectedCount > 0 ? uint32_t(miSelectedCount) : 0;
    for (uint32_t i = 0; i < prev; ++i) {
        GRClipCamOccEntry& e = mpSelected[i];
        const bool same = e.uiSlot < list.GetHighWater() && list.GetSlot(e.uiSlot).uiIndex == e.uiIndex &&
                          e.uiIndex != GROccluder::kFree && list.GetSlot(e.uiSlot).uiEnv == e.uiEnv;
        if (!same) e.uiSlot = list.FindOccluderIdx(e.uiEnv, e.uiIndex);
        // Scales up the object count of young entries, which helps them reach the threshold: age 2
        // with 10 hidden objects counts as 40.
        if (e.uiAge > 0 && e.uiAge < 8) e.uiObjsHidden = e.uiObjsHidden * 8 / e.uiAge;
    }
    std::memset(maRemap, kNoRemap, prev);

    GRClipCamOccEntry candidates[kMaxOccluders];
    uint32_t k;
    if (miSelectedCount < 0) {
        k = SelectOccludersCoverage(candidates, list, kMaxOccluders);
    } else {
        k = SelectOccludersEfficiency(candidates, list, kMaxKeptOccluders);
        if (k < kMaxOccluders) k += SelectNewOccluders(candidates, list, k, kMaxOccluders - k);
    }
    if (muiSelectedCapacity < k || muiSelectedCapacity > k + 8) {
        // Leaves 4 to 7 spare entries: k = 5 gives 12. As that stays within k + 8, a next
        // selection of the same size needs no new array.
        const uint32_t cap = (k + 7) & ~3u;
        GRClipCamOccEntry* entries = new (std::nothrow) GRClipCamOccEntry[cap];
        if (!entries) {
            VK_LOG("render", "clip camera: no memory for %u occluders", cap);
            k = k < muiSelectedCapacity ? k : muiSelectedCapacity;
        } else {
            delete[] mpSelected;
            mpSelected = entries;
            muiSelectedCapacity = cap;
        }
    }
    for (uint32_t i = 0; i < k; ++i) {
        mpSelected[i] = candidates[i];
        // A new entry reaches age 1 here. Candidates leave the hidden counts unset, so they are
        // zeroed for the coming tests.
        ++mpSelected[i].uiAge;
        mpSelected[i].uiObjsHidden = mpSelected[i].uiEnvHidden = 0;
    }
    muiPrevSelectedCount = prev;
    miSelectedCount = int32_t(k);
}
