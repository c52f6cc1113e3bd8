// The scripted events in the logic sandbox: the chain of events started by request, by the end
// of the previous animation or by the hero entering a zone (during or after the previous one),
// an interruptible loop cut short, the predecessor's last frame shown first, the camera events,
// a respawn in the middle of an event, and out-of-range starts and zone notices ignored.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "BaseUtils/Math/BUVector3.h"
#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/Animation/Utils/ANAnimParams.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "GameAssets/GameLogic/BaseGameplay/ScriptedEvents/SimpleScriptedEvents.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/LevelTriggerBlocks.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace scriptedtest {

struct Ev {
    const char* anim;
    uint32_t interruptible;
    uint32_t mode;
    const char* zone;  // "" none
    uint32_t hero;
};

std::vector<uint8_t> Block(const std::vector<Ev>& events, const std::vector<const char*>& listeners = {}) {
    tools::ScriptedEventsBlock b;
    for (const Ev& e : events) {
        b.events.push_back({BUCRCGenerate(e.anim), e.interruptible != 0, e.mode,
                            e.zone[0] != '\0' ? BUCRCGenerate(e.zone) : 0xFFFFFFFFu, e.hero != 0});
    }
    for (const char* l : listeners) b.listeners.push_back(BUCRCGenerate(l));
    return b.Bytes();
}

std::vector<uint8_t> Word(uint32_t w) {
    std::vector<uint8_t> v(4);
    std::memcpy(v.data(), &w, 4);
    return v;
}

// One AnimCuePlay as the events' object asked it.
struct Play {
    uint32_t flags, anim, transKind;
    float transTime;
};

// The sandbox with the events' object `Ferry`, zones Dock and Board, listener Bell, the hero
// (a helper), a camera manager and the cameras Cam (answers it may register) and Mute (a
// helper: answers nothing, so no). Animation handles are the animations' CRCs.
struct Rig {
    sandbox::LogicSandbox sb;
    sandbox::Obj ferry, dock, board, bell, hero, manager, cam, mute;
    std::vector<Play> plays;
    std::vector<float> setTimes;

    Rig(const std::string& dir, const std::vector<Ev>& events) : sb(dir) {
        dock = sb.Spawn("", {}, {.name = "FerryDock", .type = 262});
        board = sb.Spawn("", {}, {.name = "FerryBoard", .type = 262});
        bell = sb.SpawnHelper("FerryBell");
        hero = sb.SpawnHelper("Hero");
        mute = sb.SpawnHelper("Mute");
        manager = sb.Spawn("CameraManagerVK3380", {}, {.package = 3, .name = "CamManager"});
        cam = sb.Spawn("CameraFix", {}, {.package = 3, .name = "FerryCam"});
        sb.Answer("APIResource.FindResourceFromCRC", [](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            if (c.values.size() < 2 || c.values[0].i != 23) return std::nullopt;
            return sandbox::Value::Int(c.values[1].i);
        });
        sb.Answer("APIAnimation.AnimCuePlay", [this](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            if (c.values.size() >= 4 && c.values[3].p != nullptr) {
                AnimCuePlayParams p;
                std::memcpy(&p, c.values[3].p, sizeof p);
                plays.push_back({p.uiFlags, p.hCueRes, p.uiTransKind, p.fTransTime});
            }
            return sandbox::Value::Int(1);
        });
        sb.Answer("APIAnimation.AnimCueGetPlayingAnim",
                  [](const sandbox::Call&) -> std::optional<sandbox::Value> { return sandbox::Value::Int(BUCRCGenerate("A")); });
        sb.Answer("APIAnimation.AnimationGetDuration",
                  [](const sandbox::Call&) -> std::optional<sandbox::Value> { return sandbox::Value::Float(2.5); });
        sb.Answer("APIAnimation.AnimCueSetTime", [this](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            if (!c.values.empty()) setTimes.push_back(float(c.values.back().f));
            return sandbox::Value::Int(0);
        });
        ferry = sb.Spawn("SimpleScriptedEvents", Block(events, {"FerryBell"}), {.package = 4, .name = "Ferry"});
    }
    bool Start() {
        if (!sb.Start()) return false;
        UniverseManager::smuiControlledUniverse = 0;
        PlayerData::smPlayerSpecificData[0].hCameraManager = sb.Handle(manager);
        PlayerData::RegisterHero(sb.Handle(hero), 0);
        sb.Step();
        sb.ClearRecord();
        return true;
    }
    const SimpleScriptedEvents& Events() {
        GOGameObj* o = GOGameObjMgrBC::sHandles.Get(sb.Handle(ferry));
        return *static_cast<const SimpleScriptedEvents*>(o->GetLogicInstance()->GetLogicObj());
    }
    SimpleScriptedEvents& Mutable() { return const_cast<SimpleScriptedEvents&>(Events()); }
    void Enter(sandbox::Obj zone) {
        const uint32_t words[2] = {sb.Handle(zone), 0xFFFFFFFFu};
        std::vector<uint8_t> v(8);
        std::memcpy(v.data(), words, 8);
        sb.Send(ferry, kMsg_ZoneEntered, v);
    }
    // The end of the playing animation; answers the follow-up the record asks for (-1 none).
    uint32_t End() {
        AnimCueEnd_MsgData m;
        m.uiCueId = SimpleScriptedEvents::kCueCRC;
        std::vector<uint8_t> v(sizeof m);
        std::memcpy(v.data(), &m, sizeof m);
        sb.SendQuery(ferry, kMsg_AnimCueEnd, &v);
        std::memcpy(&m, v.data(), sizeof m);
        return m.hReply;
    }
    size_t Count(const std::string& part) const {
        size_t n = 0;
        for (const std::string& l : sb.Trace()) n += l.find(part) != std::string::npos ? 1 : 0;
        return n;
    }
};

