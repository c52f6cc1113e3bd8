// The animation handler's whole update (a two-level blend tree of four looping 60-bone clips,
// pose to bone matrices) beside a plain loop that samples the same clips pre-decoded to floats,
// blends them with the same weights and builds the same matrices. 200 objects; one object per
// iteration. The work_bytes counter is the scratch memory one update uses; work_top_after is
// what is left of it after the update (must be 0); bones_posed the bones the tree wrote.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "BaseUtils/Math/BUMatrix.h"
#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/TreeStruct/ANAnimBuffer.h"
#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/Animation/Utils/ANAnimParams.h"
#include "Engine/Memory/MMWorkBuffer.h"
#include "Engine/Resources/RZAnimTree.h"
#include "Engine/Resources/RZAnimationCue.h"
#include "Engine/Resources/RZHAnim.h"
#include "Engine/Resources/RZHierarchy.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Support/PackageTestEnv.h"
#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Loading/LDChunk.h"
#include "Tools/Lib/ModelWriter/ModelWriter.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/animwriter/AnimWriter.h"

namespace {

// Times one animation-handler update against a hand-written loop that builds bone matrices from
// the same clip formulas. Scene writes a skeleton, clips, cues and a tree into in-memory packages,
// loads them in dependency order and starts 200 handlers that all draw on one scratch buffer.
// BM_HandlerUpdate then takes one handler per iteration through UpdateBegin, Update and UpdateEnd.
// BM_RefPoseLoop gets its keys from the same Clip function and runs Sample, Mix and a
// parent-to-child matrix pass on them. Both benchmarks read the constants here, so changing one
// changes both loads together.
constexpr uint32_t kBones = 60, kObjects = 200, kClips = 4;
constexpr float kStep = 1.0f / 30.0f, kDuration = 2.0f;
constexpr float kRowA = 0.3f, kRowB = 0.6f, kRoot = 0.5f;

// Built from formulas alone, so each call with the same c gives identical data. The library
// entries, the streamed chunks and the reference loop call it separately and rely on that.
tools::AnimClip Clip(uint32_t c) {
    tools::AnimClip clip;
    clip.name = "Clip" + std::to_string(c);
    clip.duration = kDuration;
    clip.period = 1.0f / 30.0f;
    for (uint32_t b = 0; b < kBones; ++b) {
        tools::AnimClipBone bone;
        bone.name = "Bone" + std::to_string(b);
        // 21 keys at 0.0, 0.1 and so on up to 2.0 seconds, so the last key falls on kDuration. A
        // new key count or spacing needs a matching kDuration.
        for (uint32_t k = 0; k <= 20; ++k) {
            const float t = float(k) * 0.1f;
            const float a = 0.3f * std::sin(t * 3.0f + float(b) + float(c));
            bone.times.push_back(t);
            bone.pos.push_back({0.0f, 0.1f + 0.01f * std::cos(t + float(c)), 0.0f});
            // A turn by angle a about the axis (0.6, 0.8, 0). The axis has length 1 (0.36 + 0.64),
            // so the half-angle form is already a unit quaternion.
            bone.rot.push_back({std::sin(a / 2) * 0.6f, std::sin(a / 2) * 0.8f, 0, std::cos(a / 2)});
        }
        clip.bones.push_back(bone);
    }
    return clip;
}

// Root: weighted row (kRoot) of two weighted-row blenders (kRowA over clips 0-1, kRowB over 2-3).
tools::AnimTreeDef Tree() {
    tools::AnimTreeDef d;
    d.leaves = {{1, 0, 0, "", 0}, {2, 0, 1, "", 0}, {3, 1, 0, "", 0}, {4, 1, 1, "", 0}};
    // The third and fourth values select a run of links: 0-1 for the first blender, 2-3 for the
    // second, 4-5 for the root. Reordering the links therefore changes what gets blended.
    d.blenders = {{10, 2, 0, 2, kRowA}, {11, 2, 2, 2, kRowB}, {12, 2, 4, 2, kRoot}};
    d.links = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {0, 2}, {1, 2}};
    return d;
}

// Owns what the handlers point at. Members are destroyed in reverse order of declaration, so
// handlers must stay last to go before the work buffer and env.
struct Scene {
    test::PackageTestEnv env{false};
    RZHierarchy* skel = nullptr;
    RZAnimTree* tree = nullptr;
    RZAnimationCue* cues[kClips] = {};
    MMWorkBuffer work;
    std::vector<std::unique_ptr<ANAnimationHandler>> handlers;

