// The costume manager in the logic sandbox with its three tables in its package: the slot a
// costumed object is given (type 7 by universe), a damage level falling back to the nearest
// damaged look below it, level 4 before the first checkpoint, a change to the preferred costume
// doing nothing, and a manager without its tables removing itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "GameAssets/GameLogic/BaseGameplay/CostumeManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace costumetest {

struct Item {
    uint32_t costume;
    const char* main0;  // slot 0's geometry
    const char* main1;  // slot 1's geometry
};

void PutItem(tools::ParamBlockBuilder& b, size_t at, const Item& item) {
    b.U32(at + 12, item.costume);
    b.U32(at + 16, BUCRCGenerate(item.main1));
    b.U32(at + 20, 0xFFFFFFFFu);
    b.U32(at + 24, 0xFFFFFFFFu);
    b.U32(at + 28, 0xFFFFFFFFu);
    b.U32(at + 32, 0xFFFFFFFFu);
    b.U32(at + 36, BUCRCGenerate(item.main0));
}

// Costumes 0 (blue) and 2 (red); costume 0 damaged only at level 1 (torn); universe 0's damage
// level 1 from checkpoint 10 on.
std::vector<tools::NamedParamBlock> Tables() {
    tools::ParamBlockBuilder costumes(16, CostumeManager::kCostumeTableType);
    const std::vector<size_t> items = costumes.List(12, 2, 40);
    PutItem(costumes, items[0], {0, "Blue", "Blue1"});
    PutItem(costumes, items[1], {2, "Red", "Red1"});
    tools::ParamBlockBuilder damaged(16, CostumeManager::kDamagedTableType);
    const std::vector<size_t> levels = damaged.List(12, 1, 20);
    damaged.U32(levels[0] + 12, 1);
    const std::vector<size_t> torn = damaged.List(levels[0] + 16, 1, 40);
    PutItem(damaged, torn[0], {0, "Torn", "Torn1"});
    tools::ParamBlockBuilder damage(16, CostumeManager::kLevelTableType);
    const std::vector<size_t> universes = damage.List(12, 1, 20);
    damage.U32(universes[0] + 12, 0);
    const std::vector<size_t> entries = damage.List(universes[0] + 16, 1, 20);
    damage.U32(entries[0] + 12, 10);
    damage.U32(entries[0] + 16, 1);
    return {{"CostumeTable", CostumeManager::kCostumeTableCRC, costumes.Bytes()},
            {"DamagedCostumeTable", CostumeManager::kDamagedTableCRC, damaged.Bytes()},
            {"DamageLevelTable", CostumeManager::kLevelTableCRC, damage.Bytes()}};
}

// The manager with its tables (or without), geometry handles answered as the low half of their
// name's CRC.
struct Rig {
    sandbox::LogicSandbox sb;
    sandbox::Obj manager, clone;
    explicit Rig(const std::string& dir, bool tables = true) : sb(dir) {
        sandbox::SpawnOptions options;
        options.name = "CostumeManager";
        if (tables) options.resources = [](tools::PakWriter& w) { tools::WriteParamBlockLibrary(w, Tables(), 7200); };
        clone = sb.Spawn("", {}, {.package = 3, .name = "Mannequin", .type = 258});
        sb.Answer("APIResource.FindResourceFromCRC", [](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            if (c.values.size() < 2 || c.values[0].i != 3) return std::nullopt;
            return sandbox::Value::Int(c.values[1].i & 0xFFFF);
        });
        manager = sb.Spawn("CostumeManager", {}, options);
    }
    CostumeManager* Logic() {
        GOGameObj* o = GOGameObjMgrBC::sHandles.Get(sb.Handle(manager));
        if (o == nullptr || o->GetLogicInstance() == nullptr) return nullptr;
        return static_cast<CostumeManager*>(o->GetLogicInstance()->GetLogicObj());
    }
    size_t Count(const std::string& part) const {
        size_t n = 0;
        for (const std::string& l : sb.Trace()) n += l.find(part) != std::string::npos ? 1 : 0;
        return n;
    }
};

uint32_t Geo(const char* name) { return BUCRCGenerate(name) & 0xFFFF; }

std::vector<uint8_t> Words(std::vector<uint32_t> w) {
    std::vector<uint8_t> v(4 * w.size());
    std::memcpy(v.data(), w.data(), v.size());
    return v;
}

