// The game ROM's crawl yard.
#include "Tools/MakeDemo/HeroCrawlArea.h"

#include "Tools/Lib/GameObjFixtures/GameObjKindFixtures.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameObjFixtures/TriggerBlocks.h"
#include "Tools/MakeDemo/ArenaAreas.h"

namespace herocrawl {

namespace {

uint32_t Material(tools::ColMapData& map, const char* name, uint32_t mask) {
    map.materials.push_back(
        tools::ColMapMaterial{tools::PakCrc(name), uint16_t(map.materials.size() + 1), 0, mask, 0.6f, 0.0f, 0.0f});
    return uint32_t(map.materials.size() - 1);
}

}  // namespace

void AddHeroCrawlYard(tools::ColMapData& map) {
    const arena::Area* yard = arena::FindArea("HeroCrawl");
    if (yard == nullptr) return;
    const float x0 = yard->startX, z0 = yard->startZ;
    auto box = [&map](uint32_t material, float xa, float ya, float za, float xb, float yb, float zb) {
        const float lo[3] = {xa, ya, za}, hi[3] = {xb, yb, zb};
        tools::AddColMapBox(map, lo, hi, material);
    };
    const uint32_t ground = Material(map, "HeroCrawlGround", kGroundMask);
    box(ground, yard->minX, -0.5f, yard->minZ, yard->maxX, 0.0f, yard->maxZ);
    // CrawlWall: every face crawlable but the top, which is the roof (a floor to stand on). The
    // roof is a thin box of its own on the wall's top.
    const uint32_t face = Material(map, "CrawlWallFace", kWallFaceMask);
    const uint32_t roof = Material(map, "CrawlWallRoof", kRoofMask);
    const float wx = x0;
    box(face, wx - kWallHalfWidth, 0.0f, z0 + kWallStart, wx + kWallHalfWidth, kWallHeight - 0.01f, z0 + kWallStart + kWallDepth);
    box(roof, wx - kWallHalfWidth, kWallHeight - 0.01f, z0 + kWallStart, wx + kWallHalfWidth, kWallHeight,
        z0 + kWallStart + kWallDepth);
    // CrawlDuct: its crawl floor (reaching out of the mouth), two side walls and a ceiling.
    const uint32_t floor = Material(map, "CrawlDuctFloor", kDuctFloorMask);
    const uint32_t walls = Material(map, "CrawlDuctWall", kDuctWallMask);
    const float mz = z0 + kDuctMouth, ez = mz + kDuctLength, dx0 = x0 - 0.5f * kDuctSize, dx1 = x0 + 0.5f * kDuctSize;
    const float top = kDuctFloor + kDuctSize;
    box(floor, dx0 - 1.0f, 0.0f, mz - kDuctApron, dx1 + 1.0f, kDuctFloor, ez);
    box(walls, dx0 - 0.3f, 0.0f, mz, dx0, top + 0.3f, ez);
    box(walls, dx1, 0.0f, mz, dx1 + 0.3f, top + 0.3f, ez);
    box(walls, dx0, top, mz, dx1, top + 0.3f, ez);
}

void AddHeroCrawlObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    const arena::Area* yard = arena::FindArea("HeroCrawl");
    if (yard == nullptr) return;
    const float x0 = yard->startX, z0 = yard->startZ;
    const float mz = z0 + kDuctMouth, axisY = kDuctFloor + 0.5f * kDuctSize;
    // CrawlDuctSpline: four nodes down the duct's axis, 4 m apart, its controls on the line.
    tools::PakGameObj spline;
    spline.name = "CrawlDuctSpline";
    spline.type = 263;
    tools::PakSpline sp;
    sp.subdivisions = 8;
    sp.nodeCount = 4;
    sp.sphereCentre = {x0, axisY, mz + 0.5f * kDuctLength};
    sp.sphereRadius = 0.5f * kDuctLength;
    spline.recordTail = tools::SplineRecordTail(sp);
    for (uint32_t i = 0; i < 4; ++i) {
        const float z = mz + kDuctLength * float(i) / 3.0f;
        spline.infoSubChunks.push_back(tools::SplineNodeSubChunk({x0, axisY, z - 1.0f}, {x0, axisY, z}, {x0, axisY, z + 1.0f}));
    }
    objects.push_back(spline);
    // CrawlDuct: the confined crawl along it, one way, exit 1 (Idle), speed 1.0.
    tools::ParamBlockBuilder crawl(28);
    crawl.U32(12, tools::PakCrc("CrawlDuctSpline"));
    crawl.U32(16, 0);
    crawl.U32(20, 1);
    crawl.F32(24, 1.0f);
    tools::PakGameObj duct;
    duct.name = "CrawlDuct";
    duct.position[0] = x0;
    duct.position[1] = axisY;
    duct.position[2] = mz;
    duct.hasLogic = true;
    duct.logic.className = "DemoConfinedCrawl";
    duct.logic.hasParamBlock = true;
    duct.logic.paramBlock = {0xFFFFFFFFu, tools::PakParamBlock::Blob(crawl.Bytes())};
    objects.push_back(duct);
    classes.push_back(tools::LogicResource("DemoConfinedCrawl"));
    // CrawlDuctMouth: the zone on the crawl floor before the mouth; entering it asks the hero to
    // start the confined crawl CrawlDuct.
    tools::PakGameObj zone;
    zone.name = "CrawlDuctMouth";
    zone.type = 262;
    zone.zone.height = 2.5f;
    const float zx0 = x0 - 0.5f * kDuctSize - 1.0f, zx1 = x0 + 0.5f * kDuctSize + 1.0f, zz0 = mz - kDuctApron, zz1 = mz;
    zone.zone.points = {{zx0, 0.0f, zz0}, {zx1, 0.0f, zz0}, {zx1, 0.0f, zz1}, {zx0, 0.0f, zz1}};
    objects.push_back(zone);
    tools::TriggerBlock t;
    t.name = "CrawlDuctMouth";
    t.mode = 0;
    t.param = tools::PakCrc("CrawlDuctMouth");
    t.enterActions = {{tools::PakCrc("Hero"), 0x530FB407u, {tools::PakCrc("CrawlDuct")}}};
    tools::PakGameObj trigger;
    trigger.name = "CrawlDuctMouthTrigger";
    trigger.position[0] = zx0;
    trigger.position[2] = zz0;
    trigger.hasLogic = true;
    trigger.logic.className = "DemoTrigger";
    trigger.logic.hasParamBlock = true;
    trigger.logic.paramBlock = {0xFFFFFFFFu, tools::PakParamBlock::Blob(t.Bytes())};
    objects.push_back(trigger);
}

}  // namespace herocrawl
