// The cutscene player's reading of a cutscene's settings block in the logic sandbox: the object
// table (defaults for objects without an entry, entries for others), the sound tracks (at most
// four), a block of another type, lists running out of their block, and each object's
// activation when the cutscene lets it go.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "Engine/Animation/ANCutScene.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "GameAssets/GameLogic/Common/Cutscene/CutscenePlayer.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/SandboxTrace.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

using sandbox::Call;
using sandbox::Value;

constexpr uint32_t kCutSetResource = 0xC5000000u;  // the sandbox's first cutscene resource
// Shared by the helper names, the cutscene's object count and the expected table size, so these
// stay in step.
constexpr uint32_t kCutSetObjects = 5;

// One object entry of the settings: its object's name, blend times, write-back, activation and
// receiver's name (empty: none).
struct CutSetEntry {
    std::string object;
    float position = 0.0f, anim = 0.0f;
    // These defaults equal the values the player is expected to use for an object without an
    // entry, so a test sees a difference only for what it sets itself.
    uint32_t writeBack = 1, activation = 2;
    std::string receiver;
};

// A settings block (without its size word) of the given type with object entries and `tracks`
// sound tracks (cue CutCue<i>, object -1), blocking, skippable, the music stopped at 15.
std::vector<uint8_t> CutSetBlock(uint32_t type, const std::vector<CutSetEntry>& entries, uint32_t tracks) {
    // The type is a parameter so that a test can build a well-formed block which the player has to
    // turn down for its type alone.
    tools::ParamBlockBuilder b(CutscenePlayer::kSettingsSize, type);
    b.U32(CutscenePlayer::kSetBlocking, 1);
    b.U32(CutscenePlayer::kSetSkippable, 1);
    b.U32(CutscenePlayer::kSetStopMusic, 1);
    b.U32(CutscenePlayer::kSetMusicPriority, 15);
    // 0xFFFFFFFF in a name or resource field means none; the listener, the camera and both
    // transitions are left out this way.
    b.U32(CutscenePlayer::kSetListener, 0xFFFFFFFFu);
    b.U32(CutscenePlayer::kSetCamera, 0xFFFFFFFFu);
    b.U32(CutscenePlayer::kSetTransitionIn, 0xFFFFFFFFu);
    b.U32(CutscenePlayer::kSetTransitionOut, 0xFFFFFFFFu);
    // List returns the offset of each entry, and the field offsets are added to it. With no
    // entries the vector is empty and the loop below doesn't run.
    const std::vector<size_t> e = b.List(CutscenePlayer::kSetObjects, uint32_t(entries.size()), CutscenePlayer::kObjEntrySize);
    for (size_t i = 0; i < entries.size(); ++i) {
        const CutSetEntry& x = entries[i];
        b.U32(e[i] + CutscenePlayer::kObjName, BUCRCGenerate(x.object.c_str()));
        b.F32(e[i] + CutscenePlayer::kObjPosBlend, x.position);
        b.F32(e[i] + CutscenePlayer::kObjAnimBlend, x.anim);
        b.U32(e[i] + CutscenePlayer::kObjWriteBack, x.writeBack);
        b.U32(e[i] + CutscenePlayer::kObjActivation, x.activation);
        // An entry without a receiver must carry the none value; a CRC here would make the player
        // look for an object of that name.
        b.U32(e[i] + CutscenePlayer::kObjReceiver, x.receiver.empty() ? 0xFFFFFFFFu : BUCRCGenerate(x.receiver.c_str()));
    }
    const std::vector<size_t> t = b.List(CutscenePlayer::kSetSoundtracks, tracks, CutscenePlayer::kTrackEntrySize);
    for (uint32_t i = 0; i < tracks; ++i) {
        // The cues get different names, CutCue0, CutCue1 and so on, so that the tracks are
        // distinct entries.
        b.U32(t[i] + CutscenePlayer::kTrackCue, BUCRCGenerate(("CutCue" + std::to_string(i)).c_str()));
        b.U32(t[i] + CutscenePlayer::kTrackObject, 0xFFFFFFFFu);
        b.U32(t[i] + CutscenePlayer::kTrackBone, 0xFFFFFFFFu);
    }
    return b.Bytes();
}

