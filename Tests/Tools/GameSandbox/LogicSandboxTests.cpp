// The logic sandbox's own checks: the recording entries, overrides, the fake world, messages on
// the manual clock and the trace formats.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPIMovie.h"
#include "Engine/GameLogic/GLAPIPackage.h"
#include "Engine/GameLogic/GLAPISaveGame.h"
#include "Engine/GameLogic/GLAPIString.h"
#include "Engine/GameLogic/GLAPITable.h"
#include "Engine/Package/PKPackageInfo.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"
#include "Tools/Lib/GameSandbox/SandboxTables.h"

namespace {

using sandbox::LogicSandbox;
using sandbox::Value;

// Lines of the trace that contain `part`.
std::vector<std::string> Lines(const LogicSandbox& sb, const std::string& part) {
    std::vector<std::string> out;
    for (const std::string& l : sb.Trace()) {
        // This is a plain substring match and the lines keep their trace order. "recv kMsg_Pause"
        // therefore leaves out the "post q2 kMsg_Pause" line, while a loose part such as "state"
        // would also pick up any other line containing that word.
        if (l.find(part) != std::string::npos) out.push_back(l);
    }
    return out;
}

TEST(LogicSandbox, EveryRecordingEntryRecordsItsCallAndAnswersItsNone) {
    // The tests work through global API pointers such as gpAPIAudio, so each body runs in a child
    // process and what it changes there ends with that process.
    test::RunInChildProcess([] {
        // The directory is declared before the sandbox that uses its path. Locals are destroyed in
        // reverse order, so the sandbox goes first.
        testsupport::TestTempDir dir("sandbox");
        LogicSandbox sb(dir.Path());
        ASSERT_TRUE(sb.Start());
        // With the world enabled, some calls would get its answers, such as a real cue handle,
        // instead of the entry's none.
        sb.World().SetEnabled(false);
        std::vector<std::string> wrong;
        const uint32_t calls = sandbox::CallEveryRecordedEntry(&wrong);
        EXPECT_TRUE(wrong.empty()) << wrong.size() << " entries answered something else than their none, first "
                                   << (wrong.empty() ? "" : wrong[0]);
        // Every slot filled with an entry or stub is called, but those taking a variable list.
        uint32_t filled = 0;
        for (const GLAPITableInfo* info : sandbox::RecordedTables()) {
            filled += GLAPICountKind(*info, kGLAPISlot_Entry) + GLAPICountKind(*info, kGLAPISlot_Stub);
        }
        // The lower bound keeps the test from passing on nearly empty tables, where the
        // comparisons below would hold trivially.
        EXPECT_GT(calls, 1000u);
        EXPECT_LE(calls, filled);
        // Allows at most 12 slots to be left out for their variable lists: with 1200 filled slots,
        // 1188 to 1200 calls pass. A larger gap means that other entries are being skipped.
        EXPECT_GE(calls + 12u, filled);
        // The empty filter selects every recorded call, so the count must match exactly: one
        // record for each call, none lost or doubled.
        const std::vector<sandbox::Call> recorded = sb.Calls("");
        ASSERT_EQ(recorded.size(), calls);
        EXPECT_EQ(recorded.front().frame, 0u);
        EXPECT_EQ(sb.Calls("APIAudio.SetSFXPitch").size(), 1u);
        // The filter takes the table name with or without its GL prefix and finds the same single
        // call. The trace itself writes the long form.
        EXPECT_EQ(sb.Calls("GLAPIAudio.SetSFXPitch").size(), 1u);
        EXPECT_EQ(Lines(sb, "F0 call GLAPIAudio.SetSFXPitch 0").size(), 1u);
    });
}

// Answers are asked newest first, then the world. The cue number, the first argument, tells the
// four calls apart.
TEST(LogicSandbox, AnOverrideAnswersBeforeTheWorldAndTheNone) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("sandbox");
        LogicSandbox sb(dir.Path());
        ASSERT_TRUE(sb.Start());
        const BUVector3 at(1.0f, 2.5f, -3.0f);
        EXPECT_EQ(gpAPIAudio->PlayCueOnceAtPosition(5, 1, at, kInvalidGameObjHandle, nullptr), 1u);  // world handle
        sb.AnswerValue("APIAudio.PlayCueOnceAtPosition", Value::Int(77));
        EXPECT_EQ(gpAPIAudio->PlayCueOnceAtPosition(6, 1, at, kInvalidGameObjHandle, nullptr), 77u);
        // A lambda sees the arguments and may leave the call to the next answer.
        sb.Answer("GLAPIAudio.PlayCueOnceAtPosition", [](const sandbox::Call& c) -> std::optional<Value> {
            // An empty optional passes the call on. Cue 7 gets 700 here, while cue 8 falls through
            // to the older fixed answer, 77.
            if (c.values[0].i == 7) return Value::Int(700);
            return std::nullopt;
        });
        EXPECT_EQ(gpAPIAudio->PlayCueOnceAtPosition(7, 1, at, kInvalidGameObjHandle, nullptr), 700u);
        EXPECT_EQ(gpAPIAudio->PlayCueOnceAtPosition(8, 1, at, kInvalidGameObjHandle, nullptr), 77u);
        gpAPIAudio->SetSFXPitch(0.25f);
        const std::vector<sandbox::Call> calls = sb.Calls("APIAudio.PlayCueOnceAtPosition");
        // Calls are recorded whoever answers them: one by the world, two by the fixed value and
        // one by the lambda.
        ASSERT_EQ(calls.size(), 4u);
        // The recorded text drops the decimals of whole floats, writes the invalid handle as an
        // unsigned number and a null pointer as "null".
        EXPECT_EQ(calls[0].args, "5,1,{x=1,y=2.5,z=-3},4294967295,null");
        EXPECT_EQ(Lines(sb, "F0 call GLAPIAudio.SetSFXPitch 0.25").size(), 1u);
    });
}

