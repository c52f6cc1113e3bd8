// The area demos' zones and logic objects.
#include "Tools/MakeDemo/AreaObjects.h"

#include "GameAssets/GameLogic/Common/FX/FX3dObj.h"
#include "Tools/Lib/GameObjFixtures/GameObjKindFixtures.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameObjFixtures/TriggerBlocks.h"
#include "Tools/Lib/colmapwriter/ColVolumeWriter.h"
#include "Tools/Lib/animwriter/AnimWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace arena {

// Builds the pieces the area demos are made of: zones and their triggers, logic objects, placed
// models, collision shapes, splines, meshes and clips. The object builders mostly return a
// finished record by value, with positions counted from the area's start. A zone is made first,
// then centred, and only then given to its trigger, which copies its position. Meshes and clips
// are written in two passes that share a patches structure: the library pass notes where each
// offset belongs, and the streamed pass writes the data and fills the offsets in. A zone outside
// its area aborts the tool.
tools::PakGameObj ZoneObject(const std::string& name, const Area& area, float minX, float maxX, float minZ, float maxZ,
                             float baseY, float height) {
    if (!Inside(area, minX, maxX, minZ, maxZ)) {
        std::fprintf(stderr, "MakeDemo: zone %s reaches out of its area %s\n", name.c_str(), area.name);
        std::abort();
    }
    tools::PakGameObj o;
    o.name = name;
    o.type = 262;
    // A zone on the ground reaches a little below it: a hero standing there, whose height trembles
    // by millimetres, stays inside.
    if (baseY == 0.0f) {
        // The base drops by the same amount as the height grows, so the top stays where the caller
        // put it. Zones with any other base are left alone.
        o.position[1] = -kZoneFloorDepth;
        height += kZoneFloorDepth;
    }
    o.zone.height = height;
    // The corners go round the rectangle, each sharing one edge with the next.
    o.zone.points = {{minX, baseY, minZ}, {maxX, baseY, minZ}, {maxX, baseY, maxZ}, {minX, baseY, maxZ}};
    return o;
}

tools::PakGameObj CrossZone(const std::string& name, const Area& area, float z0, float z1, float baseY, float height) {
    return ZoneObject(name, area, area.minX, area.maxX, area.startZ + z0, area.startZ + z1, baseY, height);
}

// Expects x and z positions of 0, with the points holding area coordinates. The position then
// becomes the middle of the bounds and the points become offsets from it: z from 124 to 126 gives
// position 125 and offsets -1 and 1. The zone covers the same ground as before, and y is
// untouched.
tools::PakGameObj Centred(tools::PakGameObj zone) {
    // The bounds below start from the first point, so there has to be one.
    if (zone.zone.points.empty()) return zone;
    float lo[2] = {zone.zone.points[0][0], zone.zone.points[0][2]}, hi[2] = {lo[0], lo[1]};
    for (const auto& p : zone.zone.points) {
        lo[0] = std::min(lo[0], p[0]), hi[0] = std::max(hi[0], p[0]);
        lo[1] = std::min(lo[1], p[2]), hi[1] = std::max(hi[1], p[2]);
    }
    const float cx = (lo[0] + hi[0]) * 0.5f - zone.position[0], cz = (lo[1] + hi[1]) * 0.5f - zone.position[2];
    zone.position[0] += cx;
    zone.position[2] += cz;
    for (auto& p : zone.zone.points) p[0] -= cx, p[2] -= cz;
    return zone;
}

// Links to the zone by CRC: its own if set, otherwise the one made from its name. The position is
// copied, so a zone centred afterwards would leave its trigger behind.
tools::PakGameObj HeroZoneTrigger(const std::string& name, const tools::PakGameObj& zone,
                                  const tools::TriggerActions& enter, const tools::TriggerActions& exit, bool once) {
    tools::ZoneTriggerBlock z;
    z.zoneCRC = zone.crc != 0 ? zone.crc : tools::PakCrc(zone.name);
    z.once = once;
    z.enter = enter;
    z.exit = exit;
    tools::PakGameObj o;
    o.name = name;
    for (int i = 0; i < 3; ++i) o.position[i] = zone.position[i];
    o.hasLogic = true;
    o.logic.className = "ZoneTrigger";
    o.logic.hasParamBlock = true;
    o.logic.paramBlock = {0xFFFFFFFFu, tools::PakParamBlock::Blob(z.Bytes())};
    return o;
}

