// The treasure yard.
#include "Tools/MakeDemo/TreasureArea.h"

#include <string>

#include "GameAssets/GameLogic/BaseGameplay/Misc/PreparedCue.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Collectibles/Collectible.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Collectibles/CollectibleUtil.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Collectibles/HiddenVelkar.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Collectibles/VelkarTotem.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Tools/Lib/colmapwriter/ColMapWriter.h"
#include "Tools/MakeDemo/AreaObjects.h"
#include "Tools/MakeDemo/ArenaAreas.h"
#include "Tools/MakeDemo/SceneDemo.h"

namespace treasure {

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kYardMask = 0xFFFFFFFFu;

const arena::Area& Area() { return arena::RequireArea("Treasure"); }
uint32_t Crc(const std::string& name) { return tools::PakCrc(name); }

// A point of the yard without logic.
tools::PakGameObj TreasureMarker(const std::string& name, float east, float up, float ahead) {
    tools::PakGameObj o;
    o.name = name;
    o.position[0] = Area().startX + east, o.position[1] = up, o.position[2] = Area().startZ + ahead;
    return o;
}

// A totem's block: its kind, whether it is the kind's template, no effects, material nor sound.
std::vector<uint8_t> TotemBlock(bool isTemplate) {
    tools::ParamBlockBuilder b(VelkarTotem::kOffActions + 4);
    b.U32(VelkarTotem::kOffPickableKind, 0);
    b.U32(VelkarTotem::kOffKind, Crc("TotemKind"));
    b.U32(VelkarTotem::kOffTemplate, isTemplate ? 1 : 0);
    b.U32(VelkarTotem::kOffMaterial, kNone);
    b.U32(VelkarTotem::kOffPickUpCue, kNone);
    return b.Bytes();
}

}  // namespace

void AddTreasureGround(tools::ColMapData& map) {
    const arena::Area& a = Area();
    const uint32_t ground = arena::YardMaterial(map, "TreasureGround", kYardMask);
    arena::YardBox(map, ground, a.minX, -0.5f, a.minZ, a.maxX, 0.0f, a.maxZ);
}

void AddTreasureArea(std::vector<tools::PakGameObj>& objects, std::vector<tools::PakResource>& classes) {
    const arena::Area& a = Area();
    for (const char* name : {"Collectible", "HiddenVelkar", "VelkarTotem", "PreparedCue"}) classes.push_back(tools::LogicResource(name));

    // The gem: active from the start, its chime played when the hero touches it (not prepared
    // beforehand: a prepared one-shot is heard at once).
    tools::ParamBlockBuilder gem(Collectible::kOffActions + 4);
    gem.U32(Collectible::kOffInitialState, Collectible::kState_Active);
    gem.U32(Collectible::kOffSenseObjective, 0);
    gem.Actions(Collectible::kOffActions, {{Crc("GemChime"), kAction_CuePlay, {}}});
    objects.push_back(arena::WithLogic(arena::MeshModel("Gem", a, scenedemo::kTreasureGemMesh, 0.0f, kGemUp, kGemAhead), "Collectible",
                                       gem.Bytes()));
    tools::ParamBlockBuilder chime(PreparedCue::kBlockSize);
    chime.U32(PreparedCue::kOffCue, Crc("DemoGemChime"));
    chime.U32(PreparedCue::kOffEmitter, kNone);
    objects.push_back(arena::WithLogic(TreasureMarker("GemChime", 0.0f, 1.0f, kGemAhead), "PreparedCue", chime.Bytes()));

    // The hidden collectibles' template (named by its CRC alone, never seen) and HiddenOne.
    tools::PakGameObj hiddenTemplate = arena::MeshModel("HiddenTemplate", a, scenedemo::kTreasureGoldMesh, 6.0f, kHiddenUp, 40.0f);
    hiddenTemplate.crc = HiddenVelkar::kTemplateCRC;
    objects.push_back(arena::WithLogic(hiddenTemplate, "HiddenVelkar", tools::ParamBlockBuilder(16).Bytes()));
    objects.push_back(arena::WithLogic(arena::MeshModel("HiddenOne", a, scenedemo::kTreasureGoldMesh, kHiddenEast, kHiddenUp, kHiddenAhead),
                                       "HiddenVelkar", tools::ParamBlockBuilder(16).Bytes()));

    // The totems: the kind's template (never seen) and TotemA.
    objects.push_back(arena::WithLogic(arena::MeshModel("TotemKind", a, scenedemo::kTreasureTotemMesh, 6.0f, kTotemUp, 42.0f),
                                       "VelkarTotem", TotemBlock(true)));
    objects.push_back(arena::WithLogic(arena::MeshModel("TotemA", a, scenedemo::kTreasureTotemMesh, kTotemEast, kTotemUp, kTotemAhead),
                                       "VelkarTotem", TotemBlock(false)));

    // The checkpoints: one at the start, which opens game session 0 (whose act's reward records
    // the finds use), and CpT across the way after the totem (the level control takes
    // checkpoints named "DemoCheckpoint" and a letter).
    struct Cp {
        const char* name;
        uint32_t index;
        float ahead;
    };
    for (const Cp& cp : {Cp{"DemoCheckpointS", kStartCheckpointIndex, kStartCheckpointAhead}, Cp{"DemoCheckpointT", kCheckpointIndex, kCheckpointAhead}}) {
        tools::ParamBlockBuilder checkpoint(44);
        checkpoint.U32(12, cp.index);
        checkpoint.U32(16, 0);  // permanent
        checkpoint.U32(20, 0);  // the hero's rating is kept
        for (size_t list = 0; list < 5; ++list) checkpoint.U32(24 + 4 * list, 0);
        objects.push_back(arena::AreaLogic(cp.name, a, "Checkpoint", checkpoint.Bytes(), cp.ahead));
        objects.push_back(arena::CrossZone(std::string(cp.name) + "Zone", a, cp.ahead - 0.5f, cp.ahead + 0.5f));
    }
}

void AddRewardActs(tools::ParamBlockBuilder& table) {
    table.U32(collectible::kOffHealthThreshold, 10);
    table.U32(collectible::kOffCurrencyThreshold, 10);
    const std::vector<size_t> acts = table.List(collectible::kOffRewardActs, collectible::kRewardActCount, 16);
    for (size_t act : acts) {
        const std::vector<size_t> r = table.List(act + collectible::kOffRewardRecords, 2, 32);
        const uint32_t rows[2][5] = {{collectible::kHiddenVelkarKey, kHiddenOrbs, kOrbAmount, 0, 0},
                                     {Crc("TotemKind"), kTotemOrbs, kOrbAmount, 0, 0}};
        for (size_t i = 0; i < 2; ++i) {
            for (size_t w = 0; w < 5; ++w) table.U32(r[i] + 12 + 4 * w, rows[i][w]);
        }
    }
}

std::vector<uint32_t> SessionHiddenKeys() {
    std::vector<uint32_t> keys(kHiddenSessionIndex, kNone);
    keys.push_back(Crc("HiddenOne"));
    return keys;
}

}  // namespace treasure