    // The reference is released straight after the lookup, so callers get a borrowed pointer that
    // they must not release, or null if the name is not found. The load flags are set by hand
    // here. The cast is unchecked: type has to match T.
    template <class T>
    T* Find(uint32_t type, const std::string& name) {
        RZResource* r = env.Resources().GetResourceByCRC(type, tools::PakCrc(name));
        if (r) r->Release();
        if (r) r->SetFlags(RZResource::kFlag_Loaded | RZResource::kFlag_DataPresent);
        return static_cast<T*>(r);
    }
    void Library(uint32_t type, const std::vector<tools::PakResource>& entries) {
        tools::PakWriter w;
        tools::WriteLibrary(w, type, entries);
        env.LoadChunkBytes(w.Data(), 3);
    }
    Scene() {
        work.Init(256 * 1024);
        tools::PakResource s;
        s.name = "Skel";
        s.body = tools::HierarchyBody(tools::SampleChain(kBones));
        Library(5, {s});
        skel = Find<RZHierarchy>(kRes_Hierarchy, "Skel");
        std::vector<tools::PakResource> anims, cueRes;
        for (uint32_t c = 0; c < kClips; ++c) {
            const tools::AnimClip clip = Clip(c);
            tools::PakResource a, q;
            a.name = clip.name;
            a.body = tools::AnimBody(clip);
            q.name = "Cue" + clip.name;
            q.body = tools::AnimCueBody({{clip.name, 1, 1.0f, 0}});
            anims.push_back(a);
            cueRes.push_back(q);
        }
        Library(6, anims);
        for (uint32_t c = 0; c < kClips; ++c) {
            const tools::AnimClip clip = Clip(c);
            RZHAnim* a = Find<RZHAnim>(kRes_HAnim, clip.name);
            const std::vector<uint8_t> bytes = tools::AnimStreamedChunk(clip);
            // The stream is opened for reading over bytes, which must outlive it. The two chunk
            // reads advance it, so LoadDiscardableData starts behind both of them; if either read
            // fails the clip gets no key data.
            BUMemStream st;
            st.Open(const_cast<uint8_t*>(bytes.data()), uint32_t(bytes.size()), BUStream::kAcc_Read);
            LDChunk ch, first;
            if (a && ch.Read(st) && ch.ReadSub(first, st)) a->LoadDiscardableData(ch, st, 0);
        }
        Library(52, cueRes);
        tools::PakResource t;
        t.name = "Tree";
        t.body = tools::AnimTreeBody(Tree());
        Library(53, {t});
        tree = Find<RZAnimTree>(kRes_AnimTree, "Tree");
        for (uint32_t c = 0; c < kClips; ++c) {
            cues[c] = Find<RZAnimationCue>(kRes_AnimationCue, "CueClip" + std::to_string(c));
            // Resolved only now because a cue refers to its clip by name, and the clips were
            // loaded in an earlier library.
            if (cues[c]) cues[c]->ResolveCRC(3);
        }
        for (uint32_t o = 0; o < kObjects; ++o) {
            auto h = std::make_unique<ANAnimationHandler>();
            // One buffer can serve all 200 handlers because they are updated one after another,
            // each finishing its UpdateEnd before the next UpdateBegin.
            h->pWork = &work;
            h->SetSkeleton(skel);
            h->InitializeFromTree(tree);
            for (uint32_t c = 0; c < kClips; ++c) {
                AnimCuePlayParams p;
                p.hCueRes = cues[c] ? cues[c]->GetHandle() : 0xFFFFFFFFu;
                p.uiFlags = 1;
                // Spreads the start times evenly over the clip, 0.01 s apart: object 50 starts at
                // 0.5 s. The reference loop uses the same formula.
                p.fStartTime = kDuration * float(o) / float(kObjects);
                if (h->AnimCueGet(c)) h->AnimCueGet(c)->Play(*h, *h, &p, 1, true);
            }
            h->SetAnimating();
            handlers.push_back(std::move(h));
        }
    }
    // The body runs before any member is destroyed, so Terminate still finds the skeleton, tree
    // and work buffer alive.
    ~Scene() {
        for (auto& h : handlers) h->Terminate();
    }
};

void BM_HandlerUpdate(benchmark::State& state) {
    // Built ahead of the loop, which keeps package writing and loading out of the measured time.
    Scene scene;
    uint32_t next = 0;
    uint32_t peak = 0;
    for (auto _ : state) {
        ANAnimationHandler& h = *scene.handlers[next];
        next = (next + 1) % kObjects;
        ANUpdateInfo info;
        info.fFrameTime = info.fStep = kStep;
        h.UpdateBegin(info);
        // Read between UpdateBegin and UpdateEnd, while the buffers are still out on loan. The
        // node array is added below at its full capacity, not at the number of nodes used.
        const uint32_t lent = info.mBuffers.uiLent * info.mBuffers.mSizes.uiTotalBytes;
        h.Update(info);
        h.UpdateEnd(info);
        const uint32_t used = lent + uint32_t(sizeof(ANUpdateNode) * ANTreeUpdate::kCapacity);
        if (used > peak) peak = used;
        benchmark::DoNotOptimize(h.GetBoneWorld()[kBones - 1]);
    }
    uint32_t written = 0;
    // Handler 0 is the first to be updated, so even a single-iteration run has posed it. A null
    // pose leaves the count at 0.
    const ANAnimBuffer* pose = scene.handlers[0]->PeekBuffer();
    for (uint32_t b = 0; pose && b < kBones; ++b) written += pose->IsWritten(b) ? 1u : 0u;
    state.counters["bones_posed"] = double(written);
    state.counters["work_bytes"] = double(peak);
    state.counters["work_top_after"] = double(scene.work.GetTop());
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_HandlerUpdate);