// Adds a pair, the pad and then its trigger, named by adding "Trigger" to the pad's name. Entering
// sends one action with a single parameter to `target`.
void AddPadTrigger(std::vector<tools::PakGameObj>& objects, const std::string& name, const Area& area, float z0, float z1,
                   uint32_t target, uint32_t action, uint32_t param) {
    objects.push_back(Centred(CrossZone(name, area, z0, z1)));
    objects.push_back(HeroZoneTrigger(name + "Trigger", objects.back(), {{target, action, {param}}}));
}

// One blender and one leaf carrying `node`. The blender's CRC comes from the tree's name plus
// "Root", so it changes with the name.
tools::PakResource OneNodeTree(const std::string& name, uint32_t node) {
    tools::AnimTreeDef def;
    def.blenders = {{tools::PakCrc(name + "Root"), 1, 0, 1, 1.0f}};
    def.leaves = {{node, 0, 0, "", 0}};
    def.links = {{0, 1}};
    tools::PakResource tree;
    tree.name = name;
    tree.body = tools::AnimTreeBody(def);
    return tree;
}

// `at` is a direction, not a point, and needs no unit length, but it must have a horizontal part,
// since `side` divides by `flat`. For (0, 0, 1) the rows are side (1, 0, 0), up (0, 1, 0) and
// forward (0, 0, 1).
void LookAlong(tools::PakGameObj& o, const float at[3]) {
    // Record words are raw 32-bit values, so a float is passed as its bit pattern: 1.0 goes in as
    // 0x3F800000.
    auto bits = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        return u;
    };
    const float flat = std::sqrt(at[0] * at[0] + at[2] * at[2]);
    const float len = std::sqrt(at[0] * at[0] + at[1] * at[1] + at[2] * at[2]);
    const float side[3] = {at[2] / flat, 0.0f, -at[0] / flat};
    const float fwd[3] = {at[0] / len, at[1] / len, at[2] / len};
    // up = forward x side
    const float up[3] = {fwd[1] * side[2] - fwd[2] * side[1], fwd[2] * side[0] - fwd[0] * side[2],
                         fwd[0] * side[1] - fwd[1] * side[0]};
    for (uint32_t k = 0; k < 3; ++k) {
        // Rows start 16 bytes apart but only 12 are filled; the fourth word of each keeps what the
        // record has.
        o.recordWords.push_back({0 + 4 * k, bits(side[k])});
        o.recordWords.push_back({16 + 4 * k, bits(up[k])});
        o.recordWords.push_back({32 + 4 * k, bits(fwd[k])});
    }
}

// The offsets come in the order ahead, east, up, unlike MeshModel's east, up, ahead. All are
// floats, so the compiler won't notice a swap.
tools::PakGameObj AreaLogic(const std::string& name, const Area& area, const std::string& className,
                            const std::vector<uint8_t>& block, float ahead, float east, float up) {
    tools::PakGameObj o;
    o.name = name;
    o.position[0] = area.startX + east;
    o.position[1] = up;
    o.position[2] = area.startZ + ahead;
    return WithLogic(o, className, block);
}

tools::PakGameObj MeshModel(const std::string& name, const Area& area, const char* mesh, float east, float up, float ahead) {
    tools::PakGameObj o;
    o.name = name;
    o.type = 258;
    o.infoVersion = 18;
    o.position[0] = area.startX + east, o.position[1] = up, o.position[2] = area.startZ + ahead;
    // This assignment replaces the whole list, so words for the orientation must be added
    // afterwards, as PlacedModel does. The mesh's CRC goes into the record and the reference list,
    // and the two have to agree.
    o.recordWords = {{80, 0xFFFFFFFFu}, {84, tools::PakCrc(mesh)}};
    o.refResources = {{3, tools::PakCrc(mesh)}};
    return o;
}

// Call it once per object: the counts are fixed at 1, while the volume data is appended to.
void AddBoxBody(tools::PakGameObj& o, float hx, float hy, float hz, float up) {
    o.hasPhysic = true;
    o.physic.bodyFlags = 0;
    o.physic.physicDistance = 50.0f;
    o.physic.hasVolumes = true;
    o.physic.volumeCount = 1;
    o.physic.volumeEntries = 1;
    tools::ColVolume box;
    box.a = hx, box.b = hy, box.c = hz;
    box.local[13] = up;
    tools::AppendColVolume(o.physic.volumeData, box);
}

