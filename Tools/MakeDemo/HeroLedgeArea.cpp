// The game ROM's ledge yard.
#include "Tools/MakeDemo/HeroLedgeArea.h"

#include "Tools/Lib/GameObjFixtures/GameObjKindFixtures.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/MakeDemo/AreaObjects.h"

namespace heroledge {

void AddHeroLedgeYard(tools::ColMapData& map) {
    const arena::Area& a = arena::RequireArea("HeroLedge");
    // Every query bit but the web's blocking one (0x8000000) and the crawlable ones (0x280000).
    const uint32_t material = arena::YardMaterial(map, "HeroLedgeGround", 0xF7D7FFFFu);
    auto box = [&map, material](float xa, float ya, float za, float xb, float yb, float zb) {
        arena::YardBox(map, material, xa, ya, za, xb, yb, zb);
    };
    box(a.minX, -0.5f, a.minZ, a.maxX, 0.0f, a.maxZ);
    const float x0 = a.startX - kBeamHalfWidth, x1 = a.startX + kBeamHalfWidth;
    const float z0 = a.startZ + kBeamStart, z1 = z0 + kBeamLength, under = kBeamTop - kBeamThickness;
    box(x0, under, z0, x1, kBeamTop, z1);
    box(x0, 0.0f, z0, x1, under, z0 + kPillarDepth);
    box(x0, 0.0f, z1 - kPillarDepth, x1, under, z1);
}

void AddHeroLedgeObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    const arena::Area& a = arena::RequireArea("HeroLedge");
    const float x = a.startX, z0 = a.startZ + kBeamStart, z1 = z0 + kBeamLength;
    // BeamLedgeSpline: the beam's top line, two nodes, its controls on the line.
    objects.push_back(arena::LineSpline("BeamLedgeSpline", x, kBeamTop, z0, z1, 2));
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
    objects.push_back(arena::AreaLogic("BeamLedge", a, "LedgeRunSpline", ledge.Bytes(), kBeamStart, 0.0f, kBeamTop));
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
    objects.push_back(arena::AreaLogic("BeamZipNode", a, "WebZipNode", node.Bytes(), kBeamStart + kZipNodeIn, 0.0f, kBeamTop));
}

}  // namespace heroledge
