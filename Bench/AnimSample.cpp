// Key-frame sampling and pose blending beside plain reference loops, and the blend's slerp
// beside Eigen's: a 60-bone clip played by 1,000 instances at staggered times.
#include <benchmark/benchmark.h>

#include <Eigen/Geometry>
#include <cmath>
#include <cstring>
#include <vector>

#include "Engine/Animation/Jobs/ANJobsBlend.h"
#include "Engine/Animation/Jobs/ANJobsKF.h"
#include "Engine/Animation/TreeStruct/ANAnimBuffer.h"
#include "Tools/Lib/animwriter/AnimWriter.h"

namespace {

// Compares the engine's key reading, pose blending and slerp with plain float versions of the same
// work. BM_KFSample plays one compressed stream through 1,000 instances, each carrying its own
// time, read offset and bone key stores from one iteration to the next, while
// BM_RefSampleUncompressed searches float keys afresh each time. The two blend benchmarks mix the
// same pair of filled poses at the same weights. The slerp pair feeds identical rotations to the
// engine and to Eigen. Setup is done ahead of each timed loop, and outputs are overwritten by the
// next instance.
constexpr uint32_t kBones = 60, kInstances = 1000;
constexpr float kDuration = 2.0f, kPeriod = 1.0f / 30.0f, kStep = 1.0f / 30.0f;

tools::AnimClip BenchClip() {
    tools::AnimClip c;
    c.name = "Bench";
    c.duration = kDuration;
    c.period = kPeriod;
    for (uint32_t b = 0; b < kBones; ++b) {
        tools::AnimClipBone bone;
        bone.name = "B" + std::to_string(b);
        // The 21 keys span 0 to kDuration, and every bone gets the same times.
        // BM_RefSampleUncompressed depends on this when it keeps only bone 0's list.
        for (uint32_t k = 0; k <= 20; ++k) {
            const float t = float(k) * 0.1f;
            const float a = 0.3f * std::sin(t * 3.0f + float(b));
            bone.times.push_back(t);
            bone.pos.push_back({0.1f * float(b), std::cos(t + float(b)), 0.05f * t});
            bone.rot.push_back({std::sin(a / 2) * 0.6f, std::sin(a / 2) * 0.8f, 0, std::cos(a / 2)});
        }
        c.bones.push_back(bone);
    }
    return c;
}

// Holds a pose buffer inside its own byte vector. b points into bytes, so the vector must not be
// resized, and a copied PoseStore would still point at the source's memory.
struct PoseStore {
    std::vector<uint8_t> bytes;
    ANAnimBuffer* b = nullptr;
    explicit PoseStore(uint32_t bones) {
        const ANBufferSizes s = ANBufferSizes::For(bones, 0);
        // The 16 spare bytes leave room to move the start up to a 16-byte boundary, which takes at
        // most 15 steps, without running past the end.
        bytes.assign(s.uiTotalBytes + 16, 0);
        uint8_t* at = bytes.data();
        while (reinterpret_cast<uintptr_t>(at) % 16) ++at;
        b = Buffer::InitFromData(s, at);
    }
};

// One playing instance of the compressed stream: its read position and key stores.
struct KFInstance {
    float t = 0;
    // Belongs together with bones: the stores hold what was read up to this offset, so going back
    // to 0 requires resetting them as well.
    uint32_t offset = 0;
    std::vector<ANBoneKF> bones = std::vector<ANBoneKF>(kBones);
};

// The reference: the same keys as floats, searched and interpolated per bone.
struct RefClip {
    std::vector<float> times;                      // shared key times
    std::vector<BUVector3> pos;                    // bone-major: bone * keys + key
    std::vector<BUQuaternion> rot;
};

// Flips b when the dot product is negative, so the blend follows the shorter arc. Unit inputs are
// expected, as nothing is renormalised.
BUQuaternion RefSlerp(const BUQuaternion& a, BUQuaternion b, float w) {
    float c = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    if (c < 0) {
        b = BUQuaternion(-b.x, -b.y, -b.z, -b.w);
        c = -c;
    }
    float wa = 1 - w, wb = w;
    // Below this angle the linear weights stay in place, avoiding a division by a sine close to
    // zero.
    if (1 - c > 0.0001f) {
        const float th = std::acos(c), s = std::sin(th);
        wa = std::sin((1 - w) * th) / s;
        wb = std::sin(w * th) / s;
    }
    return BUQuaternion(a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb);
}

// Encoded once, on the first call, and kept for the rest of the run. Callers fetch the reference
// before their timed loop, so encoding is not measured.
const std::vector<uint8_t>& Stream() {
    static const std::vector<uint8_t> s = tools::AnimKeyStream(BenchClip());
    return s;
}

void BM_KFSample(benchmark::State& state) {
    const std::vector<uint8_t>& s = Stream();
    // An identity map: stream bone i goes to pose bone i. The entries are bytes, so indices above
    // 255 would not fit.
    std::vector<uint8_t> map(kBones);
    for (uint32_t i = 0; i < kBones; ++i) map[i] = uint8_t(i);
    std::vector<KFInstance> inst(kInstances);
    for (uint32_t i = 0; i < kInstances; ++i) {
        // Instances start 0.002 s apart, so number 250 begins at 0.5 s. All of them begin at
        // offset 0 with reset stores, whatever their time.
        inst[i].t = kDuration * float(i) / float(kInstances);
        for (ANBoneKF& b : inst[i].bones) b.Reset();
    }
    PoseStore pose(kBones);
    for (auto _ : state) {
        for (KFInstance& k : inst) {
            k.t += kStep;
            // The wrap comes before the read, so an instance that passed the end starts again from
            // the head of the stream with empty stores. A time of exactly kDuration is still
            // sampled.
            if (k.t > kDuration) {
                k.t -= kDuration;
                k.offset = 0;
                for (ANBoneKF& b : k.bones) b.Reset();
            }
            ANJobReadKF_OUT out;
            out.pBones = k.bones.data();
            out.uiBoneCount = kBones;
            out.pBoneMap = map.data();
            out.pDest = pose.b;
            out.fTime = k.t;
            // The size passed is what remains after the offset, while the data pointer stays at
            // the start of the stream.
            const ANJobReadKF_IN in{k.t, kPeriod, uint32_t(s.size()) - k.offset, s.data(), k.offset};
            ANJobsKF::JobReadKF(&in, out);
            // Saved so that the next frame resumes here; dropping this line would make each read
            // begin from the old position.
            k.offset = out.uiOffset;
            benchmark::DoNotOptimize(pose.b->Transforms()[kBones - 1]);
        }
    }
    // One item is one bone of one instance, so the rate compares directly with the reference. The
    // cast comes first so that the product is computed in 64 bits.
    state.SetItemsProcessed(int64_t(state.iterations()) * kInstances * kBones);
}
BENCHMARK(BM_KFSample);

void BM_RefSampleUncompressed(benchmark::State& state) {
    const tools::AnimClip clip = BenchClip();
    RefClip ref;
    ref.times = clip.bones[0].times;
    for (const tools::AnimClipBone& b : clip.bones) {
        for (size_t k = 0; k < b.times.size(); ++k) {
            ref.pos.emplace_back(b.pos[k].x, b.pos[k].y, b.pos[k].z);
            ref.rot.emplace_back(b.rot[k].x, b.rot[k].y, b.rot[k].z, b.rot[k].w);
        }
    }
    const size_t keys = ref.times.size();
    std::vector<float> times(kInstances);
    for (uint32_t i = 0; i < kInstances; ++i) times[i] = kDuration * float(i) / float(kInstances);
    std::vector<CMTransforms> pose(kBones);
    for (auto _ : state) {
        for (float& t : times) {
            t += kStep;
            if (t > kDuration) t -= kDuration;
            // Binary search of the key interval, then lerp and slerp per bone.
            size_t lo = 0, hi = keys - 1;
            // Searched once per instance, as all bones share the key times. The loop ends with lo
            // and hi adjacent.
            while (hi - lo > 1) {
                const size_t mid = (lo + hi) / 2;
                (ref.times[mid] <= t ? lo : hi) = mid;
            }
            // Needs no clamp: the wrap above keeps t between the first and last key time.
            const float u = (t - ref.times[lo]) / (ref.times[hi] - ref.times[lo]);
            for (uint32_t b = 0; b < kBones; ++b) {
                // Keys are stored bone after bone, so with 21 keys, bone 2 at key 5 is entry 47.
                const BUVector3& p0 = ref.pos[b * keys + lo];
                const BUVector3& p1 = ref.pos[b * keys + hi];
                pose[b].vTranslation = BUVector3(p0.x + (p1.x - p0.x) * u, p0.y + (p1.y - p0.y) * u, p0.z + (p1.z - p0.z) * u);
                pose[b].qRotation = RefSlerp(ref.rot[b * keys + lo], ref.rot[b * keys + hi], u);
                pose[b].vScale = BUVector3(1, 1, 1);
            }
            benchmark::DoNotOptimize(pose[kBones - 1]);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kInstances * kBones);
}
BENCHMARK(BM_RefSampleUncompressed);

// Two full poses per instance, blended at a weight that varies by instance.
void FillPose(ANAnimBuffer& b, float phase) {
    for (uint32_t i = 0; i < b.uiBoneCount; ++i) {
        const float a = 0.5f * std::sin(phase + float(i));
        b.Transforms()[i] = {BUVector3(float(i), phase, 0), BUQuaternion(0, std::sin(a / 2), 0, std::cos(a / 2)),
                             BUVector3(1, 1, 1)};
        b.Marks()[i] = 1;
    }
    // The written range, marks and data flag together declare every bone present. A buffer without
    // bones must not be passed, since the last index would wrap around.
    b.uiFirstWritten = 0;
    b.uiLastWritten = b.uiBoneCount - 1;
    b.uiFlags = ANAnimBuffer::kFlag_HasData;
}

void BM_JobsBlend(benchmark::State& state) {
    PoseStore a(kBones), b(kBones), dest(kBones);
    FillPose(*a.b, 0.0f);
    FillPose(*b.b, 1.0f);
    for (auto _ : state) {
        for (uint32_t i = 0; i < kInstances; ++i) {
            // Weights run from 0.1 to just under 0.9, with 0.5 at instance 500. They never reach 0
            // or 1, so both poses count in every blend.
            ANJobsBlend::Blend(*dest.b, *a.b, *b.b, 0.1f + 0.8f * float(i) / float(kInstances));
            benchmark::DoNotOptimize(dest.b->Transforms()[kBones - 1]);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kInstances * kBones);
}
BENCHMARK(BM_JobsBlend);

void BM_RefBlendLoop(benchmark::State& state) {
    PoseStore a(kBones), b(kBones);
    FillPose(*a.b, 0.0f);
    FillPose(*b.b, 1.0f);
    // Reads the transforms directly and blends every bone without looking at marks or the written
    // range, which is valid because FillPose fills the whole pose.
    const CMTransforms* ta = a.b->Transforms();
    const CMTransforms* tb = b.b->Transforms();
    std::vector<CMTransforms> dest(kBones);
    for (auto _ : state) {
        for (uint32_t i = 0; i < kInstances; ++i) {
            const float w = 0.1f + 0.8f * float(i) / float(kInstances), v = 1 - w;
            for (uint32_t k = 0; k < kBones; ++k) {
                const CMTransforms &x = ta[k], &y = tb[k];
                dest[k].vTranslation = BUVector3(x.vTranslation.x * v + y.vTranslation.x * w, x.vTranslation.y * v + y.vTranslation.y * w,
                                                 x.vTranslation.z * v + y.vTranslation.z * w);
                dest[k].vScale = BUVector3(x.vScale.x * v + y.vScale.x * w, x.vScale.y * v + y.vScale.y * w, x.vScale.z * v + y.vScale.z * w);
                dest[k].qRotation = RefSlerp(x.qRotation, y.qRotation, w);
            }
            benchmark::DoNotOptimize(dest[kBones - 1]);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kInstances * kBones);
}
BENCHMARK(BM_RefBlendLoop);

constexpr uint32_t kPairs = 4096;

void BM_Slerp(benchmark::State& state) {
    std::vector<BUQuaternion> qa, qb;
    for (uint32_t i = 0; i < kPairs; ++i) {
        // The pairs cover both signs of the dot product: it is about 0.27 for pair 0 and about
        // -0.68 for pair 3000 (a = 3.0, c = 0.7), so the shorter-arc case is exercised too.
        const float a = 0.001f * float(i), c = 1.3f - 0.0002f * float(i);
        qa.emplace_back(0, std::sin(a), 0, std::cos(a));
        qb.emplace_back(std::sin(c) * 0.6f, std::sin(c) * 0.8f, 0, std::cos(c));
    }
    for (auto _ : state) {
        for (uint32_t i = 0; i < kPairs; ++i) {
            BUQuaternion r = ANJobsBlend::Slerp(qa[i], qb[i], 0.3f);
            benchmark::DoNotOptimize(r);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPairs);
}
BENCHMARK(BM_Slerp);

void BM_EigenSlerp(benchmark::State& state) {
    std::vector<Eigen::Quaternionf> qa, qb;
    for (uint32_t i = 0; i < kPairs; ++i) {
        const float a = 0.001f * float(i), c = 1.3f - 0.0002f * float(i);
        // Eigen's constructor takes w first, so the components are reordered to give the same
        // rotations as in BM_Slerp.
        qa.emplace_back(std::cos(a), 0, std::sin(a), 0);
        qb.emplace_back(std::cos(c), std::sin(c) * 0.6f, std::sin(c) * 0.8f, 0);
    }
    for (auto _ : state) {
        for (uint32_t i = 0; i < kPairs; ++i) {
            // Eigen takes the weight before the target; 0.3 moves from qa towards qb, as in the
            // engine call.
            Eigen::Quaternionf r = qa[i].slerp(0.3f, qb[i]);
            benchmark::DoNotOptimize(r);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPairs);
}
BENCHMARK(BM_EigenSlerp);

}  // namespace
