// The game ROM's crawl yard.
#include "Tools/MakeDemo/HeroCrawlArea.h"

#include "Tools/Lib/GameObjFixtures/GameObjKindFixtures.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/MakeDemo/AreaObjects.h"

namespace herocrawl {

void AddHeroCrawlYard(tools::ColMapData& map) {
    const arena::Area& yard = arena::RequireArea("HeroCrawl");
    const float x0 = yard.startX, z0 = yard.startZ;
    auto box = [&map](uint32_t material, float xa, float ya, float za, float xb, float yb, float zb) {
        arena::YardBox(map, material, xa, ya, za, xb, yb, zb);
    };
    const uint32_t ground = arena::YardMaterial(map, "HeroCrawlGround", kGroundMask);
    box(ground, yard.minX, -0.5f, yard.minZ, yard.maxX, 0.0f, yard.maxZ);
    // CrawlWall: every face crawlable but the top, which is the roof (a floor to stand on). The
    // roof is a thin box of its own on the wall's top.
    const uint32_t face = arena::YardMaterial(map, "CrawlWallFace", kWallFaceMask);
    const uint32_t roof = arena::YardMaterial(map, "CrawlWallRoof", kRoofMask);
    const float wx = x0;
    box(face, wx - kWallHalfWidth, 0.0f, z0 + kWallStart, wx + kWallHalfWidth, kWallHeight - 0.01f, z0 + kWallStart + kWallDepth);
    box(roof, wx - kWallHalfWidth, kWallHeight - 0.01f, z0 + kWallStart, wx + kWallHalfWidth, kWallHeight,
        z0 + kWallStart + kWallDepth);
    // CrawlDuct: its crawl floor (reaching out of the mouth), two side walls and a ceiling.
    const uint32_t floor = arena::YardMaterial(map, "CrawlDuctFloor", kDuctFloorMask);
    const uint32_t walls = arena::YardMaterial(map, "CrawlDuctWall", kDuctWallMask);
    const float mz = z0 + kDuctMouth, ez = mz + kDuctLength, dx0 = x0 - 0.5f * kDuctSize, dx1 = x0 + 0.5f * kDuctSize;
    const float top = kDuctFloor + kDuctSize;
    box(floor, dx0 - 1.0f, 0.0f, mz - kDuctApron, dx1 + 1.0f, kDuctFloor, ez);
    box(walls, dx0 - 0.3f, 0.0f, mz, dx0, top + 0.3f, ez);
    box(walls, dx1, 0.0f, mz, dx1 + 0.3f, top + 0.3f, ez);
    box(walls, dx0, top, mz, dx1, top + 0.3f, ez);
}

void AddHeroCrawlObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    const arena::Area& yard = arena::RequireArea("HeroCrawl");
    const float x0 = yard.startX, z0 = yard.startZ;
    const float mz = z0 + kDuctMouth, axisY = kDuctFloor + 0.5f * kDuctSize;
    // CrawlDuctSpline: four nodes down the duct's axis, 4 m apart, its controls on the line,
    // carrying the confined crawl along it: no camera of its own, one way, exit 1 (Idle), speed
    // 1.0 (the sub-block right after the two empty action lists), no start or stop actions.
    tools::ParamBlockBuilder crawl(56);
    crawl.U32(12, 0xFFFFFFFFu);
    crawl.U16(16, 12);  // the sub-block at 28: its fields at 40, 44 and 48
    crawl.U32(20, 0);
    crawl.U32(24, 0);
    crawl.F32(40, 1.0f);
    crawl.U32(44, 0);
    crawl.U32(48, 1);
    objects.push_back(arena::WithLogic(arena::LineSpline("CrawlDuctSpline", x0, axisY, mz, mz + kDuctLength, 4),
                                       "ConfinedCrawl", crawl.Bytes()));
    classes.push_back(tools::LogicResource("ConfinedCrawl"));
    // CrawlDuctMouth: the zone on the crawl floor before the mouth; entering it asks the hero to
    // start the confined crawl CrawlDuct.
    const float zx0 = x0 - 0.5f * kDuctSize - 1.0f, zx1 = x0 + 0.5f * kDuctSize + 1.0f, zz0 = mz - kDuctApron, zz1 = mz;
    objects.push_back(arena::Centred(arena::ZoneObject("CrawlDuctMouth", yard, zx0, zx1, zz0, zz1)));
    objects.push_back(arena::HeroZoneTrigger("CrawlDuctMouthTrigger", objects.back(),
                                             {{tools::PakCrc("Hero"), 0x530FB407u, {tools::PakCrc("CrawlDuctSpline")}}}));
}

}  // namespace herocrawl
