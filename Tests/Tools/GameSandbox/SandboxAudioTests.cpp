// The game's audio in the logic sandbox, against the recorded audio calls and the fake cues:
// the audio manager's stacks, actions and snapshots, the volume manager's fades, the voice-over
// manager's queues and the music and ambiance objects.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "GameAssets/GameLogic/Common/Manager/Audio/AudioManager.h"
#include "GameAssets/GameLogic/Common/Manager/Audio/VOManager.h"
#include "GameAssets/GameLogic/Common/Objects/MusicObjects.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/VolumeManager.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

using sandbox::Call;
using sandbox::LogicSandbox;
using sandbox::Value;

// The cases convert durations to frame counts with this step: a 1 s line is 30 frames and a 0.5 s
// pause is 15, so changing it shifts the loop counts below as well.
constexpr float kDt = 1.0f / 30.0f;

// Copies the words in the machine's own byte order, so the result can be sent as a message payload
// whose fields are 32 bits wide. An empty list gives an empty payload.
std::vector<uint8_t> WordBytes(const std::vector<uint32_t>& words) {
    std::vector<uint8_t> b(words.size() * 4);
    std::memcpy(b.data(), words.data(), b.size());
    return b;
}

// Copies the bits instead of converting the number: 0.5f becomes 0x3F000000, whereas a cast would
// give 0. Action parameters travel as raw words, so a float has to be packed this way.
uint32_t FloatWord(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// Sends kMsg_DoAction with the record {0, action, 0, params} to an object.
int32_t SendAction(LogicSandbox& sb, sandbox::Obj to, uint32_t action, std::vector<uint32_t> params) {
    // The action's identifier sits at index 1, and its parameters begin at index 3, behind the
    // third header word.
    std::vector<uint32_t> record = {0, action, 0};
    record.insert(record.end(), params.begin(), params.end());
    // Pads with eight zero words, so a handler that reads more parameters than the case passed
    // finds zeros inside the vector instead of running off its end.
    record.resize(record.size() + 8, 0);
    DoActionData data;
    std::memset(&data, 0, sizeof data);
    // The memset left 0 here, so the sender is set explicitly to the invalid handle to say that no
    // object sent the action.
    data.hSender = kInvalidGameObjHandle;
    // The message carries this pointer, not the words behind it. The record must therefore stay
    // alive and unresized until Send has returned, and the pointer means nothing after that.
    data.pAction = record.data();
    std::vector<uint8_t> bytes(sizeof data);
    std::memcpy(bytes.data(), &data, sizeof data);
    // Hands back the handler's own answer, which the cases check: 1 for an action that was taken,
    // 0 for an unknown one.
    return sb.Send(to, kMsg_DoAction, bytes);
}

// Gives the argument texts of one "Table.Entry" key in call order. Comparing the whole vector with
// an expected one checks the number of calls, their order and their arguments at once.
std::vector<std::string> Args(const LogicSandbox& sb, const std::string& key) {
    std::vector<std::string> out;
    for (const Call& c : sb.Calls(key)) out.push_back(c.args);
    return out;
}

// The entries of these audio calls, in order.
std::vector<std::string> AudioCalls(const LogicSandbox& sb, const std::vector<std::string>& entries) {
    std::vector<std::string> out;
    // Walks the complete record with an empty key instead of asking for each entry by its own key,
    // because separate queries would lose how calls to different entries interleave. The cases on
    // pause, resume and sound modes depend on that order.
    for (const Call& c : sb.Calls("")) {
        if (c.table != "APIAudio") continue;
        for (const std::string& e : entries) {
            if (c.entry == e) out.push_back(c.entry + " " + c.args);
        }
    }
    return out;
}

// Resources the sandbox's packages do not hold: categories (type 15) answer a handle of their
// CRC's low bits, parameter blocks (type 21) those registered here.
struct FakeResources {
    // A block's position here is also its handle, 0x2100 plus the index, so entries may be
    // appended but not removed or reordered once a handle has been given out.
    std::vector<std::pair<uint32_t, GLParamBlock*>> blocks;  // (CRC, block)
    // The answers capture this object, so it must stay in place while the sandbox can still call
    // them. They look at the list at call time, which is why a case may add blocks after the
    // installation.
    void Install(LogicSandbox& sb) {
        sb.Answer("APIResource.FindResourceFromCRC", [this](const Call& c) -> std::optional<Value> {
            // Keeps the low byte, so CRC 0x11 becomes 0x1511, or 5393, and 0x22 becomes 0x1522, or
            // 5410, the numbers the sound mode case expects. Two categories whose CRCs share the
            // low byte would share a handle.
            if (c.values[0].i == 15) return Value::Int(0x1500 + (c.values[1].i & 0xFF));
            if (c.values[0].i != 21) return std::nullopt;
            for (size_t i = 0; i < blocks.size(); ++i) {
                // Recorded integers are 64 bits wide and signed, so the value is cut to 32 bits
                // before it is compared with a CRC. If one name was added twice, the first block
                // is found.
                if (uint32_t(c.values[1].i) == blocks[i].first) return Value::Int(0x2100 + int64_t(i));
            }
            // A parameter block that was not registered gets the all-ones handle as a definite
            // answer. Other resource types return nullopt above and are not answered here.
            return Value::Int(0xFFFFFFFFu);
        });
        sb.Answer("APIResource.GetParamBlock", [this](const Call& c) -> std::optional<Value> {
            // A handle below the base, such as a category's 0x1511, gives a negative index and is
            // turned down by the range check, as is one past the last block.
            const int64_t i = c.values[0].i - 0x2100;
            if (i >= 0 && i < int64_t(blocks.size())) return Value::Ptr(blocks[size_t(i)].second);
            return std::nullopt;
        });
        // The inverse of the CRC lookup: handle 0x2100 gives back the CRC of the first block
        // added. It must use the same base and index as the two answers above.
        sb.Answer("APIResource.GetResourceCRC", [this](const Call& c) -> std::optional<Value> {
            const int64_t i = c.values[0].i - 0x2100;
            if (i >= 0 && i < int64_t(blocks.size())) return Value::Int(blocks[size_t(i)].first);
            return std::nullopt;
        });
    }
    // Registers a block under the CRC of its name and returns the handle that a later lookup of
    // that CRC will give. The bytes come without their leading size word, which is added here.
    uint32_t Add(const std::string& name, const std::vector<uint8_t>& withoutSize) {
        std::vector<uint8_t> blob(4 + withoutSize.size());
        // The size counts its own four bytes: a body of 100 bytes is stored with the size 104.
        const uint32_t size = uint32_t(blob.size());
        std::memcpy(blob.data(), &size, 4);
        std::memcpy(blob.data() + 4, withoutSize.data(), withoutSize.size());
        GLParamBlock* b = new GLParamBlock;
        b->SetParamBlock(blob.data());
        blocks.push_back({BUCRCGenerate(name.c_str()), b});
        // Computed after the push, so the last index is the new block's: the first block added
        // gets 0x2100, the second 0x2101.
        return 0x2100 + uint32_t(blocks.size() - 1);
    }
};

// A mix snapshot block of `count` elements on the categories Cat0, Cat1, ... (gains of 0.5).
std::vector<uint8_t> SnapshotBlock(uint32_t count) {
    tools::ParamBlockBuilder b(AudioManager::kSnapBlockSize);
    b.F32(AudioManager::kSnapOffFadeIn, 0.5f);
    b.F32(AudioManager::kSnapOffFadeOut, 1.0f);
    // The builder returns the offset of each element within the block, and the fields below are
    // written relative to it. The offsets 12, 16, 32 and 36 must follow the layout of
    // SnapshotElement.
    const std::vector<size_t> e = b.List(AudioManager::kSnapOffElements, count, sizeof(AudioManager::SnapshotElement));
    for (uint32_t i = 0; i < count; ++i) {
        // Each element has its own category name, so a block of 20 elements asks for 20 modifiers
        // on differently named categories.
        b.U32(e[i] + 12, BUCRCGenerate(("Cat" + std::to_string(i)).c_str()));
        b.F32(e[i] + 16, 0.5f);
        b.U32(e[i] + 32, VolumeManager::kFade_Linear);
        b.U32(e[i] + 36, VolumeManager::kVolume_Gain);
    }
    return b.Bytes();
}

// Fills in the kind and the track and leaves the remaining fields as the record's constructor sets
// them. Two records for the same cue therefore agree, which the case that adds A twice relies on.
AudioManagerMusicStatusData Play(const char* cue) {
    AudioManagerMusicStatusData s;
    s.uiKind = AudioManagerMusicStatusData::kPlay;
    s.uiMusicCRC = BUCRCGenerate(cue);
    return s;
}

// ---------------------------------------------------------------------------------------------

struct AudioCase {
    const char* name;
    // Receives a started sandbox whose call record is empty, the audio manager's object for
    // sending messages, and the resources to which it may add blocks.
    std::function<void(LogicSandbox&, sandbox::Obj manager, FakeResources&)> run;
};

// Runs a table of cases against the audio manager. Its stacks and snapshot slots are static
// members, so each case gets a child process and a new sandbox; otherwise the statuses one case
// leaves behind would decide the top record of the next.
TEST(SandboxAudio, TheAudioManagersEdgeCases) {
    const AudioCase cases[] = {
        {"the first music status is applied at once, with a handle of 100,000 or more",
         [](LogicSandbox& sb, sandbox::Obj, FakeResources&) {
             const uint32_t h = AudioManager::AddMusicStatus(Play("DemoMusicA"), 3);
             EXPECT_GE(h, 100000u);
             // No frame was stepped since the status was added, so the call must have been made
             // inside AddMusicStatus itself.
             EXPECT_EQ(sb.Calls("APIAudio.PlayMusic").size(), 1u);
         }},
        {"play A at 3, pause-music, resume: A starts again and resumes with its own fade-in",
         [](LogicSandbox& sb, sandbox::Obj manager, FakeResources&) {
             AudioManager::AddMusicStatus(Play("DemoMusicA"), 3);
             EXPECT_EQ(SendAction(sb, manager, kAction_AudioPauseMusic, {FloatWord(0.5f)}), 1);
             // The parameter 0 leaves the restart flag clear, so the track is started again within
             // this call. The case with the flag set expects a stop first and the start later.
             EXPECT_EQ(SendAction(sb, manager, kAction_AudioResumeMusic, {0}), 1);
             const std::vector<std::string> calls = AudioCalls(sb, {"PlayMusic", "PauseMusic", "StopMusic"});
             // Two calls come from adding the status, one from the pause action and two from the
             // resume. It is an ASSERT because the lines below index the vector.
             ASSERT_EQ(calls.size(), 5u);
             // A reverse search limited to position 0 that yields 0 is a starts-with test, so the
             // arguments after the fourth are left unchecked.
             EXPECT_EQ(calls[0].rfind("PlayMusic 2080374784,0,0,0,", 0), 0u);
             EXPECT_EQ(calls[1], "PauseMusic 0,0");
             EXPECT_EQ(calls[2], "PauseMusic 1,0.5");
             // Differs from the first start in the third argument, 0.5 where that one had 0.
             EXPECT_EQ(calls[3].rfind("PlayMusic 2080374784,0,0.5,0,", 0), 0u);
             EXPECT_EQ(calls[4], "PauseMusic 0,0");
         }},
        {"play A at 3 then A at 9: the top changes, kind and track do not, nothing is sent",
         [](LogicSandbox& sb, sandbox::Obj, FakeResources&) {
             AudioManager::AddMusicStatus(Play("DemoMusicA"), 3);
             // Takes the count after the first add, so the comparison below covers just what the
             // second add sends. Priority 9 does outrank 3, yet the new top asks for what is
             // already playing.
             const size_t audio = AudioCalls(sb, {"PlayMusic", "PauseMusic", "StopMusic"}).size();
             AudioManager::AddMusicStatus(Play("DemoMusicA"), 9);
             EXPECT_EQ(AudioCalls(sb, {"PlayMusic", "PauseMusic", "StopMusic"}).size(), audio);
         }},
        {"removing the only music status applies the default record: StopMusic(0)",
         [](LogicSandbox& sb, sandbox::Obj, FakeResources&) {
             const uint32_t h = AudioManager::AddMusicStatus(Play("DemoMusicA"), 3);
             // The stack is empty after this, so the manager falls back to its default record, and
             // that is what sends the stop.
             AudioManager::RemoveMusicStatus(h);
             EXPECT_EQ(Args(sb, "APIAudio.StopMusic"), std::vector<std::string>{"0"});
         }},
        {"a sound mode 0 of two categories removed: both back at 1.0 before the next mode",
         [](LogicSandbox& sb, sandbox::Obj, FakeResources&) {
             AudioManagerSoundStatusData s;
             s.uiMode = AudioManagerSoundStatusData::kSilenceCategories;
             s.auiCategoryCRCs[0] = 0x11;
             s.auiCategoryCRCs[1] = 0x22;
             s.uiCategoryCount = 2;
             const uint32_t h = AudioManager::AddSoundStatus(s, 5);
             AudioManager::RemoveSoundStatus(h);
             const std::vector<std::string> calls = AudioCalls(sb, {"SetVolumeByCategory", "PauseAllSFX"});
             // The first three calls belong to the add and the last three to the removal. The
             // volumes must return to 1 before the next mode's own PauseAllSFX, because once the
             // removed record has been replaced its category list is gone.
             const std::vector<std::string> want = {"PauseAllSFX 0,0.3",          "SetVolumeByCategory 5393,0",
                                                    "SetVolumeByCategory 5410,0", "SetVolumeByCategory 5393,1",
                                                    "SetVolumeByCategory 5410,1", "PauseAllSFX 0,0.3"};
             EXPECT_EQ(calls, want);
         }},
        {"while the top sound mode is 2 a starting cue is paused at once",
         [](LogicSandbox& sb, sandbox::Obj manager, FakeResources&) {
             AudioManagerSoundStatusData s;
             s.uiMode = AudioManagerSoundStatusData::kPausedAll;
             AudioManager::AddSoundStatus(s, 6);
             // Message 124 reports a cue's start, and its third word is the audio handle. The 42
             // therefore comes back in the PauseHandle call, followed by 1 for pause and a fade of
             // 0.
             sb.Send(manager, 124, WordBytes({1, 2, 42, 3}));
             EXPECT_EQ(Args(sb, "APIAudio.PauseHandle"), std::vector<std::string>{"42,1,0"});
         }},
        {"a snapshot of 3 elements applied twice takes 6 slots; one removal frees the first 3",
         [](LogicSandbox& sb, sandbox::Obj manager, FakeResources& res) {
             res.Add("Snap3", SnapshotBlock(3));
             SendAction(sb, manager, kAction_AudioApplyMixSnapshot, {BUCRCGenerate("Snap3")});
             SendAction(sb, manager, kAction_AudioApplyMixSnapshot, {BUCRCGenerate("Snap3")});
             uint32_t used = 0;
             // A modifier of all ones marks a free slot. Each comparison adds 0 or 1, so the sum
             // is the number of slots in use.
             for (const AudioMixSnapshotMod& m : AudioManager::smMixSnapshotMod) used += m.uiModifier != 0xFFFFFFFFu;
             EXPECT_EQ(used, 6u);
             const uint32_t firstIndex = AudioManager::smMixSnapshotMod[0].uiBlockIndex;
             // Slots 0 to 2 hold the first application and 3 to 5 the second. Each application has
             // a block index of its own, which is how the same snapshot applied twice can be told
             // apart.
             EXPECT_EQ(AudioManager::smMixSnapshotMod[3].uiBlockIndex, firstIndex + 1);
             SendAction(sb, manager, kAction_AudioRemoveMixSnapshot, {BUCRCGenerate("Snap3")});
             used = 0;
             for (const AudioMixSnapshotMod& m : AudioManager::smMixSnapshotMod) {
                 if (m.uiModifier == 0xFFFFFFFFu) continue;
                 ++used;
                 // The slots that survive must carry the second index, so the removal took out the
                 // older application and left the newer one whole.
                 EXPECT_EQ(m.uiBlockIndex, firstIndex + 1);
             }
             EXPECT_EQ(used, 3u);
         }},
        {"a snapshot finding no free slot stops there, never past the 30 slots",
         [](LogicSandbox& sb, sandbox::Obj manager, FakeResources& res) {
             res.Add("Snap20", SnapshotBlock(20));
             SendAction(sb, manager, kAction_AudioApplyMixSnapshot, {BUCRCGenerate("Snap20")});
             // The first application takes 20 slots, and the second finds 10 left for its 20
             // elements, so it is applied in part and the total stops at 30.
             SendAction(sb, manager, kAction_AudioApplyMixSnapshot, {BUCRCGenerate("Snap20")});
             uint32_t used = 0;
             for (const AudioMixSnapshotMod& m : AudioManager::smMixSnapshotMod) used += m.uiModifier != 0xFFFFFFFFu;
             EXPECT_EQ(used, 30u);
             // The second application names the same 20 categories as the first, yet 30 is
             // expected. The counter therefore goes up with each modifier and does not count
             // distinct categories.
             EXPECT_EQ(VolumeManager::smuiRegisteredCategories, 30u);
         }},
        {"kMsg_TimerEnd with a music status handle removes it and answers 2",
         [](LogicSandbox& sb, sandbox::Obj manager, FakeResources&) {
             const uint32_t h = AudioManager::AddMusicStatus(Play("DemoMusicA"), 3);
             // The status handle travels as the second word of the message. The answer 2 and the
             // emptied stack show that the manager recognised it as one of its own music statuses.
             EXPECT_EQ(sb.Send(manager, 5, WordBytes({7, h, 0})), 2);
             EXPECT_EQ(AudioManager::smMusicPriorityData.GetCount(), 0u);
             EXPECT_EQ(Args(sb, "APIAudio.StopMusic"), std::vector<std::string>{"0"});
         }},
        {"the resume action with its restart flag stops the music now and starts the top track a frame later",
         [](LogicSandbox& sb, sandbox::Obj manager, FakeResources&) {
             AudioManager::AddMusicStatus(Play("DemoMusicA"), 3);
             SendAction(sb, manager, kAction_AudioResumeMusic, {1});
             EXPECT_EQ(Args(sb, "APIAudio.StopMusic"), std::vector<std::string>{"0"});
             // The single start is the one made by AddMusicStatus; the resume action has so far
             // sent just the stop.
             EXPECT_EQ(sb.Calls("APIAudio.PlayMusic").size(), 1u);
             // The new start is delayed by a frame, so two frames are stepped before it is looked
             // for.
             sb.Step(kDt);
             sb.Step(kDt);
             EXPECT_EQ(sb.Calls("APIAudio.PlayMusic").size(), 2u);
         }},
        {"an unknown action answers 0",
         [](LogicSandbox& sb, sandbox::Obj manager, FakeResources&) {
             EXPECT_EQ(SendAction(sb, manager, 0x12345678u, {}), 0);
         }},
    };
    for (const AudioCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The manager's static state ends with the child process. The case is captured by
        // reference, which holds because the table outlives the call.
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("audio");
            LogicSandbox sb(dir.Path());
            const sandbox::Obj manager = sb.Spawn("AudioManagerVK3380", {}, {.name = "AudioManager"});
            sb.Spawn("VolumeManager", {}, {.name = "VolumeManager"});
            FakeResources res;
            // Installed before Start, so that resource lookups made while the objects start up
            // already get these answers.
            res.Install(sb);
            // At 60 s the track is far longer than the few frames a case steps, so it cannot end
            // by itself and disturb the counted calls.
            sb.World().SetCue("DemoMusicA", 60.0f);
            ASSERT_TRUE(sb.Start());
            sb.Step(kDt);
            // Drops the calls made during start-up and the first frame, so that a case can expect
            // exact counts from zero.
            sb.ClearRecord();
            c.run(sb, manager, res);
        });
    }
}

