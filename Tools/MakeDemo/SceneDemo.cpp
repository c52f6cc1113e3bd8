// The demo scene: resources and objects.
#include "Tools/MakeDemo/SceneDemo.h"

#include "Tools/Lib/animwriter/AnimWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "Tools/Lib/GameObjFixtures/GameObjKindFixtures.h"
#include "Tools/Lib/GameObjFixtures/ParticleFixtures.h"
#include "Tools/Lib/ModelWriter/DemoTextures.h"
#include "Tools/Lib/ModelWriter/ModelWriter.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/TexResFixtures/TexResFixtures.h"
#include "Tools/Lib/colmapwriter/ColVolumeWriter.h"
#include "Tools/MakeDemo/HazardsArea.h"

namespace scenedemo {

namespace {

constexpr uint32_t kHierarchyLib = 5;
constexpr uint32_t kGeometryType = 3;
constexpr uint32_t kTextureLibrary = 9;
// Material flag: the material writes depth.
constexpr uint32_t kMaterialDepthWrite = 0x800;

// The box with an opaque frame (group 0) and a translucent pane (group 2) in each LOD.
tools::ModelGeometry GlassBox() {
    tools::ModelGeometry g = tools::SampleBox("GlassFrame");
    g.materials[0].textureCRC = 0xFFFFFFFFu;
    g.materials[0].colour = 0xA0683CFFu;
    g.materials.push_back({"GlassPane", 0, 0xFFFFFFFFu});
    g.materials[1].colour = 0x60C0FF80u;
    g.materials[1].blend = 3;
    for (tools::ModelLOD& l : g.lods) {
        tools::ModelPrimitive pane = l.prims[0];
        pane.material = 1;
        l.prims.push_back(pane);
        l.groups[0] = 1;
        l.groups[2] = 1;
    }
    return g;
}

// The skinned arm in red, opaque and writing depth (the sky drawn after the opaque objects
// fills only what is still at the far plane), its quads wound both ways so that it shows from
// either side.
tools::ModelGeometry ArmGeometry() {
    tools::ModelGeometry g = tools::SampleArmGeometry();
    g.materials[0].colour = 0xD04030FFu;
    g.materials[0].flags |= kMaterialDepthWrite;
    tools::MakeStripsTwoSided(g);
    return g;
}

// The walker of Anim.pak in sand yellow, seen from both sides, with a dark red nose on the
// front of its head (the way the head faces shows as it turns toward the camera) and a tail
// along the level skeleton's tail bones, narrowing to its end.
tools::ModelGeometry WalkerGeometry() {
    tools::ModelGeometry g = tools::DemoWalkerGeometry();
    g.materials[0].colour = 0xE0B040FFu;
    g.materials[0].flags |= kMaterialDepthWrite;
    tools::ModelMaterial nose = g.materials[0];
    nose.name = "DemoWalkerNoseMaterial";
    nose.colour = 0x902018FFu;
    g.materials.push_back(nose);
    tools::ModelLOD& l = g.lods[0];
    const float noseLo[3] = {-0.035f, 0.10f, 0.09f}, noseHi[3] = {0.035f, 0.16f, 0.21f};
    tools::AddDemoWalkerBox(l, 5, noseLo, noseHi, 1);  // the head
    for (uint32_t i = 0; i < tools::kDemoWalkerTailBones; ++i) {
        const float t = 0.045f - 0.006f * float(i);
        const float lo[3] = {0.0f, -t, -t}, hi[3] = {tools::kDemoWalkerTailLink, t, t};
        tools::AddDemoWalkerBox(l, tools::kDemoWalkerTail0 + i, lo, hi, 0);
    }
    tools::MakeStripsTwoSided(g);
    return g;
}

uint32_t FloatBits(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// The crates' wood, with two material animations the scene director plays on one crate:
// "DemoCrateGlow" warms the light the wood keeps in the dark (colour 0 as 0xAARRGGBB, the dim stage) and slides
// the grain along u over 2 s; "DemoCrateCalm", queued after it, cools it back and holds (looped).
// The game ROM's crates also carry "DemoCrateDark", a flat dark brown that no primitive uses:
// the effects timeline swaps it in.
tools::ModelGeometry CrateGeometry(bool dark) {
    tools::ModelGeometry g =
        tools::DemoTexturedBox(tools::DemoTexturedMaterial("DemoCrateMaterial", "DemoCrateWoodTex", kMaterialDepthWrite, true));
    if (dark) {
        tools::ModelMaterial m;
        m.name = "DemoCrateDark";
        m.flags = kMaterialDepthWrite;
        m.colour = 0x2A1C12FFu;
        g.materials.push_back(m);
    }
    tools::ModelMatAnim glow;
    glow.name = "DemoCrateGlow";
    glow.channels.push_back({1, 0, {{0.0f, 0, {0xFF505050u}}, {1.0f, 0, {0xFFF0A040u}}, {2.0f, 0, {0xFFF0A040u}}}});
    glow.channels.push_back({0, 0, {{0.0f, 0x10, {FloatBits(0.0f), FloatBits(0.0f)}}, {2.0f, 0x10, {FloatBits(0.5f), FloatBits(0.0f)}}}});
    tools::ModelMatAnim calm;
    calm.name = "DemoCrateCalm";
    calm.channels.push_back({1, 0, {{0.0f, 0, {0xFFF0A040u}}, {1.5f, 0, {0xFF505050u}}, {3.0f, 0, {0xFF505050u}}}});
    g.materialAnimations = {{0, glow}, {0, calm}};
    return g;
}

// The game ROM's arena ground: a unit box in a flat colour shaded by the scene's lights, writing
// depth. Cool greys (never red over blue as the crates' wood is).
tools::ModelGeometry GroundGeometry(const std::string& material, uint32_t colour) {
    tools::ModelMaterial m;
    m.name = material;
    m.flags = kMaterialDepthWrite;
    m.colour = colour;
    m.shaded = true;
    return tools::DemoTexturedBox(m);
}

// A box of a flat shaded colour `size` metres wide (the geometry itself, not the object's axes,
// carries the size, so a rigid body built on it keeps an unscaled frame).
tools::ModelGeometry SizedBoxGeometry(const std::string& material, uint32_t colour, float size) {
    tools::ModelGeometry g = GroundGeometry(material, colour);
    for (tools::ModelLOD& l : g.lods) {
        for (size_t v = 0; v + tools::kDemoLitVertexStride <= l.vertices.size(); v += tools::kDemoLitVertexStride) {
            float p[3];
            std::memcpy(p, &l.vertices[v], 12);
            for (float& c : p) c *= size;
            std::memcpy(&l.vertices[v], p, 12);
        }
    }
    g.sphere[3] *= size;
    return g;
}

// A box of a flat shaded colour between two corners (the geometry carries size and offset).
tools::ModelGeometry BoxBetweenGeometry(const std::string& material, uint32_t colour, const float lo[3], const float hi[3]) {
    tools::ModelGeometry g = GroundGeometry(material, colour);
    for (tools::ModelLOD& l : g.lods) {
        for (size_t v = 0; v + tools::kDemoLitVertexStride <= l.vertices.size(); v += tools::kDemoLitVertexStride) {
            float p[3];
            std::memcpy(p, &l.vertices[v], 12);
            for (int k = 0; k < 3; ++k) p[k] = 0.5f * (lo[k] + hi[k]) + p[k] * (hi[k] - lo[k]);
            std::memcpy(&l.vertices[v], p, 12);
        }
    }
    float r = 0.0f;
    for (int k = 0; k < 3; ++k) {
        g.sphere[k] = 0.5f * (lo[k] + hi[k]);
        r += 0.25f * (hi[k] - lo[k]) * (hi[k] - lo[k]);
    }
    g.sphere[3] = std::sqrt(r);
    return g;
}

const std::vector<std::pair<std::string, tools::ModelGeometry>>& TurretGeometries() {
    auto box = [](const char* material, uint32_t colour, float x0, float y0, float z0, float x1, float y1, float z1) {
        const float lo[3] = {x0, y0, z0}, hi[3] = {x1, y1, z1};
        return BoxBetweenGeometry(material, colour, lo, hi);
    };
    // A glowing box: its flat colour unshaded (beams and flames give light rather than take it).
    auto glow = [&box](const char* material, uint32_t colour, float x0, float y0, float z0, float x1, float y1, float z1) {
        tools::ModelGeometry g = box(material, colour, x0, y0, z0, x1, y1, z1);
        for (tools::ModelMaterial& m : g.materials) m.shaded = false;
        return g;
    };
    static const std::vector<std::pair<std::string, tools::ModelGeometry>> sGeometries = {
        {kTurretBulletMesh, box("TurretBulletMaterial", 0xFFDC00FFu, -0.12f, -0.12f, -0.12f, 0.12f, 0.12f, 0.12f)},
        {kTurretTrailMesh, box("TurretTrailMaterial", 0xFFDC00FFu, -0.08f, -0.08f, -2.4f, 0.08f, 0.08f, 0.0f)},
        {kSprayBulletMesh, box("SprayBulletMaterial", 0xFFFFFFFFu, -0.08f, -0.08f, -0.08f, 0.08f, 0.08f, 0.08f)},
        {kSprayTrailMesh, box("SprayTrailMaterial", 0xFFFFFFFFu, -0.05f, -0.05f, -1.5f, 0.05f, 0.05f, 0.0f)},
        {kTurretStandMesh, box("TurretStandMaterial", 0x3C4650FFu, -0.45f, -1.0f, -0.45f, 0.45f, 0.25f, 0.45f)},
        {kTurretBarrelMesh, box("TurretBarrelMaterial", 0x14181CFFu, -0.12f, 0.1f, -0.12f, 0.12f, 0.34f, 0.9f)},
        {kTurretSparkMesh, box("TurretSparkMaterial", 0xFF8C28FFu, -0.15f, -0.15f, -0.15f, 0.15f, 0.15f, 0.15f)},
        {kTurretFlashMesh, box("TurretFlashMaterial", 0xFFF0B4FFu, -0.2f, 0.0f, 0.8f, 0.2f, 0.45f, 1.2f)},
        {kTurretWallMesh, box("TurretWallMaterial", 0xB4AA96FFu, -0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f)},
        {kSentryBeamMesh, glow("SentryBeamMaterial", 0xFF2828FFu, -0.05f, -0.05f, 0.0f, 0.05f, 0.05f, 12.0f)},
        {kSentryFlameMesh, glow("SentryFlameMaterial", 0xFF9628FFu, -0.35f, 0.3f, -0.35f, 0.35f, 5.0f, 0.35f)},
    };
    return sGeometries;
}

const std::vector<std::pair<std::string, tools::ModelGeometry>>& MineGeometries() {
    auto box = [](const char* material, uint32_t colour, float x0, float y0, float z0, float x1, float y1, float z1) {
        const float lo[3] = {x0, y0, z0}, hi[3] = {x1, y1, z1};
        return BoxBetweenGeometry(material, colour, lo, hi);
    };
    // The flash is drawn in its own colour whatever the light.
    auto flat = [&box](const char* material, uint32_t colour, float x0, float y0, float z0, float x1, float y1, float z1) {
        tools::ModelGeometry g = box(material, colour, x0, y0, z0, x1, y1, z1);
        for (tools::ModelMaterial& m : g.materials) m.shaded = false;
        return g;
    };
    static const std::vector<std::pair<std::string, tools::ModelGeometry>> sGeometries = {
        {kMineDomeMesh, box("MineDomeMaterial", 0x3A2A2AFFu, -0.3f, 0.0f, -0.3f, 0.3f, 0.25f, 0.3f)},
        {kSeekerMesh, box("SeekerMaterial", 0x28303AFFu, -0.25f, -0.25f, -0.25f, 0.25f, 0.25f, 0.25f)},
        {kSeekerBeamMesh, flat("SeekerBeamMaterial", 0xFF1E1EFFu, -0.02f, -0.02f, 0.0f, 0.02f, 0.02f, 8.0f)},
        {kRocketMesh, box("RocketMaterial", 0x4A5A32FFu, -0.08f, -0.08f, -0.3f, 0.08f, 0.08f, 0.3f)},
        {kRocketTrailMesh, box("RocketTrailMaterial", 0x8C8C8CFFu, -0.06f, -0.06f, -1.6f, 0.06f, 0.06f, -0.3f)},
        {kMineBlastMesh, flat("MineBlastMaterial", 0xFFD778FFu, -0.8f, -0.2f, -0.8f, 0.8f, 1.6f, 0.8f)},
    };
    return sGeometries;
}

// The props' yard: the lift's slate platform (2 x 0.3 x 2 m, its top 0.3 m above its origin)
// and the glow panel (2 x 2 x 0.2 m about its middle), black but for its material animation
// "GlowPanelGlow", which lights it from black to bright yellow over 1 s.
const std::vector<std::pair<std::string, tools::ModelGeometry>>& PropsGeometries() {
    static const std::vector<std::pair<std::string, tools::ModelGeometry>> sGeometries = [] {
        const float liftLo[3] = {-1.0f, 0.0f, -1.0f}, liftHi[3] = {1.0f, 0.3f, 1.0f};
        const float panelLo[3] = {-1.0f, -1.0f, -0.1f}, panelHi[3] = {1.0f, 1.0f, 0.1f};
        tools::ModelGeometry panel = BoxBetweenGeometry("GlowPanelMaterial", 0x000000FFu, panelLo, panelHi);
        tools::ModelMatAnim glow;
        glow.name = "GlowPanelGlow";
        glow.channels.push_back({1, 0, {{0.0f, 0, {0xFF000000u}}, {1.0f, 0, {0xFFFFFF00u}}}});
        panel.materialAnimations = {{0, glow}};
        return std::vector<std::pair<std::string, tools::ModelGeometry>>{
            {kPropsLiftMesh, BoxBetweenGeometry("PropsLiftMaterial", 0x5A78A0FFu, liftLo, liftHi)},
            {kGlowPanelMesh, panel},
        };
    }();
    return sGeometries;
}

// `b`'s materials and primitives appended to `a`'s (LOD by LOD; the boxes share one layout).
tools::ModelGeometry Joined(tools::ModelGeometry a, const tools::ModelGeometry& b) {
    const uint32_t materials = uint32_t(a.materials.size());
    a.materials.insert(a.materials.end(), b.materials.begin(), b.materials.end());
    for (size_t i = 0; i < a.lods.size() && i < b.lods.size(); ++i) {
        tools::ModelLOD& l = a.lods[i];
        for (tools::ModelPrimitive p : b.lods[i].prims) {
            p.material += materials;
            p.vertexOffset += uint32_t(l.vertices.size());
            p.indexOffset += uint32_t(l.indices.size());
            l.prims.push_back(p);
        }
        for (int g = 0; g < 3; ++g) l.groups[g] += b.lods[i].groups[g];
        l.vertices.insert(l.vertices.end(), b.lods[i].vertices.begin(), b.lods[i].vertices.end());
        l.indices.insert(l.indices.end(), b.lods[i].indices.begin(), b.lods[i].indices.end());
    }
    return a;
}

// The breakables' yard, every colour drawn flat (unlit) so that the crate's own colours stay
// apart from the yard's: the 1.5 m crate in saturated magenta, its cracked look (the crate with
// bright yellow splinters standing out of its front, top and sides), a yellow splinter chunk
// (0.5 x 0.12 x 0.12 m) and the dark grey wreck (a 0.4 m slab on the ground).
const std::vector<std::pair<std::string, tools::ModelGeometry>>& BreakablesGeometries() {
    static const std::vector<std::pair<std::string, tools::ModelGeometry>> sGeometries = [] {
        auto flat = [](const char* material, uint32_t colour, float x0, float y0, float z0, float x1, float y1, float z1) {
            const float lo[3] = {x0, y0, z0}, hi[3] = {x1, y1, z1};
            tools::ModelGeometry g = BoxBetweenGeometry(material, colour, lo, hi);
            for (tools::ModelMaterial& m : g.materials) m.shaded = false;
            return g;
        };
        constexpr uint32_t kMagenta = 0xFF00FFFFu, kYellow = 0xFFF028FFu, kWreck = 0x585858FFu;
        const float h = 0.5f * kCrateSize;
        tools::ModelGeometry whole = flat("CrateMaterial", kMagenta, -h, -h, -h, h, h, h);
        for (int i = 0; i < 4; ++i) whole.subModels.push_back({tools::PakCrc(kCrateCrackedMesh), 0xFFFFFFFFu, 0xFFFFFFFFu, 1u});
        // The splinters start on the crate's top corners, clear of its body.
        for (int i = 0; i < 4; ++i) {
            whole.subModels.push_back({tools::PakCrc(kCrateSplinterMesh), 0xFFFFFFFFu, 0xFFFFFFFFu, 0u,
                                       {(i & 1) != 0 ? 0.45f : -0.45f, h + 0.35f, (i & 2) != 0 ? 0.45f : -0.45f}});
        }
        tools::ModelGeometry cracked = flat("CrateCrackedMaterial", kMagenta, -h, -h, -h, h, h, h);
        // The splinters: planks standing a little out of the faces, so they are drawn over them.
        const float s = h + 0.06f;
        cracked = Joined(cracked, flat("CrateSplinterMaterial", kYellow, -0.6f, -0.1f, -s, 0.5f, 0.15f, -h + 0.02f));
        cracked = Joined(cracked, flat("CrateSplinterMaterial", kYellow, -0.2f, -0.6f, -s, 0.05f, 0.45f, -h + 0.02f));
        cracked = Joined(cracked, flat("CrateSplinterMaterial", kYellow, -0.5f, h - 0.02f, -0.1f, 0.55f, s, 0.12f));
        cracked = Joined(cracked, flat("CrateSplinterMaterial", kYellow, -s, -0.3f, -0.5f, -h + 0.02f, -0.05f, 0.4f));
        cracked = Joined(cracked, flat("CrateSplinterMaterial", kYellow, h - 0.02f, 0.1f, -0.4f, s, 0.35f, 0.5f));
        return std::vector<std::pair<std::string, tools::ModelGeometry>>{
            {kCrateWholeMesh, whole},
            {kCrateCrackedMesh, cracked},
            {kCrateSplinterMesh, flat("CrateChunkMaterial", kYellow, -0.25f, -0.06f, -0.06f, 0.25f, 0.06f, 0.06f)},
            {kCrateWreckMesh, flat("CrateWreckMaterial", kWreck, -h, -h, -h, h, -h + 0.4f, h)},
        };
    }();
    return sGeometries;
}

// The treasure yard: a violet gem crystal 0.5 m wide and 1 m tall, a 0.4 m golden block, a green
// totem 0.4 m wide and 1 m tall (each about its middle), and the 0.25 m bright yellow essence orb.
const std::vector<std::pair<std::string, tools::ModelGeometry>>& TreasureGeometries() {
    static const std::vector<std::pair<std::string, tools::ModelGeometry>> sGeometries = [] {
        const float gemLo[3] = {-0.25f, -0.5f, -0.25f}, gemHi[3] = {0.25f, 0.5f, 0.25f};
        const float totemLo[3] = {-0.2f, -0.5f, -0.2f}, totemHi[3] = {0.2f, 0.5f, 0.2f};
        return std::vector<std::pair<std::string, tools::ModelGeometry>>{
            {kTreasureGemMesh, BoxBetweenGeometry("TreasureGemMaterial", 0xA040E0FFu, gemLo, gemHi)},
            {kTreasureGoldMesh, SizedBoxGeometry("TreasureGoldMaterial", 0xFFC820FFu, 0.4f)},
            {kTreasureTotemMesh, BoxBetweenGeometry("TreasureTotemMaterial", 0x30B050FFu, totemLo, totemHi)},
            {kEssenceOrbMesh, SizedBoxGeometry("EssenceOrbMaterial", 0xFFFF40FFu, 0.25f)},
        };
    }();
    return sGeometries;
}

// The hazards' yard: the barrier panel (6 x 3 x 0.2 m about its middle), a glowing cyan nothing
// else in the yard uses, fading to black as it switches off ("BarrierFade"), carrying the tuning
// block the field reads.
const std::vector<std::pair<std::string, tools::ModelGeometry>>& HazardsGeometries() {
    static const std::vector<std::pair<std::string, tools::ModelGeometry>> sGeometries = [] {
        const float lo[3] = {-3.0f, -1.5f, -0.1f}, hi[3] = {3.0f, 1.5f, 0.1f};
        tools::ModelGeometry barrier = BoxBetweenGeometry("BarrierMaterial", 0x10F0F0FFu, lo, hi);
        // A glowing field: its flat colour, unshaded by the scene's lights.
        for (tools::ModelMaterial& m : barrier.materials) m.shaded = false;
        tools::ModelMatAnim fade;
        fade.name = "BarrierFade";
        fade.channels.push_back({1, 0, {{0.0f, 0, {0xFF10F0F0u}}, {hazardsarea::kBarrierFadeTime, 0, {0xFF000000u}}}});
        barrier.materialAnimations = {{0, fade}};
        barrier.paramBlock = hazardsarea::BarrierGeometryBlock();
        return std::vector<std::pair<std::string, tools::ModelGeometry>>{{kBarrierMesh, barrier}};
    }();
    return sGeometries;
}

// The paradox yard: the portal's blue disc (2.4 m wide, 2.4 m tall, 0.1 m thick, its bottom at its
// origin) with its material animations "DiscOpen" (black to blue in 0.6 s), "DiscLoop" (a 1 s
// pulse) and "DiscClose" (blue to black in 0.5 s), the grey arch's top beam above it, and the
// violet flux bubble 3 m wide and 2.5 m tall whose "SphereClose" darkens it over 2 s.
const std::vector<std::pair<std::string, tools::ModelGeometry>>& ParadoxGeometries() {
    static const std::vector<std::pair<std::string, tools::ModelGeometry>> sGeometries = [] {
        const float discLo[3] = {-1.2f, 0.0f, -0.05f}, discHi[3] = {1.2f, 2.4f, 0.05f};
        const float archLo[3] = {-1.6f, 2.5f, -0.2f}, archHi[3] = {1.6f, 2.9f, 0.2f};
        const float sphereLo[3] = {-1.5f, 0.0f, -1.5f}, sphereHi[3] = {1.5f, 2.5f, 1.5f};
        constexpr uint32_t kBlack = 0xFF000000u, kBlue = 0xFF2850F0u, kPale = 0xFF5070FFu, kViolet = 0xFF9040D0u;
        tools::ModelGeometry disc = BoxBetweenGeometry("ParadoxDiscMaterial", 0x2850F0FFu, discLo, discHi);
        tools::ModelMatAnim open, loop, close;
        open.name = "DiscOpen";
        open.channels.push_back({1, 0, {{0.0f, 0, {kBlack}}, {0.6f, 0, {kBlue}}}});
        loop.name = "DiscLoop";
        loop.channels.push_back({1, 0, {{0.0f, 0, {kBlue}}, {0.5f, 0, {kPale}}, {1.0f, 0, {kBlue}}}});
        close.name = "DiscClose";
        close.channels.push_back({1, 0, {{0.0f, 0, {kBlue}}, {0.5f, 0, {kBlack}}}});
        disc.materialAnimations = {{0, open}, {0, loop}, {0, close}};
        tools::ModelGeometry sphere = BoxBetweenGeometry("ParadoxSphereMaterial", 0x9040D0FFu, sphereLo, sphereHi);
        tools::ModelMatAnim fade;
        fade.name = "SphereClose";
        fade.channels.push_back({1, 0, {{0.0f, 0, {kViolet}}, {2.0f, 0, {kBlack}}}});
        sphere.materialAnimations = {{0, fade}};
        return std::vector<std::pair<std::string, tools::ModelGeometry>>{
            {kParadoxDiscMesh, disc},
            {kParadoxArchMesh, BoxBetweenGeometry("ParadoxArchMaterial", 0x808488FFu, archLo, archHi)},
            {kParadoxSphereMesh, sphere},
        };
    }();
    return sGeometries;
}

const std::vector<std::pair<std::string, tools::ModelGeometry>>& Geometries(bool game) {
    static const std::vector<std::pair<std::string, tools::ModelGeometry>> sGeometries = {
        {"SkyMesh", tools::DemoSkyDome()},
        {"GlassMesh", GlassBox()},
        {"SceneArmMesh", ArmGeometry()},
        {"DemoCrateMesh", CrateGeometry(false)},
        {"DemoWalkerMesh", WalkerGeometry()},
    };
    static const std::vector<std::pair<std::string, tools::ModelGeometry>> sGameGeometries = {
        {"SkyMesh", tools::DemoSkyDome()},
        {"GlassMesh", GlassBox()},
        {"SceneArmMesh", ArmGeometry()},
        {"DemoCrateMesh", CrateGeometry(true)},
        {"DemoWalkerMesh", WalkerGeometry()},
        {kArenaFloorMesh, GroundGeometry("ArenaFloorMaterial", 0xA4ACA4FFu)},
        {kArenaBlockMesh, GroundGeometry("ArenaBlockMaterial", 0xD4D6DCFFu)},
        {kDebrisRockMesh, SizedBoxGeometry("DebrisRockMaterial", 0x6E4682FFu, 0.3f)},
        {kDebrisBarrelMesh, SizedBoxGeometry("DebrisBarrelMaterial", 0xE67814FFu, 0.6f)},
        {kDebrisLootMesh, SizedBoxGeometry("DebrisLootMaterial", 0x40D0C8FFu, 0.3f)},
    };
    static const std::vector<std::pair<std::string, tools::ModelGeometry>> sAllGameGeometries = [] {
        std::vector<std::pair<std::string, tools::ModelGeometry>> all = sGameGeometries;
        for (const auto& g : TurretGeometries()) all.push_back(g);
        for (const auto& g : MineGeometries()) all.push_back(g);
        for (const auto& g : PropsGeometries()) all.push_back(g);
        for (const auto& g : BreakablesGeometries()) all.push_back(g);
        for (const auto& g : TreasureGeometries()) all.push_back(g);
        for (const auto& g : HazardsGeometries()) all.push_back(g);
        for (const auto& g : ParadoxGeometries()) all.push_back(g);
        return all;
    }();
    return game ? sAllGameGeometries : sGeometries;
}

// A soft white disc fading out from its centre (the particles' sprite), the courtyard's stone
// and bricks, and the sky's gradient.
// A scorch mark: a dark soot blotch fading out towards its edge, ragged by `lobes` lobes.
tools::TexImage ScorchImage(uint32_t lobes, float phase) {
    tools::TexImage img;
    img.width = img.height = 32;
    for (uint32_t y = 0; y < 32; ++y) {
        for (uint32_t x = 0; x < 32; ++x) {
            const float dx = (float(x) - 15.5f) / 15.5f, dy = (float(y) - 15.5f) / 15.5f;
            const float edge = 0.8f + 0.2f * std::cos(float(lobes) * std::atan2(dy, dx) + phase);
            const float r = std::sqrt(dx * dx + dy * dy) / edge;
            const float a = r >= 1.0f ? 0.0f : 1.0f - r * r * r;
            img.rgba.insert(img.rgba.end(), {24, 18, 12, uint8_t(a * 255.0f)});
        }
    }
    return img;
}

const std::vector<tools::PakStreamedEntry>& SceneTextures() {
    static const std::vector<tools::PakStreamedEntry> sTextures = [] {
        tools::TexImage disc;
        disc.width = disc.height = 32;
        for (uint32_t y = 0; y < 32; ++y) {
            for (uint32_t x = 0; x < 32; ++x) {
                const float dx = (float(x) - 15.5f) / 15.5f, dy = (float(y) - 15.5f) / 15.5f;
                const float r = std::sqrt(dx * dx + dy * dy);
                const float a = r >= 1.0f ? 0.0f : (1.0f - r) * (1.0f - r);
                disc.rgba.insert(disc.rgba.end(), {255, 255, 255, uint8_t(a * 255.0f)});
            }
        }
        tools::PakTexture t;
        tools::MakeTexture(disc, tools::kTex_RGBA8, 1, false, t);
        tools::PakStreamedEntry e;
        e.name = "SceneGlowTex";
        e.preload = 1;
        tools::PakWriter header, chunk;
        tools::WriteTextureHeaderSub(header, t);
        tools::WriteTextureChunk(chunk, t);
        e.body = header.Data();
        e.streamed = chunk.Data();
        return std::vector<tools::PakStreamedEntry>{
            e, tools::DemoTextureEntry("CourtyardStoneTex", tools::DemoStoneFloorImage(), 3),
            tools::DemoTextureEntry("CourtyardBrickTex", tools::DemoBrickWallImage(), 3),
            tools::DemoTextureEntry("SkyGradientTex", tools::DemoSkyGradientImage(), 1),
            tools::DemoTextureEntry("DemoCrateWoodTex", tools::DemoWoodCrateImage(), 3)};
    }();
    return sTextures;
}

// The scene's textures; the game's walls also take two scorch marks.
const std::vector<tools::PakStreamedEntry>& Textures(bool game) {
    static const std::vector<tools::PakStreamedEntry> sGameTextures = [] {
        std::vector<tools::PakStreamedEntry> t = SceneTextures();
        t.push_back(tools::DemoTextureEntry("ScorchTexA", ScorchImage(5, 0.0f), 1));
        t.push_back(tools::DemoTextureEntry("ScorchTexB", ScorchImage(7, 1.0f), 1));
        return t;
    }();
    return game ? sGameTextures : SceneTextures();
}

tools::PakGameObj Model(const std::string& name, const std::string& mesh, float x, float y, float z) {
    tools::PakGameObj o;
    o.name = name;
    o.type = 258;
    o.infoVersion = 18;
    o.position[0] = x, o.position[1] = y, o.position[2] = z;
    o.recordWords = {{80, 0xFFFFFFFFu}, {84, tools::PakCrc(mesh)}};
    // The geometry's streamed data is loaded for the objects that use it.
    o.refResources = {{kGeometryType, tools::PakCrc(mesh)}};
    return o;
}

// A rendered shadow (no blob texture) oriented by the shadow light, from the object record's shadow fields: flags, word,
// LOD distances, then radius, LOD fade, intensity, fade start, maximum distance, near depth and
// projection depth.
void AddShadowParams(tools::PakGameObj& o) {
    o.recordWords.push_back({104, 0x51});
    o.recordWords.push_back({108, 1});
    const float lods[4] = {6.0f, 9.0f, 12.0f, 16.0f};
    for (uint32_t i = 0; i < 4; ++i) o.recordWords.push_back({124 + 4 * i, FloatBits(lods[i])});
    o.recordWords.push_back({140, 0xFFFFFFFFu});
    const float values[8] = {0.9f, 11.0f, 1.0f, 0.0f, 30.0f, 60.0f, 2.0f, 3.5f};
    for (uint32_t i = 0; i < 8; ++i) o.recordWords.push_back({144 + 4 * i, FloatBits(values[i])});
}

// A point light low on the left that throws the models' shadows to the right.
tools::PakGameObj ShadowLight() {
    tools::PakGameObj o;
    o.name = "SceneShadowLight";
    o.type = 260;
    o.infoVersion = 16;
    o.position[0] = -7.0f, o.position[1] = 4.0f, o.position[2] = -1.0f;
    tools::PakLight l;
    l.flags = 0x10 | 0x80;
    l.intensityA = 0.5f;
    l.rangeStart = 10.0f;
    l.rangeEnd = 30.0f;
    o.recordTail = tools::LightRecordTail(l);
    const uint32_t shadowValue = FloatBits(1.0f);  // record offset 200: the object-shadow value
    for (uint32_t i = 0; i < 4; ++i) o.recordTail[200 - 76 + i] = uint8_t(shadowValue >> (8 * i));
    return o;
}

}  // namespace

tools::PakGameObj WalkerModel(const std::string& name, float x, float y, float z) {
    tools::PakGameObj walker = Model(name, "DemoWalkerMesh", x, y, z);
    walker.recordWords[0].second = tools::PakCrc("DemoWalkerSkeleton");
    walker.recordWords.push_back({88, 1});  // light mask: lit by the shadow light (its shaded material)
    return walker;
}

ScenePatches AddDemoScene(tools::PakWriter& w, std::vector<tools::PakGameObj>& objects,
                          std::vector<tools::PakResource>& logicClasses, bool game) {
    ScenePatches patches;
    patches.game = game;
    // Textures first: the materials of the geometries below find theirs by name as they load.
    patches.texturePatches = tools::WriteStreamedLibrary(w, kTextureLibrary, Textures(game));
    for (const auto& g : Geometries(game)) patches.geometryWords.push_back(tools::WriteGeometryLibrary(w, g.first, g.second));
    tools::PakResource skeleton;
    skeleton.name = "SceneArmSkeleton";
    skeleton.body = tools::HierarchyBody(tools::SampleArm());
    // The walker's skeleton as Anim.pak has it, with the cones its head tracking turns within:
    // the level's walker is built when the level loads, before the animation package is in.
    tools::PakResource walkerSkeleton;
    walkerSkeleton.name = "DemoWalkerSkeleton";
    walkerSkeleton.body = tools::HierarchyBody(tools::DemoWalkerLookSkeleton());
    tools::WriteLibrary(w, kHierarchyLib, {skeleton, walkerSkeleton});

    // Glowing sparks rising between the models, added over what is behind them.
    tools::PakParticleType glow;
    glow.flags = 0x3 | 0x20;
    glow.textureCRC = tools::PakCrc("SceneGlowTex");
    glow.lifeMin = 1.2f, glow.lifeMax = 1.8f;
    glow.sizeMin = 0.25f, glow.sizeMax = 0.4f;
    glow.colourCurve = {1.0f, 0.5f, 0.1f, 1.0f, 1.0f, 0.8f, 0.3f, 1.0f, 1.0f, 0.9f, 0.6f, 0.8f, 1.0f, 1.0f, 1.0f, 0.0f};
    tools::WriteLibrary(w, tools::kParticleTypeLibrary, {tools::ParticleTypeResource("SceneGlow", glow)});
    tools::PakEmitterData sparks;
    sparks.typeCRC = tools::PakCrc("SceneGlow");
    sparks.rate = 40.0f;
    sparks.maxParticles = 96;
    sparks.pitchMin = -0.2f, sparks.pitchMax = 0.2f;
    sparks.speedMin = 0.8f, sparks.speedMax = 1.6f;
    sparks.extents = {0.6f, 0.0f, 0.6f};
    sparks.warmUp = 1.5f;
    objects.push_back(tools::EmitterObject("SceneSparks", {sparks}, {}, {0.0f, -0.5f, 2.0f}));

    tools::PakGameObj camera;
    camera.name = "SceneCamera";
    camera.type = 261;
    camera.position[0] = 0.0f, camera.position[1] = 1.0f, camera.position[2] = -6.0f;
    tools::PakCamera cam;
    cam.nearDistance = 0.5f;
    cam.farDistance = 40.0f;
    cam.fieldOfView = 1.0f;
    camera.recordTail = tools::CameraRecordTail(cam);
    objects.push_back(camera);

    objects.push_back(ShadowLight());
    objects.push_back(Model("SceneSky", "SkyMesh", 0, 0, 0));
    tools::PakGameObj glass = Model("Glass", "GlassMesh", -1.5f, 0.5f, 1.0f);
    glass.recordWords.push_back({88, 1});  // the leader of its instances
    AddShadowParams(glass);
    objects.push_back(glass);
    const float twins[2][3] = {{1.5f, 0.5f, 3.0f}, {-2.5f, 0.5f, 3.5f}};
    for (int i = 0; i < 2; ++i) {
        tools::PakGameObj t = Model("GlassTwin" + std::to_string(i + 1), "GlassMesh", twins[i][0], twins[i][1], twins[i][2]);
        t.recordWords.clear();
        t.copySourceCRC = tools::PakCrc("Glass");
        objects.push_back(t);
    }

    // A skinned model beside the glass.
    tools::PakGameObj arm = Model("SceneArm", "SceneArmMesh", 2.5f, 0.4f, 2.0f);
    arm.recordWords[0].second = tools::PakCrc("SceneArmSkeleton");
    objects.push_back(arm);

    // Six unit crates dropped onto the courtyard floor, behind the sparks and against the side
    // walls (clear of the steps and the ramp): rigid bodies built from the box collision volume
    // of their physics chunk. Crate 2 lands on crate 1 and crate 5 on crate 3.
    const float crates[6][3] = {{-0.6f, 1.0f, 4.0f}, {0.6f, 1.5f, 4.0f}, {0.6f, 3.0f, 4.0f},
                                {-4.0f, 1.0f, 0.0f}, {4.0f, 1.0f, 0.5f}, {-4.0f, 2.5f, 0.1f}};
    for (int i = 0; i < 6; ++i) {
        objects.push_back(PhysicCrateModel("DemoCrate" + std::to_string(i), crates[i][0], crates[i][1], crates[i][2]));
    }
    tools::PakGameObj labels;
    labels.name = "DemoCrateDrop";
    labels.hasLogic = true;
    labels.logic.className = "DemoCrateDrop";
    objects.push_back(labels);
    logicClasses.push_back(tools::LogicResource("DemoCrateDrop"));
    // The walker of Anim.pak, animated by its logic through the animation table (not in the
    // game ROM, whose levels never load Anim.pak: it would stand there in its bind pose).
    if (!game) {
        tools::PakGameObj walker = WalkerModel("DemoWalker", -0.9f, 0.0f, -2.0f);
        walker.hasLogic = true;
        walker.logic.className = "DemoWalkerLogic";
        walker.logic.hasParamBlock = true;
        {
            tools::PakWriter wp;
            for (const char* n : {"DemoWalkerLookTree", "CueIdle", "CueWalk", "CueWave"}) wp.U32(tools::PakCrc(n));
            walker.logic.paramBlock = {0xFFFFFFFFu, tools::PakParamBlock::Blob(wp.Data())};
        }
        objects.push_back(walker);
        logicClasses.push_back(tools::LogicResource("DemoWalkerLogic"));
    }

    tools::PakGameObj director;
    director.name = "SceneDirector";
    director.hasLogic = true;
    director.logic.className = "DemoSceneDirector";
    director.logic.hasParamBlock = true;
    tools::PakWriter p;
    p.U32(tools::PakCrc("SceneCamera"));
    p.U32(tools::PakCrc("SceneSky"));
    p.F32(6.0f);
    p.F32(40.0f);
    p.U32(0x283448);
    director.logic.paramBlock = {0xFFFFFFFFu, tools::PakParamBlock::Blob(p.Data())};
    objects.push_back(director);
    logicClasses.push_back(tools::LogicResource("DemoSceneDirector"));
    return patches;
}

void WriteDemoSceneStreamed(tools::PakWriter& w, const ScenePatches& patches) {
    for (size_t i = 0; i < Geometries(patches.game).size() && i < patches.geometryWords.size(); ++i) {
        w.PatchU32(patches.geometryWords[i], uint32_t(w.Size()));
        tools::WriteGeometryStreamed(w, Geometries(patches.game)[i].second);
    }
    tools::WriteStreamedData(w, Textures(patches.game), patches.texturePatches);
}

namespace {

// The figure models' geometries (the game ROM's crate, with its dark material) and the one
// texture they use.
const std::vector<std::pair<std::string, tools::ModelGeometry>>& FigureGeometries() {
    static const std::vector<std::pair<std::string, tools::ModelGeometry>> sGeometries = {
        {"GlassMesh", GlassBox()},
        {"DemoCrateMesh", CrateGeometry(true)},
        {"DemoWalkerMesh", WalkerGeometry()},
        {kFigurePivotMesh, SizedBoxGeometry("FigurePivotMaterial", 0x000000FFu, 0.01f)},
        {kFigurePlaceholderMesh, SizedBoxGeometry("FigurePlaceholderMaterial", 0x90C0F0FFu, 0.4f)}};
    return sGeometries;
}

}  // namespace

std::vector<tools::PakStreamedEntry> FigureModelTextures() {
    return {tools::DemoTextureEntry("DemoCrateWoodTex", tools::DemoWoodCrateImage(), 3)};
}

ScenePatches AddFigureModels(tools::PakWriter& w, uint32_t pivotBoneCRC) {
    ScenePatches patches;
    patches.game = true;
    for (const auto& g : FigureGeometries()) patches.geometryWords.push_back(tools::WriteGeometryLibrary(w, g.first, g.second));
    tools::PakResource walkerSkeleton;
    walkerSkeleton.name = "DemoWalkerSkeleton";
    walkerSkeleton.body = tools::HierarchyBody(tools::DemoWalkerLookSkeleton());
    tools::ModelHierarchy pivot;
    tools::ModelBone bone;
    bone.name = "FigurePivotBone";
    bone.nameCRC = pivotBoneCRC;
    pivot.bones.push_back(bone);
    tools::PakResource pivotSkeleton;
    pivotSkeleton.name = kFigurePivotSkeleton;
    pivotSkeleton.body = tools::HierarchyBody(pivot);
    tools::WriteLibrary(w, kHierarchyLib, {walkerSkeleton, pivotSkeleton});
    return patches;
}

void WriteFigureModelsStreamed(tools::PakWriter& w, const ScenePatches& patches) {
    for (size_t i = 0; i < FigureGeometries().size() && i < patches.geometryWords.size(); ++i) {
        w.PatchU32(patches.geometryWords[i], uint32_t(w.Size()));
        tools::WriteGeometryStreamed(w, FigureGeometries()[i].second);
    }
}

tools::PakEnvironment CourtyardEnvironment(const tools::PakOctree& octree, const std::vector<uint8_t>& occlusion) {
    tools::PakEnvironment e;
    e.octreeData = &octree;
    e.name = "Courtyard";
    e.navMesh = false;
    e.soundOcclusionBody = &occlusion;
    e.collisionFixture = "courtyard";
    return e;
}

tools::PakGameObj CrateModel(const std::string& name, float x, float y, float z) {
    return Model(name, "DemoCrateMesh", x, y, z);
}

tools::PakGameObj BoxModel(const std::string& name, const std::string& mesh, const float lo[3], const float hi[3]) {
    tools::PakGameObj o =
        Model(name, mesh, 0.5f * (lo[0] + hi[0]), 0.5f * (lo[1] + hi[1]), 0.5f * (lo[2] + hi[2]));
    for (uint32_t row = 0; row < 3; ++row) {
        for (uint32_t k = 0; k < 3; ++k) o.recordWords.push_back({16 * row + 4 * k, FloatBits(row == k ? hi[row] - lo[row] : 0.0f)});
    }
    return o;
}

tools::PakGameObj PhysicCrateModel(const std::string& name, float x, float y, float z) {
    tools::PakGameObj crate = Model(name, "DemoCrateMesh", x, y, z);
    crate.hasPhysic = true;
    crate.physic.bodyFlags = 0x2;  // the body turns
    crate.physic.physicDistance = 50.0f;
    crate.physic.hasVolumes = true;
    crate.physic.volumeCount = 1;
    crate.physic.volumeEntries = 1;
    tools::ColVolume box;  // a unit box, the mesh's size
    tools::AppendColVolume(crate.physic.volumeData, box);
    return crate;
}

tools::PakGameObj GlassModel(const std::string& name, float x, float y, float z) {
    return Model(name, "GlassMesh", x, y, z);
}

}  // namespace scenedemo
