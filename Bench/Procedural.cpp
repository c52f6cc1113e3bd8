// Procedural animation: the two-bone IK solver beside a textbook law-of-cosines solver over the
// same three joint positions and target, both giving the two bone turns; the IK slot's whole
// update of one chain (session, solve, pose written back), tracked; the cone clamp of an aimed
// direction beside a swing-twist clamp with Eigen quaternions; and the post-physics pass of 100
// objects with a head track, a two-arm IK and a banking controller each.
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
#include "Engine/Animation/Procedural/ANProceduralUser.h"
#include "Engine/Animation/TreeStruct/ANAnimBuffer.h"
#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/Animation/TreeStruct/ANUtils.h"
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

// The left arm's chain (chest, upper arm, hand) in the rest pose and the hand's target: the
// inputs of both solvers.
struct Chain {
    BUVector3 R, M, E, T, upperX;
};

Chain ArmChain() {
    static Chain chain = [] {
        Chain c;
        RZHierarchy* skel = Walker();
        auto o = std::make_unique<Object>(skel);
        const uint32_t end = kHandL, mid = ANProcParent(o->h, end), up = ANProcParent(o->h, mid);
        BUMatrix mr, mm, me;
        ANUtils::ComputeModelObjSpaceMatrix(o->h, up, true, &mr);
        ANUtils::ComputeModelObjSpaceMatrix(o->h, mid, true, &mm);
        ANUtils::ComputeModelObjSpaceMatrix(o->h, end, true, &me);
        c.R = mr.GetPosition();
        c.M = mm.GetPosition();
        c.E = me.GetPosition();
        c.upperX = mr.GetRow(0);
        c.T = BUVector3(0.55f, 1.2f, 0.4f);
        o.reset();
        delete skel;
        return c;
    }();
    return chain;
}

// Where the two turns of a solve put the middle and the end: both solvers' answers in one form.
struct Reached {
    BUVector3 M, E;
};

// Our solver: the upper bone's turn, the middle and end carried with it, the middle's turn.
bool OurSolve(const Chain& c, BUQuaternion& q1, BUQuaternion& q2, BUVector3& M2, BUVector3& E2) {
    float Y = 0.0f;
    if (!ANProceduralIK::SolveUpper(c.R, c.M, c.E, c.T, c.upperX, q1, Y)) return false;
    BUVector3 v;
    q1.Rotate(v, c.M - c.R);
    M2 = c.R + v;
    q1.Rotate(v, c.E - c.R);
    E2 = c.R + v;
    return ANProceduralIK::SolveMiddle(M2, E2, c.T, Y, q2);
}

Reached OurReached(const Chain& c) {
    BUQuaternion q1, q2;
    BUVector3 M2, E2, v;
    if (!OurSolve(c, q1, q2, M2, E2)) return {c.M, c.E};
    q2.Rotate(v, E2 - M2);
    return {M2, M2 + v};
}

Eigen::Vector3f Ei(const BUVector3& v) { return Eigen::Vector3f(v.x, v.y, v.z); }

// Law of cosines on the three joint positions: the upper bone's turn to the target and its bend
// by the angle at the upper joint, then the middle bone's turn toward the target.
void RefSolve(const Eigen::Vector3f& R, const Eigen::Vector3f& M, const Eigen::Vector3f& E, const Eigen::Vector3f& T,
              Eigen::Quaternionf& q1, Eigen::Quaternionf& q2, Eigen::Vector3f& M2) {
    const Eigen::Vector3f upper = M - R, lower = E - M, c = T - R;
    const float a = upper.norm(), b = lower.norm();
    const float d = std::min(c.norm(), a + b - 1e-4f);
    const float cosA = std::clamp((a * a + d * d - b * b) / (2 * a * d), -1.0f, 1.0f);
    const Eigen::Vector3f axis = upper.cross(c).normalized();
    const Eigen::Quaternionf toTarget = Eigen::Quaternionf::FromTwoVectors(upper, c);
    const Eigen::Quaternionf bend(Eigen::AngleAxisf(-std::acos(cosA), axis));
    q1 = bend * toTarget;
    M2 = R + q1 * upper;
    q2 = Eigen::Quaternionf::FromTwoVectors(q1 * lower, T - M2);
}

