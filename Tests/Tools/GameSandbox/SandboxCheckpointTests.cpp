// Checkpoints and the respawn in the logic sandbox: which reached checkpoint counts, the backup
// of a kind-2 checkpoint and its roll-back, the checkpoint tree's search order, and the respawn's
// three delayed messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "GameAssets/GameLogic/Common/Checkpoint/Checkpoint.h"
#include "GameAssets/GameLogic/Common/Checkpoint/CheckpointUtil.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/Misc/TimeStamp.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Manager/SaveDataManager.h"
#include "Platform/Os/Log.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {

// A checkpoint's parameter block after its size word: two header words, index, kind, no-rating
// flag and five empty action lists.
std::vector<uint8_t> CheckpointParams(uint32_t index, uint32_t kind, uint32_t noRating = 0) {
    // The block is 40 bytes: 8 for the two header words, 12 for the three fields and 20 for the
    // five lists at one word each. Filling it with zeros is what leaves the lists empty.
    std::vector<uint8_t> p(8 + 12 + 20, 0);
    const uint32_t fields[3] = {index, kind, noRating};
    for (int f = 0; f < 3; ++f) {
        // Writes a field low byte first, so index 5 becomes 05 00 00 00 at bytes 8 to 11; the kind
        // follows at 12 and the no-rating flag at 16. An index of 0xFFFFFFFF gives four FF bytes.
        for (int i = 0; i < 4; ++i) p[8 + 4 * f + i] = uint8_t(fields[f] >> (8 * i));
    }
    return p;
}

// The log sink is a plain function and can't capture a test's local vector, so it reaches the
// vector through this pointer. Null means that no test is collecting and lines are dropped.
std::vector<std::string>* sLines = nullptr;
void Capture(const char* channel, const char* line, void*) {
    // Lines of other channels are dropped too, so a test can compare the whole vector with what it
    // expects from the checkpoint channel.
    if (sLines != nullptr && std::string(channel) == "checkpoint") sLines->push_back(line);
}

// Owns the references that CheckpointUtil is pointed at. The caller has to keep it alive, and must
// not resize refs, while checkpoints are being reached: the tests compare the current and backup
// pointers with addresses inside this vector.
struct Level {
    std::vector<CheckpointRef> refs;
};

// Spawns the checkpoints {name, index, kind}, loads them and installs the tree (one layer).
Level Install(sandbox::LogicSandbox& sb, const std::vector<std::tuple<const char*, uint32_t, uint32_t>>& list) {
    std::vector<sandbox::Obj> objs;
    for (const auto& [name, index, kind] : list) {
        objs.push_back(sb.Spawn("Checkpoint", CheckpointParams(index, kind), {.package = 2, .name = name}));
    }
    // The handles are read after this step, once the spawned objects have been loaded.
    sb.Step();
    Level level;
    // Sized once, before the address of its data is handed on; growing it later could move the
    // elements and leave the installed tree pointing at freed memory.
    level.refs.resize(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        level.refs[i].hCheckpoint = sb.Handle(objs[i]);
        level.refs[i].uiSection = 0;
        // The reference repeats the index from the object's own parameter block. The two have to
        // agree, as the tests reach a checkpoint by this number and then compare the result with
        // the reference at the same position in the list.
        level.refs[i].uiIndex = std::get<1>(list[i]);
    }
    CheckpointUtil::Reset();
    CheckpointUtil::SetCheckpointData(level.refs.data(), uint32_t(level.refs.size()));
    // Returning the struct moves or elides the vector, which keeps its heap buffer, so the pointer
    // given to SetCheckpointData still holds in the caller.
    return level;
}

