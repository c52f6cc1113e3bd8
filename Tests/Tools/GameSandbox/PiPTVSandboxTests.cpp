// The TV view in the logic sandbox: dialog lines make its character talk (a line that starts
// while the view prepares waits for Play), animation events set the TV lens's field of view
// once per new angle, and the stop clears it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "Engine/Animation/ANAnimationHandler.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/DialogManager/DialogManager.h"
#include "GameAssets/GameLogic/BaseGameplay/PiP/PiPManager.h"
#include "GameAssets/GameLogic/BaseGameplay/PiP/PiPTVControl.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/CamPropertiesManager.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tests/Tools/GameSandbox/SandboxTraceRun.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"
#include "Tools/Lib/GameSandbox/SandboxDialogStage.h"

namespace piptvtest {

using sandbox::LogicSandbox;
using sandbox::Obj;

uint32_t Crc(const char* name) { return BUCRCGenerate(name); }

constexpr uint32_t kAnimBase = 0xA0000000u;

// Lines ending with `tail`.
uint32_t Ending(const sandboxtest::TraceRun& r, const std::string& tail) {
    uint32_t n = 0;
    for (const std::string& l : r.trace) n += l.size() >= tail.size() && l.compare(l.size() - tail.size(), tail.size(), tail) == 0;
    return n;
}

// A dialog line notice: on the TV or not, spoken by `speaker` (-1: the voice-over manager).
std::vector<uint8_t> Line(bool onTV, GameObjHandle speaker) {
    DialogLineData line;
    line.hSpeaker = speaker;
    line.ucOnTV = onTV ? 1 : 0;
    std::vector<uint8_t> bytes(sizeof line);
    std::memcpy(bytes.data(), &line, sizeof line);
    return bytes;
}

// What a case does at a frame: a line starts or ends, a field-of-view event, a wanted status.
struct Event {
    enum Kind { kLineStart, kLineEnd, kFov, kWanted } kind;
    uint32_t frame;
    float value = 0.0f;  // the angle, or the wanted status
    bool onTV = true;
    bool otherSpeaker = false;
};

// The stage: the manager, the dialog stage's TV view and its TV data "FaceTV" (the character
// "Face", idle and talk animations), a property manager stand-in.
// The TV data "FaceTV": one intro animation, the idle animation, the character, the talk
// animation.
std::vector<uint8_t> FaceTV() {
    tools::ParamBlockBuilder tv(PiPTVControl::kTVDataBlockSize);
    const size_t intros = tv.Record({Crc("FaceIntro")});
    tv.U16(12, uint16_t(intros - 12));
    tv.U16(14, 1);
    tv.U32(16, Crc("FaceIdle"));
    tv.U32(20, Crc("Face"));
    tv.U32(24, Crc("FaceTalk"));
    return tv.Bytes();
}

struct Stage {
    testsupport::TestTempDir dir{"piptv"};
    LogicSandbox sb{dir.Path()};
    Obj view, face, other, props;

    // `tvData` empty: no TV data chosen.
    explicit Stage(const std::vector<uint8_t>& tvData = FaceTV()) {
        UniverseManager::smuiControlledUniverse = 0;
        const uint32_t data = tvData.empty() ? 0xFFFFFFFFu : sb.World().SetBinary(Crc("FaceTV"), tvData);
        view = sandbox::SpawnTVView(sb);
        face = sb.SpawnHelper("Face");
        other = sb.SpawnHelper("Other");
        props = sb.SpawnHelper("Props");
        sb.Start();
        // The character is the helper "Face".
        const uint32_t faceHandle = sb.Handle(face);
        sb.Answer("APIGameObj.FindGameObjFromCRC", [faceHandle](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            if (c.values.size() >= 2 && uint32_t(c.values[1].i) == BUCRCGenerate("Face")) return sandbox::Value::Int(faceHandle);
            return std::nullopt;
        });
        sb.Answer("APIResource.FindResourceFromCRC", [](const sandbox::Call& c) -> std::optional<sandbox::Value> {
            if (c.values.size() < 2 || uint32_t(c.values[0].i) != 23) return std::nullopt;
            const uint32_t crc = uint32_t(c.values[1].i);
            if (crc == BUCRCGenerate("FaceIntro")) return sandbox::Value::Int(kAnimBase + 1);
            if (crc == BUCRCGenerate("FaceIdle")) return sandbox::Value::Int(kAnimBase + 2);
            if (crc == BUCRCGenerate("FaceTalk")) return sandbox::Value::Int(kAnimBase + 3);
            return std::nullopt;
        });
        PiPManager::smhPiPTVType = data;
        CamPropertiesManager::smhMyHandle = sb.Handle(props);
    }