// ---- the reference ----

struct RefClip {
    std::vector<float> times;
    std::vector<CMTransforms> keys;  // bone-major
};

// Negating b when the dot product is negative keeps the same rotation but takes the shorter arc.
// The result is not renormalised, so both inputs should be unit length.
BUQuaternion Slerp(const BUQuaternion& a, BUQuaternion b, float w) {
    float c = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    if (c < 0) {
        b = BUQuaternion(-b.x, -b.y, -b.z, -b.w);
        c = -c;
    }
    float wa = 1 - w, wb = w;
    // Nearly equal rotations keep the linear weights, since sin(th) would approach zero as a
    // divisor. This also keeps acos away from a dot product that rounding pushed above 1.
    if (1 - c > 0.0001f) {
        const float th = std::acos(c), s = std::sin(th);
        wa = std::sin((1 - w) * th) / s;
        wb = std::sin(w * th) / s;
    }
    return BUQuaternion(a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb);
}

CMTransforms Mix(const CMTransforms& a, const CMTransforms& b, float w) {
    CMTransforms r;
    r.vTranslation = a.vTranslation + (b.vTranslation - a.vTranslation) * w;
    r.vScale = a.vScale + (b.vScale - a.vScale) * w;
    r.qRotation = Slerp(a.qRotation, b.qRotation, w);
    return r;
}

// Bisects for the key pair around t; needs at least two keys with rising times. For t = 0.25 the
// range narrows from 0-20 to 0-10, 0-5, 2-5 and 2-3, giving u = 0.5. Times outside the keys clamp
// to the first or last one.
CMTransforms Sample(const RefClip& c, uint32_t bone, float t) {
    const size_t keys = c.times.size();
    size_t lo = 0, hi = keys - 1;
    while (hi - lo > 1) {
        const size_t mid = (lo + hi) / 2;
        if (c.times[mid] <= t) lo = mid;
        else hi = mid;
    }
    const float u = (t - c.times[lo]) / (c.times[hi] - c.times[lo]);
    return Mix(c.keys[bone * keys + lo], c.keys[bone * keys + hi], u < 0 ? 0 : (u > 1 ? 1 : u));
}

void BM_RefPoseLoop(benchmark::State& state) {
    RefClip clips[kClips];
    for (uint32_t c = 0; c < kClips; ++c) {
        const tools::AnimClip clip = Clip(c);
        // Bone 0's times stand for all bones, because Clip gives every bone the same list.
        clips[c].times = clip.bones[0].times;
        for (const tools::AnimClipBone& b : clip.bones) {
            for (size_t k = 0; k < b.times.size(); ++k) {
                CMTransforms x;
                x.vTranslation = BUVector3(b.pos[k].x, b.pos[k].y, b.pos[k].z);
                x.qRotation = BUQuaternion(b.rot[k].x, b.rot[k].y, b.rot[k].z, b.rot[k].w);
                x.vScale = BUVector3(1, 1, 1);
                clips[c].keys.push_back(x);
            }
        }
    }
    std::vector<float> times(kObjects);
    for (uint32_t o = 0; o < kObjects; ++o) times[o] = kDuration * float(o) / float(kObjects);
    std::vector<BUMatrix> local(kBones), world(kBones);
    uint32_t next = 0;
    for (auto _ : state) {
        float& t = times[next];
        next = (next + 1) % kObjects;
        t += kStep;
        // Subtracting the duration instead of resetting to zero keeps the overshoot, so the
        // objects stay evenly staggered.
        if (t >= kDuration) t -= kDuration;
        for (uint32_t b = 0; b < kBones; ++b) {
            // With the root weight, the clips contribute 0.35, 0.15, 0.2 and 0.3 to a translation,
            // for example 0.7 * 0.5 for clip 0.
            const CMTransforms a = Mix(Sample(clips[0], b, t), Sample(clips[1], b, t), kRowA);
            const CMTransforms c = Mix(Sample(clips[2], b, t), Sample(clips[3], b, t), kRowB);
            ANAnimationHandler::TransformsToMatrix(Mix(a, c, kRoot), local[b]);
            // The skeleton is a chain, so the parent of bone b is b - 1 and ascending order has
            // its world matrix ready. The product is local times parent; swapping the factors
            // would apply the transforms in the wrong order.
            if (b == 0) {
                world[b] = local[b];
            } else {
                BUMatrix& w = world[b];
                const BUMatrix& l = local[b];
                const BUMatrix& p = world[b - 1];
                for (int i = 0; i < 4; ++i)
                    for (int j = 0; j < 4; ++j)
                        w.m[i][j] = l.m[i][0] * p.m[0][j] + l.m[i][1] * p.m[1][j] + l.m[i][2] * p.m[2][j] + l.m[i][3] * p.m[3][j];
            }
        }
        benchmark::DoNotOptimize(world[kBones - 1]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_RefPoseLoop);

}  // namespace