// ---------------------------------------------------------------------------------------------

// The last volume set for a category by the volume manager's update.
float LastVolume(const LogicSandbox& sb, uint32_t category) {
    // Starts at -1, which no gain takes, so a category that received no volume call cannot be
    // mistaken for a silent one at 0. Later calls overwrite earlier ones.
    float v = -1.0f;
    for (const Call& c : sb.Calls("APIAudio.SetVolumeByCategory")) {
        if (uint32_t(c.values[0].i) == category) v = float(c.values[1].f);
    }
    return v;
}

// One volume case. It needs no manager object, because the cases call the static functions of
// VolumeManager directly.
struct VolumeCase {
    const char* name;
    std::function<void(LogicSandbox&)> run;
};

// Drives the volume manager in steps of 0.1 s and reads the outcome from the recorded
// SetVolumeByCategory calls. Modifiers take effect in the manager's update, so a case has to step
// at least once before it looks at a volume.
TEST(SandboxAudio, TheVolumeManagersFades) {
    const VolumeCase cases[] = {
        {"-6 dB over 1 s on the decibel curve: quickly down at first, 2^-0.6 at 1 s",
         [](LogicSandbox& sb) {
             // After the type come the volume, the fade-in, the fade-out, the category, the unit
             // (0 for a gain, 1 for decibels) and the curve. The result 0 is the index of the
             // first modifier slot.
             ASSERT_EQ(VolumeManager::AddVolumeModifier(0, -6.0f, 1.0f, 0.0f, 7, 1, VolumeManager::kFade_Decibel), 0u);
             for (int i = 0; i < 2; ++i) sb.Step(0.1f);
             // After 0.2 s a straight line from 1.0 to 0.66 would stand at about 0.93, so a bound
             // of 0.75 tells the decibel curve from a linear fade.
             EXPECT_LT(LastVolume(sb, 7), 0.75f) << "a quarter of the way after a fifth of the time";
             for (int i = 0; i < 10; ++i) sb.Step(0.1f);
             // Twelve steps make 1.2 s, past the end of the fade. The gain is 2^(dB/10), so -6 dB
             // gives 2^-0.6, about 0.66, and not the 0.5 of the usual 20 dB per decade rule.
             EXPECT_NEAR(LastVolume(sb, 7), std::exp2(-0.6f), 1e-4);
         }},
        {"two gains of 0.5 on one category: 0.25",
         [](LogicSandbox& sb) {
             VolumeManager::AddVolumeModifier(0, 0.5f, 0.0f, 0.0f, 7, 0, VolumeManager::kFade_Linear);
             VolumeManager::AddVolumeModifier(0, 0.5f, 0.0f, 0.0f, 7, 0, VolumeManager::kFade_Linear);
             sb.Step(0.1f);
             // Modifiers on one category multiply: 0.5 times 0.5 is 0.25. With fade times of 0 the
             // full effect is there after one step.
             EXPECT_NEAR(LastVolume(sb, 7), 0.25f, 1e-6);
         }},
        {"-100 dB silences",
         [](LogicSandbox& sb) {
             VolumeManager::AddVolumeModifier(0, -100.0f, 0.0f, 0.0f, 7, 1, VolumeManager::kFade_Decibel);
             sb.Step(0.1f);
             // The formula alone would give 2^-10, about 0.001, for -100 dB. An exact 0 shows that
             // such levels are cut to silence.
             EXPECT_EQ(LastVolume(sb, 7), 0.0f);
             EXPECT_EQ(VolumeManager::GainOf(-120.0f, 1), 0.0f);
         }},
        {"a second category hushed while the first stays hushed and the manager sleeps",
         [](LogicSandbox& sb) {
             VolumeManager::AddVolumeModifier(0, -100.0f, 0.0f, 0.2f, 7, 1, VolumeManager::kFade_Decibel);
             for (int i = 0; i < 5; ++i) sb.Step(0.1f);
             // The case depends on the manager being asleep at this point, since it is about what
             // the next modifier's wake-up does to a category that has already settled.
             ASSERT_FALSE(VolumeManager::smbUpdateCategories);
             VolumeManager::AddVolumeModifier(0, -100.0f, 0.5f, 1.0f, 8, 1, VolumeManager::kFade_Decibel);
             for (int i = 0; i < 8; ++i) sb.Step(0.1f);
             EXPECT_EQ(LastVolume(sb, 8), 0.0f);
             // If waking the manager made it set category 7 again from a wrong starting level,
             // that call would be the last one recorded and would show here.
             EXPECT_EQ(LastVolume(sb, 7), 0.0f);
         }},
        {"a removal with a 2 s fade-out: 1.0 at 2 s, the modifier free again, then silence",
         [](LogicSandbox& sb) {
             const uint32_t m = VolumeManager::AddVolumeModifier(0, 0.5f, 0.0f, 2.0f, 7, 0, VolumeManager::kFade_Linear);
             sb.Step(0.1f);
             VolumeManager::RemoveVolumeModifier(0, m, true);
             for (int i = 0; i < 10; ++i) sb.Step(0.1f);
             // Ten steps are 1 s of the 2 s fade-out, half of the way from 0.5 back to 1.0, hence
             // 0.75. One step moves the volume by 0.025, so the tolerance of 0.03 allows the fade
             // to be one frame off.
             EXPECT_NEAR(LastVolume(sb, 7), 0.75f, 0.03f);
             // Brings the fade to 2.1 s, one step past its end, so that the update can also
             // release the modifier.
             for (int i = 0; i < 11; ++i) sb.Step(0.1f);
             EXPECT_NEAR(LastVolume(sb, 7), 1.0f, 1e-6);
             // The handle returned by AddVolumeModifier is the index into this array, and 255 in
             // ucFree marks the slot as free for reuse.
             EXPECT_EQ(VolumeManager::smCatModifiers[m].ucFree, 255);
             EXPECT_EQ(VolumeManager::smuiRegisteredCategories, 0u);
             const size_t calls = sb.Calls("APIAudio.SetVolumeByCategory").size();
             for (int i = 0; i < 5; ++i) sb.Step(0.1f);
             EXPECT_EQ(sb.Calls("APIAudio.SetVolumeByCategory").size(), calls) << "no call after the last fade";
         }},
        {"no volume call once the last fade is over",
         [](LogicSandbox& sb) {
             VolumeManager::AddVolumeModifier(0, 0.5f, 0.3f, 0.0f, 7, 0, VolumeManager::kFade_Linear);
             // The fade-in of 0.3 s is over well within these 0.8 s, so the second run of eight
             // steps begins with the volume settled.
             for (int i = 0; i < 8; ++i) sb.Step(0.1f);
             const size_t calls = sb.Calls("APIAudio.SetVolumeByCategory").size();
             for (int i = 0; i < 8; ++i) sb.Step(0.1f);
             EXPECT_EQ(sb.Calls("APIAudio.SetVolumeByCategory").size(), calls);
             EXPECT_FALSE(VolumeManager::smbUpdateCategories);
         }},
        {"the 31st modifier, another type or category -1 are refused",
         [](LogicSandbox&) {
             // Slots are handed out in ascending order, 0 to 29, although the 30 modifiers share
             // one category. Filling them leaves no room for the next.
             for (uint32_t i = 0; i < 30; ++i) ASSERT_EQ(VolumeManager::AddVolumeModifier(0, 0.5f, 0, 0, 7, 0, 1), i);
             EXPECT_EQ(VolumeManager::AddVolumeModifier(0, 0.5f, 0, 0, 7, 0, 1), VolumeManager::kNoModifier);
             EXPECT_EQ(VolumeManager::AddVolumeModifier(1, 0.5f, 0, 0, 8, 0, 1), VolumeManager::kNoModifier);
             EXPECT_EQ(VolumeManager::AddVolumeModifier(0, 0.5f, 0, 0, 0xFFFFFFFFu, 0, 1), VolumeManager::kNoModifier);
         }},
    };
    for (const VolumeCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("volume");
            LogicSandbox sb(dir.Path());
            sb.Spawn("VolumeManager", {}, {.name = "VolumeManager"});
            ASSERT_TRUE(sb.Start());
            sb.Step(0.1f);
            sb.ClearRecord();
            c.run(sb);
        });
    }
}

