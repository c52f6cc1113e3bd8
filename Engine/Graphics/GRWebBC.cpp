// Webs: positions, level of detail, curve smoothing, helical strings, boxes and the tube rings.
#include "Engine/Graphics/GRWebBC.h"

#include <cfloat>
#include <cmath>
#include <new>

#include "Engine/Graphics/GRCamera.h"
#include "Engine/Graphics/GRClippingMgrBC.h"
#include "Engine/Graphics/GRFxCameras.h"
#include "Engine/Graphics/GRWebMgrBC.h"

// Tube sides by LOD index, coarsest first. GenerateVertices uses the entry as the largest ring
// size for a web and thins it from there with distance.
const uint16_t GRWebBC::suiWebLOD[5] = {3, 4, 8, 16, 32};
// Squared distances, compared with LengthSq in UpdateCurrentLOD. They must stay in descending
// order because the first one exceeded picks the level: 500 passes 4000 and 1000, exceeds 100, and
// gives level 2.
const float GRWebBC::sfLODThresholds[4] = {4000.0f, 1000.0f, 100.0f, 10.0f};
GRWebBC::CameraPosFn GRWebBC::spfnCameraPositions = &GRWebBC::DefaultCameraPositions;

namespace {

constexpr float kWebTwoPi = 6.2831855f;
float gWebCosTable[64];
bool gbWebCosTable = false;

// (cos, sin) pairs of every ring size 3 to 32, 525 pairs in all.
float gWebSinCos[525][2];
// Indexed directly by ring size. Entries 0 to 2 stay null, so a ring size must be between 3 and 32
// before it is looked up here.
const float* gWebRingPairs[33];
bool gbWebSinCos = false;

void WebInitTables() {
    if (!gbWebCosTable) {
        for (int i = 0; i < 64; ++i) gWebCosTable[i] = std::cos(float(i) * kWebTwoPi / 64.0f);
        gbWebCosTable = true;
    }
    if (!gbWebSinCos) {
        // The rings are packed end to end, so size 3 starts at pair 0, size 4 at pair 3 and size 5
        // at pair 7.
        unsigned at = 0;
        for (unsigned k = 0; k < 33; ++k) gWebRingPairs[k] = nullptr;
        for (unsigned k = 3; k <= 32; ++k) {
            gWebRingPairs[k] = &gWebSinCos[at][0];
            for (unsigned i = 0; i < k; ++i, ++at) {
                const float a = float(i) * kWebTwoPi / float(k);
                gWebSinCos[at][0] = std::cos(a);
                gWebSinCos[at][1] = std::sin(a);
            }
        }
        gbWebSinCos = true;
    }
}

// Piecewise linear lookup in five keys placed at t = 0, 0.25, 0.5, 0.75 and 1. For t = 0.6 the
// segment is 2 and the result is keys[2] plus 0.4 of the step to keys[3]. Only x carries the
// value.
BUVector3 WebLerpKeys(const float* keys, float t) {
    unsigned q = t >= 0.75f ? 3 : (t >= 0.5f ? 2 : (t >= 0.25f ? 1 : 0));
    const float v = keys[q] + (keys[q + 1] - keys[q]) * 4.0f * (t - float(q) * 0.25f);
    return BUVector3(v, 0, 0);
}

}  // namespace

unsigned GRWebBC::DefaultCameraPositions(BUVector3 out[2]) {
    GRFxCamera cams[2];
    const unsigned n = GRGetFxCameras(cams);
    unsigned k = 0;
    for (unsigned i = 0; i < n; ++i) {
        // Cameras without a render camera are skipped and the rest packed, so the returned count
        // can be lower than the number of cameras found.
        if (cams[i].pRender) out[k++] = cams[i].pRender->mCameraMatrix.GetRow(3);
    }
    return k;
}

GRWebBC::GRWebBC() = default;

GRWebBC::~GRWebBC() {
    FreePositions();
    FreeStrings();
    if (gpClippingMgrPtr) gpClippingMgrPtr->UnregisterWeb(this);
}

void GRWebBC::NeedUpdate() {
    mbUpdate = 1;
    if (mpMgr) mpMgr->SetNeedUpdate(muiIndex);
}

