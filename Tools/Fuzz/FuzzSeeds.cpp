// fuzzseeds DEMO_DIR OUT_DIR: writes the seed corpora of the fuzz targets (OUT_DIR/<target>/)
// from the demo packages and the fixture writers, in the form each target reads its input.
// Seeds stay small: a package larger than kMaxPackage is written without its large chunks and
// its streamed data, and chunk payloads larger than kMaxPart are left out.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "Engine/Loading/CMChunkTypes.h"
#include "Engine/Graphics/GRImp.h"
#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/GameObjFixtures/GameObjKindFixtures.h"
#include "Tools/Lib/GameObjFixtures/ParticleFixtures.h"
#include "Tools/Lib/PakFixtures/FoliageFixtures.h"
#include "Tools/Lib/PakFixtures/LevelFixtures.h"
#include "Tools/Lib/PakFixtures/OctreeFixtures.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Fuzz/SaveImageSeeds.h"
#include "Tools/Lib/PakWriter/HostFile.h"
#include "Tools/Lib/ToolSupport/ToolHelp.h"
#include "Tools/Fuzz/FuzzAudioSeeds.h"
#include "Tools/Fuzz/LogicParamSeeds.h"
#include "Tools/Fuzz/PathSearchSeeds.h"
#include "Tools/Fuzz/TexResSeeds.h"
#include "Tools/Lib/ModelWriter/ModelWriter.h"
#include "Tools/Lib/animwriter/AnimWriter.h"
#include "Tools/Lib/animwriter/CutsceneWriter.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"
#include "Tools/Lib/colmapwriter/ColVolumeWriter.h"
#include "Tools/Lib/colmapwriter/HullWriter.h"
#include "Tools/Lib/GameObjFixtures/NodeMapBlocks.h"