// Reaches 5 (permanent), 7 (temporary) and then 3 (permanent). The refusal is measured against the
// last permanent checkpoint and not against the current one: the expected line says 3 < 5,
// although 7 is current by then.
TEST(SandboxCheckpoint, APermanentCheckpointBehindTheCurrentOneIsRefused) {
    // The checkpoint, manager and player state is static, so each sandbox test runs in a child
    // process and can't pass its state on to the next. An ASSERT that fails leaves just this
    // lambda.
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("sandbox");
        sandbox::LogicSandbox sb(dir.Path());
        Level level = Install(sb, {{"CheckpointFive", 5, 0}, {"CheckpointTemp", 7, 1}, {"CheckpointThree", 3, 0}});
        std::vector<std::string> lines;
        // Capturing begins after Install, so whatever spawning and installing log stays out of the
        // comparison.
        sLines = &lines;
        platform::LogSetEnabled("checkpoint", true);
        platform::LogSetSink(&Capture, nullptr);
        EXPECT_TRUE(CheckpointUtil::CheckpointReached(5u));
        EXPECT_TRUE(CheckpointUtil::CheckpointReached(7u));
        EXPECT_FALSE(CheckpointUtil::CheckpointReached(3u));
        EXPECT_EQ(CheckpointUtil::smpCurrentPermanentCheckpoint, &level.refs[0]);
        // The temporary checkpoint moves the current index to 7 but leaves the permanent pointer
        // alone, and the index to continue from stays at the permanent 5.
        EXPECT_EQ(CheckpointUtil::GetCurrentCheckpointIndex(), 7u);
        EXPECT_EQ(GameManager::smiContinueFromCheckpointIndex, 5);
        // The sink and the pointer are cleared before the vector goes out of scope; a later log
        // line would otherwise be pushed into a destroyed object.
        platform::LogSetSink(nullptr, nullptr);
        sLines = nullptr;
        // (Objects are named in the log as the engine names them; the sandbox's have only their
        // name's CRC, so their handles stand in.)
        auto name = [&](size_t i) { return std::string(CheckpointUtil::NameOf(level.refs[i].hCheckpoint)); };
        // The order matters, as the vectors are compared whole. The permanent checkpoint is
        // followed by an auto-save attempt, which is skipped here for want of a save manager; the
        // temporary one logs no such attempt.
        const std::vector<std::string> want = {
            "reached " + name(0) + " permanent 5", "auto-save of " + name(0) + " skipped: no save manager",
            "reached " + name(1) + " temporary 7", "refused " + name(2) + " (3 < 5)"};
        EXPECT_EQ(lines, want);
    });
}

// Walks through the three kinds in order: 1 is permanent, 2 is temporary and 3 is of kind 2. The
// backup appears at the third step and is used up by the roll-back.
TEST(SandboxCheckpoint, AKindTwoCheckpointKeepsThePreviousTemporaryOneAsBackup) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("sandbox");
        sandbox::LogicSandbox sb(dir.Path());
        Level level = Install(sb, {{"Start", 1, 0}, {"Temp", 2, 1}, {"Fake", 3, 2}});
        ASSERT_TRUE(CheckpointUtil::CheckpointReached(1u));
        ASSERT_TRUE(CheckpointUtil::CheckpointReached(2u));
        EXPECT_EQ(CheckpointUtil::smpBackupCheckpoint, nullptr) << "kind 1 clears the backup";
        ASSERT_TRUE(CheckpointUtil::CheckpointReached(3u));
        // The backup is the reference that was current just before, at position 1 in the list,
        // while the current index has already moved on to 3.
        EXPECT_EQ(CheckpointUtil::smpBackupCheckpoint, &level.refs[1]);
        EXPECT_EQ(CheckpointUtil::GetCurrentCheckpointIndex(), 3u);
        // Rolling back makes the backup current again, so the index goes from 3 to 2, and then
        // clears it. The manager's own checkpoint index has to follow, or the two would disagree
        // about where the player is.
        CheckpointUtil::RollBackFakeCheckpoint();
        EXPECT_EQ(CheckpointUtil::GetCurrentCheckpointIndex(), 2u);
        EXPECT_EQ(CheckpointUtil::smpBackupCheckpoint, nullptr);
        EXPECT_EQ(GameManager::smuiCheckpointIndex, 2);
        CheckpointUtil::RollBackFakeCheckpoint();  // no backup: nothing
        EXPECT_EQ(CheckpointUtil::GetCurrentCheckpointIndex(), 2u);
    });
}

