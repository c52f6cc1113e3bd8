// The enemy group manager in the logic sandbox: registration and removal keep the lists packed,
// the relay selects by list, state bit, flags byte, radius and sender and passes the payload
// from byte 36 intact, and the attack rhythm's phase lengths follow the enemies able to reach
// the hero.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "GameAssets/GameLogic/BaseGameplay/EnemyGroupManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace enemygrouptest {

// Drives the enemy group manager with posted messages and reads the outcome from two places: the
// manager's static lists and counters, and the text lines of the sandbox trace. A posted message
// takes effect in a later Step, so the tests post, step and then check. The manager's state is
// static and would carry over between cases, so the test bodies run in child processes and the rig
// resets the statics before it spawns anything. Trace checks match substrings and count a line
// once, however often the text occurs in it.
size_t Count(const sandbox::LogicSandbox& sb, const std::string& part) {
    size_t n = 0;
    for (const std::string& l : sb.Trace()) n += l.find(part) != std::string::npos ? 1 : 0;
    return n;
}

// Turns a value into a message payload by copying its raw bytes, so T must be trivially copyable.
// A size above sizeof(T) leaves zeros at the end; a smaller one cuts the value short.
template <typename T>
std::vector<uint8_t> Bytes(const T& v, size_t size = sizeof(T)) {
    std::vector<uint8_t> b(size, 0);
    std::memcpy(b.data(), &v, size < sizeof(T) ? size : sizeof(T));
    return b;
}

struct Rig {
    // Declared before the sandbox, which is built from its path; members are destroyed in reverse,
    // so the directory outlives the sandbox.
    testsupport::TestTempDir dir{"enemygroups"};
    sandbox::LogicSandbox sb{dir.Path()};
    sandbox::Obj manager;
    Rig() {
        EnemyGroupManager::ResetStatics();
        manager = sb.Spawn("EnemyGroupManager", {}, {.package = 2, .name = "Groups"});
        for (const char* n : {"E0", "E1", "E2", "E3"}) sb.Spawn("SandboxEcho", {}, {.package = 2, .name = n});
    }
    GameObjHandle H(const char* n) { return sb.Handle(sb.Find(n)); }
    // Only queues the message, so the lists change in the next Step. List 0 is the combat list and
    // 1 the passive one.
    void Register(const char* n, uint8_t list) {
        sb.Post(manager, -1, kMsg_RegisterEnemy, Bytes(EnemyGroupManager::RegisterData{H(n), list}));
    }
};

TEST(EnemyGroupManagerSandbox, RegistrationKeepsTheListsPacked) {
    test::RunInChildProcess([] {
        Rig r;
        ASSERT_TRUE(r.sb.Start());
        r.sb.Step();
        for (const char* n : {"E0", "E1", "E2"}) r.Register(n, 0);
        r.Register("E3", 1);
        r.Register("E3", 7);  // no such list: ignored
        r.sb.Step();
        ASSERT_EQ(EnemyGroupManager::smuiNumberOfRegisteredCombatEnemies, 3u) << r.sb.TraceText();
        EXPECT_EQ(EnemyGroupManager::smuiCurrentPassiveEnemyCount, 1u);
        // Five registrations were posted, and the one for list 7 must leave no line. The text also
        // matches inside "unregister", so this check has to stay ahead of the unregister messages
        // below.
        EXPECT_EQ(Count(r.sb, "register"), 4u) << "one line per registration";
        r.sb.Post(r.manager, -1, kMsg_UnregisterEnemy, Bytes(EnemyGroupManager::RegisterData{r.H("E0"), 0}));
        r.sb.Post(r.manager, -1, kMsg_UnregisterEnemy, Bytes(EnemyGroupManager::RegisterData{r.H("E3"), 0}));  // not combat
        r.sb.Step();
        // Only E0 leaves. E3 is looked for in list 0, where it is not, so neither count changes
        // for it.
        ASSERT_EQ(EnemyGroupManager::smuiNumberOfRegisteredCombatEnemies, 2u);
        // Removal does not keep the order: E0 E1 E2 becomes E2 E1 and the freed third slot gets
        // the invalid handle. An index held across a removal may therefore name another enemy.
        EXPECT_EQ(EnemyGroupManager::smpRegisteredCombatEnemies[0].hEnemy, r.H("E2")) << "the last moved into the first";
        EXPECT_EQ(EnemyGroupManager::smpRegisteredCombatEnemies[1].hEnemy, r.H("E1"));
        EXPECT_EQ(EnemyGroupManager::smpRegisteredCombatEnemies[2].hEnemy, kInvalidGameObjHandle);
        EXPECT_EQ(EnemyGroupManager::smuiCurrentPassiveEnemyCount, 1u);
    });
}