// Type 7 gives a universe's main geometry: slot 1 for universe 1, slot 0 for universe 0; a
// type of 0 to 5 its own slot; other types nothing.
TEST(CostumeManagerSandbox, ApplyGivesTheSlotByTypeAndUniverse) {
    struct Case {
        uint32_t universe;
        uint8_t type;
        int slot;  // -1 none
    };
    const Case cases[] = {{1, 7, 1}, {0, 7, 0}, {0, 4, 4}, {1, 6, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "universe " << c.universe << " type " << int(c.type));
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("costumeapply");
            Rig r(dir.Path());
            ASSERT_TRUE(r.sb.Start());
            for (uint32_t s = 0; s < CostumeManager::kLoadedGeoCount; ++s) CostumeManager::smhCurrentLoadedGeo[s] = 100 + s;
            r.sb.ClearRecord();
            std::vector<uint8_t> apply = Words({c.universe, r.sb.Handle(r.clone), c.type});
            r.sb.Send(r.manager, kMsg_ApplyCostume, apply);
            const std::vector<sandbox::Call> calls = r.sb.Calls("API3dObj.SetGeometry");
            if (c.slot < 0) {
                EXPECT_TRUE(calls.empty());
                return;
            }
            ASSERT_EQ(calls.size(), 1u) << r.sb.TraceText();
            EXPECT_EQ(uint32_t(calls[0].values.back().i), 100u + uint32_t(c.slot));
            EXPECT_EQ(r.Count("apply Mannequin slot " + std::to_string(c.slot)), 1u) << r.sb.TraceText();
            EXPECT_EQ(r.Count("send kMsg_CostumeGeometryApplied -> Mannequin"), 1u) << r.sb.TraceText();
        });
    }
}

// The damage levels: before the first checkpoint level 4 (costume 0 has a damaged look at level
// 1 only: it is worn), from checkpoint 10 on level 1; level 3 set by hand uses the level-1 look;
// level 0 the undamaged one. Changing to the preferred costume does nothing; to another loads it
// and tells the costumed objects.
TEST(CostumeManagerSandbox, DamageLevelsFallBackAndChanges) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("costumedamage");
        Rig r(dir.Path());
        GameManager::smPreferredCostume[0] = 0;
        GameManager::smPreferredCostume[1] = 0;
        GameManager::smuiCheckpointIndex = -1;
        ASSERT_TRUE(r.sb.Start());
        CostumeManager* m = r.Logic();
        ASSERT_NE(m, nullptr);
        r.sb.Send(r.manager, kMsg_RespawnReset);
        EXPECT_EQ(m->GetDamageLevel(0), 4u) << "before the first checkpoint";
        EXPECT_EQ(CostumeManager::smhCurrentLoadedGeo[0], Geo("Torn")) << "level 4 falls back to level 1";
        EXPECT_EQ(m->GetDamageLevel(1), 0u) << "no row for universe 1";
        EXPECT_EQ(CostumeManager::smhCurrentLoadedGeo[1], Geo("Blue1"));
        struct Step {
            const char* name;
            uint32_t level;
            uint32_t slot0;
        };
        const Step steps[] = {{"level 3: the level-1 look", 3, Geo("Torn")},
                              {"a level past every row: the highest below it", 0xFFFFFFFFu, Geo("Torn")},
                              {"level 0: undamaged", 0, Geo("Blue")}};
        for (const Step& s : steps) {
            SCOPED_TRACE(s.name);
            r.sb.Send(r.manager, kMsg_SetCostumeDamageLevel, Words({0, s.level}));
            EXPECT_EQ(CostumeManager::smhCurrentLoadedGeo[0], s.slot0);
        }
        GameManager::smuiCheckpointIndex = 12;
        r.sb.Send(r.manager, kMsg_CostumeRefresh);
        EXPECT_EQ(m->GetDamageLevel(0), 1u) << "checkpoint 10's level from checkpoint 12";
        r.sb.ClearRecord();
        r.sb.Send(r.manager, kMsg_ChangeCostume, Words({0, 0}));
        EXPECT_EQ(r.Count("kMsg_CostumeChanged"), 0u) << "the preferred costume already";
        EXPECT_TRUE(r.sb.Calls("APIResource.LoadDiscardableData").empty());
        r.sb.Send(r.manager, kMsg_ChangeCostume, Words({0, 2}));
        EXPECT_EQ(GameManager::smPreferredCostume[0], 2u);
        EXPECT_EQ(CostumeManager::smhCurrentLoadedGeo[0], Geo("Red")) << "no damaged red: the undamaged one";
        EXPECT_EQ(r.Count("universe 0 costume 2 level 1"), 1u) << r.sb.TraceText();
        EXPECT_EQ(r.Count("send kMsg_CostumeChanged"), 1u) << r.sb.TraceText();
    });
}

// Without its tables the manager removes itself; its handle is withdrawn.
TEST(CostumeManagerSandbox, MissingTablesRemoveTheManager) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("costumenone");
        Rig r(dir.Path(), false);
        ASSERT_TRUE(r.sb.Start());
        r.sb.Step();
        EXPECT_EQ(r.Count("costume tables missing"), 1u) << r.sb.TraceText();
        EXPECT_EQ(CostumeManager::smhCostumeManager, kInvalidGameObjHandle);
    });
}

}  // namespace costumetest
