// The game ROM's zip yard and the hero's zip tuning.
#include "Tools/MakeDemo/HeroZipArea.h"

#include <string>
#include <utility>

#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/MakeDemo/ArenaAreas.h"

namespace herozip {

namespace {

const arena::Area& ZipArea() { return arena::RequireArea("HeroZip"); }

// A web-zip node at (x, y, z) from the start: zip kind, perch height, catch radius; active from
// the start and never locking the perch (its second flag set).
tools::PakGameObj ZipNode(const std::string& name, float x, float y, float z, uint32_t kind, float perchHeight,
                          float catchRadius) {
    const arena::Area& a = ZipArea();
    tools::ParamBlockBuilder block(72);
    block.F32(0x0C, 0.5f);          // reach margin
    block.F32(0x10, perchHeight);
    block.U32(0x14, 0xFFFFFFFFu);   // no parent
    block.U32(0x18, 0xFFFFFFFFu);
    block.U32(0x1C, kind);
    block.U32(0x20, 0xFFFFFFFFu);   // no zone
    block.U32(0x28, 0xFFFFFFFFu);   // no linked object
    block.U32(0x2C, 1);             // active
    block.U32(0x30, 0);             // the path start does not follow
    block.F32(0x3C, catchRadius);
    block.U32(0x44, 1);             // no perch lock
    tools::PakGameObj o;
    o.name = name;
    o.position[0] = a.startX + x;
    o.position[1] = y;
    o.position[2] = a.startZ + z;
    o.hasLogic = true;
    o.logic.className = "WebZipNode";
    o.logic.hasParamBlock = true;
    o.logic.paramBlock = {0xFFFFFFFFu, tools::PakParamBlock::Blob(block.Bytes())};
    return o;
}

}  // namespace

void AddHeroZipYard(tools::ColMapData& map) {
    const arena::Area& a = ZipArea();
    // Every query bit but the one that blocks the web's reach (0x8000000), so the nodes on top
    // of the posts, the wall and the crate are reached through their own surfaces, and the
    // crawlable ones (0x280000): the yard's walls are not for crawling.
    map.materials.push_back(tools::ColMapMaterial{tools::PakCrc("HeroZipGround"), uint16_t(map.materials.size() + 1), 0,
                                                  0xF7D7FFFFu, 0.6f, 0.0f, 0.0f});
    const uint32_t material = uint32_t(map.materials.size() - 1);
    const float x0 = a.startX, z0 = a.startZ;
    auto box = [&map, material](float xa, float ya, float za, float xb, float yb, float zb) {
        const float lo[3] = {xa, ya, za}, hi[3] = {xb, yb, zb};
        tools::AddColMapBox(map, lo, hi, material);
    };
    box(a.minX, -0.5f, a.minZ, a.maxX, 0.0f, a.maxZ);
    for (const auto& [x, z] : {std::pair{0.0f, kPost1Z}, std::pair{kPost2X, kPost2Z}}) {
        box(x0 + x - kPostHalf, 0.0f, z0 + z - kPostHalf, x0 + x + kPostHalf, kPostHeight, z0 + z + kPostHalf);
    }
    box(x0 + kWallX - kWallHalfX, 0.0f, z0 + kWallZ - kWallHalfZ, x0 + kWallX + kWallHalfX, kWallHeight,
        z0 + kWallZ + kWallHalfZ);
    box(x0 + kLedgeX0, 0.0f, z0 + kLedgeZ0, x0 + kLedgeX1, kLedgeHeight, z0 + kLedgeZ1);
    box(x0 + kCrateX - kCrateHalf, 0.0f, z0 + kCrateZ - kCrateHalf, x0 + kCrateX + kCrateHalf, kCrateHeight,
        z0 + kCrateZ + kCrateHalf);
}

void AddHeroZipObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    classes.push_back(tools::LogicResource("WebZipNode"));
    objects.push_back(ZipNode("ZipPost1", 0.0f, kPostHeight - kNodeInset, kPost1Z, 1, kPerchHeight, kCatchRadius));
    objects.push_back(ZipNode("ZipPost2", kPost2X, kPostHeight - kNodeInset, kPost2Z, 1, kPerchHeight, kCatchRadius));
    objects.push_back(ZipNode("ZipWall", kWallX, kWallHeight - kNodeInset, kWallZ, 0, kPerchHeight, kCatchRadius));
    objects.push_back(ZipNode("PerchCrate", kCrateX, kCrateHeight - kNodeInset, kCrateZ, 1, kPerchHeight, kCatchRadius));
}

const std::vector<std::pair<uint32_t, float>>& HeroZipTuning() {
    // The zip animation's short and long path lengths 6 and 20; the path's least rise 1.5 and its
    // approach lead 2.0; the path parameter from 0.1 to 0.9 of the motion, smoothed by 0.35 and
    // 0.9 (the same at either slope); the rope from 0.05 to 0.6 of the motion.
    static const std::vector<std::pair<uint32_t, float>> words = {
        {0xD4, 6.0f},    {0xD8, 20.0f},  {0xDC, 1.5f},   {0xE0, 2.0f},   {0xE4, 0.1f},   {0xE8, 0.9f},
        {0xEC, 0.35f},   {0xF0, 0.9f},   {0x124, 0.35f}, {0x128, 0.9f},  {0x12C, 0.35f}, {0x130, 0.9f},
        {0x10C, 0.05f},  {0x110, 0.6f},
    };
    return words;
}

}  // namespace herozip