TEST(EnemyGroupManagerSandbox, RelaySelection) {
    // Combat: E0 state 0, E1 state 2, E2 state 0 with flag 0x4; passive: E3 state 0.
    struct Case {
        const char* name;
        // As the table uses them, 0x80 selects combat, 0x200 passive and 0x400 both; 0x10 takes
        // entries without flag 0x4 and 0x20 those with it, so 0x30 takes either. 0x4 picks state
        // 2, and 0x40 switches the radius on.
        uint32_t flags;
        float radius;  // E0..E2 stand 0, 5 and 10 m from the centre
        const char* sender;
        const char* reached;  // the enemies reached, in order
    };
    const Case cases[] = {
        {"flags 0: nobody", 0, 0.0f, "", ""},
        {"combat without flag 0x4, any state", 0x80 | 0x10, 0.0f, "", "E0 E1"},
        {"combat with flag 0x4", 0x80 | 0x20, 0.0f, "", "E2"},
        {"combat state 2 only", 0x80 | 0x4, 0.0f, "", "E1"},
        {"passive only", 0x200 | 0x30, 0.0f, "", "E3"},
        {"both lists, combat first", 0x400 | 0x30, 0.0f, "", "E0 E1 E2 E3"},
        {"within 6 m", 0x80 | 0x40 | 0x30, 6.0f, "", "E0 E1"},
        {"radius without 0x40: no limit", 0x80 | 0x30, 6.0f, "", "E0 E1 E2"},
        {"the sender excluded", 0x80 | 0x30, 0.0f, "E1", "E0 E2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            Rig r;
            ASSERT_TRUE(r.sb.Start());
            r.sb.Step();
            for (const char* n : {"E0", "E1", "E2"}) r.Register(n, 0);
            r.Register("E3", 1);
            r.sb.Step();
            // Written straight into the static array, which is filled only after the Step above.
            // Registration order makes index 1 E1 and index 2 E2.
            EnemyGroupManager::smpRegisteredCombatEnemies[1].uiState = 2;
            EnemyGroupManager::smpRegisteredCombatEnemies[2].ucFlags = 0x4;
            for (uint32_t i = 0; i < 3; ++i) {
                const BUVector3 p(0.0f, 0.0f, 5.0f * float(i));
                gpAPIGameObj->SetPos(EnemyGroupManager::smpRegisteredCombatEnemies[i].hEnemy, nullptr, nullptr, nullptr, &p);
            }
            EnemyGroupManagerMessageData d;
            d.uiSelection = c.flags;
            // An empty name gives the invalid handle, which matches no enemy, so nobody is left
            // out.
            d.hSender = c.sender[0] != '\0' ? r.H(c.sender) : kInvalidGameObjHandle;
            d.fRadius = c.radius;
            d.uiMessage = kMsg_CameraShake;
            d.uiPayloadSize = 16;
            d.uiPayloadWord = 0xDEADBEEFu;
            // Each word repeats a single byte, so its hex text is the same in either byte order.
            // The marker in uiPayloadWord would show up in the trace check if the relay took its
            // payload from the wrong offset.
            const uint32_t words[4] = {0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u};
            std::memcpy(d.aucPayload, words, sizeof words);
            r.sb.ClearRecord();
            r.sb.Post(r.manager, -1, kMsg_SendToEnemies, Bytes(d));
            r.sb.Step();
            std::string reached;
            for (const std::string& l : r.sb.Trace()) {
                const size_t at = l.find("kMsg_CameraShake -> ");
                if (at == std::string::npos || l.find("send ") == std::string::npos) continue;
                EXPECT_NE(l.find("11111111222222223333333344444444"), std::string::npos) << "the payload from byte 36: " << l;
                // 20 is the length of the searched text, so the two characters taken are the
                // target's name; this relies on the two-letter names of the rig. Appending in
                // trace order lets the final comparison check the order as well as the selection.
                reached += (reached.empty() ? "" : " ") + l.substr(at + 20, 2);
            }
            EXPECT_EQ(reached, c.reached) << r.sb.TraceText();
        });
    }
}

TEST(EnemyGroupManagerSandbox, AttackRhythm) {
    struct Case {
        const char* name;
        uint32_t reaching;
        float phase0Min, phase0Max;
    };
    const Case cases[] = {
        {"five enemies reach the hero: phase 0 lasts 1 s", 5, 1.0f, 1.0f},
        {"six: 3 to 6 s", 6, 3.0f, 6.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            Rig r;
            ASSERT_TRUE(r.sb.Start());
            r.sb.Step();
            // The first update after a reset goes on to record 1 (phase 1) at once.
            r.sb.Send(r.manager, kMsg_EnemyGroupReset);
            // Set directly because no enemy is registered here, and after the reset so that the
            // reset cannot overwrite it.
            EnemyGroupManager::smuiEnemyAttackingHeroThatCanReachHimCount = c.reaching;
            r.sb.ClearRecord();
            r.sb.Step();
            EXPECT_EQ(EnemyGroupManager::mCurrentAttackPhase, 1u);
            EXPECT_EQ(Count(r.sb, "phase 1 for"), 1u) << r.sb.TraceText();
            // Phase 1, then phase 0 with its length.
            for (int i = 0; i < 400 && Count(r.sb, "phase 0 for") == 0; ++i) r.sb.Step();
            std::string line;
            for (const std::string& l : r.sb.Trace())
                if (l.find("phase 0 for") != std::string::npos) line = l;
            ASSERT_FALSE(line.empty()) << r.sb.TraceText();
            // "phase 0 for" has 11 characters and the twelfth is the space after it; stof then
            // reads the number and ignores what follows.
            const float t = std::stof(line.substr(line.find("phase 0 for") + 12));
            // With five enemies both bounds are 1, so the length must lie between 0.99 and 1.01;
            // with six, a length from 2.99 to 6.01 passes. The margin absorbs rounding in the
            // printed text.
            EXPECT_GE(t, c.phase0Min - 0.01f) << line;
            EXPECT_LE(t, c.phase0Max + 0.01f) << line;
        });
    }
}

}  // namespace enemygrouptest
