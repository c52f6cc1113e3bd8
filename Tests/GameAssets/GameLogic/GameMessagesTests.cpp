// The game message table: one name per value, one value per name, the names the game keeps
// for messages that other code spells differently, and the name lookup.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "GameAssets/GameLogic/Main/GameMessages.h"

namespace {

// Walks the game message table to prove that names and values pair up one to one, then pins chosen
// rows to literal values and payload sizes. GameMessageTable supplies the rows and their count,
// while GameMessageName goes back from a value to its name. The tests only read the table, so they
// can run in any order.
TEST(GameMessages, NoValueHasTwoNamesAndNoNameTwoValues) {
    uint32_t count = 0;
    const GameMessageInfo* rows = GameMessageTable(&count);
    // Without a lower bound an empty or truncated table would pass, since the loop would find no
    // duplicates.
    ASSERT_GT(count, 600u);
    std::map<uint32_t, std::string> byValue;
    std::map<std::string, uint32_t> byName;
    for (uint32_t i = 0; i < count; ++i) {
        SCOPED_TRACE(rows[i].szName);
        // A failed emplace keeps the older entry, so the message can print the name that already
        // holds the value.
        EXPECT_TRUE(byValue.emplace(rows[i].uiValue, rows[i].szName).second)
            << "also " << byValue[rows[i].uiValue];
        EXPECT_TRUE(byName.emplace(rows[i].szName, rows[i].uiValue).second);
    }
}

TEST(GameMessages, KeptNamesOfMessagesSpelledTwoWays) {
    struct Case {
        const char* name;
        uint32_t value;
        uint32_t constant;
    };
    // The value is written out beside the constant, because comparing the table with the constant
    // alone would miss a change that moved both.
    const Case cases[] = {
        {"kMsg_RespawnReset", 0x2DE0D24Cu, kMsg_RespawnReset},
        {"kMsg_Respawned", 0xAC9C2961u, kMsg_Respawned},
        {"kMsg_ClearSubtitles", 0x82ECFF7Au, kMsg_ClearSubtitles},
        {"kMsg_ZoneEntered", 0x38B548ACu, kMsg_ZoneEntered},
        {"kMsg_ZoneExited", 0x405388E7u, kMsg_ZoneExited},
        {"kMsg_UniverseChanged", 0x154CF831u, kMsg_UniverseChanged},
        {"kMsg_TransitionCovered", 0x344CA86Eu, kMsg_TransitionCovered},
        {"kMsg_TimeScaleReset", 0xBBCC852Bu, kMsg_TimeScaleReset},
        {"kMsg_TimeScaleStart", 0x99C58BFFu, kMsg_TimeScaleStart},
        {"kMsg_TimeScaleRequestEnded", 0xEF060755u, kMsg_TimeScaleRequestEnded},
        {"kMsg_MovieStarted", 0xCFE58446u, GameMessages::kMsg_MovieStarted},
        {"kMsg_MovieEnded", 0xA958D992u, GameMessages::kMsg_MovieEnded},
        {"kAction_Activate", 0xFDB1B17Du, kAction_Activate},
        {"kAction_Deactivate", 0x385494D0u, kAction_Deactivate},
        {"kMsg_SetPause", 0xCF5F60AFu, kMsg_SetPause},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.constant, c.value);
        ASSERT_NE(GameMessageName(c.value), nullptr);
        EXPECT_STREQ(GameMessageName(c.value), c.name);
    }
    // An unknown value gives a null pointer, not an empty string, so callers have to check before
    // printing it.
    EXPECT_EQ(GameMessageName(0x12345678u), nullptr);
}

TEST(GameMessages, PayloadSizesOfTheFlagMessages) {
    uint32_t count = 0;
    const GameMessageInfo* rows = GameMessageTable(&count);
    std::map<std::string, uint32_t> size;
    // Indexed by name, so the checks do not depend on the order of the rows. A name that is absent
    // reads as 0, so the non-zero sizes also show that their rows exist.
    for (uint32_t i = 0; i < count; ++i) size[rows[i].szName] = rows[i].uiPayloadSize;
    EXPECT_EQ(size["kMsg_SetGameBusy"], 1u);
    EXPECT_EQ(size["kMsg_SetInputMask"], 4u);
    EXPECT_EQ(size["kMsg_PostUpdateCall"], 8u);
    EXPECT_EQ(size["kMsg_ModulePostUpdateCall"], 12u);
    EXPECT_EQ(size["kMsg_DeferredKill"], 0u);
    EXPECT_EQ(size["kMsg_InputEvent"], kGMsgAnySize);
}

}  // namespace
