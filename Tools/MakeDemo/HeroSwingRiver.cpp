// The game ROM's swing yard.
#include "Tools/MakeDemo/HeroSwingRiver.h"

#include <string>

#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/MakeDemo/ArenaAreas.h"

namespace heroswing {

namespace {

const arena::Area& SwingArea() { return arena::RequireArea("HeroSwing"); }

// A plain web-zip node (kind 0), active from the start, reach margin 0.5, no zone.
tools::PakGameObj Node(const std::string& name, float x, float y, float z) {
    tools::ParamBlockBuilder args(72);
    args.F32(0x0C, 0.5f);                                    // reach margin
    for (const size_t at : {0x14u, 0x18u, 0x20u, 0x28u}) args.U32(at, 0xFFFFFFFFu);  // no parent, zone, link
    args.U32(0x2C, 1);                                       // active from the start
    tools::PakGameObj o;
    o.name = name;
    o.position[0] = x, o.position[1] = y, o.position[2] = z;
    o.hasLogic = true;
    o.logic.className = "WebZipNode";
    o.logic.hasParamBlock = true;
    o.logic.paramBlock = {0xFFFFFFFFu, tools::PakParamBlock::Blob(args.Bytes())};
    return o;
}

}  // namespace

void AddHeroSwingRiver(tools::ColMapData& map) {
    const arena::Area& a = SwingArea();
    map.materials.push_back(tools::ColMapMaterial{tools::PakCrc("HeroSwingGround"), uint16_t(map.materials.size() + 1), 0,
                                                  0xFFFFFFFFu, 0.6f, 0.0f, 0.0f});
    const uint32_t material = uint32_t(map.materials.size() - 1);
    auto box = [&map, material](float x0, float y0, float z0, float x1, float y1, float z1) {
        const float lo[3] = {x0, y0, z0}, hi[3] = {x1, y1, z1};
        tools::AddColMapBox(map, lo, hi, material);
    };
    const float x = a.startX, z = a.startZ;
    // The ground (top at 0) before and after the river, the river's bed 2 m lower.
    box(a.minX, -0.5f, a.minZ, a.maxX, 0.0f, z + kRiverStart);
    box(a.minX, -kRiverDepth - 0.5f, z + kRiverStart, a.maxX, -kRiverDepth, z + kRiverEnd);
    box(a.minX, -0.5f, z + kRiverEnd, a.maxX, 0.0f, a.maxZ);
    // The near post (left of the way) and the far post (right of the way) with its arm: back
    // over the river along the way's side, then across to above the way.
    const float nx = x - kPostSide, fx = x + kPostSide;
    box(nx - kPostHalf, 0.0f, z + kNearPostZ - kPostHalf, nx + kPostHalf, kPostHeight, z + kNearPostZ + kPostHalf);
    box(fx - kPostHalf, 0.0f, z + kFarPostZ - kPostHalf, fx + kPostHalf, kPostHeight, z + kFarPostZ + kPostHalf);
    box(fx - kPostHalf, kPostHeight - 0.5f, z + kFarNodeZ - kPostHalf, fx + kPostHalf, kPostHeight, z + kFarPostZ);
    box(x - kPostHalf, kPostHeight - 0.5f, z + kFarNodeZ - kPostHalf, fx, kPostHeight, z + kFarNodeZ + kPostHalf);
}

void AddHeroSwingObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    const arena::Area& a = SwingArea();
    for (const char* name : {"WebZipNode", "NoSwingZone", "WebRope"}) classes.push_back(tools::LogicResource(name));
    const float x = a.startX, z = a.startZ;
    objects.push_back(Node("SwingNearNode", x - kPostSide, kPostHeight + 0.3f, z + kNearPostZ));
    objects.push_back(Node("SwingFarNode", x, kPostHeight - 0.5f - kNodeBelowArm, z + kFarNodeZ));
    // A no-swing zone over the start, up to 20 m.
    tools::PakGameObj zone;
    zone.name = "SwingStartNoSwing";
    zone.type = 262;
    zone.zone.height = 20.0f;
    zone.zone.points = {{x - 6.0f, 0.0f, a.minZ}, {x + 6.0f, 0.0f, a.minZ}, {x + 6.0f, 0.0f, z + 5.0f}, {x - 6.0f, 0.0f, z + 5.0f}};
    zone.hasLogic = true;
    zone.logic.className = "NoSwingZone";
    objects.push_back(zone);
    // The rope template (found by its CRC): the class texture and a rope 4 cm wide.
    tools::ParamBlockBuilder rope(20);
    rope.U32(12, tools::PakCrc("CourtyardStoneTex"));
    rope.F32(16, 0.04f);
    tools::PakGameObj tmpl;
    tmpl.name = "WebRopeTemplate";
    tmpl.crc = 0x9D345E11u;
    tmpl.position[0] = x, tmpl.position[2] = z;
    tmpl.hasLogic = true;
    tmpl.logic.className = "WebRope";
    tmpl.logic.hasParamBlock = true;
    tmpl.logic.paramBlock = {0xFFFFFFFFu, tools::PakParamBlock::Blob(rope.Bytes())};
    objects.push_back(tmpl);
}

const std::vector<std::pair<uint32_t, float>>& HeroSwingTuning() {
    // Anchor search: heights 3 to 20 above the hero, distances 4 to 20 (also the rope lengths of
    // rope-length ratio 0 and 1), the window centred at (0.5, 0.5), 0.35 wide each side, 0.5 above
    // and below, the horizontal offset weighing all above the centre line and half below it, no
    // distance term. The pendulum: ropes of 4 and 30 m, pulls 15 and 30, speed limits 14 and 20
    // (the swing itself pulls 70 and limits 30 at 30 m). The steering: forward toward 16 m/s and
    // sideways 6 on a short rope, 20 and 8 on a long one.
    // The look turns 720°/s while attached.
    static const std::vector<std::pair<uint32_t, float>> words = {
        {0x28, 3.0f},    {0x2C, 20.0f},  {0x30, 4.0f},   {0x54, 20.0f},  {0x15C, 0.5f},  {0x160, 0.5f},
        {0x164, 0.0f},   {0x1C0, 0.35f}, {0x1C4, 0.5f},  {0x1C8, 0.5f},  {0x1CC, 1.0f},  {0x1D0, 0.5f},
        {0x18C, 4.0f},   {0x190, 30.0f}, {0xB8, 15.0f},  {0xBC, 14.0f},  {0xAC, 30.0f},  {0xA8, 20.0f},
        {0xC4, 16.0f},   {0xC0, 6.0f},   {0xB4, 20.0f},  {0xB0, 8.0f},   {0x20, 720.0f},
    };
    return words;
}

}  // namespace heroswing