Reached RefReached(const Chain& c) {
    Eigen::Quaternionf q1, q2;
    Eigen::Vector3f M2;
    RefSolve(Ei(c.R), Ei(c.M), Ei(c.E), Ei(c.T), q1, q2, M2);
    const Eigen::Vector3f E2 = M2 + q2 * (q1 * (Ei(c.E) - Ei(c.M)));
    return {BUVector3(M2.x(), M2.y(), M2.z()), BUVector3(E2.x(), E2.y(), E2.z())};
}

// Both solvers put the middle and the end at the same points (checked once, before timing).
bool SolversAgree(benchmark::State& state) {
    const Chain c = ArmChain();
    const Reached ours = OurReached(c), ref = RefReached(c);
    if ((ours.M - ref.M).Length() > 1e-4f || (ours.E - ref.E).Length() > 1e-4f || (ours.E - c.T).Length() > 1e-4f) {
        state.SkipWithError("the two solvers disagree");
        return false;
    }
    return true;
}

void BM_TwoBoneIK(benchmark::State& state) {
    if (!SolversAgree(state)) return;
    const Chain c = ArmChain();
    for (auto _ : state) {
        Chain in = c;
        benchmark::DoNotOptimize(in);
        BUQuaternion q1, q2;
        BUVector3 M2, E2;
        benchmark::DoNotOptimize(OurSolve(in, q1, q2, M2, E2));
        benchmark::DoNotOptimize(q1);
        benchmark::DoNotOptimize(q2);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TwoBoneIK);

void BM_RefTwoBoneIK(benchmark::State& state) {
    if (!SolversAgree(state)) return;
    const Chain c = ArmChain();
    const Eigen::Vector3f R0 = Ei(c.R), M0 = Ei(c.M), E0 = Ei(c.E), T0 = Ei(c.T);
    for (auto _ : state) {
        Eigen::Vector3f R = R0, M = M0, E = E0, T = T0;
        benchmark::DoNotOptimize(R);
        benchmark::DoNotOptimize(M);
        benchmark::DoNotOptimize(E);
        benchmark::DoNotOptimize(T);
        Eigen::Quaternionf q1, q2;
        Eigen::Vector3f M2;
        RefSolve(R, M, E, T, q1, q2, M2);
        benchmark::DoNotOptimize(q1.coeffs());
        benchmark::DoNotOptimize(q2.coeffs());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RefTwoBoneIK);

// The IK slot's whole update of one chain: session over the pose, world matrices, the solve,
// the bones written back (tracked on its own).
void BM_TwoBoneIKSlot(benchmark::State& state) {
    RZHierarchy* skel = Walker();
    auto holder = std::make_unique<Object>(skel);
    Object& o = *holder;
    const Chain c = ArmChain();
    AnimCueProcIK r = Arm(kHandL, c.T);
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
BENCHMARK(BM_TwoBoneIKSlot);

// The cone clamp's inputs: a circular cone of half angle 0.5 around y with a twist limit of 0.5,
// an aim twisted 1.2 about y (with a part along y) and a desired direction 1.2 from y.
ANConstraintCone ClampCone() {
    ANConstraintCone cone;
    cone.uiAxis = 1;
    cone.fA = cone.fB = cone.fInner = 0.5f;
    cone.fTwistLimit = 0.5f;
    return cone;
}
const float kClampSin = std::sin(1.2f), kClampCos = std::cos(1.2f);

struct Clamped {
    BUVector3 aim, desired;
};

Clamped OurClamp(const ANConstraintCone& cone, const BUMatrix& rest, const BUVector3& aim, const BUVector3& desired) {
    ANConstraintUpdate u;
    u.uiAxis = 1;
    u.vAim = aim;
    u.vDesired = desired;
    cone.ComputeTwist(rest, u);
    cone.ComputeCone(rest, u);
    return {u.vAim, u.vDesired};
}

// Swing-twist decomposition about y of the rotation that carries y to the desired direction after
// the aim's twist, swing clamped to the half angle, twist to its limit.
Eigen::Quaternionf RefClamp(const Eigen::Vector3f& desired, float twistAngle) {
    const Eigen::Vector3f y(0, 1, 0);
    const Eigen::Quaternionf q =
        Eigen::Quaternionf::FromTwoVectors(y, desired) * Eigen::Quaternionf(Eigen::AngleAxisf(twistAngle, y));
    Eigen::Quaternionf twist(q.w(), 0, q.y(), 0);
    twist.normalize();
    Eigen::Quaternionf swing = q * twist.conjugate();
    const float swingAngle = 2 * std::acos(std::clamp(swing.w(), -1.0f, 1.0f));
    if (swingAngle > 0.5f) swing = Eigen::Quaternionf::Identity().slerp(0.5f / swingAngle, swing);
    const float twistAngleFound = 2 * std::acos(std::clamp(twist.w(), -1.0f, 1.0f));
    if (twistAngleFound > 0.5f) twist = Eigen::Quaternionf::Identity().slerp(0.5f / twistAngleFound, twist);
    return swing * twist;
}

// Both clamps give the same desired direction and the same twisted aim across y (checked once,
// before timing).
bool ClampsAgree(benchmark::State& state) {
    BUMatrix rest;
    rest.SetIdentity();
    const Clamped ours = OurClamp(ClampCone(), rest, BUVector3(kClampSin, 0.1f, kClampCos),
                                  BUVector3(kClampSin * 0.6f, kClampCos, kClampSin * 0.8f));
    const Eigen::Quaternionf r = RefClamp(Eigen::Vector3f(kClampSin * 0.6f, kClampCos, kClampSin * 0.8f), 1.2f);
    const Eigen::Vector3f refDesired = r * Eigen::Vector3f(0, 1, 0);
    Eigen::Quaternionf twist(r.w(), 0, r.y(), 0);
    twist.normalize();
    const Eigen::Vector3f refAim = twist * Eigen::Vector3f(0, 0, 1);
    const BUVector3 aimAcross = ANProcUnit(BUVector3(ours.aim.x, 0, ours.aim.z));
    if ((ours.desired - BUVector3(refDesired.x(), refDesired.y(), refDesired.z())).Length() > 1e-4f ||
        (aimAcross - BUVector3(refAim.x(), refAim.y(), refAim.z())).Length() > 1e-4f) {
        state.SkipWithError("the two clamps disagree");
        return false;
    }
    return true;
}

void BM_ConeClamp(benchmark::State& state) {
    if (!ClampsAgree(state)) return;
    const ANConstraintCone cone = ClampCone();
    BUMatrix rest;
    rest.SetIdentity();
    const BUVector3 aim0(kClampSin, 0.1f, kClampCos), desired0(kClampSin * 0.6f, kClampCos, kClampSin * 0.8f);
    for (auto _ : state) {
        BUVector3 aim = aim0, desired = desired0;
        benchmark::DoNotOptimize(aim);
        benchmark::DoNotOptimize(desired);
        Clamped r = OurClamp(cone, rest, aim, desired);
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ConeClamp);

void BM_RefConeClamp(benchmark::State& state) {
    if (!ClampsAgree(state)) return;
    const Eigen::Vector3f desired0(kClampSin * 0.6f, kClampCos, kClampSin * 0.8f);
    for (auto _ : state) {
        Eigen::Vector3f desired = desired0;
        float twist = 1.2f;
        benchmark::DoNotOptimize(desired);
        benchmark::DoNotOptimize(twist);
        const Eigen::Quaternionf r = RefClamp(desired, twist);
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
