// The game ROM's ledge yard.
#include "Tools/MakeDemo/HeroLedgeArea.h"

#include "Tools/Lib/GameObjFixtures/GameObjKindFixtures.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/MakeDemo/ArenaAreas.h"

namespace heroledge {

namespace {

const arena::Area& LedgeArea() { return arena::RequireArea("HeroLedge"); }

}  // namespace

void AddHeroLedgeYard(tools::ColMapData& map) {
    const arena::Area& a = LedgeArea();
    // Every query bit but the web's blocking one (0x8000000) and the crawlable ones (0x280000).
    map.materials.push_back(tools::ColMapMaterial{tools::PakCrc("HeroLedgeGround"), uint16_t(map.materials.size() + 1),
                                                  0, 0xF7D7FFFFu, 0.6f, 0.0f, 0.0f});
    const uint32_t material = uint32_t(map.materials.size() - 1);
    auto box = [&map, material](float xa, float ya, float za, float xb, float yb, float zb) {
        const float lo[3] = {xa, ya, za}, hi[3] = {xb, yb, zb};
        tools::AddColMapBox(map, lo, hi, material);
    };
    box(a.minX, -0.5f, a.minZ, a.maxX, 0.0f, a.maxZ);
    const float x0 = a.startX - kBeamHalfWidth, x1 = a.startX + kBeamHalfWidth;
    const float z0 = a.startZ + kBeamStart, z1 = z0 + kBeamLength, under = kBeamTop - kBeamThickness;
    box(x0, under, z0, x1, kBeamTop, z1);
    box(x0, 0.0f, z0, x1, under, z0 + kPillarDepth);
    box(x0, 0.0f, z1 - kPillarDepth, x1, under, z1);
}

void AddHeroLedgeObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    const arena::Area& a = LedgeArea();
    const float x = a.startX, z0 = a.startZ + kBeamStart, z1 = z0 + kBeamLength;
    // BeamLedgeSpline: the beam's top line, two nodes, its controls on the line.
    tools::PakGameObj spline;
    spline.name = "BeamLedgeSpline";
    spline.type = 263;
    tools::PakSpline sp;
    sp.subdivisions = 8;
    sp.nodeCount = 2;
    sp.sphereCentre = {x, kBeamTop, 0.5f * (z0 + z1)};
    sp.sphereRadius = 0.5f * kBeamLength;
    spline.recordTail = tools::SplineRecordTail(sp);
    spline.infoSubChunks.push_back(tools::SplineNodeSubChunk({x, kBeamTop, z0 - 1.0f}, {x, kBeamTop, z0}, {x, kBeamTop, z0 + 1.0f}));
    spline.infoSubChunks.push_back(tools::SplineNodeSubChunk({x, kBeamTop, z1 - 1.0f}, {x, kBeamTop, z1}, {x, kBeamTop, z1 + 1.0f}));
    objects.push_back(spline);
    // BeamLedge: the ledge on it, active, leaving at both ends and dropping off allowed; only its
    // moving node registers.
    tools::ParamBlockBuilder ledge(0x64);
    ledge.F32(0x0C, 0.5f);
    ledge.U32(0x14, 0xFFFFFFFFu);
    ledge.U32(0x18, 0xFFFFFFFFu);
    ledge.U32(0x1C, 1);
    ledge.U32(0x20, 0xFFFFFFFFu);
    ledge.U32(0x28, 0xFFFFFFFFu);
    ledge.U32(0x2C, 1);
    ledge.U32(0x44, 1);
    ledge.U32(0x48, tools::PakCrc("BeamLedgeSpline"));
    ledge.U32(0x4C, 0);
    ledge.U32(0x50, 1);
    ledge.U32(0x54, 1);
    ledge.U32(0x58, 1);
    ledge.U32(0x5C, 0);
    ledge.U32(0x60, 1);
    tools::PakGameObj beam;
    beam.name = "BeamLedge";
    beam.position[0] = x;
    beam.position[1] = kBeamTop;
    beam.position[2] = z0;
    beam.hasLogic = true;
    beam.logic.className = "LedgeRunSpline";
    beam.logic.hasParamBlock = true;
    beam.logic.paramBlock = {0xFFFFFFFFu, tools::PakParamBlock::Blob(ledge.Bytes())};
    objects.push_back(beam);
    classes.push_back(tools::LogicResource("LedgeRunSpline"));
    // BeamZipNode: a perchable (kind 1) node on the beam's top near its start, never locking the
    // perch.
    tools::ParamBlockBuilder node(72);
    node.F32(0x0C, 0.5f);
    node.F32(0x10, kZipPerchHeight);
    node.U32(0x14, 0xFFFFFFFFu);
    node.U32(0x18, 0xFFFFFFFFu);
    node.U32(0x1C, 1);
    node.U32(0x20, 0xFFFFFFFFu);
    node.U32(0x28, 0xFFFFFFFFu);
    node.U32(0x2C, 1);
    node.F32(0x3C, kZipCatchRadius);
    node.U32(0x44, 1);
    tools::PakGameObj zip;
    zip.name = "BeamZipNode";
    zip.position[0] = x;
    zip.position[1] = kBeamTop;
    zip.position[2] = z0 + kZipNodeIn;
    zip.hasLogic = true;
    zip.logic.className = "WebZipNode";
    zip.logic.hasParamBlock = true;
    zip.logic.paramBlock = {0xFFFFFFFFu, tools::PakParamBlock::Blob(node.Bytes())};
    objects.push_back(zip);
}

}  // namespace heroledge