namespace {

constexpr size_t kMaxPackage = 8192;
constexpr size_t kMaxPart = 4096;
// Environments and grids are larger than library parts: the demo's level fits.
constexpr size_t kMaxPackageChunk = 16384;

// The fuzz target that loads a top-level chunk of this type as a package's one chunk, or null
// (string tables have a target of their own, seeded below).
const char* PackageChunkTarget(uint32_t type) {
    switch (type) {
        case kChunk_LanguageMap: return "fuzz_language_map";
        case kChunk_EngineTexts: return "fuzz_engine_texts";
        case kChunk_LightGrids: return "fuzz_light_grids";
        case kChunk_Environments: return "fuzz_environments";
        case kChunk_OfflineCacheData: return "fuzz_offline_cache";
        case kChunk_ParamBlockNames: return "fuzz_param_block_names";
        default: return nullptr;
    }
}

struct Chunk {
    uint32_t type;
    uint16_t version;
    size_t payload;  // offset of the payload
    uint32_t size;
};

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The chunks of a chunk list in [from, to).
std::vector<Chunk> ChunksIn(const std::vector<uint8_t>& b, size_t from, size_t to) {
    std::vector<Chunk> out;
    while (from + 12 <= to) {
        Chunk c{Le32(b, from), uint16_t(b[from + 4] | b[from + 5] << 8), from + 12, Le32(b, from + 8)};
        if (c.payload + c.size > to) break;
        out.push_back(c);
        from = c.payload + c.size;
    }
    return out;
}

// Every chunk header found anywhere whose type and version match and whose payload fits.
std::vector<Chunk> Find(const std::vector<uint8_t>& b, uint32_t type, uint16_t version) {
    std::vector<Chunk> out;
    for (size_t i = 0; i + 12 <= b.size(); ++i) {
        if (Le32(b, i) != type || (b[i + 4] | b[i + 5] << 8) != version || b[i + 6] || b[i + 7]) continue;
        const uint32_t size = Le32(b, i + 8);
        if (i + 12 + size <= b.size()) out.push_back({type, version, i + 12, size});
    }
    return out;
}

std::vector<uint8_t> Payload(const std::vector<uint8_t>& b, const Chunk& c) {
    return std::vector<uint8_t>(b.begin() + long(c.payload), b.begin() + long(c.payload + c.size));
}

// The chunk with its header.
std::vector<uint8_t> Whole(const std::vector<uint8_t>& b, const Chunk& c) {
    return std::vector<uint8_t>(b.begin() + long(c.payload - 12), b.begin() + long(c.payload + c.size));
}

// A sub-chunk as a reader meets it: its 12-byte header, then the payload.
std::vector<uint8_t> SubChunkBytes(const tools::PakSubChunk& s) {
    tools::PakWriter w;
    w.Begin(s.type, s.version);
    w.Bytes(s.payload.data(), s.payload.size());
    w.End();
    return w.Data();
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return true;
}

bool gFailed = false;

void Write(const std::string& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
    mkdir(dir.c_str(), 0755);
    const std::string path = dir + "/" + name;
    if (!tools::WriteHostFile(path, bytes.data(), bytes.size())) gFailed = true;
}

std::vector<uint8_t> Prefixed(uint8_t first, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> out{first};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// A package cut to the seed size: the file header, then the top-level chunks before its
// streamed data whose payload is at most kMaxPart, and the streamed data chunk when small. The
// header's size word (when set) follows the new length.
std::vector<uint8_t> Trimmed(const std::vector<uint8_t>& b) {
    std::vector<uint8_t> out(b.begin(), b.begin() + 12);
    for (const Chunk& c : ChunksIn(b, 12, b.size())) {
        if (c.size <= kMaxPart) {
            const std::vector<uint8_t> whole = Whole(b, c);
            out.insert(out.end(), whole.begin(), whole.end());
        }
        if (c.type == kChunk_DiscardableData) break;
    }
    if (Le32(b, 8) != 0) {
        const uint32_t rest = uint32_t(out.size() - 12);
        for (int k = 0; k < 4; ++k) out[8 + size_t(k)] = uint8_t(rest >> (8 * k));
    }
    return out;
}

// The seeds taken from the demo packages: whole (or trimmed) packages, object chunks, one
// resource library of each chunk type, parameter blocks and logic code, HUD window libraries
// and foliage chunks.
bool PackageSeeds(const std::string& demo, const std::string& out) {
    const char* const packages[] = {"Main", "Level", "Common", "DemoLevel", "HudDemo", "StreamLevel", "TexDemo"};
    std::vector<bool> libraryTypes(64, false);
    std::set<uint32_t> blocks, codes;  // payload sizes taken
    for (const char* name : packages) {
        std::vector<uint8_t> b;
        if (!ReadFile(demo + "/Data/" + name + ".pak", b) || b.size() < 12) {
            std::fprintf(stderr, "fuzzseeds: cannot read %s/Data/%s.pak\n", demo.c_str(), name);
            return false;
        }
        const std::string base = name;
        const uint8_t mainFlag = base == "Main" ? 1 : 0;
        const std::vector<uint8_t> package = b.size() <= kMaxPackage ? b : Trimmed(b);
        const std::string packageName = b.size() <= kMaxPackage ? base : base + "-trimmed";
        if (package.size() <= kMaxPackage) {
            Write(out + "/fuzz_chunk_reader", packageName, package);
            Write(out + "/fuzz_package", packageName, Prefixed(mainFlag, package));
            Write(out + "/fuzz_package_load", packageName, Prefixed(mainFlag, package));
        }
        for (const Chunk& c : ChunksIn(b, 12, b.size())) {
            if (c.type == kChunk_DiscardableData) break;  // the streamed data: no libraries after it
            // The package's own chunks, each for the target that loads it as a package's one chunk
            // (its version first).
            if (const char* target = PackageChunkTarget(c.type); target && c.size <= kMaxPackageChunk) {
                Write(out + "/" + target, base, Prefixed(uint8_t(c.version), Payload(b, c)));
            }
            if (c.size == 0 || c.size > kMaxPart) continue;
            const std::vector<uint8_t> payload = Payload(b, c);
            if (c.type == kChunk_StringTableLib) Write(out + "/fuzz_string_tables", base, payload);
            if (c.type == kChunk_GameObjects) {
                Write(out + "/fuzz_object_chunk", base, payload);
            } else if (c.type == kChunk_HUDWindowLib) {
                Write(out + "/fuzz_hud_library", base, payload);
            } else if (c.type == kChunk_Foliage) {
                Write(out + "/fuzz_foliage", base, payload);
            } else if (c.type != kChunk_PackageHeader && c.type != kChunk_PackageList && c.type < 64 && !libraryTypes[c.type]) {
                libraryTypes[c.type] = true;
                Write(out + "/fuzz_resource_library", base + "-" + std::to_string(c.type), Prefixed(uint8_t(c.type), payload));
            }
        }
        // The environments' collision maps, and the collision volumes of objects' physics chunks
        // (their record count, then the records after the CRC table).
        for (const Chunk& c : Find(b, 3004, 4)) {
            if (c.size <= kMaxPackageChunk) Write(out + "/fuzz_collision_map", base + "-" + std::to_string(c.payload), Payload(b, c));
        }
        std::set<std::vector<uint8_t>> volumes;
        for (const Chunk& c : Find(b, 503, 1)) {
            const std::vector<Chunk> parts = ChunksIn(b, c.payload, c.payload + c.size);
            if (parts.size() < 2 || parts[1].type != 2 || parts[1].size < 8) continue;
            const uint32_t count = Le32(b, parts[1].payload);
            const uint64_t table = 8 + uint64_t(count) * 8;
            if (count > 255 || table > parts[1].size) continue;
            std::vector<uint8_t> seed{uint8_t(count)};
            seed.insert(seed.end(), b.begin() + long(parts[1].payload + table), b.begin() + long(parts[1].payload + parts[1].size));
            if (volumes.insert(seed).second) {
                Write(out + "/fuzz_collision_volumes", base + "-" + std::to_string(volumes.size()), seed);
            }
        }
        // Parameter blocks and logic code: three of each, of different sizes.
        for (const Chunk& c : Find(b, 5009, 1)) {
            if (blocks.size() < 3 && c.size <= kMaxPart && !blocks.count(c.size)) {
                Write(out + "/fuzz_param_block", base + "-block-" + std::to_string(blocks.size()), Prefixed(0x11, Payload(b, c)));
                blocks.insert(c.size);
            }
        }
        for (const Chunk& c : Find(b, 5001, 1)) {
            if (codes.size() < 3 && c.size <= kMaxPart && !codes.count(c.size)) {
                Write(out + "/fuzz_param_block", base + "-code-" + std::to_string(codes.size()), Prefixed(0x10, Payload(b, c)));
                codes.insert(c.size);
            }
        }
    }
    // The demo's package commands, as the debug script reader meets them.
    std::vector<uint8_t> script;
    if (ReadFile(demo + "/Debug/PackageScript.txt", script)) Write(out + "/fuzz_package_script", "demo.txt", script);
    return true;
}

// String table libraries of timed sub-strings (the payload of chunk 18): lines with and without
// an end time (-1), a sub-string ending before its start, a row without sub-strings, and a
// dozen short sub-strings of one row.
void StringTableSeeds(const std::string& out) {
    tools::PakStringTable t;
    t.name = "Timed";
    t.rows.push_back({"Speech", {u"ONE", u"TWO", u"THREE"}, {{0.0f, 1.0f}, {1.0f, -1.0f}, {2.5f, 3.5f}}});
    t.rows.push_back({"Backwards", {u"A", u"B"}, {{2.0f, 1.0f}, {1.0f, 2.0f}}});
    t.rows.push_back({"Empty", {}, {}});
    tools::PakStringRow many{"Many", {}, {}};
    for (int i = 0; i < 12; ++i) {
        many.subs.push_back(std::u16string(1, char16_t(u'A' + i)));
        many.times.push_back({0.25f * float(i), 0.25f * float(i + 1)});
    }
    t.rows.push_back(many);
    tools::PakWriter w;
    tools::WriteStringTableLibrary(w, {t});
    const std::vector<uint8_t> whole = w.Data();
    Write(out + "/fuzz_string_tables", "timed", std::vector<uint8_t>(whole.begin() + 12, whole.end()));
}

// Game objects: a zone with a cube map and an object with a trail (object chunk); a zone record;
// a spline with its nodes, a light and a camera (the kinds' records).
void ObjectSeeds(const std::string& out) {
    tools::PakGameObj zone;
    zone.name = "Zone";
    zone.type = 262;
    zone.zone.points = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
    zone.zone.height = 2.0f;
    zone.zone.flags = 0x2;
    zone.infoSubChunks = {tools::ZoneCubeMapSubChunk(7, 3)};
    tools::PakGameObj trailed;
    trailed.name = "Trailed";
    trailed.infoSubChunks = {tools::TrailSubChunk(3, 4, 0, 0)};
    trailed.hasLogic = true;
    trailed.logic.className = "DemoStateCycler";
    tools::PakWriter objects;
    tools::WriteGameObjChunk(objects, {zone, trailed});
    const std::vector<uint8_t>& o = objects.Data();
    Write(out + "/fuzz_object_chunk", "fixtures", std::vector<uint8_t>(o.begin() + 12, o.end()));
    // A zone record of 104 bytes (4 points, flags 2, height 2), the split word, the points,
    // then a cube map's sub-chunks.
    std::vector<uint8_t> z(104, 0);
    z[80] = 2;
    z[84 + 3] = 0x40;  // 2.0f
    z[100] = 4;
    const std::vector<uint8_t> cube = tools::ZoneCubeMapSubChunk(7, 3).payload;
    const uint32_t split = 4 * 12;
    z.push_back(uint8_t(split));
    z.push_back(0);
    z.push_back(0);
    z.push_back(0);
    const float pts[12] = {0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1};
    for (float v : pts) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        for (int i = 0; i < 4; ++i) z.push_back(uint8_t(bits >> (8 * i)));
    }
    z.insert(z.end(), cube.begin(), cube.end());
    Write(out + "/fuzz_zone", "square-with-cube-map", z);
    for (const auto& seed : fuzz::PathSearchSeeds()) Write(out + "/fuzz_path_search", seed.first, seed.second);
    for (const auto& seed : tools::NodeMapSeeds()) Write(out + "/fuzz_node_map", seed.first, seed.second);
    // Records start with 76 bytes shared by every kind.
    tools::PakSpline spline;
    spline.nodeCount = 3;
    spline.sphereRadius = 4.0f;
    std::vector<uint8_t> s(76, 0);
    const std::vector<uint8_t> tail = tools::SplineRecordTail(spline);
    s.insert(s.end(), tail.begin(), tail.end());
    for (int i = 0; i < 3; ++i) {
        const float x = float(i) * 2.0f;
        const std::vector<uint8_t> node =
            SubChunkBytes(tools::SplineNodeSubChunk({x - 0.5f, 0, 0}, {x, float(i & 1), 0}, {x + 0.5f, 0, 0}));
        s.insert(s.end(), node.begin(), node.end());
    }
    Write(out + "/fuzz_gameobj_kinds", "spline-3-nodes", s);
    tools::PakLight light;
    light.rangeEnd = 12.0f;
    std::vector<uint8_t> l(76, 0);
    const std::vector<uint8_t> lightTail = tools::LightRecordTail(light);
    l.insert(l.end(), lightTail.begin(), lightTail.end());
    Write(out + "/fuzz_gameobj_kinds", "light", l);
    std::vector<uint8_t> c(76, 0);
    tools::PakCamera camera;
    camera.nearDistance = 0.5f;
    camera.farDistance = 100.0f;
    const std::vector<uint8_t> cameraTail = tools::CameraRecordTail(camera);
    c.insert(c.end(), cameraTail.begin(), cameraTail.end());
    Write(out + "/fuzz_gameobj_kinds", "camera", c);
}

// Models: hierarchy and geometry bodies (the geometry's streamed data after it), the materials
// inside a geometry body, and material animations.
// Collision maps (the chunk payload, as the target wraps it) and collision-volume records (the
// record count first).
void CollisionSeeds(const std::string& out) {
    for (const char* name : {"flat", "seams", "courtyard", "v3-root-leaf", "v3-tree", "v4-shapes"}) {
        tools::ColMapData d;
        if (!tools::MakeColMapFixture(name, d)) continue;
        tools::PakWriter w;
        tools::WriteColMapChunk(w, d);
        const std::vector<uint8_t>& c = w.Data();
        Write(out + "/fuzz_collision_map", name, std::vector<uint8_t>(c.begin() + 12, c.end()));
    }
    std::vector<uint8_t> v{3};
    tools::ColVolume box, ball, none;
    ball.type = 0;
    none.type = 4;
    none.crc = true;
    tools::AppendColVolume(v, box);
    tools::AppendColVolume(v, ball);
    tools::AppendColVolume(v, none);
    Write(out + "/fuzz_collision_volumes", "box-ball-none", v);
    tools::ColVolume hull;
    hull.type = 3;
    hull.hull = tools::MakeBoxHull(1.0f, 0.5f, 0.25f);
    std::vector<uint8_t> h{1};
    tools::AppendColVolume(h, hull);
    Write(out + "/fuzz_collision_volumes", "box-hull", h);
    // Hulls from the hull writer, with a capsule and a plane.
    tools::ColVolume wedge, round, capsule, plane;
    wedge.type = round.type = 3;
    wedge.hull = tools::MakeHullFromPoints(tools::WedgePoints(0.5f, 0.25f, 0.5f));
    round.hull = tools::MakeHullFromPoints(tools::RoundPoints(0.5f));
    capsule.type = 1;
    plane.type = 5;
    std::vector<uint8_t> hs{4};
    tools::AppendColVolume(hs, wedge);
    tools::AppendColVolume(hs, round);
    tools::AppendColVolume(hs, capsule);
    tools::AppendColVolume(hs, plane);
    Write(out + "/fuzz_collision_volumes", "wedge-round-capsule-plane", hs);
}

void ModelSeeds(const std::string& out) {
    Write(out + "/fuzz_geometry", "patched-arm", {0x81});
    Write(out + "/fuzz_geometry", "patched-quad-one-flip", {0x80, 0x10, 0x00, 0x01});
    Write(out + "/fuzz_geometry", "arm", Prefixed(0x01, tools::HierarchyBody(tools::SampleArm())));
    // Raw geometry: the first byte's bits 1-6 split the rest at k/64 of its length, so the
    // streamed part is padded until the split falls at the body's end.
    const tools::ModelGeometry box = tools::SampleBox();
    const std::vector<uint8_t> body = tools::GeometryBody(box);
    const std::vector<uint8_t> streamedChunk = tools::GeometryStreamedChunk(box);
    std::vector<uint8_t> streamed(streamedChunk.begin() + 12, streamedChunk.end());
    for (uint32_t k = 63; k >= 1; --k) {
        const size_t least = body.size() + streamed.size();
        size_t total = (body.size() * 64 + k - 1) / k;  // the least length whose split reaches the body's end
        if (total < least) continue;
        if (total * k / 64 != body.size()) continue;
        std::vector<uint8_t> seed = Prefixed(uint8_t(k << 1), body);
        seed.insert(seed.end(), streamed.begin(), streamed.end());
        seed.resize(1 + total, 0);
        Write(out + "/fuzz_geometry", "box", seed);
        break;
    }
    // Materials: a version-3 record with two animations, a flat-coloured one, a version-2 one.
    tools::ModelGeometry g = tools::SampleBox("SeedMaterial");
    g.materials[0].animations = 2;
    tools::ModelMaterial flat;
    flat.name = "Flat";
    flat.colour = 0x4080C0FFu;
    flat.blend = 3;
    tools::ModelMaterial old;
    old.name = "Old";
    old.recordVersion = 2;
    g.materials.push_back(flat);
    g.materials.push_back(old);
    const std::vector<uint8_t> materials = tools::GeometryBody(g);
    int n = 0;
    for (const Chunk& m : Find(materials, 801, 0)) {
        Write(out + "/fuzz_material", "material-" + std::to_string(n++), Whole(materials, m));
    }
    // A material animation of two channels: colour 0 over three keys and a second colour over two.
    tools::PakWriter a;
    a.Begin(832);
    a.Begin(1);
    a.U32(2);  // channels
    a.U32(1);  // auto-play
    a.End();
    const uint32_t keys[2] = {3, 2};
    for (uint32_t ch = 0; ch < 2; ++ch) {
        a.Begin(2);  // the channel: its header, then its keys
        a.Begin(3);
        a.U32(1);   // colour
        a.U32(ch);  // colour index
        a.U32(keys[ch]);
        a.End();
        a.Begin(4);
        for (uint32_t k = 0; k < keys[ch]; ++k) {
            a.F32(float(k) * 0.5f);
            a.U32(0);
            a.U32(0xFF102030u + k * 0x00202020u);
        }
        a.End();
        a.End();
    }
    a.End();
    Write(out + "/fuzz_material_animation", "two-channels", a.Data());
}

// Graphics parts: the render octree, occluders, foliage, particles, the vertex-shader
// container, and the texture-family loaders' inputs.
void GraphicsSeeds(const std::string& out) {
    tools::PakWriter octree;
    tools::WriteOctree(octree, tools::MakeCourtyardOctree());
    const std::vector<uint8_t>& t = octree.Data();
    Write(out + "/fuzz_octree", "courtyard", std::vector<uint8_t>(t.begin() + 12, t.end()));
    // Occluders: the primitives of an environment's occluder sub-chunk, after its leading word.
    tools::PakEnvironment env;
    env.name = "Occluded";
    env.octree = env.collisionMap = env.soundOcclusion = env.navMesh = false;
    env.occluderCRCs = {1, 2};
    tools::PakWriter e;
    tools::WriteEnvironments(e, {env});
    for (const Chunk& c : Find(e.Data(), kChunk_EnvOccluders, 1)) {
        const std::vector<Chunk> subs = ChunksIn(e.Data(), c.payload, c.payload + c.size);
        if (subs.empty() || subs[0].size < 4) continue;
        const std::vector<uint8_t> part = Payload(e.Data(), subs[0]);
        Write(out + "/fuzz_occluders", "two-quads", std::vector<uint8_t>(part.begin() + 4, part.end()));
        Write(out + "/fuzz_occluders", "one-quad", std::vector<uint8_t>(part.begin() + 4, part.begin() + 4 + 68));
    }
    tools::PakFoliage fol;
    fol.firstCount = 2;
    fol.secondCount = 1;
    for (int i = 0; i < 3; ++i) {
        tools::PakFoliageInstance in;
        in.foliageIndex = uint32_t(i % 2);
        in.center[0] = float(i);
        fol.instances.push_back(in);
    }
    tools::PakWriter f;
    tools::WriteFoliageChunk(f, fol);
    Write(out + "/fuzz_foliage", "three-instances", std::vector<uint8_t>(f.Data().begin() + 12, f.Data().end()));
    // Particles: the first byte picks the type version (bit 0: 16).
    tools::PakParticleType type;
    type.frameCount = 2;
    type.frames = {tools::PakParticleFrame{0, {}}, tools::PakParticleFrame{1, {}}};
    type.frameRate = 10.0f;
    Write(out + "/fuzz_particles", "type-16", Prefixed(1, tools::ParticleTypeBody(type)));
    type.version = 15;
    Write(out + "/fuzz_particles", "type-15", Prefixed(0, tools::ParticleTypeBody(type)));
    Write(out + "/fuzz_particles", "emitter-data-9", tools::EmitterDataSubChunk(tools::PakEmitterData()).payload);
    Write(out + "/fuzz_particles", "field", tools::FieldSubChunk(tools::PakField()).payload);
    uint32_t bytes = 0;
    const uint32_t* shader = GRUberShaderData(bytes);
    const uint8_t* shaderBytes = reinterpret_cast<const uint8_t*>(shader);
    Write(out + "/fuzz_shader_container", "uber", std::vector<uint8_t>(shaderBytes, shaderBytes + bytes));
    const char* const kinds[] = {"texture", "binary-data", "font", "text-style", "curve", "motion-trail"};
    const std::vector<std::vector<uint8_t>> texres = tools::TexResFuzzSeeds();
    for (size_t i = 0; i < texres.size() && i < 6; ++i) Write(out + "/fuzz_texres_loaders", kinds[i], texres[i]);
}

}  // namespace