// Room for every base point plus miInterp points in each gap: 5 base points with 10 interpolated
// need 5 + 10 * 4 = 45. Old samples are discarded, so InterpolateSamplePositions must run again
// before they are used.
bool GRWebBC::AllocSamples() {
    delete[] mpSamples;
    mpSamples = nullptr;
    miSampleCount = 0;
    const int64_t capacity = int64_t(miBaseCount) + int64_t(miInterp) * (miBaseCount - 1);
    mpSamples = new (std::nothrow) BUVector3[size_t(capacity)];
    miSampleCapacity = mpSamples ? int(capacity) : 0;
    return mpSamples != nullptr;
}

// An out-of-range count returns before anything is freed, leaving the current positions in place.
// If either allocation fails, the web ends with neither array.
void GRWebBC::AllocPositions(int count) {
    if (count < 2 || count > kMaxBase) return;
    FreePositions();
    mpBase = new (std::nothrow) BUVector3[size_t(count)];
    if (!mpBase) return;
    miBaseCount = count;
    if (!AllocSamples()) {
        delete[] mpBase;
        mpBase = nullptr;
        miBaseCount = 0;
    }
}

void GRWebBC::FreePositions() {
    delete[] mpBase;
    delete[] mpSamples;
    mpBase = nullptr;
    mpSamples = nullptr;
    miBaseCount = miSampleCapacity = miSampleCount = 0;
}

// Each string is unregistered before its memory goes, because AllocWebStrings gave the clipping
// manager its address. The string count is left unchanged, so the caller must reset it or allocate
// again.
void GRWebBC::FreeStrings() {
    for (uint32_t i = 0; mpStrings && i < muiStringCount; ++i) {
        if (gpClippingMgrPtr) gpClippingMgrPtr->UnregisterWeb(&mpStrings[i]);
    }
    delete[] mpStrings;
    mpStrings = nullptr;
}

void GRWebBC::AllocWebStrings() {
    if (muiStringCount == 0) return;
    mpStrings = new (std::nothrow) GRWebStringData[muiStringCount];
    if (!mpStrings) {
        // Keeps the count from promising strings that do not exist.
        muiStringCount = 0;
        return;
    }
    for (uint32_t i = 0; i < muiStringCount; ++i) {
        GRWebStringData& s = mpStrings[i];
        s.mpMgr = mpMgr;
        s.mfWidth = mfWidth * 0.5f;
        s.mpTexture = mpTexture;
        s.mucLOD = s.mucCurrentLOD = kWebLOD_0;
        s.mbUpdate = 1;
        if (mpMgr) mpMgr->SetNeedUpdate(0);
        if (gpClippingMgrPtr) gpClippingMgrPtr->RegisterWeb(&s);
    }
}

// An unchanged count returns early and keeps the strings' parameters; a new count rebuilds them
// all with defaults. Start angles are spread evenly, so four strings begin at 0, 90, 180 and 270
// degrees.
void GRWebBC::SetNbWebStrings(unsigned count) {
    if (count == muiStringCount) return;
    // Must come before the count changes, since it walks the old array by the old count.
    FreeStrings();
    muiStringCount = count;
    AllocWebStrings();
    for (uint32_t i = 0; i < muiStringCount; ++i) mpStrings[i].mfStartAngle = float(i) * kWebTwoPi / float(muiStringCount);
    NeedUpdate();
}

void GRWebBC::SetStringParams(unsigned string, const GRWebStringParams& p) {
    if (!mpStrings || string >= muiStringCount || p.uiTag != 0x55AA0002u || p.uiSize < 56) return;
    GRWebStringData& s = mpStrings[string];
    for (int i = 0; i < 5; ++i) s.mafAmplitude[i] = p.afAmplitude[i], s.mafTwist[i] = p.afTwist[i];
    s.mfDensity = s.mfCurrentDensity = p.fDensity;
    s.mfStartAngle = p.fStartAngle;
    NeedUpdate();
}

// Does nothing until AllocPositions has succeeded once. A count outside the allowed range drops
// the old positions, and later calls are then ignored until positions are allocated again.
void GRWebBC::RefreshBasePositions(int count, const BUVector3* positions) {
    if (!mpBase || !positions) return;
    if (count != miBaseCount) {
        FreePositions();
        AllocPositions(count);
    }
    for (int i = 0; mpBase && i < miBaseCount; ++i) mpBase[i] = positions[i];
    NeedUpdate();
}