TEST(LogicSandbox, RecordsAreWrittenFieldByField) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("sandbox");
        LogicSandbox sb(dir.Path());
        ASSERT_TRUE(sb.Start());
        MovieParams params;
        std::strcpy(params.szFileName, "intro.moflex");
        gpAPIMovie->PlayMovie(0, params);
        const std::vector<sandbox::Call> calls = sb.Calls("APIMovie.PlayMovie");
        ASSERT_EQ(calls.size(), 1u);
        // Only the file name was set, so the other values are those a new MovieParams starts with.
        // A changed default or an added field has to be followed here. Signed fields keep their
        // sign (-1), while handles of the same bits print as 4294967295.
        EXPECT_EQ(calls[0].args,
                  "0,{uiSize=164,szFileName=\"intro.moflex\",hOwner=4294967295,iSoundtrackStream=-1,"
                  "hTexture=4294967295,hSubtitle=4294967295,uiSubtitleArg=0,uiFlags=0,ucKept=1,ucScreen=0,"
                  "aucPad=[0,0],fKept=1.5}");
        // An empty payload still gets a mark, which is the lone "-" in the message lines of the
        // trace.
        EXPECT_EQ(sandbox::PayloadHex(nullptr, 0), "-");
        const uint8_t bytes[] = {0x01, 0xAB, 0x00};
        // Each byte takes two lower-case digits, so leading and trailing zero bytes stay visible.
        EXPECT_EQ(sandbox::PayloadHex(bytes, 3), "01ab00");
    });
}