uint32_t Crc(const char* s) { return BUCRCGenerate(s); }

// Events A (after the previous one), B (the hero in Dock), C (after the previous one): A plays
// at the start and B's zone is registered; the zone reached during A chains B to A's end in the
// same handling, reached after A starts B at once; C follows B without a gap.
TEST(ScriptedEventsSandbox, ChainWithTheZoneReachedDuringOrAfterTheFirst) {
    struct Case {
        const char* name;
        bool duringA;
    };
    const Case cases[] = {{"zone reached during A", true}, {"zone reached after A ended", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("scriptedchain");
            Rig r(dir.Path(), {{"A", 0, 2, "", 1}, {"B", 0, 0, "FerryDock", 0}, {"C", 0, 2, "", 0}});
            ASSERT_TRUE(r.Start());
            r.sb.Send(r.ferry, kMsg_ScriptedEventStart, Word(0));
            ASSERT_EQ(r.plays.size(), 1u) << r.sb.TraceText();
            EXPECT_EQ(r.plays[0].anim, Crc("A"));
            EXPECT_EQ(r.plays[0].flags, 24u);
            EXPECT_EQ(r.plays[0].transKind, 0u) << "nothing played before: no blend";
            EXPECT_EQ(r.Count("Ferry zone FerryDock registered"), 1u) << r.sb.TraceText();
            EXPECT_EQ(r.Count("send kMsg_ScriptedEventStarted -> FerryBell"), 1u) << r.sb.TraceText();
            EXPECT_EQ(r.Count("send kMsg_ForceWalk -> Hero"), 1u) << r.sb.TraceText();
            if (c.duringA) {
                r.Enter(r.dock);
                EXPECT_EQ(r.Events().GetCurrent(), 0) << "A plays on";
                EXPECT_EQ(r.Events().GetProgress(), SimpleScriptedEvents::kProgress_ZoneReached);
                EXPECT_EQ(r.End(), Crc("B")) << "B chained through the end record";
                EXPECT_EQ(r.plays.size(), 1u) << "no play of its own";
            } else {
                EXPECT_EQ(r.End(), 0xFFFFFFFFu) << "nothing follows A yet";
                    EXPECT_EQ(r.Count("send kMsg_ForceWalk -> Hero"), 2u) << "told 0 at the chain's end";
                EXPECT_EQ(r.Events().GetProgress(), SimpleScriptedEvents::kProgress_Idle);
                r.Enter(r.dock);
                ASSERT_EQ(r.plays.size(), 2u) << r.sb.TraceText();
                EXPECT_EQ(r.plays[1].anim, Crc("B"));
                EXPECT_EQ(r.plays[1].transKind, 2u) << "blended from A's pose";
                EXPECT_FLOAT_EQ(r.plays[1].transTime, 0.2f);
            }
            EXPECT_EQ(r.Events().GetCurrent(), 1);
            EXPECT_EQ(r.Count("Ferry event 1 start"), 1u) << r.sb.TraceText();
            EXPECT_EQ(r.End(), Crc("C")) << "C follows B without a gap";
            EXPECT_EQ(r.End(), 0xFFFFFFFFu) << "the chain is over";
            EXPECT_EQ(r.Count("send kMsg_ScriptedEventEnded -> FerryBell"), 3u) << r.sb.TraceText();
            EXPECT_EQ(r.Events().GetProgress(), SimpleScriptedEvents::kProgress_Idle);
        });
    }
}

