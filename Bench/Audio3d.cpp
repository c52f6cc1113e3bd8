// Segment queries against a sound occlusion map of 20,000 triangles: the octree walk beside a
// scan of every triangle (the same segments, one hit wanted). And the 3D part of a frame of the
// audio update: 100 placed sounds, 25 of them recomputed (occlusion ray, curve, speaker spread).
// And the per-frame placement of 64 cues that follow moving objects.
#include <benchmark/benchmark.h>

#include <cmath>
#include <new>
#include <vector>

#include "Engine/Audio/ADAudioMgr.h"
#include "Engine/Audio/ADAudioMgrBC.h"
#include "Engine/Audio/ADCue.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/Physic/PSRigidBodyGO.h"
#include "Engine/Audio/ADOcclusionMap.h"
#include "Engine/Audio/RZAudioRPC.h"
#include "Tools/Lib/soundbank/OcclusionWriter.h"

namespace {

ADOcclusionMap& Field() {
    static ADOcclusionMap* map = [] {
        auto* m = new ADOcclusionMap;
        const soundbank::OcclusionParts p = soundbank::RandomOcclusionField(20000, 100.0f, 7);
        m->LoadFromParts(p.header.data(), uint32_t(p.header.size()), p.data.data(), uint32_t(p.data.size()),
                         p.uiDataVersion, p.graph.data(), uint32_t(p.graph.size()));
        return m;
    }();
    return *map;
}

std::vector<ADRayIntersectionIn> Segments() {
    std::vector<ADRayIntersectionIn> out;
    uint32_t s = 11;
    auto next = [&] {
        s = s * 1664525u + 1013904223u;
        return (float(s >> 8) / float(1u << 24) * 2.0f - 1.0f) * 100.0f;
    };
    for (int i = 0; i < 256; ++i) {
        ADRayIntersectionIn in;
        in.vOrigin = {next(), next(), next()};
        // Sound-to-listener segments of up to about 20 units.
        in.vSegment = {next() * 0.1f, next() * 0.1f, next() * 0.1f};
        out.push_back(in);
    }
    return out;
}

void BM_OcclusionSegmentQuery(benchmark::State& state) {
    ADOcclusionMap& map = Field();
    const std::vector<ADRayIntersectionIn> segs = Segments();
    uint32_t stamp = 1, i = 0;
    for (auto _ : state) {
        ADRayIntersectionOut out[4];
        uint32_t n = 0;
        map.CheckRayIntersection(segs[i++ & 255], out, n, 4, ++stamp);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_OcclusionSegmentQuery);

void BM_BruteForceTriangleScan(benchmark::State& state) {
    ADOcclusionMap& map = Field();
    const std::vector<ADRayIntersectionIn> segs = Segments();
    uint32_t stamp = 0x40000000u, i = 0;
    for (auto _ : state) {
        ADRayIntersectionOut out[4];
        uint32_t n = 0;
        map.CheckRayIntersectionBruteForce(segs[i++ & 255], out, n, 4, ++stamp);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_BruteForceTriangleScan);

void BM_CueUpdate100(benchmark::State& state) {
    ADOcclusionMap map;
    const soundbank::OcclusionParts p = soundbank::DemoCourtyardOcclusion();
    map.LoadFromParts(p.header.data(), uint32_t(p.header.size()), p.data.data(), uint32_t(p.data.size()),
                      p.uiDataVersion, p.graph.data(), uint32_t(p.graph.size()));
    ADAudioMgrBC mgr;
    mgr.AddOcclusionMap(&map);
    BUMatrix m;
    m.SetIdentity();
    m.SetRow(3, {1.5f, 1.5f, -4.0f});
    mgr.SetListenerMatrixForTest(0, m);
    mgr.UpdateListeners();
    const float xs[3] = {0.0f, 10.0f, 40.0f}, ys[3] = {0.0f, -20.0f, -60.0f};
    AudioRPCCurveData curve;
    curve.uiFlags = AudioRPCCurveData::kFlag_CutOff;
    curve.uiPointCount = 3;
    curve.fCutOff = 40.0f;
    curve.pfInputs = xs;
    curve.pfOutputs = ys;
    std::vector<BUVector3> cues;
    for (int i = 0; i < 100; ++i) cues.push_back({float(i % 10) * 2.0f - 9.0f, 1.0f, float(i / 10) * 2.0f - 9.0f});
    uint32_t frame = 0;
    float vols[7];
    for (auto _ : state) {
        // The listener moves a little every frame; 25 cues in turn are recomputed.
        m.SetRow(3, {1.5f + 0.01f * float(frame & 63), 1.5f, -4.0f});
        mgr.SetListenerMatrixForTest(0, m);
        mgr.UpdateListeners();
        for (uint32_t k = 0; k < 25; ++k) {
            const BUVector3& c = cues[(frame * 25 + k) % 100];
            uint32_t l = 0;
            float d2 = -1.0f;
            if (mgr.IsAtSilentDistance(c, &curve, l, &d2)) continue;
            uint32_t seg = 0;
            float dv = ADAudioMgrBC::GainFromTenths(ADAudioMgrBC::CalculateRPC(std::sqrt(d2), &curve, seg));
            float f = 1.0f;
            mgr.CheckDirectConnection(c, l, f, dv);
            mgr.CalculateChannelVolumes(vols, c, l, 2);
            benchmark::DoNotOptimize(vols[0] * f);
        }
        ++frame;
    }
}
BENCHMARK(BM_CueUpdate100);

}  // namespace

// The per-frame placement of 64 live cues on 64 moving objects (half of them with a body whose
// velocity feeds Doppler): the objects move (a new local matrix and frame, as physics does), then
// the audio pass places every cue at its owner.
struct FollowScene {
    FollowScene() {
        gpAudioMgrPtr = new (guiAudioMgrBuf) ADAudioMgr();
        GOGameObj::StaticInit();
        PSRigidBodyGO::StaticInit();
        for (uint32_t i = 0; i < 64; ++i) {
            auto* o = new GOGameObj(0x500 + i, kGOType_GameObj);
            if (i & 1) {
                auto* b = new PSRigidBodyGO;
                o->SetPhysic(b);
                b->SetLinearVelocity(BUVector3(1.0f, 0.0f, float(i)));
            }
            auto* c = new ADCue(gpAudioMgrPtr->NewAudioHandle(), kInvalidResourceHandle, ~0u, ~0u, ~0u, 0);
            c->AddFlags(ADCue::kFlag_3D | ADCue::kFlag_Doppler);
            c->SetState(kCueState_Playing);
            c->mpNextOfOwner = o->CueListHead();
            o->CueListHead() = c;
            c->SetOwner(o);
            gpAudioMgrPtr->AddToGlobalList(c);
            objs.push_back(o);
        }
    }
    std::vector<GOGameObj*> objs;
};

void BM_CuePositionsFollow64(benchmark::State& state) {
    static FollowScene* scene = new FollowScene;
    uint32_t frame = 0;
    for (auto _ : state) {
        ++frame;
        for (size_t i = 0; i < scene->objs.size(); ++i) {
            GOGameObj* o = scene->objs[i];
            BUFrame& f = o->GetFrame();
            f.mLocalMatrix.SetRow(3, BUVector3(float(i), 0.01f * float(frame & 255), float(frame & 15)));
            o->UpdateFrame();
        }
        gpAudioMgrPtr->PlaceOwnedCues();
        benchmark::DoNotOptimize(scene->objs[0]->CueListHead()->GetPosition().y);
    }
}
BENCHMARK(BM_CuePositionsFollow64);