// Animation: every demo clip as a key-frame resource (body length, body, streamed chunk) and as
// a bare key stream; the demo's cue, tree and graph bodies.
void AnimSeeds(const std::string& out) {
    for (const tools::AnimClip& c : tools::DemoAnimClips()) {
        const std::vector<uint8_t> body = tools::AnimBody(c), streamed = tools::AnimStreamedChunk(c);
        std::vector<uint8_t> seed = {0};
        const uint32_t n = uint32_t(body.size());
        for (int b = 0; b < 4; ++b) seed.push_back(uint8_t(n >> (8 * b)));
        seed.insert(seed.end(), body.begin(), body.end());
        seed.insert(seed.end(), streamed.begin(), streamed.end());
        Write(out + "/fuzz_anim_resource", "clip-" + c.name, seed);
        Write(out + "/fuzz_anim_keystream", c.name, tools::AnimKeyStream(c));
    }
    Write(out + "/fuzz_anim_resource", "cue", Prefixed(1, tools::AnimCueBody({{"DemoAimLeft", 1, 0.5f, 0}, {"DemoAimUp", 1, 0.5f, 1}})));
    tools::AnimTreeDef t;
    t.leaves = {{10, 0, 0, "CueWalk", 9}, {11, 0, 1, "CueWave", 0}};
    t.blenders = {{20, 2, 0, 1, 1.0f}};
    t.links = {{0, 1}, {1, 1}};
    Write(out + "/fuzz_anim_resource", "tree", Prefixed(2, tools::AnimTreeBody(t)));
    Write(out + "/fuzz_anim_resource", "graph", Prefixed(3, tools::AnimGraphBody({1, 2, 3, 4, 5})));
    // Procedural records: tag index, count, then the record after its tag (size word first).
    {
        auto rec = [](uint8_t tagIndex, uint8_t count, uint32_t sizeWord, uint32_t bone, float x, float y, float z) {
            std::vector<uint8_t> b = {tagIndex, count};
            std::vector<uint8_t> r(88, 0);
            std::memcpy(r.data(), &sizeWord, 4);
            const float one = 1.0f;
            std::memcpy(r.data() + 20, &one, 4);  // speed
            std::memcpy(r.data() + 24, &one, 4);  // factor
            std::memcpy(r.data() + 48, &bone, 4);
            const uint32_t none = 0xFFFFFFFFu;
            std::memcpy(r.data() + 56, &none, 4);  // the target has no object
            const uint32_t mode = 2;
            std::memcpy(r.data() + 64, &mode, 4);
            std::memcpy(r.data() + 68, &x, 4);
            std::memcpy(r.data() + 72, &y, 4);
            std::memcpy(r.data() + 76, &z, 4);
            b.insert(b.end(), r.begin(), r.end());
            return b;
        };
        Write(out + "/fuzz_anim_proc_record", "ik-hand", rec(1, 0, 88, 7, 0.5f, 1.2f, 0.6f));
        Write(out + "/fuzz_anim_proc_record", "user", rec(9, 0, 56, 5, 0, 0, 0));
        Write(out + "/fuzz_anim_proc_record", "banking", rec(2, 0, 72, 2, 0, 0, 0));
        // Inertia: chain count, flags, size switch, then per chain a count and (bone, leash) pairs.
        Write(out + "/fuzz_anim_proc_record", "inertia", {3, 0, 0, 0, 1, 4, 10, 0, 11, 60, 12, 20, 13, 0});
    }
}

