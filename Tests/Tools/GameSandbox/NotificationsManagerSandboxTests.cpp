// The notifications manager in the logic sandbox: subscriptions, removals and the relay of an
// enemy's death to the listeners.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "GameAssets/GameLogic/BaseGameplay/Manager/NotificationsManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/SandboxTrace.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

using sandbox::LogicSandbox;

// Subscribing and removing both take this record, so one helper builds the payload for either
// message.
std::vector<uint8_t> Listener(uint8_t kind, GameObjHandle h) {
    NotificationListenerData l;
    l.ucKind = kind;
    l.hListener = h;
    std::vector<uint8_t> b(sizeof l);
    std::memcpy(b.data(), &l, sizeof l);
    return b;
}

TEST(NotificationsManager, SubscribeRemoveAndRelay) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("notifications");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj mgr = sb.Spawn("NotificationsManager");
        std::vector<sandbox::Obj> echo;
        // Echoes 0 to 4 take the five slots and echo 5 comes too late. Echo 6 tries an unknown
        // kind and is later named as the dead enemy.
        for (int i = 0; i < 7; ++i) echo.push_back(sb.Spawn("SandboxEcho", {}, {.name = "Listener" + std::to_string(i)}));
        ASSERT_TRUE(sb.Start());
        NotificationsManager* m = sandboxtest::LogicOf<NotificationsManager>(sb, mgr);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(NotificationsManager::smhMyHandle, sb.Handle(mgr));
        // Twice the same listener holds one slot; a sixth listener finds none free.
        sb.Send(mgr, kMsg_NotificationSubscribe, Listener(0, sb.Handle(echo[0])));
        sb.Send(mgr, kMsg_NotificationSubscribe, Listener(0, sb.Handle(echo[0])));
        // Echo 0 already holds slot 0, so echoes 1 to 4 land in the slots of their own number and
        // echo 5 is turned away.
        for (int i = 1; i < 6; ++i) sb.Send(mgr, kMsg_NotificationSubscribe, Listener(0, sb.Handle(echo[size_t(i)])));
        EXPECT_EQ(m->GetListener(0, 1), sb.Handle(echo[1]));
        EXPECT_EQ(m->GetListener(0, 4), sb.Handle(echo[4]));
        sb.Send(mgr, kMsg_NotificationSubscribe, Listener(1, sb.Handle(echo[6])));  // no such kind: ignored
        sb.Send(mgr, kMsg_RemoveZoneListener, Listener(0, sb.Handle(echo[2])));
        // Removal leaves a hole: had the later listeners moved up, slot 2 would now hold echo 3.
        EXPECT_EQ(m->GetListener(0, 2), kInvalidGameObjHandle);
        // The subscriptions are dropped from the record, so the counts below cover the relay
        // alone.
        sb.ClearRecord();
        NotificationsManager::AddEnemyDeadNotification(sb.Handle(echo[6]), 3, true);
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "notify 0 -> 4 listeners"), 1u) << sb.TraceText();
        // Five listeners less the removed one make four. The text ends in "Listener" without a
        // number, so it matches whichever echoes were reached.
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "send kMsg_EnemyDeadNotification -> Listener"), 4u) << sb.TraceText();
        EXPECT_EQ(sandboxtest::TraceLinesWith(sb, "-> Listener5"), 0u);
    });
}

}  // namespace
