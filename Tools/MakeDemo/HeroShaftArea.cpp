// The 3150 hero's free-fall shaft.
#include "Tools/MakeDemo/HeroShaftArea.h"

#include <algorithm>
#include <string>

#include "GameAssets/GameLogic/Base3150/Misc/FreefallRules.h"
#include "GameAssets/GameLogic/Base3150/Objects/VK3150.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Tools/Lib/GameObjFixtures/GameObjKindFixtures.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"
#include "Tools/MakeDemo/AreaObjects.h"
#include "Tools/MakeDemo/SceneDemo.h"

namespace heroshaft {

namespace {

// Serves twice here: as a material's query mask it sets every bit, and in the parameter blocks it
// is the all-ones word. Changing it changes both uses.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// Thickness is added outward from the inner faces, so it does not narrow the 16 m opening.
constexpr float kWall = 0.5f;
constexpr uint32_t kBandCount = 7;
// One cycle adds up to 42 m. Each height must stay above zero, since the loop that stacks the
// bands moves up by these values and would not end otherwise.
constexpr float kBands[kBandCount] = {4.0f, 7.0f, 5.0f, 9.0f, 3.0f, 6.0f, 8.0f};

// A block as the package writers take it: without its size word (the loader writes it).
std::vector<uint8_t> WithoutSizeWord(const std::vector<uint8_t>& block) {
    // The size check also keeps begin() + 4 from running past the end; a block of four bytes or
    // fewer gives an empty result.
    return block.size() > 4 ? std::vector<uint8_t>(block.begin() + 4, block.end()) : std::vector<uint8_t>();
}

const arena::Area& ThisArea() { return arena::RequireArea("HeroShaft"); }

// The shaft's centre in map coordinates, shared by the walls, the fall and the crates' spline so
// that they stay lined up.
float ShaftX() { return ThisArea().startX + kShaftEast; }
float ShaftZ() { return ThisArea().startZ + kShaftAhead; }

// The four walls of the shaft as boxes {lo, hi}.
void Walls(float out[4][2][3]) {
    const float x = ShaftX(), z = ShaftZ(), h = kShaftHalf;
    // The two x walls run on past the corners by the wall thickness and the two z walls fit
    // between them, so the corners are closed and no boxes overlap.
    const float walls[4][2][3] = {
        {{x - h - kWall, 0.0f, z - h - kWall}, {x - h, kShaftTop, z + h + kWall}},
        {{x + h, 0.0f, z - h - kWall}, {x + h + kWall, kShaftTop, z + h + kWall}},
        {{x - h, 0.0f, z - h - kWall}, {x + h, kShaftTop, z - h}},
        {{x - h, 0.0f, z + h}, {x + h, kShaftTop, z + h + kWall}},
    };
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 3; ++k) out[i][j][k] = walls[i][j][k];
}

// The fall: a vertical spline with a node-data block on each node.
tools::PakGameObj FallSpline() {
    const float x = ShaftX(), z = ShaftZ();
    tools::PakGameObj spline;
    spline.name = "ShaftSpline";
    spline.type = 263;
    tools::PakSpline sp;
    sp.subdivisions = 16;
    // Must agree with the loop below and with the sizes of kNodeFractions and kNodeSpeeds.
    sp.nodeCount = 4;
    // Halfway between 155 and 5 is y 80, and the radius of 75 reaches both end nodes.
    sp.sphereCentre = {x, 0.5f * (kFallTop + kFallBottom), z};
    sp.sphereRadius = 0.5f * (kFallTop - kFallBottom);
    spline.recordTail = tools::SplineRecordTail(sp);
    for (uint32_t i = 0; i < 4; ++i) {
        // Fractions run from the top down: 0, 0.3, 0.6 and 1 give y 155, 110, 65 and 5.
        const float y = kFallTop + (kFallBottom - kFallTop) * kNodeFractions[i];
        freefall3150::NodeData n;
        for (float& e : n.afExtents) e = kExtent;
        // The path runs straight down, so a vertical up vector would lie along it; +Z is square to
        // it.
        n.vUp = BXVector3(0.0f, 0.0f, 1.0f);
        n.fSpeed = kNodeSpeeds[i];
        std::vector<uint8_t> block(freefall3150::kNodeDataSize);
        freefall3150::WriteNodeData(block.data(), n);
        // The control points sit 1 m above and below the node on the same vertical, which keeps
        // the curve a straight line.
        spline.infoSubChunks.push_back(tools::SplineNodeSubChunkWithBlock({x, y + 1.0f, z}, {x, y, z}, {x, y - 1.0f, z},
                                                                          tools::PakCrc("ShaftNode" + std::to_string(i)),
                                                                          WithoutSizeWord(block)));
    }
    return spline;
}

}  // namespace

void AddHeroShaftGround(tools::ColMapData& map) {
    const arena::Area& a = ThisArea();
    const uint32_t ground = arena::YardMaterial(map, "HeroShaftGround", kNone);
    arena::YardBox(map, ground, a.minX, -0.5f, a.minZ, a.maxX, 0.0f, a.maxZ);
    const uint32_t wall = arena::YardMaterial(map, "HeroShaftWall", kNone);
    float walls[4][2][3];
    Walls(walls);
    // Collision takes each wall as one whole box from the same Walls() as the visible bands, so
    // what is seen and what is hit share their faces.
    for (const auto& w : walls) arena::YardBox(map, wall, w[0][0], w[0][1], w[0][2], w[1][0], w[1][1], w[1][2]);
}

void AddHeroShaftObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    const arena::Area& a = ThisArea();
    for (const char* name : {"StartFreefall", "FlyingCarSpawner", "FlyingCar"}) classes.push_back(tools::LogicResource(name));
    // The walls seen: bands of two materials, so that the fall scrolls past them.
    float walls[4][2][3];
    Walls(walls);
    // Bands of uneven heights: no fall speed sees the same picture again half a second on.
    for (int i = 0; i < 4; ++i) {
        uint32_t b = 0;
        for (float y = 0.0f; y < kShaftTop; ++b) {
            // Each wall starts one height later in the table, so bands on neighbouring walls do
            // not line up. Wall 0 fills 160 m exactly with 27 bands (three cycles, 126 m, then 34
            // m); wall 1 has 4 m left for its last 8 m band, and the min cuts it there.
            const float top = std::min(kShaftTop, y + kBands[(b + uint32_t(i)) % kBandCount]);
            float lo[3] = {walls[i][0][0], y, walls[i][0][2]};
            float hi[3] = {walls[i][1][0], top, walls[i][1][2]};
            // The cycle has an odd number of bands, so a height gets the other mesh the next time
            // round and a wall's pattern repeats only after 14 bands, or 84 m.
            const char* mesh = (b + uint32_t(i)) % 2 == 0 ? scenedemo::kArenaBlockMesh : "DemoCrateMesh";
            objects.push_back(scenedemo::BoxModel("ShaftWall" + std::to_string(i) + "_" + std::to_string(b), mesh, lo, hi));
            // The min returns kShaftTop itself for the last band, so the loop ends exactly at the
            // top.
            y = top;
        }
    }
    // The fall and its trigger.
    objects.push_back(FallSpline());
    // Where the hero stands again: a small zone on the pad (its centre is its place).
    objects.push_back(arena::Centred(arena::ZoneObject("ShaftBottom", a, a.startX - 1.0f, a.startX + 1.0f, a.startZ + kBottomZ,
                                                       a.startZ + kBottomZ + 1.0f)));
    tools::ParamBlockBuilder start(0x50);
    // Objects are linked by the CRC of their names: this string must match the name set in
    // FallSpline(), and ShaftBottom below must match the zone's.
    start.U32(0x0C, tools::PakCrc("ShaftSpline"));
    start.U32(0x10, 0);
    start.U32(0x14, tools::PakCrc("ShaftBottom"));
    start.U32(0x18, kNone);
    start.U32(0x1C, 0);
    start.F32(0x30, 0.0f);
    start.F32(0x34, 0.0f);
    start.F32(0x38, 1.0f);
    start.U32(0x44, 0);
    start.U32(0x48, kNone);
    start.U32(0x4C, 1);
    objects.push_back(arena::AreaLogic("ShaftStart", a, "StartFreefall", start.Bytes(), kPadZ1));
    arena::AddPadTrigger(objects, "ShaftPad", a, kPadZ0, kPadZ1, tools::PakCrc("ShaftStart"), GameMessages::kAction_StartFreefall, 0);
    // The flying crates: two templates out of sight below the pad, a spline across the shaft.
    tools::ParamBlockBuilder car(0x38);
    car.U32(0x0C, 0);
    car.U32(0x20, kNone);
    car.U32(0x30, 3);
    car.U32(0x34, kNone);
    for (const char* name : {"ShaftCarA", "ShaftCarB"}) {
        objects.push_back(arena::WithLogic(scenedemo::CrateModel(name, a.startX, -20.0f, a.startZ), "FlyingCar", car.Bytes()));
    }
    // Runs along z through the shaft's centre from one inner wall face to the other, 2 m to 18 m
    // ahead of the start.
    objects.push_back(arena::LineSpline("ShaftCarSpline", ShaftX(), kCarsY, ShaftZ() - kShaftHalf, ShaftZ() + kShaftHalf, 3));
    tools::ParamBlockBuilder cars(0x3C);
    cars.U32(0x0C, tools::PakCrc("ShaftCarA"));
    cars.U32(0x10, tools::PakCrc("ShaftCarSpline"));
    cars.U32(0x14, tools::PakCrc("ShaftCarB"));
    cars.U32(0x18, kNone);
    cars.F32(0x1C, -2.0f);
    cars.F32(0x20, 2.0f);
    cars.F32(0x24, kCarGapMin);
    cars.F32(0x28, kCarGapMax);
    cars.F32(0x2C, kCarScroll);
    cars.F32(0x30, kCarSway);
    cars.F32(0x34, 1.0f);
    // Placed at the middle of ShaftCarSpline.
    objects.push_back(arena::AreaLogic("ShaftCars", a, "FlyingCarSpawner", cars.Bytes(), kShaftAhead, kShaftEast, kCarsY));
}

void AddHeroShaftBlocks(std::vector<tools::PakParamEntry>& entries) {
    freefall3150::BlockValues v;
    v.afMaxSpeed[0] = v.afMaxSpeed[1] = kLateralSpeed;
    v.afRate[0] = v.afRate[1] = kLateralRate;
    v.fBoostTarget = kBoost;
    v.fBoostRate = kBoostRate;
    // Three lanes 3 m apart span 6 m between the outermost centres, which fits in the 16 m
    // opening.
    v.grid = freefall3150::MakeGrid(kGridCells, kGridCells, kGridSpacing, kGridSpacing, freefall3150::Grid());
    v.uiDamage = kDamage;
    // The buffer gets its full size first because WriteBlock is handed only a bare pointer; the
    // size word is cut off afterwards.
    std::vector<uint8_t> bytes(freefall3150::kBlockSize);
    freefall3150::WriteBlock(bytes.data(), v);
    entries.push_back(arena::BlockEntry("FreefallBlock", VK3150::kFreefallBlockCRC, WithoutSizeWord(bytes)));
}

}  // namespace heroshaft
