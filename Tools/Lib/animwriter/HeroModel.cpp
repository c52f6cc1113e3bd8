// The hero's model for the game ROM.
#include "Tools/Lib/animwriter/HeroModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/animwriter/HeroAnims.h"
#include "Tools/Lib/animwriter/HeroCombatAnims.h"

namespace tools {

namespace {

constexpr uint32_t kHeroHierarchyLib = 5, kHeroAnimLib = 6, kHeroGeometryLib = 7, kHeroCueLib = 52, kHeroTreeLib = 53;
// The discardable offset word of a library's only entry.
constexpr size_t kHeroFirstEntryOffsetWord = 12 + 16 + 12 + 12 + 12;

struct HeroBoneDef {
    const char* name;     // null: named by crc
    uint32_t crc;
    int32_t parent;
    float offset[3];      // from the parent (metres)
    float segment[4];     // the box: along this vector from the bone's origin, half thickness
};

// Right side first (x < 0), then the left. The entries of the hero's bone table: pelvis 35 (the
// leg IK places it; with no crawl pelvis of entry 36 in this model the crawl tilts it too),
// chest 38 (the crawl tilts it), hand tips 3/4,
// arms 21/25/29 (right) and 22/26/30 (left), legs 23/27/31 (right) and 24/28/32 (left).
const HeroBoneDef kHeroBones[] = {
    {"HeroRoot", 0, -1, {0, 0, 0}, {0, 0, 0, 0}},
    {nullptr, kHeroPelvisCRC, 0, {0, 0.95f, 0}, {0, 0.12f, 0, 0.13f}},       // pelvis (35)
    {"HeroSpine", 0, 1, {0, 0.12f, 0}, {0, 0.2f, 0, 0.12f}},
    {nullptr, kHeroChestCRC, 2, {0, 0.2f, 0}, {0, 0.25f, 0, 0.15f}},        // chest (38)
    {"HeroHead", 0, 3, {0, 0.32f, 0}, {0, 0.22f, 0, 0.1f}},
    {nullptr, 0xB7CE16E8u, 3, {-0.24f, 0.22f, 0}, {0, -0.28f, 0, 0.05f}},   // upper arm R (21)
    {nullptr, 0x55B52F6Du, 5, {0, -0.3f, 0}, {0, -0.26f, 0, 0.045f}},      // forearm R (25)
    {nullptr, 0xE02B7F67u, 6, {0, -0.28f, 0}, {0, -0.08f, 0, 0.05f}},      // hand R (29)
    {nullptr, 0xA4FD69CAu, 7, {0, -0.1f, 0}, {0, -0.04f, 0, 0.025f}},      // hand tip R (3)
    {nullptr, 0x4DC12B8Bu, 3, {0.24f, 0.22f, 0}, {0, -0.28f, 0, 0.05f}},    // upper arm L (22)
    {nullptr, 0xAFBA120Eu, 9, {0, -0.3f, 0}, {0, -0.26f, 0, 0.045f}},      // forearm L (26)
    {nullptr, 0x1A244204u, 10, {0, -0.28f, 0}, {0, -0.08f, 0, 0.05f}},     // hand L (30)
    {nullptr, 0x5EF254A9u, 11, {0, -0.1f, 0}, {0, -0.04f, 0, 0.025f}},     // hand tip L (4)
    {nullptr, 0x213C1D59u, 1, {-0.1f, -0.05f, 0}, {0, -0.4f, 0, 0.07f}},   // thigh R (23)
    {nullptr, 0x23619341u, 13, {0, -0.42f, 0}, {0, -0.4f, 0, 0.06f}},      // shin R (27)
    {nullptr, 0xC18B6463u, 14, {0, -0.42f, 0}, {0, -0.03f, 0.14f, 0.04f}}, // foot R (31)
    {nullptr, 0xDB33203Au, 1, {0.1f, -0.05f, 0}, {0, -0.4f, 0, 0.07f}},    // thigh L (24)
    {nullptr, 0xD96EAE22u, 16, {0, -0.42f, 0}, {0, -0.4f, 0, 0.06f}},      // shin L (28)
    {nullptr, 0x3B845900u, 17, {0, -0.42f, 0}, {0, -0.03f, 0.14f, 0.04f}}, // foot L (32)
};
constexpr uint32_t kHeroBoneCount = sizeof(kHeroBones) / sizeof(kHeroBones[0]);
// The bones the test clip bends, by 70 degrees: the shins back, the forearms forward.
constexpr uint32_t kHeroShinR = 14, kHeroShinL = 17, kHeroForearmR = 6, kHeroForearmL = 10;
constexpr uint32_t kHeroThighR = 13, kHeroThighL = 16, kHeroUpperArmR = 5, kHeroUpperArmL = 9;

AnimQuat HeroAxisAngle(float ax, float ay, float az, float angle) {
    const float s = std::sin(angle * 0.5f);
    return {ax * s, ay * s, az * s, std::cos(angle * 0.5f)};
}

}  // namespace

std::vector<uint32_t> HeroBoneCRCs() {
    std::vector<uint32_t> crcs;
    for (const HeroBoneDef& b : kHeroBones) crcs.push_back(b.name != nullptr ? PakCrc(b.name) : b.crc);
    return crcs;
}

ModelHierarchy HeroSkeleton() {
    ModelHierarchy h;
    for (const HeroBoneDef& d : kHeroBones) {
        ModelBone b;
        if (d.name != nullptr) b.name = d.name;
        else b.nameCRC = d.crc;
        b.parent = d.parent;
        b.local = ModelMatrix::Translation(d.offset[0], d.offset[1], d.offset[2]);
        h.bones.push_back(b);
    }
    return h;
}

ModelGeometry HeroGeometry() {
    ModelGeometry g;
    g.sphere[0] = 0.0f, g.sphere[1] = 0.9f, g.sphere[2] = 0.0f, g.sphere[3] = 1.3f;
    // A red shaded by the scene's lights that writes depth.
    ModelMaterial material;
    material.name = "HeroMaterial";
    material.flags = 0x800;
    material.colour = 0xC83C3CFFu;
    material.shaded = true;
    g.materials.push_back(material);
    ModelLOD l;
    const ModelHierarchy skeleton = HeroSkeleton();
    for (uint32_t bone = 0; bone < kHeroBoneCount; ++bone) {
        const float* s = kHeroBones[bone].segment;
        if (s[3] <= 0.0f) continue;
        float lo[3], hi[3];
        for (uint32_t axis = 0; axis < 3; ++axis) {
            lo[axis] = std::min(0.0f, s[axis]) - s[3];
            hi[axis] = std::max(0.0f, s[axis]) + s[3];
        }
        // Knees and elbows bend smoothly: the end of the thigh and upper arm at the joint and the
        // top of the shin and forearm are skinned half to each of the joint's two bones.
        DemoBoxJoint joint;
        bool bends = true;
        if (bone == kHeroThighR || bone == kHeroThighL || bone == kHeroUpperArmR || bone == kHeroUpperArmL) {
            joint.other = bone + 1;  // the shin or forearm below it
        } else if (bone == kHeroShinR || bone == kHeroShinL || bone == kHeroForearmR || bone == kHeroForearmL) {
            joint.other = uint32_t(kHeroBones[bone].parent);
            joint.highEnd = true;
        } else {
            bends = false;
        }
        joint.bind = skeleton.BindWorld(bone);
        AddDemoWalkerBox(l, bone, lo, hi, 0, bends ? &joint : nullptr);
    }
    g.lods.push_back(l);
    return g;
}

std::vector<AnimClip> HeroClips() {
    AnimClip c;
    c.name = "HeroLimbTest";
    c.duration = 1.0f;
    const std::vector<float> t = {0.0f, 0.5f, 1.0f};
    const std::vector<uint32_t> crcs = HeroBoneCRCs();
    for (uint32_t i = 0; i < kHeroBoneCount; ++i) {
        AnimClipBone b;
        if (kHeroBones[i].name != nullptr) b.name = kHeroBones[i].name;
        else b.nameCRC = crcs[i];
        b.times = t;
        for (size_t k = 0; k < t.size(); ++k) {
            b.pos.push_back({kHeroBones[i].offset[0], kHeroBones[i].offset[1], kHeroBones[i].offset[2]});
            const float angle = 1.2217305f * t[k];  // 0 to 70 degrees
            if (i == kHeroShinR || i == kHeroShinL) b.rot.push_back(HeroAxisAngle(1, 0, 0, -angle));
            else if (i == kHeroForearmR || i == kHeroForearmL) b.rot.push_back(HeroAxisAngle(1, 0, 0, angle));
            else b.rot.push_back({});
        }
        c.bones.push_back(b);
    }
    return {c};
}

namespace {

// Every vertex position (the first three floats of each vertex) and the bounding sphere scaled:
// with the bones' offsets scaled alike, the skinned boxes keep their places on the bones.
void ScaleGeometry(ModelGeometry& g, float scale) {
    for (uint32_t i = 0; i < 4; ++i) g.sphere[i] *= scale;
    for (ModelLOD& l : g.lods) {
        for (const ModelPrimitive& prim : l.prims) {
            const uint32_t stride = prim.vertexArray & 0xFFu;
            for (uint32_t v = 0; v < prim.vertexCount; ++v) {
                const size_t at = size_t(prim.vertexOffset) + size_t(v) * stride;
                if (at + 12 > l.vertices.size()) break;
                for (uint32_t k = 0; k < 3; ++k) {
                    float f = 0.0f;
                    std::memcpy(&f, &l.vertices[at + 4 * k], 4);
                    f *= scale;
                    std::memcpy(&l.vertices[at + 4 * k], &f, 4);
                }
            }
        }
    }
}

}  // namespace

HeroModelPatches WriteHeroLook(PakWriter& w, const std::string& name, uint32_t colour,
                               const std::vector<ModelBone>& extraBones, float scale) {
    HeroModelPatches p;
    PakResource skeleton;
    skeleton.name = name + "Skeleton";
    ModelHierarchy bones = HeroSkeleton();
    for (ModelBone& b : bones.bones) {
        for (uint32_t i = 12; i < 15; ++i) b.local.m[i] *= scale;
    }
    for (const ModelBone& b : extraBones) bones.bones.push_back(b);
    skeleton.body = HierarchyBody(bones);
    WriteLibrary(w, kHeroHierarchyLib, {skeleton});
    p.mesh = HeroGeometry();
    if (scale != 1.0f) ScaleGeometry(p.mesh, scale);
    if (colour != 0) {
        p.mesh.materials[0].name = name + "Material";
        p.mesh.materials[0].colour = colour;
    }
    PakResource mesh;
    mesh.name = name + "Mesh";
    mesh.body = GeometryBody(p.mesh);
    p.meshOffsetWord = w.Size() + kHeroFirstEntryOffsetWord;
    WriteLibrary(w, kHeroGeometryLib, {mesh});
    return p;
}

HeroModelPatches WriteHeroModel(PakWriter& w, const std::string& name) {
    ModelBone mover;
    mover.name = kHeroMoverBone;
    mover.parent = 0;
    HeroModelPatches p = WriteHeroLook(w, name, 0, {mover});
    std::vector<AnimClip> clips = HeroClips();
    for (const AnimClip& c : HeroAnimClips()) clips.push_back(c);
    const HeroModelPatches written = WriteHeroLookClips(w, clips);
    p.clips = written.clips;
    p.clipPatches = written.clipPatches;
    std::vector<PakResource> cues = HeroAnimCues();
    for (const PakResource& c : HeroCombatCues()) cues.push_back(c);
    WriteLibrary(w, kHeroCueLib, cues);
    WriteLibrary(w, kHeroTreeLib, HeroAnimTrees());
    return p;
}

HeroModelPatches WriteHeroLookClips(PakWriter& w, const std::vector<AnimClip>& clips) {
    HeroModelPatches p;
    for (const AnimClip& c : clips) {
        PakStreamedEntry e;
        e.name = c.name;
        e.crc = c.crc;
        e.body = AnimBody(c);
        e.streamed = AnimStreamedChunk(c);
        e.preload = 1;
        p.clips.push_back(e);
    }
    p.clipPatches = WriteStreamedLibrary(w, kHeroAnimLib, p.clips);
    return p;
}

void WriteHeroLookAnims(PakWriter& w, const std::vector<PakResource>& cues, const std::vector<PakResource>& trees) {
    if (!cues.empty()) WriteLibrary(w, kHeroCueLib, cues);
    if (!trees.empty()) WriteLibrary(w, kHeroTreeLib, trees);
}

void WriteHeroModelStreamed(PakWriter& w, const HeroModelPatches& patches) {
    if (patches.meshOffsetWord != 0) {
        w.PatchU32(patches.meshOffsetWord, uint32_t(w.Size()));
        WriteGeometryStreamed(w, patches.mesh);
    }
    WriteStreamedData(w, patches.clips, patches.clipPatches);
}

}  // namespace tools
