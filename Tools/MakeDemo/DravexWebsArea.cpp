// The web fight's area.
#include "Tools/MakeDemo/DravexWebsArea.h"

#include "GameAssets/GameLogic/BossDravex/Boss/BaseDravex.h"
#include "GameAssets/GameLogic/BossDravex/Objects/DemoDravexController.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Tools/Lib/GameObjFixtures/DravexBlocks.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/MakeDemo/AreaObjects.h"
#include "Tools/MakeDemo/ArenaAreas.h"
#include "Tools/MakeDemo/DravexYard.h"
#include "Tools/MakeDemo/FightsArea.h"
#include "Tools/MakeDemo/TurretsArea.h"

namespace dravexwebs {

namespace {

const arena::Area& WebsArea() { return arena::RequireArea("DravexWebs"); }

// Every query bit but the web's reach and the crawlable ones.
constexpr uint32_t kFloorMask = 0xF7D7FFFFu;

tools::PakGameObj Spot(const char* name, const arena::Area& a, float east, float up, float ahead) {
    tools::PakGameObj o;
    o.name = name;
    o.position[0] = a.startX + east;
    o.position[1] = up;
    o.position[2] = a.startZ + ahead;
    return o;
}

}  // namespace

void AddDravexWebsYard(tools::ColMapData& map) {
    const arena::Area& a = WebsArea();
    const uint32_t ground = arena::YardMaterial(map, "DravexWebsGround", kFloorMask);
    arena::YardBox(map, ground, a.minX, -0.5f, a.minZ, a.maxX, 0.0f, a.maxZ);
    // The zip post: 1.6 m square, its top at the zip point.
    arena::YardBox(map, ground, a.startX + kZipEast - 0.8f, 0.0f, a.startZ + kZipZ - 0.8f, a.startX + kZipEast + 0.8f, kZipUp,
                   a.startZ + kZipZ + 0.8f);
    // The wall behind the start that ends a ram (4 m high, across the area).
    arena::YardBox(map, ground, a.minX, 0.0f, a.startZ + kWallZ, a.maxX, 4.0f, a.startZ + kWallZ + 1.0f);
}

void AddDravexWebsBlocks(std::vector<tools::PakParamEntry>& entries) {
    // 200 hit points, fight kind 2; in every phase: close by the repel; in the middle distance
    // the web shot (twice as likely), the zip or a run; beyond, the web shot and the charge (each
    // twice as likely) or the zip. Three web hits during the charge's run blind the boss for
    // 3 s; a charge lasts 4 s; an airborne hero beyond 6 m draws the web shot. Every fourth
    // counted hit launches a goo; below 30 % of its hit points the boss stands possessed. Every
    // attack deals 10 in 4.5 m round the boss.
    tools::DravexTuning t;
    t.uiGruntTableCRC = tools::PakCrc("DravexGrunts");
    t.uiVKGruntTableCRC = tools::PakCrc("DravexHeroGrunts");
    t.uiWebHitsToBlind = 3;
    t.fWebBlindedTime = 3.0f;
    t.fChargeTime = 4.0f;
    t.fAntiAirDist = 6.0f;
    t.phaseRatios = {0.6f};
    t.uiSchmuEveryHits = 4;
    t.fPossessRatio = 0.3f;
    for (uint32_t p = 0; p < 3; ++p) {
        t.lists[p][0] = {{10, 1.0f}};
        t.lists[p][1] = {{7, 4.0f}, {16, 1.0f}, {2, 1.0f}};
        t.lists[p][2] = t.lists[p][3] = {{7, 4.0f}, {8, 2.0f}, {16, 1.0f}};
    }
    for (uint32_t i = 0; i <= 18; ++i) t.attacks.push_back({10u, 4.5f});
    entries.push_back(arena::BlockEntry("DravexWebsTuning", tools::PakCrc("DravexWebsTuning"), tools::DravexTuningBlock(t)));
}

void AddDravexWebsObjects(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    for (const char* name : {"Dravex_WebShot"}) classes.push_back(tools::LogicResource(name));
    const arena::Area& a = WebsArea();
    objects.push_back(dravexyard::BossObject("DravexWebsBoss", a, "DemoDravex", kBossZ, tools::PakCrc("DravexWebsTuning")));
    tools::ParamBlockBuilder ctrl(16);
    ctrl.U32(DemoDravexController::kOffBossCRC, tools::PakCrc("DravexWebsBoss"));
    objects.push_back(arena::AreaLogic("DravexWebsCtrl", a, "DemoDravexController", ctrl.Bytes(), 0.0f, -3.0f));
    const tools::PakGameObj zone = arena::Centred(arena::CrossZone("DravexWebsZone", a, kZoneZ0, kZoneZ1));
    objects.push_back(zone);
    objects.push_back(arena::HeroZoneTrigger("DravexWebsZoneTrigger", zone,
                                             {{tools::PakCrc("DravexWebsCtrl"), GameMessages::kAction_Activate, {0}}}, {}, true));
    // The zip post's point and the goo spots (two either side of the way, 12 and 28 m ahead).
    objects.push_back(Spot("ZipPost", a, kZipEast, kZipUp, kZipZ));
    objects.push_back(Spot("GooA", a, -8.0f, 0.0f, 12.0f));
    objects.push_back(Spot("GooB", a, 8.0f, 0.0f, 12.0f));
    objects.push_back(Spot("GooC", a, -8.0f, 0.0f, 28.0f));
    objects.push_back(Spot("GooD", a, 8.0f, 0.0f, 28.0f));
    // The web balls (both fight kinds' templates): white, 20 m/s, inactive.
    for (const uint32_t crc : {BaseDravex::kWebShotTemplateCRC, BaseDravex::kWebShotTemplateKind2CRC}) {
        tools::PakGameObj ball = arena::MeshModel(crc == BaseDravex::kWebShotTemplateCRC ? "DravexWebBall" : "DravexWebBall2", a,
                                                  "DravexWebBallMesh", -4.0f, 0.0f, -3.0f);
        ball.flags = 0;
        ball = arena::WithLogic(ball, "Dravex_WebShot", turrets::BulletBlock("BulletTrail", kShotSpeed));
        ball.crc = crc;
        objects.push_back(ball);
    }
    // The goo: a green blob, a goo spot of its own, inactive until launched.
    tools::PakGameObj goo = arena::MeshModel("DravexGoo", a, "DravexGooMesh", 4.0f, 0.0f, -3.0f);
    goo.flags = 0;
    goo = arena::WithLogic(goo, "SchmuSpot", fightsarea::GooSpotBlock());
    goo.crc = BaseDravex::kSchmuTemplateCRC;
    objects.push_back(goo);
    // The possession's proximity effect: a violet ring, switched on near the boss.
    tools::PakGameObj fx = arena::MeshModel("DravexPossessFx", a, "DravexPossessFxMesh", 0.0f, 0.0f, kBossZ);
    fx.flags = 0;
    fx.crc = BaseDravex::kPossessFXCRC;
    objects.push_back(fx);
}

}  // namespace dravexwebs