// Works on its own copy, so position, type and record words set earlier carry over. An empty block
// means no parameter block at all.
tools::PakGameObj WithLogic(tools::PakGameObj o, const std::string& className, const std::vector<uint8_t>& block) {
    o.hasLogic = true;
    o.logic.className = className;
    if (!block.empty()) {
        o.logic.hasParamBlock = true;
        o.logic.paramBlock = {0xFFFFFFFFu, tools::PakParamBlock::Blob(block)};
    }
    return o;
}

namespace {

// A one-material box from lo to hi skinned whole to `bone`.
tools::ModelGeometry BoxMesh(const char* material, uint32_t colour, uint32_t bone, const float lo[3], const float hi[3],
                             const float sphere[4], bool shaded) {
    tools::ModelGeometry g;
    for (int i = 0; i < 4; ++i) g.sphere[i] = sphere[i];
    g.distances[1] = g.distances[2] = g.distances[3] = 4000.0f;
    tools::ModelMaterial m;
    m.name = material;
    m.flags = 0x800;
    m.colour = colour;
    m.shaded = shaded;
    g.materials.push_back(m);
    tools::ModelLOD l;
    tools::AddDemoWalkerBox(l, bone, lo, hi, 0);
    // Taken after the box is added, so that it counts the box's primitives.
    l.groups[0] = uint32_t(l.prims.size());
    g.lods.push_back(l);
    return g;
}

}  // namespace

// Unshaded and on bone 0. The sphere sits at the box's middle with the box's height as radius:
// from (-1, 0, -1) to (1, 2, 1) that is centre (0, 1, 0) and radius 2.
tools::ModelGeometry BoxGeometry(const char* material, uint32_t colour, const float lo[3], const float hi[3]) {
    const float sphere[4] = {0.5f * (lo[0] + hi[0]), 0.5f * (lo[1] + hi[1]), 0.5f * (lo[2] + hi[2]), hi[1] - lo[1]};
    return BoxMesh(material, colour, 0, lo, hi, sphere, false);
}

// Returns the index to pass on as `material`, valid for this map only. The stored id is one
// higher: the first material has id 1 and index 0.
uint32_t YardMaterial(tools::ColMapData& map, const std::string& name, uint32_t mask) {
    map.materials.push_back(
        tools::ColMapMaterial{tools::PakCrc(name), uint16_t(map.materials.size() + 1), 0, mask, 0.6f, 0.0f, 0.0f});
    return uint32_t(map.materials.size() - 1);
}

void YardBox(tools::ColMapData& map, uint32_t material, float xa, float ya, float za, float xb, float yb, float zb) {
    const float lo[3] = {xa, ya, za}, hi[3] = {xb, yb, zb};
    tools::AddColMapBox(map, lo, hi, material);
}

// Needs z1 above z0, or the sphere's radius turns negative. From 0 to 10 with 3 nodes, they land
// at 0, 5 and 10, and the sphere has centre z 5 and radius 5.
tools::PakGameObj LineSpline(const std::string& name, float x, float y, float z0, float z1, uint32_t nodes) {
    // With fewer than two nodes, the division by `nodes - 1` below would break.
    nodes = nodes < 2 ? 2 : nodes;
    tools::PakGameObj spline;
    spline.name = name;
    spline.type = 263;
    tools::PakSpline sp;
    sp.subdivisions = 8;
    sp.nodeCount = nodes;
    sp.sphereCentre = {x, y, 0.5f * (z0 + z1)};
    sp.sphereRadius = 0.5f * (z1 - z0);
    spline.recordTail = tools::SplineRecordTail(sp);
    for (uint32_t i = 0; i < nodes; ++i) {
        const float z = z0 + (z1 - z0) * float(i) / float(nodes - 1);
        spline.infoSubChunks.push_back(tools::SplineNodeSubChunk({x, y, z - 1.0f}, {x, y, z}, {x, y, z + 1.0f}));
    }
    return spline;
}

// The entry and its block share the caller's CRC; it is not worked out from `name`.
tools::PakParamEntry BlockEntry(const char* name, uint32_t crc, const std::vector<uint8_t>& bytes) {
    tools::PakParamEntry e;
    e.header.name = name;
    e.header.crc = crc;
    e.blocks.push_back({crc, tools::PakParamBlock::Blob(bytes)});
    return e;
}

// Adds to `patches`, so several calls can share one. Mesh and offset word are pushed together
// because the streamed pass pairs them by index.
void WriteMeshes(tools::PakWriter& w, const std::vector<std::pair<std::string, tools::ModelGeometry>>& meshes,
                 MeshPatches& patches) {
    for (const auto& [name, geometry] : meshes) {
        patches.meshes.push_back(geometry);
        patches.offsetWords.push_back(tools::WriteGeometryLibrary(w, name, geometry));
    }
}