    void Run(const std::vector<Event>& events, uint32_t frames) {
        for (uint32_t f = 0; f < frames; ++f) {
            sb.BeginFrame();
            for (const Event& e : events) {
                if (e.frame != sb.Frame()) continue;
                const GameObjHandle speaker = e.otherSpeaker ? sb.Handle(other) : kInvalidGameObjHandle;
                if (e.kind == Event::kLineStart) sb.Send(view, kMsg_DialogLineStart, Line(e.onTV, speaker));
                if (e.kind == Event::kLineEnd) sb.Send(view, kMsg_DialogLineEnd, Line(e.onTV, speaker));
                if (e.kind == Event::kWanted) sb.Send(view, kMsg_PiPSetWantedStatus, {uint8_t(e.value)});
                if (e.kind == Event::kFov) {
                    AnimEvent_MsgData event{kAnimBase + 2, PiPTVControl::kFovEvent, 0, 0, 0.0f};
                    std::memcpy(&event.uiData, &e.value, 4);
                    const AnimEvent_MsgData* at = &event;
                    std::vector<uint8_t> forward(8 + sizeof at, 0);
                    const uint32_t kind = kAnimMsg_Event;
                    std::memcpy(forward.data() + 4, &kind, 4);
                    std::memcpy(forward.data() + 8, &at, sizeof at);
                    sb.Send(view, kMsg_ForwardAnimEvent, forward);
                }
            }
            sb.Step();
        }
    }
};

TEST(PiPTVControlSandbox, LinesMakeTheCharacterTalk) {
    struct Case {
        const char* name;
        std::vector<Event> events;
        uint32_t pending, talks, stops;
    };
    // The view is asked to play at frame 2 and plays once the render texture is free (frame 11).
    const Case cases[] = {
        {"a line while the view prepares waits and plays in Play", {{Event::kWanted, 2, 2}, {Event::kLineStart, 4}}, 1, 1, 0},
        {"a line in Play talks at once", {{Event::kWanted, 2, 2}, {Event::kLineStart, 16}}, 0, 1, 0},
        {"a line before any request is ignored", {{Event::kLineStart, 1}, {Event::kWanted, 2, 2}}, 0, 0, 0},
        {"a line off the TV talks not", {{Event::kWanted, 2, 2}, {Event::kLineStart, 16, 0, false}}, 0, 0, 0},
        {"another speaker's line talks not", {{Event::kWanted, 2, 2}, {Event::kLineStart, 16, 0, true, true}}, 0, 0, 0},
        {"a TV line's end stops the talk", {{Event::kWanted, 2, 2}, {Event::kLineStart, 16}, {Event::kLineEnd, 18}}, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            Stage s;
            s.Run(c.events, 24);
            const sandboxtest::TraceRun r{s.sb.Trace()};
            EXPECT_EQ(r.Count("TVView talk pending"), c.pending) << r.Text();
            EXPECT_EQ(Ending(r, "TVView talk"), c.talks) << r.Text();
            EXPECT_EQ(r.Count("TVView talk stop"), c.stops) << r.Text();
            const int32_t play = r.Frame("TVView state PrePlay -> Play");
            ASSERT_GT(play, 0) << r.Text();
            // The character plays its idle animation at Play, the talk animation after it.
            const std::vector<sandbox::Call> plays = s.sb.Calls("APIAnimation.AnimCuePlay");
            EXPECT_EQ(plays.size(), 1u + c.talks) << r.Text();
            for (const sandbox::Call& call : plays) EXPECT_GE(int32_t(call.frame), play);
        });
    }
}