// Passing a permanent checkpoint while a temporary one is current records the hero's checkpoint
// health: none at a checkpoint that keeps no rating; hero 0's respawn transform becomes the
// checkpoint's.
TEST(SandboxCheckpoint, ACheckpointSetsTheRespawnTransformAndTheCheckpointHealth) {
    // Passes First (permanent), Temp (temporary) and Plain (permanent, no rating) in that order,
    // since the health is recorded only on leaving a temporary checkpoint for a permanent one.
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("sandbox");
        sandbox::LogicSandbox sb(dir.Path());
        // These are spawned by hand because Install has no way to pass the no-rating flag, which
        // the third one needs.
        const sandbox::Obj first = sb.Spawn("Checkpoint", CheckpointParams(1, 0), {.package = 2, .name = "First"});
        const sandbox::Obj temp = sb.Spawn("Checkpoint", CheckpointParams(2, 1), {.package = 2, .name = "Temp"});
        const sandbox::Obj plain = sb.Spawn("Checkpoint", CheckpointParams(3, 0, 1), {.package = 2, .name = "Plain"});
        sb.Step();
        std::vector<CheckpointRef> refs(3);
        const sandbox::Obj objs[3] = {first, temp, plain};
        for (uint32_t i = 0; i < 3; ++i) {
            refs[i].hCheckpoint = sb.Handle(objs[i]);
            refs[i].uiSection = 0;
            // Indices 1 to 3 match the ones in the parameter blocks above.
            refs[i].uiIndex = i + 1;
        }
        CheckpointUtil::Reset();
        CheckpointUtil::SetCheckpointData(refs.data(), 3);
        UniverseManager::smuiControlledUniverse = 0;
        // A recognisable starting value: it has to survive the first checkpoint and be replaced at
        // the third.
        PlayerData::smPlayerSpecificData[0].iCheckpointHealth = 50;
        ASSERT_TRUE(CheckpointUtil::CheckpointReached(1u));
        EXPECT_EQ(PlayerData::smPlayerSpecificData[0].iCheckpointHealth, 50) << "no temporary checkpoint yet";
        ASSERT_TRUE(CheckpointUtil::CheckpointReached(2u));
        // Up, front and position differ from one another, so a mix-up of the rows would show in
        // the checks below.
        const BUVector3 up(0.0f, 1.0f, 0.0f), front(1.0f, 0.0f, 0.0f), at(1.0f, 2.0f, 3.0f);
        // Plain is moved before it is reached, because reaching it is what copies its placement
        // into the respawn transform.
        gpAPIGameObj->SetPos(sb.Handle(plain), nullptr, &up, &front, &at);
        ASSERT_TRUE(CheckpointUtil::CheckpointReached(3u));
        // Here -1 stands for no recorded health, as Plain carries the no-rating flag; the 50 must
        // not be left over.
        EXPECT_EQ(PlayerData::smPlayerSpecificData[0].iCheckpointHealth, -1);
        // Hero 0 respawns where the checkpoint stands, facing its way.
        const float* m = PlayerData::smPlayerSpecificData[0].afRespawnTransform;
        // The rows are three floats long: up lies in m[3] to m[5], front in m[6] to m[8] and the
        // position in m[9] to m[11]. With up (0, 1, 0) the 1 lands in m[4], and with front (1, 0,
        // 0) it lands in m[6].
        EXPECT_FLOAT_EQ(m[4], 1.0f);
        EXPECT_FLOAT_EQ(m[6], 1.0f);
        EXPECT_FLOAT_EQ(m[9], 1.0f);
        EXPECT_FLOAT_EQ(m[10], 2.0f);
        EXPECT_FLOAT_EQ(m[11], 3.0f);
        // The controlled universe is static, so it is put back before the sandbox is torn down.
        UniverseManager::smuiControlledUniverse = UniverseManager::kNoUniverse;
    });
}

TEST(SandboxCheckpoint, CheckpointInfoAndTheIndexMinusOneObject) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("sandbox");
        sandbox::LogicSandbox sb(dir.Path());
        const sandbox::Obj fake = sb.Spawn("Checkpoint", CheckpointParams(9, 2), {.package = 2, .name = "Fake"});
        const sandbox::Obj none = sb.Spawn("Checkpoint", CheckpointParams(0xFFFFFFFFu, 0), {.package = 2, .name = "None"});
        sb.Step();
        // The 0xEE filling shows whether the answer was written: an untouched byte could match
        // neither the 9 nor the flags expected below.
        std::vector<uint8_t> info(8, 0xEE);
        sb.SendQuery(fake, GameMessages::kMsg_GetCheckpointInfo, &info);
        EXPECT_EQ(info[0], 9);
        // Kind 2 reports both flags, so a caller that looks just for temporary checkpoints finds
        // it as well. The flags start at byte 4, after the four bytes of the index.
        EXPECT_EQ(info[4], CheckpointInfo::kFlag_Temporary | CheckpointInfo::kFlag_Kind2);
        // The removal is looked for after one more step than the loading took.
        sb.Step();
        EXPECT_TRUE(gpAPIGameObj->IsKilled(sb.Handle(none), nullptr)) << "index -1 removes itself";
    });
}