// ---------------------------------------------------------------------------------------------

struct VOCase {
    const char* name;
    std::function<void(LogicSandbox&, sandbox::Obj vo, FakeResources&)> run;
};

// Spawns a helper object and returns its handle, because AddVO names its speaker by handle.
uint32_t SpeakerOf(LogicSandbox& sb, const char* name) { return sb.Handle(sb.SpawnHelper(name)); }

// Counts the trace lines that contain the text, so a line holding it twice still counts once.
size_t Count(const LogicSandbox& sb, const std::string& text) {
    size_t n = 0;
    for (const std::string& line : sb.Trace()) n += line.find(text) != std::string::npos;
    return n;
}

void Frames(LogicSandbox& sb, int n) {
    for (int i = 0; i < n; ++i) sb.Step(kDt);
}

// Runs the voice-over cases, which queue lines through AddVO or a posted message, step frames, and
// then read the recorded PlayCueEx, StopHandle and PauseHandle calls together with the trace. The
// trace gives the reason for a dropped line, which the calls cannot show.
TEST(SandboxAudio, TheVoiceOverManagersEdgeCases) {
    const VOCase cases[] = {
        {"equal priorities queue: the second line starts when the first ends",
         [](LogicSandbox& sb, sandbox::Obj, FakeResources&) {
             const uint32_t a = sb.World().SetCue("LineA", 1.0f), b = sb.World().SetCue("LineB", 1.0f);
             const uint32_t speaker = SpeakerOf(sb, "Speaker");
             // The second argument picks the line's entry in smVOPriorities, and the sixth is the
             // chance to play, where 1.0 means certain.
             VOManager::AddVO(a, 0, speaker, 255, kInvalidGameObjHandle, 1.0f, false, 0);
             VOManager::AddVO(b, 0, speaker, 255, kInvalidGameObjHandle, 1.0f, false, 0);
             Frames(sb, 5);
             // The manager's trace lines other than the adds are counted as starts, so a line that
             // was dropped would raise this number too.
             EXPECT_EQ(Count(sb, "[vo]") - Count(sb, " add "), 1u) << "one start: " << sb.TraceText();
             EXPECT_EQ(sb.Calls("APIAudio.PlayCueEx").size(), 1u);
             // Makes 37 frames together with the five above, past the 30 frames of the first line,
             // so the second has begun.
             Frames(sb, 32);
             EXPECT_EQ(sb.Calls("APIAudio.PlayCueEx").size(), 2u);
             // No stop was sent, so the first line ran to its end and was not cut off by the
             // second.
             EXPECT_TRUE(sb.Calls("APIAudio.StopHandle").empty());
         }},
        {"a higher priority line pre-empts the talking one with stop mode 3",
         [](LogicSandbox& sb, sandbox::Obj, FakeResources&) {
             const uint32_t a = sb.World().SetCue("LineA", 5.0f), b = sb.World().SetCue("LineB", 1.0f);
             // The larger number wins: the line of entry 5 has priority 6 against 1 for the line
             // already talking. That line lasts 5 s, so it cannot have ended by itself within
             // these few frames.
             VOManager::smVOPriorities[0].fPriority = 1.0f;
             VOManager::smVOPriorities[5].fPriority = 6.0f;
             const uint32_t speaker = SpeakerOf(sb, "Speaker");
             VOManager::AddVO(a, 0, speaker, 255, kInvalidGameObjHandle, 1.0f, false, 0);
             Frames(sb, 3);
             VOManager::AddVO(b, 5, speaker, 255, kInvalidGameObjHandle, 1.0f, false, 0);
             Frames(sb, 3);
             ASSERT_EQ(sb.Calls("APIAudio.StopHandle").size(), 1u);
             EXPECT_EQ(sb.Calls("APIAudio.StopHandle")[0].values[1].i, 3);
             EXPECT_EQ(sb.Calls("APIAudio.PlayCueEx").size(), 2u);
         }},
        {"chance 0.0 never plays, 1.0 always, 0.5 by the roll",
         [](LogicSandbox& sb, sandbox::Obj, FakeResources&) {
             // Lasts three frames, so the eight frames stepped after an add are enough for a line
             // to finish before the next is added.
             const uint32_t a = sb.World().SetCue("LineA", 0.1f);
             uint32_t roll = 10000;  // 0.305: passes 0.5
             // Captures the roll by reference, so assigning to it later changes the following
             // answers without installing a new one.
             sb.Answer("APIUtil.Rand", [&roll](const Call&) -> std::optional<Value> { return Value::Int(roll); });
             const uint32_t speaker = SpeakerOf(sb, "Speaker");
             VOManager::AddVO(a, 0, speaker, 255, kInvalidGameObjHandle, 0.0f, false, 0);
             Frames(sb, 2);
             EXPECT_EQ(sb.Calls("APIAudio.PlayCueEx").size(), 0u);
             VOManager::AddVO(a, 0, speaker, 255, kInvalidGameObjHandle, 0.5f, false, 0);
             Frames(sb, 8);
             EXPECT_EQ(sb.Calls("APIAudio.PlayCueEx").size(), 1u);
             roll = 20000;  // 0.610: fails 0.5
             VOManager::AddVO(a, 0, speaker, 255, kInvalidGameObjHandle, 0.5f, false, 0);
             Frames(sb, 8);
             EXPECT_EQ(sb.Calls("APIAudio.PlayCueEx").size(), 1u);
             EXPECT_EQ(Count(sb, "chance of 0.500000 failed"), 1u);
             VOManager::AddVO(a, 0, speaker, 255, kInvalidGameObjHandle, 1.0f, false, 0);
             Frames(sb, 8);
             EXPECT_EQ(sb.Calls("APIAudio.PlayCueEx").size(), 2u);
         }},
        {"a wildline is dropped while its class cooldown runs",
         [](LogicSandbox& sb, sandbox::Obj, FakeResources&) {
             const uint32_t a = sb.World().SetCue("Wild", 0.2f);
             const uint32_t speaker = SpeakerOf(sb, "Speaker");
             VOManager::AddVO(a, 4, speaker, 255, kInvalidGameObjHandle, 1.0f, false, 0);
             Frames(sb, 3);
             EXPECT_EQ(sb.Calls("APIAudio.PlayCueEx").size(), 1u);
             // The cooldown already runs while the line is still talking: three frames have passed
             // of the cue's six.
             EXPECT_GT(VOManager::smfWildlineCooldown[0], 0.0f);
             VOManager::AddVO(a, 4, speaker, 255, kInvalidGameObjHandle, 1.0f, false, 0);
             // Ten frames outlast the first cue but are far shorter than the 2 s cooldown, so the
             // second line is held back by the cooldown and not by a busy speaker.
             Frames(sb, 10);
             EXPECT_EQ(sb.Calls("APIAudio.PlayCueEx").size(), 1u);
             EXPECT_EQ(Count(sb, "(wildline cooldown)"), 1u);
         }},
        {"maxWait 2 s behind 5 s left is refused unless it would be first",
         [](LogicSandbox& sb, sandbox::Obj, FakeResources&) {
             const uint32_t a = sb.World().SetCue("Long", 5.0f), b = sb.World().SetCue("Short", 0.5f);
             // Gives each entry priority 1 and a longest wait of 2 s, so the result does not
             // depend on the manager's defaults.
             for (VOPriority& p : VOManager::smVOPriorities) p = {1.0f, 2.0f, true};
             VOManager::smVOPriorities[1].fPriority = 5.0f;  // class 0, type 1 goes first
             const uint32_t speaker = SpeakerOf(sb, "Speaker");
             VOManager::AddVO(a, 0, speaker, 255, kInvalidGameObjHandle, 1.0f, false, 0);
             Frames(sb, 3);
             // After three frames about 4.9 s of the long line are left, more than the 2 s this
             // line may wait, so it is refused when it is added.
             VOManager::AddVO(b, 0, speaker, 255, kInvalidGameObjHandle, 1.0f, false, 0);
             Frames(sb, 2);
             EXPECT_EQ(Count(sb, "(would wait too long)"), 1u);
             VOManager::AddVO(b, 1, speaker, 255, kInvalidGameObjHandle, 1.0f, false, 0);
             Frames(sb, 2);
             // The count has not moved, so the second short line was accepted: going to the front
             // of the queue, it has nothing to wait for.
             EXPECT_EQ(Count(sb, "(would wait too long)"), 1u);
             EXPECT_EQ(sb.Calls("APIAudio.PlayCueEx").size(), 2u) << "queued first, it pre-empts and plays";
         }},
        {"a context limit of 1 for type 1 serialises two speakers",
         [](LogicSandbox& sb, sandbox::Obj vo, FakeResources& res) {
             tools::ParamBlockBuilder b(VOManager::kOffList + 4);
             const std::vector<size_t> e = b.List(VOManager::kOffList, 6, sizeof(VOManager::WordEntry));
             // Entry 1 limits type 1 to a single line at a time, while the other types get 9, too
             // many to matter here. The value sits 12 bytes into each list entry.
             for (size_t i = 0; i < e.size(); ++i) b.U32(e[i] + 12, i == 1 ? 1 : 9);
             const uint32_t context = res.Add("OneAtATime", b.Bytes());
             sb.Send(vo, kMsg_AddVOContext, WordBytes({context, 1}));
             const uint32_t a = sb.World().SetCue("LineA", 1.0f);
             // The two lines have different speakers, so it is the context's limit that makes the
             // second wait, not a speaker who is still talking.
             VOManager::AddVO(a, 1, SpeakerOf(sb, "First"), 255, kInvalidGameObjHandle, 1.0f, false, 0);
             VOManager::AddVO(a, 1, SpeakerOf(sb, "Second"), 255, kInvalidGameObjHandle, 1.0f, false, 0);
             Frames(sb, 5);
             EXPECT_EQ(sb.Calls("APIAudio.PlayCueEx").size(), 1u);
             Frames(sb, 32);
             EXPECT_EQ(sb.Calls("APIAudio.PlayCueEx").size(), 2u);
         }},
        {"after PauseVO(true) lines start paused; PauseVO(false) resumes the playing line",
         [](LogicSandbox& sb, sandbox::Obj, FakeResources&) {
             const uint32_t a = sb.World().SetCue("LineA", 1.0f);
             // Pausing comes before any line exists, so the case checks that the manager remembers
             // the state and applies it to a line that starts later.
             VOManager::PauseVO(true, 0.0f);
             VOManager::AddVO(a, 0, SpeakerOf(sb, "Speaker"), 255, kInvalidGameObjHandle, 1.0f, false, 0);
             Frames(sb, 3);
             std::vector<std::string> pauses = Args(sb, "APIAudio.PauseHandle");
             ASSERT_EQ(pauses.size(), 1u);
             // The handle is chosen at run time, so the comparison begins at the first comma: 1
             // for pause, then a fade of 0.
             EXPECT_EQ(pauses[0].substr(pauses[0].find(',')), ",1,0");
             VOManager::PauseVO(false, 0.0f);
             // Args returned a copy, so the calls must be fetched again. No frame lies between,
             // which means PauseVO reaches the playing line at once.
             pauses = Args(sb, "APIAudio.PauseHandle");
             ASSERT_EQ(pauses.size(), 2u);
             EXPECT_EQ(pauses[1].substr(pauses[1].find(',')), ",0,0");
         }},
        {"a posted line out of range is refused",
         [](LogicSandbox& sb, sandbox::Obj vo, FakeResources&) {
             BaseVOData line;
             line.hCue = sb.World().SetCue("LineA", 1.0f);
             line.uiType = 7;
             line.uiPriority = 7;
             std::vector<uint8_t> bytes(sizeof line);
             std::memcpy(bytes.data(), &line, sizeof line);
             sb.Send(vo, kMsg_AddVO, bytes);
             Frames(sb, 2);
             EXPECT_EQ(sb.Calls("APIAudio.PlayCueEx").size(), 0u);
             // Looks for the reason in the trace as well, since the missing PlayCueEx alone could
             // also mean that the line was still waiting.
             EXPECT_EQ(Count(sb, "(line out of range)"), 1u);
         }},
    };
    for (const VOCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("vo");
            LogicSandbox sb(dir.Path());
            // The manager's own block: wildline cooldowns of 2 s per class.
            tools::ParamBlockBuilder own(VOManager::kOwnBlockSize);
            // Writes the cooldown into the value word, 12 bytes into each of the four entries.
            // This must be done before Bytes is called for the spawn below.
            for (size_t at : own.List(VOManager::kOffWildlineCooldowns, 4, sizeof(VOManager::WordEntry))) {
                own.F32(at + 12, 2.0f);
            }
            const sandbox::Obj vo = sb.Spawn("VOManager", own.Bytes(), {.name = "VOManager"});
            FakeResources res;
            res.Install(sb);
            ASSERT_TRUE(sb.Start());
            sb.Step(kDt);
            sb.ClearRecord();
            c.run(sb, vo, res);
        });
    }
}