void WriteMeshesStreamed(tools::PakWriter& w, const MeshPatches& patches) {
    for (size_t i = 0; i < patches.meshes.size(); ++i) {
        // The writer's size is the data's start only until the data is written, so the patch comes
        // first.
        w.PatchU32(patches.offsetWords[i], uint32_t(w.Size()));
        tools::WriteGeometryStreamed(w, patches.meshes[i]);
    }
}

// Shaded, skinned to the given bone, with a sphere on the vertical axis that the caller sizes
// instead of one taken from the box.
tools::ModelGeometry BoxGeometry(const char* material, uint32_t colour, uint32_t bone, const float lo[3], const float hi[3],
                                 float sphereY, float radius) {
    const float sphere[4] = {0.0f, sphereY, 0.0f, radius};
    return BoxMesh(material, colour, bone, lo, hi, sphere, true);
}

// Start with no clips in `patches`: the library is written from the whole list and `clipPatches`
// is replaced, so a second call would write the earlier clips again.
void WriteClips(tools::PakWriter& w, const std::vector<tools::AnimClip>& clips, AnimatedModelPatches& patches) {
    constexpr uint32_t kAnimLib = 6;
    for (const tools::AnimClip& c : clips) {
        tools::PakStreamedEntry e;
        e.name = c.name;
        e.body = tools::AnimBody(c);
        e.streamed = tools::AnimStreamedChunk(c);
        e.preload = 1;
        patches.clips.push_back(e);
    }
    patches.clipPatches = tools::WriteStreamedLibrary(w, kAnimLib, patches.clips);
}

// Run it after both WriteMeshes and WriteClips, which fill the two halves of `patches`.
void WriteAnimatedModelStreamed(tools::PakWriter& w, const AnimatedModelPatches& patches) {
    WriteMeshesStreamed(w, patches.meshes);
    tools::WriteStreamedData(w, patches.clips, patches.clipPatches);
}

tools::PakGameObj PlacedModel(const Area& area, const std::string& name, const char* mesh, float east, float up, float ahead,
                              bool back) {
    auto bits = [](float f) {
        uint32_t w;
        std::memcpy(&w, &f, 4);
        return w;
    };
    tools::PakGameObj o = MeshModel(name, area, mesh, east, up, ahead);
    if (back) {
        // A half turn about the vertical axis: x and z change sign together, so the model is
        // turned and not mirrored. Without `back` no orientation words are added.
        const float rows[3][3] = {{-1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, -1.0f}};
        for (uint32_t row = 0; row < 3; ++row) {
            for (uint32_t k = 0; k < 3; ++k) o.recordWords.push_back({16 * row + 4 * k, bits(rows[row][k])});
        }
    }
    return o;
}

// Shows at once, holds for `full` and fades over 0.05, so a `full` of 0.5 lasts 0.55 in all.
tools::PakGameObj EffectTemplate(const Area& area, const std::string& name, const char* mesh, float full, float east, float up,
                                 float ahead) {
    tools::PakGameObj o = PlacedModel(area, name, mesh, east, up, ahead);
    o.flags = 0;
    tools::ParamBlockBuilder b(FX3dObj::kBlockSize);
    b.F32(FX3dObj::kOffFadeIn, 0.0f);
    b.F32(FX3dObj::kOffFull, full);
    b.F32(FX3dObj::kOffFadeOut, 0.05f);
    b.U32(FX3dObj::kOffAnimation, 0xFFFFFFFFu);
    b.U32(FX3dObj::kOffLeaveOnReset, 0);
    return WithLogic(o, "FX3dObj", b.Bytes());
}

void UpTri(tools::ColMapData& map, uint32_t material, const float a[3], const float b[3], const float c[3]) {
    tools::ColMapTri t;
    const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    // This is the y part of u x v; when it isn't positive, b and c trade places so that the normal
    // points up. For a (0, 0, 0), b (1, 0, 0), c (0, 0, 1) it is -1, and the triangle is stored as
    // a, c, b.
    const bool up = u[2] * v[0] - u[0] * v[2] > 0.0f;
    for (int k = 0; k < 3; ++k) t.v[0][k] = a[k], t.v[1][k] = (up ? b : c)[k], t.v[2][k] = (up ? c : b)[k];
    t.material = material;
    map.tris.push_back(t);
}

}  // namespace arena