// The three messages are delayed by 2, 4 and 6 frames, counted from the frame in which Respawn is
// called.
TEST(SandboxCheckpoint, RespawnPostsItsThreeMessagesAtFramesTwoFourAndSix) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("sandbox");
        sandbox::LogicSandbox sb(dir.Path());
        // The traced object stands in for all three receivers: it is the main level control and
        // also holds the reset mask (the manager adds the respawned mask itself).
        const sandbox::Obj manager = sb.Spawn("GameManager", {}, {.package = 2, .name = "Manager"});
        sb.Step();
        gpAPIGameObj->AddGroupMask(sb.Handle(manager), nullptr, GameManager::kRespawnResetMask);
        GameManager::smhMainLevelControl = sb.Handle(manager);
        sb.BeginFrame();
        // Read after BeginFrame and before Respawn, so that it is the number of the frame the
        // delays count from.
        const uint32_t start = sb.Frame();
        RespawnInfo info{0x1234};
        GameManager::Respawn(&info, true);
        // Eight steps carry the run past the last message, due at frame 6.
        for (int i = 0; i < 8; ++i) sb.Step();
        // Finds the first trace line holding the text and returns its frame relative to the start.
        // A line begins with one character and then the frame number, which stoul reads up to the
        // first non-digit. A result of -1 means that no line matched.
        auto frameOf = [&](const std::string& part) -> int {
            for (const std::string& l : sb.Trace()) {
                if (l.find(part) != std::string::npos) return int(std::stoul(l.substr(1))) - int(start);
            }
            return -1;
        };
        EXPECT_EQ(frameOf("recv kMsg_RespawnReset"), 2) << sb.TraceText();
        // The space after the name matters: the search is for a substring, and without it
        // kMsg_RespawnReset, which comes two frames earlier, would match first.
        EXPECT_EQ(frameOf("recv kMsg_Respawn "), 4) << sb.TraceText();
        EXPECT_EQ(frameOf("recv kMsg_Respawned"), 6) << sb.TraceText();
        EXPECT_EQ(GameManager::smuiSpawnStatus, GameManager::kSpawn_Spawned) << "the manager took kMsg_Respawned";
        // The busy flag held for the respawn has been given back by the time the hero is spawned.
        EXPECT_EQ(GameManager::smuiBusyFlagRespawn, GameManager::kNoHandle);
    });
}

// The respawn's messages go to every object of their group mask, not only to the first: the
// traced echo and the manager (which marks the hero spawned when told) both take them.
TEST(SandboxCheckpoint, RespawnMessagesReachEveryObjectOfTheirGroupMask) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("sandbox");
        sandbox::LogicSandbox sb(dir.Path());
        const sandbox::Obj echo = sb.Spawn("SandboxEcho", {}, {.package = 2, .name = "Echo"});
        const sandbox::Obj manager = sb.Spawn("GameManager", {}, {.package = 2, .name = "Manager"});
        sb.Step();
        // The echo joins both groups, so it should take the reset as well as the final message.
        const uint32_t masks = GameManager::kRespawnResetMask | GameManager::kRespawnedMask;
        gpAPIGameObj->AddGroupMask(sb.Handle(echo), nullptr, masks);
        GameManager::smhMainLevelControl = sb.Handle(manager);
        sb.BeginFrame();
        // No respawn info is passed this time; the messages are expected all the same.
        GameManager::Respawn(nullptr, true);
        for (int i = 0; i < 8; ++i) sb.Step();
        // Counts matching lines, so a message delivered twice to the echo would show as 2.
        auto count = [&](const std::string& part) {
            int n = 0;
            for (const std::string& l : sb.Trace()) n += l.find(part) != std::string::npos ? 1 : 0;
            return n;
        };
        EXPECT_EQ(count("recv kMsg_RespawnReset"), 1) << sb.TraceText();
        EXPECT_EQ(count("recv kMsg_Respawned"), 1) << sb.TraceText();
        // The counts above are the echo's deliveries; that the manager got the message too is seen
        // from the status it sets.
        EXPECT_EQ(GameManager::smuiSpawnStatus, GameManager::kSpawn_Spawned) << "the manager took kMsg_Respawned";
        EXPECT_EQ(GameManager::smuiBusyFlagRespawn, GameManager::kNoHandle);
    });
}