TEST(LogicSandbox, ADelayedMessageArrivesAfterItsDelayOnTheManualClock) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("sandbox");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj o = sb.Spawn("SandboxEcho");
        ASSERT_TRUE(sb.Start());
        ASSERT_NE(sb.Handle(o), 0xFFFFFFFFu);
        sb.Step();
        // The step before ran frame 1. This opens frame 2, so the message is posted and stamped
        // there, and a delay of 3 brings it in at frame 5.
        sb.BeginFrame();
        sb.PostDelayed(o, kMsg_Reset, {}, 3);
        // Runs past frame 5, so that a second delivery would show as an extra line in the exact
        // comparison below.
        for (int i = 0; i < 5; ++i) sb.Step();
        EXPECT_EQ(Lines(sb, "delayed kMsg_Reset"), std::vector<std::string>{"F2 delayed kMsg_Reset -> SandboxEcho -"});
        EXPECT_EQ(Lines(sb, "recv kMsg_Reset"), std::vector<std::string>{"F5 recv kMsg_Reset - = 1"});
        // The state machine's transitions as they start.
        EXPECT_EQ(Lines(sb, "state"), std::vector<std::string>{"F1 state none -> 0"});
    });
}

TEST(LogicSandbox, SendAndPostAreTracedWithTheirPayloadAndAnswer) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("sandbox");
        LogicSandbox sb(dir.Path());
        sandbox::SpawnOptions options;
        options.package = 11;
        options.name = "Echo";
        const sandbox::Obj o = sb.Spawn("SandboxEcho", {}, options);
        const sandbox::Obj helper = sb.SpawnHelper("Partner");
        // There is no Start call here: the first Step is enough to bring the objects up, and it
        // counts as frame 1.
        sb.Step();
        // Send delivers at once and returns the receiver's answer, so its line belongs to frame 1.
        // The Post after it waits for the next Step and is received in frame 2.
        EXPECT_EQ(sb.Send(o, kMsg_Pause, {1}), 1);
        sb.Post(o, 2, kMsg_Pause, {0});
        sb.Step();
        EXPECT_NE(sb.Handle(helper), 0xFFFFFFFFu);
        EXPECT_EQ(Lines(sb, "recv kMsg_Pause"),
                  (std::vector<std::string>{"F1 recv kMsg_Pause 01 = 1", "F2 recv kMsg_Pause 00 = 1"}));
        // The target appears under the name given in the options. Without one, as in the delayed
        // message test, it appears as its class, SandboxEcho.
        EXPECT_EQ(Lines(sb, "post q2"), std::vector<std::string>{"F1 post q2 kMsg_Pause -> Echo 00"});
        EXPECT_EQ(sb.TargetName(sb.Handle(helper)), "Partner");
        // A class finds its partner by the CRC of its name.
        EXPECT_EQ(gpAPIGameObj->FindGameObjFromCRC(257, BUCRCGenerate("Partner")), sb.Handle(helper));
    });
}