// The value is also a ceiling: UpdateCurrentLOD may choose a coarser level by distance but not a
// finer one.
void GRWebBC::SetLOD(GRWebLOD_e lod) {
    if (lod == mucLOD) return;
    mucLOD = mucCurrentLOD = lod;
    for (uint32_t i = 0; mpStrings && i < muiStringCount; ++i) mpStrings[i].SetLOD(lod);
    NeedUpdate();
}

// The order matters: the LOD step may reallocate the samples, smoothing refills them, and the
// strings are then wound around the result.
void GRWebBC::Update() {
    if (!mpBase || !mbUpdate) return;
    UpdateCurrentLOD();
    InterpolateSamplePositions();
    RefreshWebStrings();
    for (uint32_t i = 0; mpStrings && i < muiStringCount; ++i) {
        GRWebStringData& s = mpStrings[i];
        // Strings are not smoothed; their base points serve directly as samples. Their boxes can
        // only be computed after this copy.
        for (int k = 0; s.mpBase && s.mpSamples && k < s.miBaseCount && k < s.miSampleCapacity; ++k) s.mpSamples[k] = s.mpBase[k];
        s.miSampleCount = s.mpSamples ? s.miBaseCount : 0;
        s.UpdateClippingBBox();
    }
    UpdateClippingBBox();
    // Cleared last because UpdateCurrentLOD can raise the flag again through NeedUpdate.
    mbUpdate = 0;
}

// Uses the squared distance from the nearest base point to the nearest camera. With no camera it
// stays at FLT_MAX and selects level 0.
void GRWebBC::UpdateCurrentLOD() {
    BUVector3 cams[2];
    const unsigned n = spfnCameraPositions ? spfnCameraPositions(cams) : 0;
    float d2 = FLT_MAX;
    for (unsigned c = 0; c < n; ++c) {
        for (int i = 0; i < miBaseCount; ++i) {
            const float d = (mpBase[i] - cams[c]).LengthSq();
            if (d < d2) d2 = d;
        }
    }
    static const int kCounts[5] = {2, 5, 10, 15, 20};
    static const float kFactors[5] = {0.05f, 0.15f, 0.5f, 0.75f, 1.0f};
    int level = 4;
    for (int t = 0; t < 4; ++t) {
        if (d2 > sfLODThresholds[t]) {
            level = t;
            break;
        }
    }
    const float factor = kFactors[level];
    int count = kCounts[level];
    // The interpolation count and density factor were read before this cap, so a low ceiling
    // reduces the tube sides but not the smoothing or string density.
    if (level > mucLOD) level = mucLOD;
    if (count > miMaxInterp) count = miMaxInterp;
    if (level == mucCurrentLOD && count == miInterp) return;
    mucCurrentLOD = uint8_t(level);
    miInterp = count;
    // Sample capacity depends on miInterp, so the array must be resized before the next smoothing
    // pass.
    if (miBaseCount >= 2 && miBaseCount <= kMaxBase) AllocSamples();
    NeedUpdate();
    for (uint32_t i = 0; mpStrings && i < muiStringCount; ++i) {
        GRWebStringData& s = mpStrings[i];
        if (s.mucLOD != mucCurrentLOD) {
            s.mucLOD = s.mucCurrentLOD = mucCurrentLOD;
            for (uint32_t k = 0; s.mpStrings && k < s.muiStringCount; ++k) s.mpStrings[k].SetLOD(GRWebLOD_e(mucCurrentLOD));
            s.NeedUpdate();
        }
        float d = s.mfDensity * factor;
        // The floor of 1 comes first and the string's own density last, so 10 * 0.05 is raised to
        // 1 while a string of density 0.5 stays at 0.5.
        if (d < 1.0f) d = 1.0f;
        if (d > s.mfDensity) d = s.mfDensity;
        s.mfCurrentDensity = d;
    }
}

// Dividing by the squared length compares direction and inverse length together, so both must
// nearly match. Parallel segments of length 1 and 2 differ by 0.5 and are kept. Very short
// segments never allow a skip.
bool GRWebBC::CanSkipPosition(const BUVector3* a, const BUVector3* b, const BUVector3* c, const BUVector3* d) {
    const BUVector3 d1 = *b - *a, d2 = *d - *c;
    const float l1 = d1.LengthSq(), l2 = d2.LengthSq();
    if (l1 < 0.00001f || l2 < 0.00001f) return false;
    return (d1 / l1 - d2 / l2).LengthSq() <= 0.00001f;
}