// The ending pauses the game and hides the gameplay and collectible HUD until the credits end;
// a movie's start hides the transition screen.
TEST(SandboxCheckpoint, TheEndingHoldsItsPauseAndHidesUntilTheCreditsEnd) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("sandbox");
        sandbox::LogicSandbox sb(dir.Path());
        // HUDManager works directly on these arrays, as the check of elements[0] below relies on.
        // Being static, they outlast the sandbox and this lambda.
        static HUDElementData elements[kHUDElementCount];
        static HUDLayerData layers[kHUDLayerCount];
        HUDManager::UseArrays(elements, layers);
        const sandbox::Obj manager = sb.Spawn("GameManager", {}, {.package = 2, .name = "Manager"});
        sb.Step();
        GameManager::EndGame();
        EXPECT_EQ(GameManager::sbEndingGame, 1u);
        EXPECT_EQ(GameStateManager::GetPauseFlagCount(kPauseFlag_Credits), 1u);
        EXPECT_EQ(HUDManager::GetLayerData(kHUDLayer_Gameplay)->mForced.GetCount(), 1u);
        EXPECT_EQ(HUDManager::GetLayerData(kHUDLayer_Collectibles)->mForced.GetCount(), 1u);
        // A second call while the ending is running must not add another hold, since the single
        // kMsg_CreditsEnded below has to bring the count from 1 back to 0.
        GameManager::EndGame();
        EXPECT_EQ(GameStateManager::GetPauseFlagCount(kPauseFlag_Credits), 1u) << "held once";
        sb.Send(manager, GameMessages::kMsg_CreditsEnded);
        EXPECT_EQ(GameManager::sbEndingGame, 0u);
        EXPECT_EQ(GameStateManager::GetPauseFlagCount(kPauseFlag_Credits), 0u);
        EXPECT_EQ(HUDManager::GetLayerData(kHUDLayer_Gameplay)->mForced.GetCount(), 0u);
        EXPECT_EQ(HUDManager::GetLayerData(kHUDLayer_Collectibles)->mForced.GetCount(), 0u);
        // Without a cleared handle a later ending could take the pause for already held.
        EXPECT_EQ(GameManager::suiPauseFlagHandle, GameManager::kNoHandle);

        // The element is shown first, so that finding it hidden after the message is a real
        // change.
        HUDManager::ShowHUDElement(0, true);
        ASSERT_EQ(elements[0].bShown, 1u);
        sb.Send(manager, GameMessages::kMsg_MovieStarted, std::vector<uint8_t>(8, 0));
        EXPECT_EQ(elements[0].bShown, 0u) << "the transition screen is hidden when a movie starts";
    });
}