TEST(LogicSandbox, TheWorldAnswersTimeInputAndPackages) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("sandbox");
        LogicSandbox sb(dir.Path());
        ASSERT_TRUE(sb.Start());
        sb.SetTimeScale(0.5f);
        sb.World().SetFrameTime(0.2f);
        struct Case {
            const char* name;
            DeltaTypes_e kind;
            float expected;
        };
        const Case cases[] = {{"scaled limited", kDelta_ScaledLimited, 0.05f},
                              {"scaled", kDelta_Scaled, 0.1f},
                              {"unscaled limited", kDelta_UnscaledLimited, 0.1f},
                              {"unscaled", kDelta_Unscaled, 0.2f}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_FLOAT_EQ(gpAPIEngine->GetDeltaTime(c.kind), GLAPIDeltaTime(c.kind, 0.1f, 0.5f));
        }
        sb.World().SetInput(40, 1.0f);
        sb.World().SetInputMask(0x1);
        EXPECT_FLOAT_EQ(gpAPIInput->GetInput(40, 0x1), 1.0f);
        // The value is 1 for mask 0x1 only. A query whose mask shares no bit with the applied one
        // reads 0.
        EXPECT_FLOAT_EQ(gpAPIInput->GetInput(40, 0x2), 0.0f);
        EXPECT_TRUE(gpAPIInput->IsInputDown(40, 0x1));
        sb.Step();
        // The input was never released. IsInputDown reports the press in its first frame only, so
        // one Step is enough to turn it false.
        EXPECT_FALSE(gpAPIInput->IsInputDown(40, 0x1));
        gpAPIInput->AddInputMask(0x2);
        // Adding a mask keeps the bits already applied: 0x1 and 0x2 give 0x3.
        EXPECT_EQ(gpAPIInput->GetCurrentlyAppliedInputMask(), 0x3u);

        sandbox::FakePackage& p = sb.World().Package(20);
        // The latency is counted in steps: after the first the package is still not loaded, after
        // the second it is. It has to be set before Load is called.
        p.uiLatency = 2;
        p.dependencies = {11};
        gpAPIPackage->Load(20, 0, kLoadingPriority_2);
        EXPECT_TRUE(gpAPIPackage->IsLoading(20));
        sb.Step();
        EXPECT_FALSE(gpAPIPackage->IsLoaded(20));
        sb.Step();
        EXPECT_TRUE(gpAPIPackage->IsLoaded(20));
        EXPECT_TRUE(gpAPIPackage->Activate(20, true));
        EXPECT_TRUE(gpAPIPackage->IsActivated(20));
        gpAPIPackage->PauseRange(1, 4000, 1);
        // Package 20 lies inside the paused range 1 to 4000, so it carries the mask given there.
        EXPECT_EQ(gpAPIPackage->GetPausedMask(20), 1u);
        PKPackageInfo info;
        ASSERT_TRUE(gpAPIPackage->GetInformation(20, info));
        ASSERT_EQ(info.uiDependencyCount, 1u);
        EXPECT_EQ(info.uiDependencies[0], 11u);
        // Package 21 was never set up in the world, so there is no information to return.
        EXPECT_FALSE(gpAPIPackage->GetInformation(21, info));

        sb.World().SetString(7, u"Hello");
        char16_t text[4] = {};
        // The capacity of 4 includes the terminator, so "Hello" is cut to three characters, and
        // the returned length leaves the terminator out.
        EXPECT_EQ(gpAPIString->GetUnformattedWString(text, 4, 7), 3u);
        EXPECT_EQ(std::u16string(text), u"Hel");
        // Pure helpers run for real.
        EXPECT_EQ(gpAPIString->StrLen("four"), 4u);
    });
}