// An interruptible loop is cut short by the next event's zone; a non-interruptible one is not
// (the next event waits for its end).
TEST(ScriptedEventsSandbox, InterruptibleLoopCutShort) {
    struct Case {
        uint32_t interruptible;
        size_t plays;     // AnimCuePlay calls after the zone
        int32_t current;  // the event current after the zone
    };
    const Case cases[] = {{1, 2, 1}, {0, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interruptible);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("scriptedloop");
            Rig r(dir.Path(), {{"Bob", c.interruptible, 1, "", 0}, {"Turn", 0, 0, "FerryBoard", 0}});
            ASSERT_TRUE(r.Start());
            r.sb.Send(r.ferry, kMsg_ScriptedEventStart, Word(0));
            ASSERT_FALSE(r.plays.empty());
            EXPECT_EQ(r.plays[0].flags, c.interruptible != 0 ? 1u : 24u);
            r.Enter(r.board);
            EXPECT_EQ(r.plays.size(), c.plays) << r.sb.TraceText();
            EXPECT_EQ(r.Events().GetCurrent(), c.current);
            EXPECT_EQ(r.Count("Ferry zone FerryBoard entered"), 1u) << r.sb.TraceText();
        });
    }
}

// Starting at an interruptible event whose predecessor is not shows the predecessor's last
// frame (played held, set to its duration), then starts the event from that pose.
TEST(ScriptedEventsSandbox, InterruptibleStartShowsThePredecessorsLastFrame) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("scriptedlast");
        Rig r(dir.Path(), {{"A", 0, 1, "", 0}, {"Bob", 1, 1, "", 0}});
        ASSERT_TRUE(r.Start());
        r.sb.Send(r.ferry, kMsg_ScriptedEventStart, Word(1));
        ASSERT_EQ(r.plays.size(), 1u) << r.sb.TraceText();
        EXPECT_EQ(r.plays[0].anim, Crc("A"));
        EXPECT_EQ(r.plays[0].flags, 8u);
        ASSERT_EQ(r.setTimes.size(), 1u);
        EXPECT_FLOAT_EQ(r.setTimes[0], 2.5f);
        EXPECT_EQ(r.Count("Ferry event"), 0u) << "the predecessor's frame is no event";
        r.sb.Step();
        ASSERT_EQ(r.plays.size(), 2u) << r.sb.TraceText();
        EXPECT_EQ(r.plays[1].anim, Crc("Bob"));
        EXPECT_EQ(r.plays[1].transKind, 2u);
        EXPECT_EQ(r.Count("Ferry event 1 start"), 1u) << r.sb.TraceText();
    });
}