// The despawn takes the player's controls and deactivates the hero; the level control's
// respawn tells the controlled hero, lets the level time run and gives the controls back.
TEST(SandboxCheckpoint, DespawnAndTheLevelControlsRespawn) {
    test::RunInChildProcess([] {
        testsupport::TestTempDir dir("sandbox");
        sandbox::LogicSandbox sb(dir.Path());
        // The hero is an echo object so that the messages sent to it can be found in the trace.
        const sandbox::Obj hero = sb.Spawn("SandboxEcho", {}, {.package = 2, .name = "Hero"});
        const sandbox::Obj control = sb.Spawn("DemoLevelControl", {}, {.package = 2, .name = "LevelControl"});
        sb.Step();
        // The level control has registered itself during the step; the test didn't set this
        // handle.
        EXPECT_EQ(GameManager::smhMainLevelControl, sb.Handle(control));
        PlayerData::RegisterHero(sb.Handle(hero), 0);
        UniverseManager::smuiControlledUniverse = 0;
        UniverseManager::AddPlayerInputMask(0);
        // 0xFFFFFFFF means that no input mask is held.
        ASSERT_NE(UniverseManager::smuiPlayerInputMaskHandle, 0xFFFFFFFFu);
        const uint32_t held = UniverseManager::smuiPlayerInputMaskHandle;
        UniverseManager::AddPlayerInputMask(0);
        EXPECT_EQ(UniverseManager::smuiPlayerInputMaskHandle, held) << "taken only while none is held";

        // Set by hand in place of a real death; the despawn has to take it from dying to none.
        GameManager::smuiSpawnStatus = GameManager::kSpawn_Dying;
        GameManager::DespawnHero();
        EXPECT_EQ(UniverseManager::smuiPlayerInputMaskHandle, 0xFFFFFFFFu);
        EXPECT_EQ(GameManager::smuiSpawnStatus, GameManager::kSpawn_None);
        // Switched off beforehand, so that finding it on after the respawn message proves that the
        // level control did it.
        TimeStamp::smbCalculateTime = false;
        sb.Step();
        sb.Send(control, GameMessages::kMsg_Respawn, {});
        EXPECT_TRUE(TimeStamp::smbCalculateTime);
        EXPECT_NE(UniverseManager::smuiPlayerInputMaskHandle, 0xFFFFFFFFu);
        const std::string trace = sb.TraceText();
        EXPECT_NE(trace.find("recv kMsg_Activate"), std::string::npos) << "the despawn deactivates the hero\n" << trace;
        EXPECT_NE(trace.find("recv kMsg_Respawn "), std::string::npos) << trace;
        // The input mask and the hero's entry are static state; both are released while the
        // sandbox they belong to still exists.
        UniverseManager::RemovePlayerInputMask();
        PlayerData::RegisterHero(kInvalidGameObjHandle, 0);
    });
}

// Needs neither a sandbox nor a child process, since the tree is made of plain references. It has
// to undo its own installation at the end.
TEST(CheckpointTree, TagsAreFoundDepthFirst) {
    // Root: A(1) with sub-layer {B(2) with sub-layer {C(3)}}, D(4) with sub-layer {E(3), F(5)}.
    CheckpointRef c[1] = {};
    // C and E share index 3 on purpose. A depth-first search goes A, B, C and stops there; one
    // that went level by level would meet E, on the second level, before C on the third.
    c[0].uiIndex = 3;
    // The tree is built from the leaves up, because each parent needs the address of a finished
    // layer.
    CheckpointRef::CheckpointLayer cLayer{c, 1, 0};
    CheckpointRef b[1] = {};
    b[0].uiIndex = 2;
    b[0].pSubLayers = &cLayer;
    b[0].uiSubLayerCount = 1;
    CheckpointRef::CheckpointLayer bLayer{b, 1, 0};
    CheckpointRef ef[2] = {};
    ef[0].uiIndex = 3;
    ef[1].uiIndex = 5;
    CheckpointRef::CheckpointLayer efLayer{ef, 2, 0};
    CheckpointRef root[2] = {};
    root[0].uiIndex = 1;
    root[0].pSubLayers = &bLayer;
    root[0].uiSubLayerCount = 1;
    root[1].uiIndex = 4;
    root[1].pSubLayers = &efLayer;
    root[1].uiSubLayerCount = 1;
    CheckpointUtil::SetCheckpointData(root, 2);
    struct Case {
        uint32_t tag;
        const CheckpointRef* want;
    };
    const Case cases[] = {{1, &root[0]}, {2, &b[0]}, {3, &c[0]}, {4, &root[1]}, {5, &ef[1]}, {6, nullptr}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.tag);
        // Compares addresses and not indices, as an index of 3 alone couldn't tell C from E. Tag 6
        // is in no layer and gives null.
        EXPECT_EQ(CheckpointUtil::GetCheckpointByTag(k.tag), k.want);
    }
    // The test left pLayer null, so this link back to the main layer was made by
    // SetCheckpointData.
    EXPECT_EQ(root[1].pLayer, &CheckpointUtil::smMainLayer);
    // The references are locals of this test; the tree must let go of them before they go out of
    // scope.
    CheckpointUtil::ResetCheckpointData();
    EXPECT_EQ(CheckpointUtil::GetCheckpointByTag(1), nullptr);
}

}  // namespace