TEST(LogicSandbox, TheSaveServiceAnswersOnTheNextFrameAndTakesFaults) {
    struct Case {
        const char* name;
        sandbox::SaveFault fault;
        const char* saved;   // the answer line to the save
        const char* loaded;  // the answer line to the load
    };
    // Damaged and ShortFile let the save succeed with 0000 and show only in the load, both as
    // 0300. Full and Unusable already show in the save's answer.
    const Case cases[] = {
        {"none", sandbox::SaveFault::None, "F2 recv Engine.kMsg_SaveGameSaved 0000 = 1",
         "F3 recv Engine.kMsg_SaveGameLoaded 0000 = 1"},
        {"full", sandbox::SaveFault::Full, "F2 recv Engine.kMsg_SaveGameSaved 0206 = 1",
         "F3 recv Engine.kMsg_SaveGameLoaded 0700 = 1"},
        {"unusable", sandbox::SaveFault::Unusable, "F2 recv Engine.kMsg_SaveGameSaved 0201 = 1",
         "F3 recv Engine.kMsg_SaveGameLoaded 0201 = 1"},
        {"damaged", sandbox::SaveFault::Damaged, "F2 recv Engine.kMsg_SaveGameSaved 0000 = 1",
         "F3 recv Engine.kMsg_SaveGameLoaded 0300 = 1"},
        {"short file", sandbox::SaveFault::ShortFile, "F2 recv Engine.kMsg_SaveGameSaved 0000 = 1",
         "F3 recv Engine.kMsg_SaveGameLoaded 0300 = 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("sandbox");
            LogicSandbox sb(dir.Path());
            const sandbox::Obj o = sb.Spawn("SandboxEcho");
            ASSERT_TRUE(sb.Start());
            sb.World().SetSaveFault(c.fault);
            // The answers arrive as messages to the object registered here, so it must be set
            // before the first save for the recv lines to appear.
            gpAPISaveGame->SetLogicSaveGameMgr(sb.Handle(o), nullptr);
            sb.Step();
            uint8_t data[16] = {10, 0, 0, 0};
            EXPECT_EQ(gpAPISaveGame->SaveGame("VK3380_Save.wsv", "", 0, data, sizeof(data), kSaveGameFlag_None), 1);
            // The first save is still pending in this frame, so the second is turned away with 2.
            // It also gets no answer message, which is why exactly one saved line is expected
            // below.
            EXPECT_EQ(gpAPISaveGame->SaveGame("VK3380_Save.wsv", "", 0, data, sizeof(data), kSaveGameFlag_None), 2)
                << "one operation at a time";
            // The save was asked for in frame 1 and is answered in this step, frame 2. Only then
            // is the service free to take the load, which is answered in frame 3.
            sb.Step();
            EXPECT_EQ(gpAPISaveGame->LoadGame("VK3380_Save.wsv"), 1);
            sb.Step();
            EXPECT_EQ(Lines(sb, "kMsg_SaveGameSaved"), std::vector<std::string>{c.saved});
            EXPECT_EQ(Lines(sb, "kMsg_SaveGameLoaded"), std::vector<std::string>{c.loaded});
        });
    }
}

TEST(LogicSandbox, FakeMoviesPlayForTheirFrames) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("sandbox");
        LogicSandbox sb(dir.Path());
        ASSERT_TRUE(sb.Start());
        sb.World().SetMovie("video\\intro.moflex", 3);
        const int32_t h = gpAPIMovie->GetNewMovieHandle();
        ASSERT_EQ(h, 0);
        MovieParams params;
        std::strcpy(params.szFileName, "video\\intro.moflex");
        EXPECT_EQ(gpAPIMovie->PlayMovie(MovieHandle(h), params), 1);
        std::vector<bool> playing;
        for (int i = 0; i < 5; ++i) {
            // Sampled before each Step, so the first entry is the frame of the PlayMovie call
            // itself, when the movie is not playing yet.
            playing.push_back(gpAPIMovie->IsMoviePlaying(MovieHandle(h)));
            sb.Step();
        }
        // Ready and playing from the next frame, for its three frames.
        EXPECT_EQ(playing, (std::vector<bool>{false, true, true, true, false}));
        std::strcpy(params.szFileName, "video\\unknown.moflex");
        // A file the world was not told about is refused with 0, and the handle, though used
        // before, does not report playing.
        EXPECT_EQ(gpAPIMovie->PlayMovie(MovieHandle(h), params), 0);
        EXPECT_FALSE(gpAPIMovie->IsMoviePlaying(MovieHandle(h)));
    });
}

TEST(LogicSandbox, ObjectsAreFoundByTheirNameCRCAndMaySpawnLater) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("sandbox");
        LogicSandbox sb(dir.Path());
        const sandbox::Obj o = sb.Spawn("SandboxEcho");
        sb.Step();
        // Spawned after the sandbox has already stepped, unlike the first object, and must still
        // give a valid object.
        const sandbox::Obj late = sb.Spawn("SandboxEcho", {}, {.package = 11, .group = 12, .name = "Late"});
        ASSERT_TRUE(late.Valid());
        EXPECT_NE(sb.Handle(late), sb.Handle(o));
        // A refused spawn is reported through an invalid Obj, so callers have to check Valid()
        // before using the result.
        EXPECT_FALSE(sb.Spawn("SandboxEcho", {}, {.package = 1}).Valid()) << "the main package takes no objects";
    });
}

}  // namespace