std::vector<uint8_t> CutSetPlayerBlock() {
    tools::ParamBlockBuilder b(CutscenePlayer::kOwnBlockSize);
    b.U32(CutscenePlayer::kOffResource, BUCRCGenerate("DemoIntro"));
    return b.Bytes();
}

// What a check gets to work with. It refers to the sandbox of the child process, so it is valid
// only while RunCutSettings is running its check.
struct CutSetRun {
    sandbox::LogicSandbox& sb;
    sandbox::Obj player;
    std::vector<uint32_t> objects;  // handles of CutObj0 .. CutObj4
    uint32_t receiver = 0xFFFFFFFFu;
    // Looks the player's logic up anew on each call and doesn't keep the pointer; RunCutSettings
    // makes sure that it isn't null before the check starts.
    CutscenePlayer* Player() { return sandboxtest::LogicOf<CutscenePlayer>(sb, player); }
};

// Prepares the 6 s cutscene DemoIntro animating CutObj0 .. CutObj4 with `settings` (none when
// empty) as its settings block, then runs `check`.
template <class Check>
void RunCutSettings(const std::vector<uint8_t>& settings, Check check) {
    test::RunInChildProcess([&] {
        testsupport::TestTempDir dir("cutscenesettings");
        sandbox::LogicSandbox sb(dir.Path());
        CutSetRun run{sb, sb.Spawn("CutscenePlayer", CutSetPlayerBlock()), {}};
        std::vector<sandbox::Obj> helpers;
        // The names are the ones the settings entries refer to by CRC, and the position in this
        // list is the object's index in the cutscene.
        for (uint32_t i = 0; i < kCutSetObjects; ++i) helpers.push_back(sb.SpawnHelper("CutObj" + std::to_string(i)));
        const sandbox::Obj receiver = sb.SpawnHelper("CutReceiver");
        ASSERT_TRUE(sb.Start());
        // Handles are taken after Start, in spawn order, so objects[i] belongs to CutObj<i>.
        for (const sandbox::Obj& h : helpers) run.objects.push_back(sb.Handle(h));
        run.receiver = sb.Handle(receiver);
        sb.World().SetCutscene("DemoIntro", 6.0f, kCutSetObjects);
        // The answer below hands out this object's address, so it has to outlive the steps and the
        // check; that is why it is declared outside the if.
        GLParamBlock block;
        if (!settings.empty()) {
            // Puts the size word back in front. The size counts the word itself, so settings of
            // 100 bytes give a blob of 104 with 104 in its first word.
            std::vector<uint8_t> blob(4 + settings.size());
            const uint32_t size = uint32_t(blob.size());
            std::memcpy(blob.data(), &size, 4);
            std::memcpy(blob.data() + 4, settings.data(), settings.size());
            ASSERT_TRUE(block.SetParamBlock(blob.data()));
        }
        sb.Answer("APIResource.GetParamBlock", [&](const Call& c) -> std::optional<Value> {
            // Other resources get no answer here, so the player's own parameter block isn't
            // replaced by the settings.
            if (uint32_t(c.values[0].i) != kCutSetResource) return std::nullopt;
            // An answer of 0 plays the cutscene that has no settings block.
            return settings.empty() ? Value::Int(0) : Value::Ptr(&block);
        });
        sb.Answer("APICutscene.GetObjByIndex", [&](const Call& c) -> std::optional<Value> {
            const size_t i = size_t(c.values[1].i);
            // An index past the end gives the invalid handle and not a read beyond the vector.
            return Value::Int(i < run.objects.size() ? run.objects[i] : 0xFFFFFFFFu);
        });
        sb.Answer("APIResource.FindResourceFromCRC", [](const Call& c) -> std::optional<Value> {
            if (c.values[0].i != 12) return std::nullopt;
            // The handle is built from the low 16 bits of the cue's CRC, so it can't equal
            // 0xFFFFFFFF, which the track check takes as a cue that wasn't found.
            return Value::Int(0x12000000 | (c.values[1].i & 0xFFFF));  // every cue is there
        });
        // Sent after the answers are in place, because the player reads the settings, objects and
        // cues while preparing.
        sb.Send(run.player, kMsg_CutscenePrepare);
        // Six frames, or 0.15 s, let the preparation get far enough for the tables to be filled
        // before the check reads them.
        for (int f = 0; f < 6; ++f) ASSERT_TRUE(sb.Step(0.025f));
        ASSERT_NE(run.Player(), nullptr);
        check(run);
    });
}