// ---------------------------------------------------------------------------------------------

std::vector<uint8_t> MusicParams(const char* cue, uint32_t priority, uint32_t autoplay, float restart) {
    // Builds the parameter block of one music object. Autoplay 1 lets it claim its status without
    // a message, while 0 leaves it waiting to be activated.
    tools::ParamBlockBuilder b(SimpleMusicManager::kBlockSize);
    b.U32(SimpleMusicManager::kOffMusic, BUCRCGenerate(cue));
    b.U32(SimpleMusicManager::kOffZone, 0xFFFFFFFFu);
    b.U32(SimpleMusicManager::kOffPriority, priority);
    b.U32(SimpleMusicManager::kOffAutoplay, autoplay);
    // The least and the greatest pause are set to the same value, so the restart time is exact
    // whatever is drawn between them.
    b.F32(SimpleMusicManager::kOffRestartMin, restart);
    b.F32(SimpleMusicManager::kOffRestartMax, restart);
    return b.Bytes();
}

// One music or ambiance case. It spawns its own objects after the sandbox has started, so each
// case steps a frame before it sends them messages.
struct MusicCase {
    const char* name;
    std::function<void(LogicSandbox&)> run;
};

// Checks the objects that claim music through the audio manager and those that choose an ambiance
// by zone. The music cases read the manager's priority list and the recorded starts, the ambiance
// cases the messages in the trace.
TEST(SandboxAudio, MusicAndAmbianceObjects) {
    const MusicCase cases[] = {
        {"two music objects of priority 3: the later one's claim removes the first one's status",
         [](LogicSandbox& sb) {
             const sandbox::Obj a = sb.Spawn("SimpleMusicManager", MusicParams("DemoMusicA", 3, 0, 0), {.name = "MusicA"});
             const sandbox::Obj b = sb.Spawn("SimpleMusicManager", MusicParams("DemoMusicB", 3, 0, 0), {.name = "MusicB"});
             sb.Step(kDt);
             sb.Send(a, kMsg_Activate);
             EXPECT_EQ(AudioManager::smMusicPriorityData.GetCount(), 1u);
             sb.Send(b, kMsg_Activate);
             // Still one entry: a claim of equal priority replaces the status instead of stacking
             // on top. The respawn case below, with priorities 1 and 4, holds two.
             EXPECT_EQ(AudioManager::smMusicPriorityData.GetCount(), 1u);
             AudioManagerMusicStatusData top;
             AudioManager::smMusicPriorityData.GetHighestPriorityElement(top);
             EXPECT_EQ(top.uiMusicCRC, BUCRCGenerate("DemoMusicB"));
         }},
        {"a priority-1 track that ended by itself restarts after the pause while still the top",
         [](LogicSandbox& sb) {
             const sandbox::Obj a = sb.Spawn("SimpleMusicManager", MusicParams("DemoMusicA", 1, 1, 0.5f), {.name = "MusicA"});
             sb.Step(kDt);
             EXPECT_EQ(sb.Calls("APIAudio.PlayMusic").size(), 1u);
             // Sets the same cue with the same length again to obtain its identifier, which the
             // end messages below must carry.
             const uint32_t cue = sb.World().SetCue("DemoMusicA", 60.0f);
             // The words are the cue, its audio handle, the reason and the object to notify, so
             // the reason is the third.
             sb.Send(a, 12, WordBytes({cue, 5, 1, 0}));  // stopped (reason 1): no restart
             // Thirty frames are 1 s, twice the restart pause of 0.5 s, so a restart that was
             // wrongly scheduled would have happened by now.
             for (int i = 0; i < 30; ++i) sb.Step(kDt);
             EXPECT_EQ(sb.Calls("APIAudio.PlayMusic").size(), 1u);
             sb.Send(a, 12, WordBytes({cue, 5, 0, 0}));  // played to its end
             for (int i = 0; i < 30; ++i) sb.Step(kDt);
             EXPECT_EQ(sb.Calls("APIAudio.PlayMusic").size(), 2u);
         }},
        {"priority 0 ignores the play action but plays on activation",
         [](LogicSandbox& sb) {
             const sandbox::Obj a = sb.Spawn("SimpleMusicManager", MusicParams("DemoMusicA", 0, 0, 0), {.name = "MusicA"});
             sb.Step(kDt);
             // The action is answered with 1, as one that was taken, although no status results
             // from it. The answer alone does not tell whether music was claimed.
             EXPECT_EQ(SendAction(sb, a, kAction_MusicPlay, {}), 1);
             EXPECT_EQ(AudioManager::smMusicPriorityData.GetCount(), 0u);
             sb.Send(a, kMsg_Activate);
             EXPECT_EQ(AudioManager::smMusicPriorityData.GetCount(), 1u);
         }},
        {"a respawn reset keeps an autoplay object's status and removes another's",
         [](LogicSandbox& sb) {
             const sandbox::Obj a = sb.Spawn("SimpleMusicManager", MusicParams("DemoMusicA", 1, 1, 0), {.name = "MusicA"});
             const sandbox::Obj b = sb.Spawn("SimpleMusicManager", MusicParams("DemoMusicB", 4, 0, 0), {.name = "MusicB"});
             sb.Step(kDt);
             sb.Send(b, kMsg_Activate);
             // The autoplay object claimed its status by itself in the frame above, and activating
             // the other one adds the second.
             EXPECT_EQ(AudioManager::smMusicPriorityData.GetCount(), 2u);
             sb.Send(a, kMsg_RespawnReset);
             sb.Send(b, kMsg_RespawnReset);
             EXPECT_EQ(AudioManager::smMusicPriorityData.GetCount(), 1u);
         }},
        {"ambiance zones of equal priority: the later entry wins; out of every zone one stop",
         [](LogicSandbox& sb) {
             const sandbox::Obj zones = sb.Spawn("AmbianceZonesManager", {}, {.name = "Zones"});
             const sandbox::Obj z1 = sb.Spawn("", {}, {.name = "ZoneOne", .type = 262});
             const sandbox::Obj z2 = sb.Spawn("", {}, {.name = "ZoneTwo", .type = 262});
             const sandbox::Obj o1 = sb.SpawnHelper("AmbOne");
             const sandbox::Obj o2 = sb.SpawnHelper("AmbTwo");
             bool inside = true;
             // Captured by reference, so clearing the flag further down moves the listener out of
             // both zones at the same time.
             sb.Answer("APIZone.IsPointInZone", [&inside](const Call&) -> std::optional<Value> { return Value::Int(inside); });
             sb.Step(kDt);
             // The payload is the ambiance object, its zone and the priority. Both registrations
             // arrive before the next frame, so the first object is not started in between.
             sb.Send(zones, kMsg_AmbianceZoneRegister, WordBytes({sb.Handle(o1), sb.Handle(z1), 2}));
             sb.Send(zones, kMsg_AmbianceZoneRegister, WordBytes({sb.Handle(o2), sb.Handle(z2), 2}));
             for (int i = 0; i < 4; ++i) sb.Step(kDt);
             EXPECT_GE(Count(sb, "send kMsg_AmbianceStart -> AmbTwo"), 1u);
             EXPECT_EQ(Count(sb, "send kMsg_AmbianceStart -> AmbOne"), 0u);
             inside = false;
             for (int i = 0; i < 8; ++i) sb.Step(kDt);
             // Eight frames pass outside the zones, and exactly one stop is expected: it is sent
             // on the change and not repeated each frame.
             EXPECT_EQ(Count(sb, "send kMsg_AmbianceStop -> AmbTwo"), 1u);
         }},
        {"the 31st ambiance registration is dropped",
         [](LogicSandbox& sb) {
             const sandbox::Obj zones = sb.Spawn("AmbianceZonesManager", {}, {.name = "Zones"});
             const sandbox::Obj z = sb.Spawn("", {}, {.name = "Zone", .type = 262});
             sb.Step(kDt);
             sb.Answer("APIZone.IsPointInZone", [](const Call&) -> std::optional<Value> { return Value::Int(1); });
             // Equal priorities: the last entry holding the listener wins, so the 30th object is
             // started and the 31st never.
             for (uint32_t i = 0; i < 31; ++i) sb.Send(zones, kMsg_AmbianceZoneRegister, WordBytes({100 + i, sb.Handle(z), 1}));
             for (int i = 0; i < 4; ++i) sb.Step(kDt);
             EXPECT_GE(Count(sb, "send kMsg_AmbianceStart -> " + sb.TargetName(129)), 1u) << sb.TraceText();
             EXPECT_EQ(Count(sb, "send kMsg_AmbianceStart -> " + sb.TargetName(130)), 0u);
         }},
    };
    for (const MusicCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("music");
            LogicSandbox sb(dir.Path());
            sb.Spawn("AudioManagerVK3380", {}, {.name = "AudioManager"});
            sb.World().SetCue("DemoMusicA", 60.0f);
            sb.World().SetCue("DemoMusicB", 60.0f);
            ASSERT_TRUE(sb.Start());
            // The record is not cleared after this frame as in the other tests, so the counts of
            // PlayMusic in the cases include the start-up.
            sb.Step(kDt);
            c.run(sb);
        });
    }
}

}  // namespace