TEST(PiPTVControlSandbox, TVData) {
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        uint32_t refused, intros, plays;  // "tv data refused" lines; intro lookups; animations played at Play
    };
    std::vector<uint8_t> past = FaceTV();
    past[12 - 4] = 0xF0;  // the intro array's offset (the bytes start after the size word)
    past[13 - 4] = 0xFF;
    const Case cases[] = {
        {"the intro looked up, the idle animation on the character", FaceTV(), 0, 1, 1},
        {"a block shorter than its five words is refused", std::vector<uint8_t>(20, 0), 1, 0, 0},
        {"an intro array past the block gives no intro", past, 0, 0, 1},
        {"no TV data chosen: no character, no intro", {}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            Stage s(c.data);
            s.Run({{Event::kWanted, 2, 2}}, 16);
            const sandboxtest::TraceRun r{s.sb.Trace()};
            ASSERT_GT(r.Frame("TVView state PrePlay -> Play"), 0) << r.Text();
            EXPECT_EQ(r.Count("TVView tv data refused"), c.refused) << r.Text();
            uint32_t intros = 0;
            for (const sandbox::Call& call : s.sb.Calls("APIResource.FindResourceFromCRC"))
                intros += call.values.size() >= 2 && uint32_t(call.values[1].i) == Crc("FaceIntro") ? 1 : 0;
            EXPECT_EQ(intros, c.intros) << r.Text();
            EXPECT_EQ(s.sb.Calls("APIAnimation.AnimCuePlay").size(), c.plays) << r.Text();
        });
    }
}

TEST(PiPTVControlSandbox, FieldOfViewEvents) {
    struct Case {
        const char* name;
        std::vector<float> angles;  // one event a frame from frame 14
        uint32_t requests;
    };
    const Case cases[] = {
        {"two equal angles in a row post one request", {40.0f, 40.0f}, 1},
        {"a new angle posts again", {40.0f, 40.0f, 55.0f}, 2},
        {"an angle equal to the start (0) posts nothing", {0.0f}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            Stage s;
            std::vector<Event> events = {{Event::kWanted, 2, 2}};
            for (size_t i = 0; i < c.angles.size(); ++i) events.push_back({Event::kFov, uint32_t(14 + i), c.angles[i]});
            s.Run(events, 20);
            const sandboxtest::TraceRun r{s.sb.Trace()};
            EXPECT_EQ(r.Count("kMsg_SetCamProperty -> Props"), c.requests) << r.Text();
        });
    }
}

TEST(PiPTVControlSandbox, StopClearsTheTalkAndTheFieldOfView) {
    test::RunInChildProcess([] {
        Stage s;
        s.Run({{Event::kWanted, 2, 2}, {Event::kFov, 14, 40.0f}, {Event::kLineStart, 15}, {Event::kWanted, 17, 3}}, 24);
        const sandboxtest::TraceRun r{s.sb.Trace()};
        EXPECT_EQ(r.Count("TVView status 2 -> 0"), 1u) << r.Text();
        EXPECT_EQ(r.Count("kMsg_ClearCamProperty -> Props"), 1u) << r.Text();
        EXPECT_GE(r.Count("kMsg_PiPStopped -> TVView"), 1u) << "status 3 outside Prepared posts the stop\n" << r.Text();
        uint32_t stops = 0;
        for (const sandbox::Call& call : s.sb.Calls("APIAnimation.AnimCueStop")) stops += call.frame >= 17 ? 1 : 0;
        EXPECT_EQ(stops, 2u) << "the talk and idle cues";
        EXPECT_FALSE(PiPManager::smbCameraUsed);
    });
}

}  // namespace piptvtest