// Cutscenes: the sample resource (body length, body, streamed data) in both table versions, and
// its chunks from chunk 1 on as a streamed-chunk seed.
void CutsceneSeeds(const std::string& out) {
    for (int v3 = 0; v3 < 2; ++v3) {
        tools::CutsceneLayout layout = tools::CutsceneSampleLayout(4);
        if (v3) {
            layout.tableVersion = 3;
            layout.chunks[2].audio = layout.chunks[1].audio;
            layout.chunks.erase(layout.chunks.begin() + 1);
        }
        const std::vector<uint8_t> body = tools::CutsceneBody(layout), streamed = tools::CutsceneStreamed(layout);
        std::vector<uint8_t> seed;
        const uint32_t n = uint32_t(body.size());
        for (int b = 0; b < 4; ++b) seed.push_back(uint8_t(n >> (8 * b)));
        seed.insert(seed.end(), body.begin(), body.end());
        seed.insert(seed.end(), streamed.begin(), streamed.end());
        Write(out + "/fuzz_cutscene", v3 ? "sample-v3" : "sample-v4", seed);
        const size_t at = tools::CutsceneChunkPositions(layout)[1];
        std::vector<uint8_t> chunk = {uint8_t(v3)};
        chunk.insert(chunk.end(), streamed.begin() + long(at), streamed.end());
        Write(out + "/fuzz_cutscene_chunk", v3 ? "chunks-v3" : "chunks-v4", chunk);
    }
}