// Smooths the base points with a cubic Hermite curve whose tangents are half the span between
// neighbours, dropping samples that continue a straight, evenly spaced run.
void GRWebBC::InterpolateSamplePositions() {
    const int n = miBaseCount, m = miInterp;
    if (!mpBase || !mpSamples || n < 2) return;
    BUVector3* S = mpSamples;
    const BUVector3* B = mpBase;
    int j = 0;
    // S[j] is a scratch slot holding the latest sample, kept or skipped, so the test compares the
    // last kept segment with the one from there to q. Even with nothing skipped, the scratch write
    // stays within the capacity from AllocSamples.
    auto write = [&](const BUVector3& p, const BUVector3& q) {
        if (j < 2 || !CanSkipPosition(&S[j - 2], &S[j - 1], &S[j], &q)) {
            S[j] = p;
            S[j + 1] = p;
            ++j;
        } else {
            S[j] = p;
        }
    };
    for (int k = 0; k + 1 < n; ++k) {
        write(B[k], B[k + 1]);
        // The missing neighbour at either end is made by mirroring the adjacent point through the
        // end point.
        const BUVector3 prev = k == 0 ? B[0] * 2.0f - B[1] : B[k - 1];
        const BUVector3 next = k + 2 < n ? B[k + 2] : B[k + 1] * 2.0f - B[k];
        const BUVector3 m0 = (B[k] - prev) * 0.5f + (B[k + 1] - B[k]) * 0.5f;
        const BUVector3 m1 = (B[k + 1] - B[k]) * 0.5f + (next - B[k + 1]) * 0.5f;
        for (int i = 1; i <= m; ++i) {
            // t excludes 0 and 1, since base points are written separately; one interpolated point
            // lands at 0.5.
            const float t = float(i) / float(m + 1), t2 = t * t, t3 = t2 * t;
            const BUVector3 p = B[k] * (2 * t3 - 3 * t2 + 1) + m0 * (t3 - 2 * t2 + t) + m1 * (t3 - t2) +
                                B[k + 1] * (-2 * t3 + 3 * t2);
            write(p, p);
        }
    }
    // Written without the skip test so that the web ends exactly on its last base point.
    S[j] = B[n - 1];
    miSampleCount = j + 1;
}