// The camera events: a camera that may register is registered at its priority and released by
// priority; one that answers 0 is remembered but not registered; a respawn during an event
// releases the camera, stops the chain and puts the object back at its origin.
TEST(ScriptedEventsSandbox, CamerasAndTheRespawn) {
    struct Case {
        const char* name;
        const char* camera;
        bool registered;
    };
    const Case cases[] = {{"a camera that may register", "FerryCam", true}, {"a camera that answers 0", "Mute", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("scriptedcam");
            Rig r(dir.Path(), {{"A", 0, 1, "", 0}, {"Bob", 1, 0, "FerryDock", 0}, {"Turn", 0, 0, "FerryBoard", 0}});
            ASSERT_TRUE(r.Start());
            r.sb.Send(r.ferry, kMsg_ScriptedEventStart, Word(0));
            r.Enter(r.dock);
            r.End();
            ASSERT_EQ(r.Events().GetCurrent(), 1);
            const uint32_t block[5] = {0, 0, 0, Crc(c.camera), 20};
            r.Mutable().HandleCameraEvent(SimpleScriptedEvents::kAnimEvent_CameraRegister, reinterpret_cast<const uint8_t*>(block),
                                          sizeof block);
            r.sb.Step();
            EXPECT_EQ(r.Events().GetCamera(), r.sb.Handle(r.sb.Find(c.camera))) << "remembered either way";
            EXPECT_EQ(r.Events().GetCameraPriority(), 20u);
            EXPECT_EQ(r.Count(std::string("@20 ") + (c.registered ? "on" : "refused")), 1u)
                << r.sb.TraceText();
            EXPECT_EQ(r.Count("kMsg_RegisterCamera -> CamManager"), c.registered ? 1u : 0u) << r.sb.TraceText();
            // A block too short for the priority word is ignored.
            r.Mutable().HandleCameraEvent(SimpleScriptedEvents::kAnimEvent_CameraRegister, reinterpret_cast<const uint8_t*>(block), 16);
            EXPECT_EQ(r.Count("Ferry camera "), 1u);
            const BUVector3 u(0.0f, 1.0f, 0.0f), f(0.0f, 0.0f, 1.0f), moved(6.0f, 0.0f, 12.0f);
            gpAPIGameObj->SetPos(r.sb.Handle(r.ferry), nullptr, &u, &f, &moved);
            r.sb.ClearRecord();
            r.sb.Send(r.ferry, kMsg_RespawnReset);
            r.sb.Step();
            const std::string t = r.sb.TraceText();
            EXPECT_EQ(r.Count("kMsg_UnregisterCamera -> CamManager"), 1u) << t;
            EXPECT_EQ(r.Events().GetCamera(), 0xFFFFFFFFu);
            EXPECT_EQ(r.Events().GetCameraPriority(), SimpleScriptedEvents::kNoPriority);
            EXPECT_EQ(r.Events().GetCurrent(), -1);
            EXPECT_EQ(r.Events().GetProgress(), SimpleScriptedEvents::kProgress_Idle);
            EXPECT_EQ(r.Events().GetRegisteredZone(), 0xFFFFFFFFu);
            BUVector3 side, up, at, pos;
            gpAPIGameObj->GetPos(r.sb.Handle(r.ferry), nullptr, &side, &up, &at, &pos);
            EXPECT_FLOAT_EQ(pos.x, 0.0f) << "back at the origin";
            EXPECT_FLOAT_EQ(pos.z, 0.0f);
            EXPECT_EQ(r.sb.Calls("API3dObj.BoneSetLocalPos").size(), 1u) << t;
            // The zone of the stopped chain starts nothing any more.
            r.Enter(r.board);
            EXPECT_EQ(r.Events().GetCurrent(), -1);
        });
    }
}

// A start at or past the event count is ignored, as is a zone notice while no zone is
// registered (a payload of -1 included); more than 20 events keep the first 20 with one line.
TEST(ScriptedEventsSandbox, OutOfRangeStartsAndZonesIgnored) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("scriptedrange");
        std::vector<Ev> events(22, Ev{"A", 0, 2, "", 0});
        events[0].mode = 1;
        Rig r(dir.Path(), events);
        ASSERT_TRUE(r.Start());
        EXPECT_EQ(r.Events().GetEventCount(), 20u);
        EXPECT_EQ(r.Events().GetListenerCount(), 1u);
        r.sb.Send(r.ferry, kMsg_ScriptedEventStart, Word(20));
        r.sb.Send(r.ferry, kMsg_ScriptedEventStart, Word(0xFFFFFFFFu));
        const uint32_t none[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
        std::vector<uint8_t> v(8);
        std::memcpy(v.data(), none, 8);
        r.sb.Send(r.ferry, kMsg_ZoneEntered, v);
        EXPECT_TRUE(r.plays.empty()) << r.sb.TraceText();
        EXPECT_EQ(r.Events().GetCurrent(), -1);
    });
}

}  // namespace scriptedtest