int main(int argc, char** argv) {
    constexpr char kUsage[] =
        "usage: fuzzseeds DEMO_DIR OUT_DIR\n"
        "  writes the fuzz targets' seed corpora (OUT_DIR/<target>/) from the demo packages in\n"
        "  DEMO_DIR/Data, its package script and the fixture writers\n";
    if (tools::AnswerHelp(argc, argv, kUsage)) return 0;
    if (argc != 3 || argv[1][0] == '-' || argv[2][0] == '-') return tools::RefuseUsage(kUsage);
    const std::string demo = argv[1];
    const std::string out = argv[2];
    mkdir(out.c_str(), 0755);
    if (!PackageSeeds(demo, out)) return 1;
    ObjectSeeds(out);
    CollisionSeeds(out);
    ModelSeeds(out);
    GraphicsSeeds(out);
    AnimSeeds(out);
    CutsceneSeeds(out);
    StringTableSeeds(out);
    for (const tools::NamedSeed& s : tools::AudioResourceSeeds()) Write(out + "/fuzz_audio_resource", s.first, s.second);
    for (const tools::NamedSeed& s : tools::StreamsTableSeeds()) Write(out + "/fuzz_streams_table", s.first, s.second);
    for (const tools::NamedSeed& s : tools::StreamHeaderSeeds()) Write(out + "/fuzz_stream_header", s.first, s.second);
    for (const tools::NamedSeed& s : tools::OcclusionMapSeeds()) Write(out + "/fuzz_occlusion_map", s.first, s.second);
    // The package chunks the demo packages do not carry: engine texts (three strings), an
    // offline cache payload and a parameter-block name table (name CRC, name).
    std::vector<uint8_t> texts = {1};
    for (const char* t : {"first", "second", "third"}) texts.insert(texts.end(), t, t + std::strlen(t) + 1);
    Write(out + "/fuzz_engine_texts", "three-texts", texts);
    std::vector<uint8_t> cache = {1};
    for (int i = 0; i < 300; ++i) cache.push_back(uint8_t(i * 131));
    Write(out + "/fuzz_offline_cache", "300-bytes", cache);
    Write(out + "/fuzz_param_block_names", "two-names", {1, 2, 0, 0, 0, 0x11, 0x22, 0x33, 0x44, 'S', 'p', 'e', 'e', 'd', 0,
                                                        0x55, 0x66, 0x77, 0x88, 'J', 'u', 'm', 'p', 0});
    for (const auto& s : tools::LogicParamSeeds()) Write(out + "/fuzz_logic_params", s.first, s.second);
    // Save files: a good save, an empty file and a header-only file, cut by FF 00 FF.
    const std::vector<uint8_t> saves = {5, 0, 0, 0, 'b', 'o', 'd', 'y', 0xFF, 0, 0xFF, 0xFF, 0, 0xFF, 1, 0, 0, 0};
    Write(out + "/fuzz_savegame", "three-files", saves);
    std::vector<uint8_t> full(9364, 0x5A);
    Write(out + "/fuzz_savegame", "full-size", full);
    // The game's own files: each save image behind the service's word, whole and cut short.
    for (const auto& s : tools::SaveImageSeeds()) {
        std::vector<uint8_t> file(4, 0);
        file.insert(file.end(), s.second.begin(), s.second.end());
        Write(out + "/fuzz_savegame", "game-" + s.first, file);
        if (file.size() > 3000) file.resize(3000);
        Write(out + "/fuzz_savegame", "game-cut-" + s.first, file);
    }
    for (const auto& s : tools::SaveImageSeeds()) Write(out + "/fuzz_save_image", s.first, s.second);
    return gFailed ? 1 : 0;
}