void GRWebBC::RefreshWebStrings() {
    if (!mpStrings || muiStringCount == 0 || !mpSamples || miSampleCount < 2) return;
    WebInitTables();
    // The cumulative lengths, one per sample (however many the smoothing produced).
    float* L = new (std::nothrow) float[size_t(miSampleCount)];
    if (!L) return;
    L[0] = 0.0f;
    for (int i = 1; i < miSampleCount; ++i) L[i] = L[i - 1] + (mpSamples[i] - mpSamples[i - 1]).Length();
    const float total = L[miSampleCount - 1];
    const BUVector3* S = mpSamples;
    for (uint32_t si = 0; si < muiStringCount; ++si) {
        GRWebStringData& s = mpStrings[si];
        const float want = s.mfCurrentDensity * total;
        // Clamped before the cast so a huge length cannot overflow the int. The value kMaxBase + 1
        // fails the range check below, leaving the string without positions.
        const int n = want > float(kMaxBase + 1) ? kMaxBase + 1 : (want > 0.0f ? int(want) : 0);
        // Zero interpolation makes AllocPositions size the sample array to exactly the base count.
        s.miInterp = s.miMaxInterp = 0;
        if (n != s.miBaseCount) {
            s.FreePositions();
            s.FreeStrings();
            s.muiStringCount = 0;
            if (n >= 2 && n <= kMaxBase) s.AllocPositions(n);
        }
        if (!s.mpBase) continue;
        // Dividing by n leaves the last point one spacing before the end: length 10 with 5 points
        // gives 0, 2, 4, 6 and 8.
        const float spacing = total / float(n);
        int i = 0;
        float along = 0.0f, dist = 0.0f, angle = s.mfStartAngle;
        BUVector3 D, R, U;
        // Builds axes around the current segment. The reference axis switches to x when the
        // segment is nearly vertical, because its cross product with y would vanish. A zero-length
        // segment falls back to z.
        auto frame = [&]() {
            const BUVector3 to = i + 1 < miSampleCount ? S[i + 1] : (i > 0 ? S[i] * 2.0f - S[i - 1] : S[i]);
            D = to - S[i];
            const float l = D.Length();
            D = l > 0.0f ? D / l : BUVector3(0, 0, 1);
            const BUVector3 up = std::fabs(D.y) > 0.99f ? BUVector3(1, 0, 0) : BUVector3(0, 1, 0);
            R = up ^ D;
            U = D ^ R;
        };
        frame();
        for (int p = 0; p < n; ++p) {
            const float t = total > 0.0f ? dist / total : 0.0f;
            // The extra 1.5 widths are the web's tube radius plus the half-width radius given to
            // strings in AllocWebStrings, so at zero amplitude the string rests on the web's
            // surface.
            const float radius = WebLerpKeys(s.mafAmplitude, t).x + mfWidth * 1.5f;
            // The angle stays in [0, 2 pi) so that its table index is always defined.
            float wrapped = std::fmod(angle, kWebTwoPi);
            // fmod keeps the sign, so -1 becomes about 5.28. The negated comparison also catches
            // NaN and turns it into 0.
            if (!(wrapped >= 0.0f)) wrapped = wrapped < 0.0f ? wrapped + kWebTwoPi : 0.0f;
            const unsigned a = unsigned(wrapped * 64.0f / kWebTwoPi) % 64u;
            // Three quarters of a turn ahead in the cosine table is the sine: for a = 16 the
            // entries are 16 and 0, giving 0 and 1.
            s.mpBase[p] = S[i] + D * along + R * (gWebCosTable[a] * radius) + U * (gWebCosTable[(a + 48) % 64] * radius);
            if (p + 1 == n) break;
            dist += spacing;
            // Twist is in radians per unit of length, and dividing by density converts it to a
            // step per point.
            angle += WebLerpKeys(s.mafTwist, t).x / s.mfCurrentDensity;
            along += spacing;
            bool ended = false;
            // Carries the remainder into later segments. With lengths 0, 2, 5 and spacing 1.5, the
            // third point has distance 3 and lands 1 unit into the second segment.
            while (dist > L[i + 1]) {
                along -= L[i + 1] - L[i];
                ++i;
                if (i + 1 >= miSampleCount) {
                    ended = true;
                    break;
                }
                frame();
            }
            if (along < 0.0f) along = 0.0f;
            if (ended) break;
        }
        s.NeedUpdate();
        s.UpdateClippingBBox();
    }
    delete[] L;
}

// Without samples the box collapses to the origin. The width is added on every side because the
// samples are only the tube's centre line.
void GRWebBC::UpdateClippingBBox() {
    GRClipObjBoxEntry* e = GetClipBoxEntry();
    if (!e) return;
    BUVector3 lo(0, 0, 0), hi(0, 0, 0);
    if (mpSamples && miSampleCount > 0) {
        lo = hi = mpSamples[0];
        for (int i = 1; i < miSampleCount; ++i) {
            const BUVector3& p = mpSamples[i];
            lo = BUVector3(std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z));
            hi = BUVector3(std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z));
        }
    }
    const BUVector3 w(mfWidth, mfWidth, mfWidth);
    e->vCenter = (lo + hi) * 0.5f;
    e->vHalfExtents = (hi - lo) * 0.5f + w;
    e->afDistances[0] = e->afDistances[1] = FLT_MAX;
}

// The default twist is half a turn per unit of length, so a full turn takes two units.
GRWebStringData::GRWebStringData() {
    for (int i = 0; i < 5; ++i) mafAmplitude[i] = 0.05f, mafTwist[i] = 3.14159265f;
}