namespace {

// The sandbox's cues: a known cue's start (124) reaches the notify object on the next frame and
// its end (12, reason 0) after its length; a stopped one ends on the next frame with reason 1;
// the time query answers the fake clock.
TEST(SandboxAudio, FakeCuesStartEndAndStop) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("cues");
        LogicSandbox sb(dir.Path());
        // This object's trace shows the messages it receives, which recv below searches for their
        // payloads.
        const sandbox::Obj echo = sb.Spawn("SandboxEcho", {}, {.name = "Echo"});
        ASSERT_TRUE(sb.Start());
        const uint32_t cue = sb.World().SetCue("Beep", 0.5f);  // 15 frames
        const uint32_t notify = sb.Handle(echo);
        // Opens a frame by hand, so that the two PlayCue calls belong to a known frame number from
        // which the later ones are counted.
        sb.BeginFrame();
        const uint32_t first = sb.Frame();
        const uint32_t a = gpAPIAudio->PlayCue(notify, nullptr, cue, 0, false, 255, notify, nullptr);
        const uint32_t b = gpAPIAudio->PlayCue(notify, nullptr, cue, 0, false, 255, notify, nullptr);
        EXPECT_NE(a, b);
        // Completes the frame opened by hand. The four steps after it are the frames first + 1 to
        // first + 4, which makes the cue 4 * kDt old at the query below.
        sb.Step(kDt);
        for (int i = 0; i < 4; ++i) sb.Step(kDt);
        float current = 0, total = 0, remaining = 0;
        EXPECT_TRUE(gpAPIAudio->GetHandleTimeInfos(a, 0, &current, &total, &remaining));
        EXPECT_NEAR(total, 0.5f, 1e-4);
        EXPECT_NEAR(current, 4 * kDt, 1e-4);
        // The stop falls in frame first + 4, so its end message is expected in first + 5.
        gpAPIAudio->StopHandle(b, 0);
        // Runs to frame first + 24, well past the natural end of the other cue at first + 15.
        for (int i = 0; i < 20; ++i) sb.Step(kDt);
        // Returns the frames in which exactly this message and payload arrived. Comparing the list
        // with a single frame proves both the time and that the message came once.
        auto recv = [&](uint32_t message, uint32_t audio, uint32_t word2) {
            std::vector<uint32_t> frames;
            // A start carries the audio handle as its third word and an end as its second,
            // followed by the reason. For a start the last argument is therefore ignored.
            const std::vector<uint8_t> p = message == 124 ? WordBytes({cue, 0xFFFFFFFFu, audio, notify})
                                                          : WordBytes({cue, audio, word2, notify});
            const std::string want = "recv " + LogicSandbox::MessageName(message) + " " +
                                     sandbox::PayloadHex(p.data(), uint32_t(p.size()));
            for (const std::string& line : sb.Trace()) {
                // A trace line begins with one character and then the frame number, and stoul
                // stops at the first character that is not a digit.
                if (line.find(want) != std::string::npos) frames.push_back(uint32_t(std::stoul(line.substr(1))));
            }
            return frames;
        };
        EXPECT_EQ(recv(124, a, 0), std::vector<uint32_t>{first + 1});
        EXPECT_EQ(recv(12, a, 0), std::vector<uint32_t>{first + 15});
        EXPECT_EQ(recv(12, b, 1), std::vector<uint32_t>{first + 5});
        // The stopped cue must not report a natural end as well when its 15 frames are over.
        EXPECT_TRUE(recv(12, b, 0).empty());
    });
}

}  // namespace
