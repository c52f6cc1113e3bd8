// The game ROM's check of its stand-in triggers: one that watches a zone with action lists only
// is reported (a ZoneTrigger does that), one with a message list or of another mode is not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameAssets/GameLogic/Main/Misc/DemoTrigger.h"
#include "Tools/Lib/GameObjFixtures/TriggerBlocks.h"

namespace {

tools::PakGameObj StandIn(const tools::TriggerBlock& t) {
    tools::PakGameObj o;
    o.name = t.name;
    o.hasLogic = true;
    o.logic.className = "DemoTrigger";
    o.logic.hasParamBlock = true;
    o.logic.paramBlock = {0xFFFFFFFFu, tools::PakParamBlock::Blob(t.Bytes())};
    return o;
}

TEST(StandInTriggers, AZoneWithActionListsOnlyIsReported) {
    const tools::ParamBlockBuilder::Action action{0x1234u, 0x5678u, {}};
    struct Case {
        const char* name;
        uint32_t mode;
        bool actions, messages;
        bool reported;
    };
    const Case cases[] = {
        {"ZoneActions", DemoTrigger::kMode_Zone, true, false, true},
        {"ZoneEmpty", DemoTrigger::kMode_Zone, false, false, true},
        {"ZoneMessages", DemoTrigger::kMode_Zone, true, true, false},
        {"Hitter", DemoTrigger::kMode_Hitter, true, false, false},
        {"Time", DemoTrigger::kMode_Time, true, false, false},
        {"Key", DemoTrigger::kMode_Key, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tools::TriggerBlock t;
        t.name = c.name;
        t.mode = c.mode;
        if (c.actions) t.enterActions = {action};
        if (c.messages) t.exitMessages = {{0x1234u, 0x9ABCu, {1}}};
        const std::vector<std::string> reported = tools::ZoneOnlyStandIns({StandIn(t)});
        EXPECT_EQ(reported.size(), c.reported ? 1u : 0u);
    }
    // A ZoneTrigger of the same name is not the stand-in's business.
    tools::PakGameObj zone = StandIn(tools::TriggerBlock{});
    zone.logic.className = "ZoneTrigger";
    EXPECT_TRUE(tools::ZoneOnlyStandIns({zone}).empty());
}

}  // namespace