// On entry the two counts are the buffer capacities; on return they are the amounts used. The
// indices form one continuous triangle strip joining each ring to the next.
void GRWebImp::GenerateVertices(const GRCamera* camera, uint16_t& vertexCount, WebVertex* vertices, uint16_t& indexCount,
                                uint16_t* indices) {
    WebInitTables();
    const uint32_t vcap = vertexCount, icap = indexCount;
    vertexCount = indexCount = 0;
    const int n = miSampleCount;
    if (!mpSamples || n < 1) return;
    const unsigned b = suiWebLOD[mucCurrentLOD < 5 ? mucCurrentLOD : 4];
    const BUVector3 cam = camera ? camera->mCameraMatrix.GetRow(3) : BUVector3(0, 0, 0);
    const BUVector3 view = camera ? camera->mCameraMatrix.GetRow(2) : BUVector3(0, 0, 1);
    const BUVector3* S = mpSamples;
    const float w = mfWidth;
    unsigned k = b;
    bool changed = true;
    const float* table = nullptr;
    float low2 = 0, high2 = 0;
    BUVector3 prevT(0, 1, 0), prevE(0, 0, 0), prevN(0, 0, 0);
    float running = 0.0f, V = mfVOffset;
    uint32_t vpos = 0, ipos = 0, lastRing = 0;
    for (int j = 0; j < n; ++j) {
        if (changed) {
            table = gWebRingPairs[k];
            // Sides drop by one per half unit of distance beyond the full ring. For b = 8, a ring
            // of 7 grows back below 0.5 and shrinks beyond 1.
            const float half = float(b - k) * 0.5f;
            low2 = half * half;
            high2 = (half + 0.5f) * (half + 0.5f);
            changed = false;
        }
        // A ring needs at most 2k + 4 indices: two per side, two to close it and two more when the
        // next ring grows. Stopping here keeps only whole rings.
        if (vpos + k > vcap || ipos + 2 * k + 4 > icap) break;
        const float d2 = (S[j] - cam).LengthSq();
        unsigned next = k;
        // The size changes by at most one side per ring, which the seam code below relies on, and
        // never goes below 3.
        if (d2 > high2 && k >= 4) next = k - 1;
        else if (d2 < low2 && k < b) next = k + 1;
        BUVector3 t = j + 1 < n ? S[j + 1] - S[j] : (j > 0 ? S[j] - S[j - 1] : BUVector3(0, 0, 0));
        const float l = t.Length();
        running += l;
        // Coincident samples reuse the previous direction instead of dividing by a near-zero
        // length.
        BUVector3 D = prevT;
        if (l >= 0.000001f) {
            D = t / l;
            prevT = D;
        }
        BUVector3 E(0, 0, 0);
        bool haveE = false;
        // With this flag, the ring is oriented by the view direction made perpendicular to the
        // tube. If the two are parallel nothing remains and the fixed axes below are used.
        if (muiFlags & 0x2) {
            E = view - D * view.Dot(D);
            const float el = E.Length();
            if (el > 0.0f) {
                E = E / el;
                haveE = true;
            }
        }
        if (!haveE) E = std::fabs(D.y) < 0.99f ? BUVector3(D.z, 0, -D.x) : BUVector3(0, -D.z, D.y);
        BUVector3 N = D ^ E;
        // Flipping axes that oppose the previous ring's keeps matching vertices aligned; otherwise
        // the strip would cross through the tube.
        if (N.Dot(prevN) < 0.0f) N = -N;
        if (E.Dot(prevE) < 0.0f) E = -E;
        prevN = N;
        prevE = E;
        lastRing = ipos;
        for (unsigned i = 0; i < k; ++i) {
            const float c = table[2 * i], s = table[2 * i + 1];
            const BUVector3 p = S[j] + E * (c * w) + N * (s * w);
            WebVertex& v = vertices[vpos + i];
            v.afPos[0] = p.x, v.afPos[1] = p.y, v.afPos[2] = p.z;
            v.fU = mfUOffset + float(i) / float(k);
            v.fV = V;
            indices[ipos++] = uint16_t(vpos + i);
            // Refers to the next ring, whose vertices will start at vpos + k.
            indices[ipos++] = uint16_t(vpos + i + k);
        }
        if (next < k) {
            // A smaller next ring has no partner for the last vertex, so it shares the previous
            // one: with vpos 0 and k 4, index 7 becomes 6.
            indices[ipos - 1] = uint16_t(indices[ipos - 1] - 1);
        } else if (next > k) {
            // A larger next ring needs one more triangle: with vpos 0, k 3 and next 4, this adds 2
            // and 6.
            indices[ipos++] = uint16_t(vpos + k - 1);
            indices[ipos++] = uint16_t(vpos + k - 1 + next);
        }
        indices[ipos++] = uint16_t(vpos);
        indices[ipos++] = uint16_t(vpos + k);
        vpos += k;
        // Updated after the ring is written, so each ring's V reflects the length up to its own
        // sample.
        V = running / mfVTiling + mfVOffset;
        if (next != k) changed = true;
        k = next;
    }
    vertexCount = uint16_t(vpos);
    // Cuts off the last ring's indices, which point to a following ring that was never written.
    indexCount = uint16_t(lastRing);
}
