// The camera holder's skeleton, tree, clips and cues.
#include "Tools/MakeDemo/CameraHolderAnims.h"

#include <cmath>
#include <string>

#include "Tools/Lib/ModelWriter/ModelWriter.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/animwriter/AnimWriter.h"

namespace camholder {

namespace {

// Computes the camera holder's clips and writes its animation data into a package in two steps.
// WriteLibraries writes the skeleton, the clips from HolderClips, the cues and the blend tree,
// each as its own library, and returns the clips with their patches. WriteStreamed later takes
// that pair to write the key data. The parts refer to one another by name or CRC, which is why the
// same constants serve the skeleton, clips and cues.
constexpr uint32_t kHolderHierarchyLib = 5, kHolderAnimLib = 6, kHolderCueLib = 52, kHolderTreeLib = 53;
// The holder's node and bone identifiers (the camera code names them by CRC only).
constexpr uint32_t kHolderIdleNode = 0xB4EC2BAEu;
constexpr uint32_t kHolderShakeNode = 0x34D2FBC2u;
constexpr uint32_t kHolderShakeBlender = 0xECCFF491u;
constexpr uint32_t kHolderCameraBone = 0xC2B2E5BFu;
// The skeleton and the clips' bones both take their names from here, so a rename reaches both.
constexpr const char* kRootBone = "CamHolderRoot";
constexpr const char* kLensBone = "CamHolderLens";

// Makes a bone at rest with one position and one rotation for each key time; callers then
// overwrite the keys that move. The sizes come from b.times because `times` has already been moved
// from.
tools::AnimClipBone HolderBone(bool lens, std::vector<float> times) {
    tools::AnimClipBone b;
    b.name = lens ? kLensBone : kRootBone;
    b.nameCRC = lens ? kHolderCameraBone : 0;
    b.times = std::move(times);
    b.pos.assign(b.times.size(), tools::AnimVec3{});
    b.rot.assign(b.times.size(), tools::AnimQuat{});
    return b;
}

std::vector<tools::AnimClip> HolderClips() {
    std::vector<tools::AnimClip> clips;
    {
        tools::AnimClip c;
        c.name = kIdle;
        c.duration = 1.0f;
        c.bones = {HolderBone(false, {0.0f, 1.0f}), HolderBone(true, {0.0f, 1.0f})};
        clips.push_back(c);
    }
    {
        // A key every 1/60 s: the sine's peaks fall on keys.
        tools::AnimClip c;
        c.name = kShakeSide;
        c.duration = kShakeLength;
        c.period = 1.0f / 60.0f;
        c.flags = 0x1;
        std::vector<float> t;
        // Adding 0.5 rounds to the nearest count before the cast truncates. 1 s at 60 keys a
        // second gives 60 steps, and the inclusive loop makes 61 keys so that the last falls on
        // the clip's end.
        const uint32_t keys = uint32_t(kShakeLength * 60.0f + 0.5f);
        for (uint32_t k = 0; k <= keys; ++k) t.push_back(float(k) / 60.0f);
        tools::AnimClipBone lens = HolderBone(true, t);
        for (size_t k = 0; k < t.size(); ++k) {
            // At 3 Hz a cycle spans 20 keys, so the first peak of 0.15 m is key 5 (1/12 s). The 1
            // s length holds three whole cycles, so the shake starts and ends at no offset.
            lens.pos[k].x = kShakeAmplitude * std::sin(2.0f * 3.14159265f * kShakeFrequency * t[k]);
        }
        c.bones = {lens};
        clips.push_back(c);
    }
    {
        // The stun sway, keyed every 1/30 s: both bones keyed (it replaces the idle on the idle
        // node); the swing eases in over the first second and out over the last.
        tools::AnimClip c;
        c.name = kStunSway;
        c.duration = kStunSwayLength;
        std::vector<float> t;
        const uint32_t keys = uint32_t(kStunSwayLength * 30.0f + 0.5f);
        for (uint32_t k = 0; k <= keys; ++k) t.push_back(float(k) / 30.0f);
        tools::AnimClipBone lens = HolderBone(true, t);
        for (size_t k = 0; k < t.size(); ++k) {
            // The distance in seconds to the nearer end, capped at 1, is the swing's weight: 0.5
            // at 0.5 s, 1 from 1 s to 3.5 s, and 0 at both ends.
            const float ease = std::fmin(1.0f, std::fmin(t[k], kStunSwayLength - t[k]));
            const float phase = 2.0f * 3.14159265f * t[k] / kStunSwayPeriod;
            lens.pos[k].x = ease * kStunSwayAmplitude * std::sin(phase);
            // Bobs at twice the sideways rate and a quarter of its reach, so the lens traces a
            // flat figure of eight. At 2.5 s the weight is 1 and the sine peaks: x is 0.3 m and y
            // is back near 0.
            lens.pos[k].y = ease * 0.25f * kStunSwayAmplitude * std::sin(2.0f * phase);
            // Half the roll angle, as a quaternion needs: the full 0.1 rad roll becomes 0.05 in
            // the sine and cosine below.
            const float roll = 0.5f * ease * kStunSwayRoll * std::sin(phase);
            lens.rot[k] = tools::AnimQuat{0.0f, 0.0f, std::sin(roll), std::cos(roll)};
        }
        c.bones = {HolderBone(false, t), lens};
        clips.push_back(c);
    }
    {
        // The boss stage's sweep: the lens rises and pulls back, easing in and out.
        tools::AnimClip c;
        c.name = kStageSweep;
        c.duration = kStageSweepLength;
        const std::vector<float> t = {0.0f, 0.5f * kStageSweepLength, kStageSweepLength};
        tools::AnimClipBone lens = HolderBone(true, t);
        // Halfway, at 1.5 s, the lens is 1 m up and 1 m back; the last key doubles both. The first
        // key keeps the rest position from HolderBone.
        lens.pos[1] = tools::AnimVec3{0.0f, 0.5f * kStageSweepRise, -0.5f * kStageSweepRise};
        lens.pos[2] = tools::AnimVec3{0.0f, kStageSweepRise, -kStageSweepRise};
        c.bones = {HolderBone(false, t), lens};
        clips.push_back(c);
    }
    {
        tools::AnimClip c;
        c.name = kShakeRest;
        c.duration = 1.0f;
        c.flags = 0x1;
        c.bones = {HolderBone(true, {0.0f, 1.0f})};
        clips.push_back(c);
    }
    return clips;
}

}  // namespace

Written WriteLibraries(tools::PakWriter& w) {
    tools::ModelHierarchy h;
    tools::ModelBone root;
    root.name = kRootBone;
    tools::ModelBone lens;
    lens.name = kLensBone;
    lens.nameCRC = kHolderCameraBone;
    // An index into h.bones, so the root must stay first in that list.
    lens.parent = 0;
    h.bones = {root, lens};
    tools::PakResource skeleton;
    skeleton.name = kSkeleton;
    skeleton.body = tools::HierarchyBody(h);
    tools::WriteLibrary(w, kHolderHierarchyLib, {skeleton});

    Written out;
    // Every clip from HolderClips is written, but a new clip gets a cue only if it is added to the
    // cue code below.
    for (const tools::AnimClip& c : HolderClips()) {
        tools::PakStreamedEntry e;
        e.name = c.name;
        e.body = tools::AnimBody(c);
        e.streamed = tools::AnimStreamedChunk(c);
        e.preload = 1;
        out.clips.push_back(e);
    }
    out.patches = tools::WriteStreamedLibrary(w, kHolderAnimLib, out.clips);

    std::vector<tools::PakResource> cues;
    // These cues share their clip's name. The stun sway is left out because its cue needs a name
    // and CRC of its own.
    for (const char* name : {kIdle, kShakeSide, kShakeRest, kStageSweep}) {
        tools::PakResource r;
        r.name = name;
        r.body = tools::AnimCueBody({{name, 1, 1.0f, 0}});
        cues.push_back(r);
    }
    tools::PakResource stun;
    stun.name = std::string(kStunSway) + "Cue";
    stun.crc = kStunSwayCueCRC;
    stun.body = tools::AnimCueBody({{kStunSway, 1, 1.0f, 0}});
    cues.push_back(stun);
    tools::WriteLibrary(w, kHolderCueLib, cues);

    // The shake node layered over the idle node under the shake blender.
    tools::AnimTreeDef tree;
    tree.leaves = {{kHolderIdleNode, 0, 0, "", 0}, {kHolderShakeNode, 0, 1, "", 0}};
    tree.blenders = {{kHolderShakeBlender, 2, 0, 1, 1.0f}};
    tree.links = {{0, 1}, {1, 1}};
    tools::PakResource treeRes;
    treeRes.name = kTree;
    treeRes.body = tools::AnimTreeBody(tree);
    tools::WriteLibrary(w, kHolderTreeLib, {treeRes});
    return out;
}

// Pass the result of WriteLibraries unchanged, with the same writer: the patches were returned for
// exactly these clips in this order.
void WriteStreamed(tools::PakWriter& w, const Written& written) { tools::WriteStreamedData(w, written.clips, written.patches); }

}  // namespace camholder
