// Procedural animation: the two-bone IK slot's whole update of one chain (session, solve, pose
// written back) beside a textbook law-of-cosines solver over the same three points that builds
// the two new bone rotations; the cone clamp of an aimed direction beside a swing-twist clamp
// with Eigen quaternions; and the post-physics pass of 100 objects with a head track, a two-arm
// IK and a banking controller each.
#include <benchmark/benchmark.h>

#include <Eigen/Geometry>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/Procedural/ANConstraint.h"
#include "Engine/Animation/Procedural/ANProcedural.h"
#include "Engine/Animation/Procedural/ANProceduralBanking.h"
#include "Engine/Animation/TreeStruct/ANAnimBuffer.h"
#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Memory/MMWorkBuffer.h"
#include "Engine/Resources/RZHierarchy.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Tools/Lib/animwriter/AnimWriter.h"

namespace {

enum : uint32_t { kSpine = 2, kChest = 3, kHead = 5, kHandL = 7, kHandR = 9 };

RZHierarchy* Walker() {
    if (!gpResourceMgrPtr) {
        gpResourceMgrPtr = new RZResourceMgr();
        gpResourceMgrPtr->Init();
    }
    tools::ModelHierarchy h = tools::DemoWalkerSkeleton();
    tools::ModelConstraintGroup g;
    tools::ModelConstraint c;
    c.word = kHead;
    c.flags = 4;
    c.values[0] = c.values[1] = 1.0f;
    c.values[2] = 0.6f;
    g.constraints.push_back(c);
    h.groups.push_back(g);
    const std::vector<uint8_t> body = tools::HierarchyBody(h);
    std::vector<uint8_t> bytes(12 + body.size());
    const uint32_t words[3] = {1, 2, uint32_t(body.size())};
    std::memcpy(bytes.data(), words, 12);
    std::memcpy(bytes.data() + 12, body.data(), body.size());
    BUMemStream s;
    s.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
    LDChunk chunk;
    RZHierarchy* r = new RZHierarchy(RZResource::kAnonymousCRC);
    if (!chunk.Read(s) || !r->Load(chunk, s)) return nullptr;
    return r;
}

struct Object {
    ANAnimationHandler h;
    MMWorkBuffer work;
    ANAnimCue cue;
    BUMatrix place;
    std::vector<ANProcedural*> slots;
    explicit Object(RZHierarchy* skel) {
        work.Init(64 * 1024);
        h.pWork = &work;
        h.SetSkeleton(skel);
        place.SetIdentity();
        h.pOwnerLocal = &place;
    }
    ~Object() {
        for (ANProcedural* s : slots) {
            s->Stop(h);
            delete s;
        }
        h.Terminate();
    }
};

AnimCueProcIK Arm(uint32_t end, const BUVector3& target) {
    AnimCueProcIK r;
    r.uiEndBone = end;
    r.mTarget.uiMode = ProceduralTarget::kMode_World;
    r.mTarget.vOffset = target;
    return r;
}

void BM_TwoBoneIK(benchmark::State& state) {
    RZHierarchy* skel = Walker();
    auto holder = std::make_unique<Object>(skel);
    Object& o = *holder;
    AnimCueProcIK r = Arm(kHandL, BUVector3(0.55f, 1.2f, 0.4f));
    ANProcedural* s = ANProcedural::Create(o.h, o.cue, &r, 1);
    ANAnimBuffer* src = Buffer::GetBufferFromMemory(o.h, false);
    ANAnimBuffer* dst = Buffer::GetBufferFromMemory(o.h, false);
    Buffer::ResetToModel(o.h, src);
    ANProcUpdate u;
    u.fDt = 1.0f / 30.0f;
    u.pSource = src;
    u.pDest = dst;
    for (auto _ : state) benchmark::DoNotOptimize(s->UpdateAnim(o.h, u));
    Buffer::ReleaseBuffer(o.h, src);
    Buffer::ReleaseBuffer(o.h, dst);
    o.slots.push_back(s);
    holder.reset();
    delete skel;
}
BENCHMARK(BM_TwoBoneIK);

// Law of cosines on the three joint positions, then the two bone rotations as quaternions.
void BM_RefTwoBoneIK(benchmark::State& state) {
    const Eigen::Vector3f root(0.2f, 1.55f, 0), mid(0.75f, 1.55f, 0), end(0.75f, 1.55f, 0.0f);
    const Eigen::Vector3f chest(0, 1.35f, 0), target(0.55f, 1.2f, 0.4f);
    for (auto _ : state) {
        const Eigen::Vector3f upper = root - chest, lower = mid - root + Eigen::Vector3f(1e-3f, 0, 0);
        const float a = upper.norm(), b = lower.norm();
        Eigen::Vector3f c = target - chest;
        const float d = std::min(c.norm(), a + b - 1e-4f);
        const float cosA = std::clamp((a * a + d * d - b * b) / (2 * a * d), -1.0f, 1.0f);
        const Eigen::Vector3f axis = upper.cross(c).normalized();
        const Eigen::Quaternionf toTarget = Eigen::Quaternionf::FromTwoVectors(upper, c);
        const Eigen::Quaternionf bend(Eigen::AngleAxisf(-std::acos(cosA), axis));
        const Eigen::Quaternionf q1 = bend * toTarget;
        const Eigen::Vector3f newMid = chest + q1 * upper;
        const Eigen::Quaternionf q2 = Eigen::Quaternionf::FromTwoVectors(q1 * lower, target - newMid);
        benchmark::DoNotOptimize(q1.coeffs());
        benchmark::DoNotOptimize(q2.coeffs());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RefTwoBoneIK);

void BM_ConeClamp(benchmark::State& state) {
    ANConstraintCone cone;
    cone.uiAxis = 1;
    cone.fA = cone.fB = cone.fInner = 0.5f;
    cone.fTwistLimit = 0.5f;
    BUMatrix rest;
    rest.SetIdentity();
    const float s = std::sin(1.2f), c = std::cos(1.2f);
    for (auto _ : state) {
        ANConstraintUpdate u;
        u.uiAxis = 1;
        u.vAim = BUVector3(s, 0.1f, c);
        u.vDesired = BUVector3(s * 0.6f, c, s * 0.8f);
        cone.ComputeTwist(rest, u);
        cone.ComputeCone(rest, u);
        benchmark::DoNotOptimize(u.vDesired);
        benchmark::DoNotOptimize(u.vAim);
    }
}
BENCHMARK(BM_ConeClamp);

// Swing-twist decomposition about y, swing clamped to the half angle, twist to its limit.
void BM_RefConeClamp(benchmark::State& state) {
    const float s = std::sin(1.2f), c = std::cos(1.2f);
    const Eigen::Vector3f y(0, 1, 0);
    for (auto _ : state) {
        const Eigen::Quaternionf q = Eigen::Quaternionf::FromTwoVectors(y, Eigen::Vector3f(s * 0.6f, c, s * 0.8f)) *
                                     Eigen::Quaternionf(Eigen::AngleAxisf(1.2f, y));
        Eigen::Quaternionf twist(q.w(), 0, q.y(), 0);
        twist.normalize();
        Eigen::Quaternionf swing = q * twist.conjugate();
        const float swingAngle = 2 * std::acos(std::clamp(swing.w(), -1.0f, 1.0f));
        if (swingAngle > 0.5f) swing = Eigen::Quaternionf::Identity().slerp(0.5f / swingAngle, swing);
        const float twistAngle = 2 * std::acos(std::clamp(twist.w(), -1.0f, 1.0f));
        if (twistAngle > 0.5f) twist = Eigen::Quaternionf::Identity().slerp(0.5f / twistAngle, twist);
        const Eigen::Quaternionf r = swing * twist;
        benchmark::DoNotOptimize(r.coeffs());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RefConeClamp);

void BM_PostPhysicsPass(benchmark::State& state) {
    RZHierarchy* skel = Walker();
    std::vector<std::unique_ptr<Object>> objects;
    for (uint32_t i = 0; i < 100; ++i) {
        objects.push_back(std::make_unique<Object>(skel));
        Object& o = *objects.back();
        AnimCueProcBoneTrack t;
        t.uiFlags = ANProcedural::kFlag_PostPhysic;
        t.iConstraintSet = 0;
        t.uiBone = kHead;
        t.mTarget.uiMode = ProceduralTarget::kMode_World;
        t.mTarget.vOffset = BUVector3(1.5f, 1.6f, 2.0f);
        AnimCueProcIK arms[2] = {Arm(kHandL, BUVector3(0.55f, 1.2f, 0.4f)), Arm(kHandR, BUVector3(-0.55f, 1.2f, 0.4f))};
        AnimCueProcBanking b;
        b.uiBone = kSpine;
        o.slots.push_back(ANProcedural::Create(o.h, o.cue, &t, 1));
        o.slots.push_back(ANProcedural::Create(o.h, o.cue, arms, 2));
        o.slots.push_back(ANProcedural::Create(o.h, o.cue, &b, 1));
        (void)o.h.GetActiveTree()->GetBuffer(o.h);
    }
    ANProcedural::SetFrameOverride(1);
    uint32_t frame = 0;
    for (auto _ : state) {
        ++frame;
        for (auto& o : objects) {
            o->place.SetRow(3, BUVector3(0.01f * float(frame % 100), 0, 0));
            ANUpdateNode node;
            node.fWeight = 1.0f;
            for (ANProcedural* s : o->slots) (void)s->Update(o->h, node);
            o->h.PostPhysicUpdate(1.0f / 30.0f);
        }
    }
    ANProcedural::SetFrameOverride(-1);
    state.counters["objects"] = 100;
    objects.clear();
    delete skel;
}
BENCHMARK(BM_PostPhysicsPass);

}  // namespace
