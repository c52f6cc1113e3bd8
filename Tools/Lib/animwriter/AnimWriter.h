// Writers of animation data: key streams block by block, key-frame animation bodies and their
// streamed data, animation cues, trees and graphs. The only producer of animation data for the
// demo, the tests, the fuzz seeds and the benchmarks.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "Tools/Lib/ModelWriter/ModelWriter.h"
#include "Tools/Lib/PakWriter/PakWriter.h"

namespace tools {

struct AnimVec3 {
    float x = 0, y = 0, z = 0;
};
struct AnimQuat {
    float x = 0, y = 0, z = 0, w = 1;
};

// Channel word bits of a full bone record.
enum : uint16_t {
    kAnimT_Now = 0x1, kAnimT_Next = 0x2, kAnimT_K = 0x4, kAnimT_S16 = 0x8, kAnimT_S8 = 0x2000,
    kAnimS_Now = 0x10, kAnimS_Next = 0x20, kAnimS_K = 0x40, kAnimS_S16 = 0x80, kAnimS_Unit = 0x100,
    kAnimR_Now = 0x200, kAnimR_Next = 0x400, kAnimR_K = 0x800
};

// One bone record. code 0 writes a full record with `word`; any other code writes a
// single-channel record whose channel word the code implies.
struct AnimKeyRecord {
    uint8_t code = 0;
    uint8_t bone = 0;
    uint16_t word = 0;
    AnimVec3 tNow, tNext;
    uint8_t tK = 0;
    AnimVec3 sNow{1, 1, 1}, sNext{1, 1, 1};
    uint8_t sK = 0;
    AnimQuat rNow, rNext;
    uint8_t rK = 0;
};

// The channel word a single-channel code stands for (0 for a code with bits 0-1 clear).
uint16_t AnimWordFromCode(uint8_t code);
// The single-channel code of a word touching one channel only (0 when it touches more).
uint8_t AnimCodeFromWord(uint16_t word);

// Builds a key stream: blocks of a 12-byte header, optional sphere and camera keys, bone
// records padded to 4 bytes and 4-byte morph keys; End writes the 255 end marker.
class KeyStreamWriter {
public:
    void BeginBlock(float time, uint8_t flags = 0, uint8_t morphCount = 0);
    void Sphere(const float now[4], const float next[4], float nextTime);
    // mask bits 0-6; values: (value now, value at end, end time) per set bit in order.
    void Camera(uint32_t mask, const std::vector<AnimVec3>& values);
    void Bone(const AnimKeyRecord& r);
    void Morph(uint8_t index, uint8_t k, uint8_t now, uint8_t next);
    void EndBlock();
    void End();
    const std::vector<uint8_t>& Bytes() const { return mBytes; }
    // Raw bytes (tests that damage streams).
    std::vector<uint8_t>& MutableBytes() { return mBytes; }

private:
    void Pad(size_t align);
    void F(float v);
    void U16(uint16_t v);
    std::vector<uint8_t> mBytes;
    size_t mBlockAt = 0;
    uint16_t mBones = 0;
    bool mBonesPadded = false;
};

// Translation and scale encodings of a clip bone.
enum class AnimTransEnc { Float, S16, S8 };
enum class AnimScaleEnc { Float, S16 };

struct AnimClipBone {
    std::string name;
    uint32_t nameCRC = 0;              // the bone's CRC when only the CRC is known (0: that of `name`)
    std::vector<float> times;          // key times (multiples of the frame period)
    std::vector<AnimVec3> pos;         // empty: no translation channel
    std::vector<AnimQuat> rot;         // empty: no rotation channel
    std::vector<AnimVec3> scale;       // empty: no scale channel
    AnimTransEnc tEnc = AnimTransEnc::Float;
    AnimScaleEnc sEnc = AnimScaleEnc::Float;
    bool unitScaleFirst = false;       // first scale key (1,1,1) written as the unit bit
};
struct AnimClipMorph {
    std::string name;
    std::vector<float> times;
    std::vector<float> weights;        // -1 to 1.54 (a byte of hundredths around 100)
};
struct AnimClipEvent {
    float time = 0;
    std::string name;
    uint32_t flags = 0;
    // The event's parameter words (after the block's 12-byte header); none: no block.
    std::vector<uint32_t> params = {};
    // The event's id; 0: the CRC of its name.
    uint32_t id = 0;
};
// A camera key: the channels of mask (bits 0-6) from their values at `time` to their values at
// `endTime`.
struct AnimClipCameraKey {
    float time = 0;
    float endTime = 0;
    uint32_t mask = 0;
    std::vector<float> now, end;       // one per set bit
};

struct AnimClip {
    std::string name;
    uint32_t crc = 0;                  // the resource's CRC (0: the CRC of name)
    float duration = 1.0f;
    float period = 1.0f / 30.0f;
    uint16_t flags = 0;                // bit 0 additive, bits 1-2 root motion, 3-5 camera
    uint32_t moveBone = 255;           // animation bone index carrying root motion
    AnimVec3 finalPos;
    AnimQuat finalRot;
    std::vector<AnimClipBone> bones;
    std::vector<AnimClipMorph> morphs;
    std::vector<AnimClipEvent> events;
    std::vector<AnimClipCameraKey> camera;
    bool sphere = false;               // a bounding-sphere key in the first block
};

// The clip's key stream (every bone and morph track, camera keys, the end marker).
std::vector<uint8_t> AnimKeyStream(const AnimClip& clip);
// The 84-byte header.
std::vector<uint8_t> AnimHeaderBytes(const AnimClip& clip, uint16_t keyBuffers = 1);
// The library body chunk payload (header sub-chunk and the buffer words).
std::vector<uint8_t> AnimBody(const AnimClip& clip);
// The streamed data chunk (type 6): first sub-chunk, events, morph and bone tables, key data
// and the key-frame info table.
std::vector<uint8_t> AnimStreamedChunk(const AnimClip& clip);

// An animation cue entry.
struct AnimCueEntry {
    std::string anim;
    uint32_t kind = 1;                 // 1 key frames, 2 tree, 3 procedural
    float weight = 1.0f;
    uint32_t flags = 0;
};
std::vector<uint8_t> AnimCueBody(const std::vector<AnimCueEntry>& entries);

// An animation tree: leaves (cues), blenders and links as the resource stores them.
struct AnimTreeLeaf {
    uint32_t id = 0, parent = 0, position = 0;
    std::string cue;                   // empty: none
    uint32_t flags = 0;
};
struct AnimTreeBlender {
    uint32_t id = 0, childCount = 0, firstLink = 0, flags = 1;
    float weight = 1.0f;
};
struct AnimTreeLink {
    uint32_t index = 0, kind = 1;
};
struct AnimTreeDef {
    std::vector<AnimTreeLeaf> leaves;
    std::vector<AnimTreeBlender> blenders;
    std::vector<AnimTreeLink> links;
    // The identifier maps are written sorted by identifier (the engine searches them); true
    // writes them in node order as they are (refusal tests).
    bool unsortedIds = false;
};
std::vector<uint8_t> AnimTreeBody(const AnimTreeDef& tree);
// A graph body of n records with the given keys.
std::vector<uint8_t> AnimGraphBody(const std::vector<uint32_t>& keys);

// The demo's animation package: skeleton, skinned mesh, clips, cues and trees. Index and the
// event names the dump tool prints.
constexpr uint32_t kAnimDemoIndex = 12;
// With `effectSteps`, DemoWalk's two steps are the game's sound-cue effect events (0x8F205D8C)
// playing DemoStep on the walker, as the game's hero walks.
std::vector<AnimClip> DemoAnimClips(bool effectSteps = false);
// Names of the demo skeleton's 12 bones, parents first.
const std::vector<std::string>& DemoWalkerBoneNames();
// The demo skeleton itself (the package's DemoWalkerSkeleton).
ModelHierarchy DemoWalkerSkeleton();
// The same skeleton with the constraint set 0 ("Look") its head tracking turns within (cones on
// the neck and head, each up to 0.8 rad off its rest axis, 0.6 rad of twist) and a tail of
// kDemoWalkerTailBones bones from the hips (bones 12 on, Tail0 first): each tail bone's x axis
// runs along the tail, back and a little down, its y axis across its parent's z axis.
ModelHierarchy DemoWalkerLookSkeleton();
constexpr uint32_t kDemoWalkerTail0 = 12;
constexpr uint32_t kDemoWalkerTailBones = 5;
constexpr float kDemoWalkerTailLink = 0.163f;  // each tail bone's length
// Appends that tail to a skeleton holding the walker's 12 bones.
void AddDemoWalkerTail(ModelHierarchy& h);
// A constraint group named by `nameCRC` limiting each of `bones` to a cone of full angle `cone`
// (radians, both ways) around its rest axis and `twist` radians of twist.
ModelConstraintGroup ConeConstraintGroup(uint32_t nameCRC, std::initializer_list<uint32_t> bones, float cone,
                                         float twist);
// The cue ids of DemoWalkerLookTree's leaves without a cue, for procedural controllers: the head
// tracking and the tail (the tree is DemoWalkerTree's locomotion and wave leaves with them
// beside them under the same blender).
constexpr uint32_t kDemoWalkerProcCue = 12;
constexpr uint32_t kDemoWalkerTailCue = 13;
// The walker's skinned mesh: one box per bone (in the bone's own space, skinned to it) along the
// segment to its child; the legs reach the ground. One material (DemoWalkerMaterial), shaded by
// the scene's lights through the boxes' face normals.
ModelGeometry DemoWalkerGeometry();
// The walker's vertices: position (three floats) and normal (three signed bytes, 127 a unit,
// and a pad byte); the primitive format flag that says so.
constexpr uint32_t kDemoWalkerVertexStride = 16;
constexpr uint32_t kDemoWalkerVertexFormat = 0x1000;
// Appends to `l` a box from lo to hi in `bone`'s own space, skinned to the bone, as one
// primitive of `material`: four vertices a face carrying the face's normal, one strip.
// With `joint`, the box bends with a neighbouring bone at one end (two-weight skinning): the
// vertices at that end of the joint's axis are skinned `share` to the other bone and the rest to
// `bone`, the others to `bone` alone; the box is then written in model space (through `bind`,
// the box bone's bind matrix) with bone indices and weights in each vertex.
struct DemoBoxJoint {
    uint32_t other = 0;
    uint32_t axis = 1;
    bool highEnd = false;
    float share = 0.5f;
    ModelMatrix bind;
};
void AddDemoWalkerBox(ModelLOD& l, uint32_t bone, const float lo[3], const float hi[3], uint32_t material,
                      const DemoBoxJoint* joint = nullptr);
// Vertices of two-weight boxes: the walker's layout, then four bone indices (into the
// primitive's palette) and four weights (0..255); the format flag that adds them.
constexpr uint32_t kDemoJointVertexStride = 24;
constexpr uint32_t kDemoJointVertexFormat = 0x8000;
// With `effectSteps`, the clips of DemoAnimClips(true).
void WriteAnimDemoPackage(PakWriter& w, uint32_t index, bool effectSteps = false);
constexpr uint32_t kAnimEvent_PlaySoundCue = 0x8F205D8Cu;
// Event and bone names the writer uses (the dump tool prints names instead of CRCs).
std::vector<std::string> AnimKnownNames();

}  // namespace tools