template <class Record>
std::vector<uint8_t> CutSetBytes(const Record& r) {
    // Copies the record's bytes as they lie in memory to serve as a message payload, so it suits
    // only plain records without pointers of their own to follow.
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&r);
    return std::vector<uint8_t>(b, b + sizeof r);
}

TEST(SandboxCutsceneSettings, ObjectEntriesAndTheirDefaults) {
    struct Case {
        const char* name;
        std::vector<uint8_t> settings;
        void (*check)(CutSetRun&);
    };
    const Case cases[] = {
        {"objects without an entry: receiver itself, times 0, write-back 1, activation 2",
         CutSetBlock(CutscenePlayer::kSettingsTypeCRC, {{"CutObj1", 0.5f, 0.25f, 0, 1, "CutReceiver"}, {"Nobody", 1.0f, 1.0f, 0, 0, ""}}, 0),
         [](CutSetRun& r) {
             const auto& objects = r.Player()->GetObjects();
             // The table has one row for each object of the cutscene and not for each entry: the
             // entry for Nobody matches no object and must not add a sixth row.
             ASSERT_EQ(objects.size(), size_t(kCutSetObjects));
             for (size_t i = 0; i < objects.size(); ++i) {
                 SCOPED_TRACE(i);
                 const CutscenePlayer::ObjectEntry& e = objects[i];
                 EXPECT_EQ(e.hObject, r.objects[i]);
                 // CutObj1 is the one object with an entry, and its values all differ from the
                 // defaults, so a field that wasn't read would show.
                 if (i == 1) {
                     EXPECT_EQ(e.hReceiver, r.receiver);
                     EXPECT_FLOAT_EQ(e.fPositionBlend, 0.5f);
                     EXPECT_FLOAT_EQ(e.fAnimBlend, 0.25f);
                     EXPECT_EQ(e.ucWriteBack, 0);
                     EXPECT_EQ(e.uiActivation, 1u);
                     continue;
                 }
                 EXPECT_EQ(e.hReceiver, e.hObject);
                 EXPECT_EQ(e.fPositionBlend, 0.0f);
                 EXPECT_EQ(e.fAnimBlend, 0.0f);
                 EXPECT_EQ(e.ucWriteBack, 1);
                 EXPECT_EQ(e.uiActivation, 2u);
             }
             // Masks out the three options set by CutSetBlock, so other option bits don't affect
             // the comparison.
             const uint32_t options = r.Player()->GetOptions();
             EXPECT_EQ(options & (CutscenePlayer::kOption_Blocking | CutscenePlayer::kOption_Skippable | CutscenePlayer::kOption_StopMusic),
                       CutscenePlayer::kOption_Blocking | CutscenePlayer::kOption_Skippable | CutscenePlayer::kOption_StopMusic);
         }},
        {"five sound tracks: four are kept",
         CutSetBlock(CutscenePlayer::kSettingsTypeCRC, {}, 5),
         [](CutSetRun& r) {
             // The fifth track is dropped and the first four remain usable; having too many
             // doesn't void the list.
             ASSERT_EQ(r.Player()->GetSoundtracks().size(), 4u);
             for (const CutscenePlayer::SoundtrackEntry& t : r.Player()->GetSoundtracks()) {
                 EXPECT_NE(t.hCue, 0xFFFFFFFFu);
                 // The block holds 0xFFFFFFFF for no bone, which the player keeps as 255.
                 EXPECT_EQ(t.uiBone, 255u);
             }
         }},
        {"a block of another type: no options, no tracks, every object at its defaults",
         CutSetBlock(0x12345678u, {{"CutObj0", 0.5f, 0.5f, 0, 7, "CutReceiver"}}, 2),
         [](CutSetRun& r) {
             // The block does hold options, two tracks and an entry for CutObj0 with activation 7.
             // None of them may come through once the type doesn't match.
             EXPECT_EQ(r.Player()->GetOptions(), 0u);
             EXPECT_TRUE(r.Player()->GetSoundtracks().empty());
             ASSERT_EQ(r.Player()->GetObjects().size(), size_t(kCutSetObjects));
             for (const CutscenePlayer::ObjectEntry& e : r.Player()->GetObjects()) {
                 EXPECT_EQ(e.hReceiver, e.hObject);
                 EXPECT_EQ(e.uiActivation, 2u);
                 EXPECT_EQ(e.fPositionBlend, 0.0f);
             }
         }},
        {"no settings block: the object table still comes from the resource",
         {},
         [](CutSetRun& r) {
             EXPECT_EQ(r.Player()->GetOptions(), 0u);
             // The number of objects is asked of the cutscene and not of the settings, so the
             // table is complete even here.
             EXPECT_EQ(r.Player()->GetObjects().size(), size_t(kCutSetObjects));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunCutSettings(c.settings, c.check);
    }
}

TEST(SandboxCutsceneSettings, ListsRunningOutOfTheirBlockAreNotRead) {
    // The object list claims 200 entries and the track list 9 in a block holding one of each.
    std::vector<uint8_t> settings = CutSetBlock(CutscenePlayer::kSettingsTypeCRC, {{"CutObj0", 0.5f, 0.5f, 0, 7, ""}}, 1);
    const uint16_t objects = 200, tracks = 9;
    // The field offsets count the size word, which this vector lacks, hence the 4 taken off. The
    // entry count is the 16-bit value 2 bytes into the list's word, so only the count changes and
    // the data stays as short as it was.
    std::memcpy(settings.data() + CutscenePlayer::kSetObjects - 4 + 2, &objects, 2);
    std::memcpy(settings.data() + CutscenePlayer::kSetSoundtracks - 4 + 2, &tracks, 2);
    RunCutSettings(settings, [](CutSetRun& r) {
        // A list that doesn't fit is turned down as a whole. It isn't cut to what is there, so
        // even the one real track is left out.
        EXPECT_TRUE(r.Player()->GetSoundtracks().empty());
        ASSERT_EQ(r.Player()->GetObjects().size(), size_t(kCutSetObjects));
        // The real entry asks for activation 7; finding the default 2 shows that nothing of the
        // list was used.
        EXPECT_EQ(r.Player()->GetObjects()[0].uiActivation, 2u) << "the entry is not read";
    });
}

// Sends the engine's start and stop messages for the objects by hand and then looks at which are
// active. CutObj2 and CutObj3 share activation 2 and differ only in their state beforehand.
TEST(SandboxCutsceneSettings, ActivationWhenTheCutsceneLetsAnObjectGo) {
    // Activation 0 (active), 1 (inactive), 2 (as before: active, then inactive), 7 (inactive).
    const std::vector<uint8_t> settings = CutSetBlock(
        CutscenePlayer::kSettingsTypeCRC,
        {{"CutObj0", 0, 0, 1, 0, ""}, {"CutObj1", 0, 0, 1, 1, ""}, {"CutObj2", 0, 0, 1, 2, ""}, {"CutObj3", 0, 0, 1, 2, ""},
         {"CutObj4", 0, 0, 1, 7, ""}},
        0);
    RunCutSettings(
        settings,
        [](CutSetRun& r) {
            const uint32_t expected[kCutSetObjects] = {1, 0, 1, 0, 0};
            gpAPIGameObj->Activate(r.objects[3], nullptr, 0);  // inactive before the cutscene
            r.sb.Send(r.player, kMsg_CutscenePlay);
            for (int f = 0; f < 3; ++f) ASSERT_TRUE(r.sb.Step(0.025f));
            // Confirms the two starting states just before the start messages; if they were equal,
            // the results for activation 2 would prove nothing.
            ASSERT_FALSE(gpAPIGameObj->IsActive(r.objects[3], nullptr));
            ASSERT_TRUE(gpAPIGameObj->IsActive(r.objects[2], nullptr));
            for (uint32_t i = 0; i < kCutSetObjects; ++i) {
                CutSceneObjectStart_MsgData start;
                // The resource and the instance have to name the player's own cutscene, or the
                // message is refused as in the last check of this test.
                start.hResource = kCutSetResource;
                start.hCutscene = 1;
                start.hObject = r.objects[i];
                r.sb.Send(r.player, 116, CutSetBytes(start));
            }
            // A frame passes between the starts and the stops, so the objects are really in the
            // cutscene's hands before it lets them go.
            r.sb.Step(0.025f);
            for (uint32_t i = 0; i < kCutSetObjects; ++i) {
                CutSceneObjectStop_MsgData stop;
                stop.hResource = kCutSetResource;
                stop.hCutscene = 1;
                stop.hObject = r.objects[i];
                r.sb.Send(r.player, 117, CutSetBytes(stop));
            }
            r.sb.Step(0.025f);
            for (uint32_t i = 0; i < kCutSetObjects; ++i) {
                SCOPED_TRACE(i);
                EXPECT_EQ(gpAPIGameObj->IsActive(r.objects[i], nullptr) ? 1u : 0u, expected[i]);
            }
            // A stop for another cutscene instance is refused.
            CutSceneObjectStop_MsgData foreign;
            // Instance 7 is not the instance 1 used above, so the answer must be 0 even though the
            // object belongs to the cutscene.
            foreign.hCutscene = 7;
            foreign.hObject = r.objects[0];
            EXPECT_EQ(r.sb.Send(r.player, 117, CutSetBytes(foreign)), 0);
        });
}

}  // namespace

namespace {

// Shows that holding the button and sending the message are separate ways to skip, and that only
// the first depends on the level's skip settings.
TEST(SandboxCutsceneSettings, WithoutTheLevelsSkipSettingsOnlyRequestsSkip) {
    // A blocking, skippable cutscene in a level without block 0x42A4DC87: B held for 1.5 s does
    // not skip it (one line says so), kMsg_CutsceneSkip still does.
    RunCutSettings(CutSetBlock(CutscenePlayer::kSettingsTypeCRC, {}, 0), [](CutSetRun& r) {
        // The entry's name is checked first: if it were wrong, the answer below would go unused
        // and the test would pass without a button being held.
        ASSERT_TRUE(sandbox::LogicSandbox::IsRecordedEntry("APIInput.GetInput"));
        // Answers 1.0 to whatever input is asked for, which reads as the button being held down
        // the whole time.
        r.sb.Answer("APIInput.GetInput", [](const Call&) -> std::optional<Value> { return Value::Float(1.0); });
        r.sb.Send(r.player, kMsg_CutscenePlay);
        // 60 frames of 0.025 s make the 1.5 s of holding.
        for (int f = 0; f < 60; ++f) ASSERT_TRUE(r.sb.Step(0.025f));
        EXPECT_EQ(sandboxtest::TraceLinesWith(r.sb, "skip ("), 0u) << r.sb.TraceText();
        // The missing settings are reported once and not on each of the 60 frames.
        EXPECT_EQ(sandboxtest::TraceLinesWith(r.sb, "no skip settings"), 1u) << r.sb.TraceText();
        // The button still reads as held here, so the single Skip call counted below comes from
        // this message.
        r.sb.Send(r.player, kMsg_CutsceneSkip);
        for (int f = 0; f < 3; ++f) ASSERT_TRUE(r.sb.Step(0.025f));
        EXPECT_EQ(sandboxtest::TraceLinesWith(r.sb, "call GLAPICutscene.Skip"), 1u) << r.sb.TraceText();
        // The cutscene ends with reason 1, the reason of a skip, and not with 0 for having run its
        // 6 s.
        EXPECT_EQ(sandboxtest::TraceLinesWith(r.sb, "end reason 1"), 1u) << r.sb.TraceText();
    });
}

}  // namespace
