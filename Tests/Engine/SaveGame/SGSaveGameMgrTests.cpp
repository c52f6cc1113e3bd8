// The save-game service: request rules, the operations on "data:" with their result messages,
// the result mapping and the failures a save or load must not hide.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/SaveGame/3ds/SGSaveGameMgrImp.h"
#include "Platform/Fs/SaveData.h"
#include "Support/LogRecorder.h"
#include "Support/LogicTestEnv.h"
#include "Support/RecorderLogic.h"
#include "Support/TempSaveDir.h"

namespace {

using platform::FsMakeFailure;

// Each test drives a real service that works on its own thread. A request is handed over, then
// Deliver runs updates until the result message has reached the recorder object. Members are built
// in order, so the save directory exists as a path before the environment and is removed after it.
class SGSaveGameMgrTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The logic type must be registered before an object can be made with it. The object's
        // handle is then the receiver of the result messages.
        test::RecorderLogic::Register();
        mHandle = mEnv.MakeObject("SaveGameManager", "RecorderLogic")->GetHandle();
        mSave = new SGSaveGameMgrImp();
        mSave->SetLogicSaveGameMgr(mHandle);
    }
    void TearDown() override {
        // Terminate comes first so that the worker has ended before its object is deleted, and
        // both happen while the environment and the save directory still exist.
        mSave->Terminate();
        delete mSave;
    }

    // Runs save-game passes until the pending operation has been delivered.
    void Deliver() {
        // The limit of 20000 passes with 200 microseconds between them allows at least 4 seconds,
        // after which a stuck operation fails the test instead of hanging it.
        for (int i = 0; i < 20000 && mSave->IsBusy(); ++i) {
            mSave->Update(1.0f / 30.0f);
            if (mSave->IsBusy()) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // This ASSERT leaves just the helper; the calling test goes on, so its own checks may fail
        // after this one.
        ASSERT_FALSE(mSave->IsBusy()) << "the operation never finished";
    }

    // Result messages of this number the receiver got; each payload must hold the service's
    // result and device state of the time it was delivered.
    int Received(uint32_t message) const { return test::RecorderLogic::Count(message); }
    // The result bytes of the last message received.
    SaveGameResult_MsgData LastPayload() const {
        // Starts from 0xFF in both bytes, so a missing message or one of the wrong size can't be
        // mistaken for a good result, which is 0.
        SaveGameResult_MsgData d{0xFF, 0xFF};
        const auto& log = test::RecorderLogic::Log();
        if (!log.empty() && log.back().payload.size() == sizeof(d)) std::memcpy(&d, log.back().payload.data(), sizeof(d));
        return d;
    }

    int Save(const char* name, uint32_t header, const std::string& bytes) {
        // The buffer comes from the service and is passed back through SaveGame; the tests never
        // free it, not even when a save fails. Loaded data is different: there the caller has to
        // release it.
        void* data = mSave->AllocSaveGameData(unsigned(bytes.size()));
        std::memcpy(data, bytes.data(), bytes.size());
        return mSave->SaveGame(name, "text", header, data, unsigned(bytes.size()), kSaveGameFlag_None);
    }

    test::TempSaveDir mDir;  // missing at first: the first operation formats it
    test::LogicTestEnv mEnv;
    GameObjHandle mHandle = kInvalidGameObjHandle;
    // A pointer rather than a plain member, because one test has to replace the service halfway
    // through to force a new mount.
    SGSaveGameMgrImp* mSave = nullptr;
};

// Takes one file through save, exists, list, load and delete. Each step needs a Deliver before the
// next, as a second request is refused while a result is pending.
TEST_F(SGSaveGameMgrTest, RoundTripWithResultMessages) {
    const std::string body(9360, 'x');
    ASSERT_EQ(Save("VK3380_Save.wsv", 10, body), SGSaveGameMgrBC::kRequestAccepted);
    Deliver();
    EXPECT_EQ(mSave->GetResult(), kSaveGameResult_Ok);
    EXPECT_EQ(Received(kMsg_SaveGameSaved), 1);
    EXPECT_EQ(test::RecorderLogic::Log().back().hTarget, mHandle);
    EXPECT_EQ(LastPayload().ucResult, kSaveGameResult_Ok);
    std::string file = mDir.Read("VK3380_Save.wsv");
    // The file is a 4-byte header followed by the data: 4 + 9360 = 9364.
    ASSERT_EQ(file.size(), 9364u);
    // The header value 10 is stored with its lowest byte first, hence 0a 00 00 00.
    EXPECT_EQ(file.substr(0, 4), std::string("\x0a\0\0\0", 4));

    ASSERT_EQ(mSave->SaveGameExists("VK3380_Save.wsv"), SGSaveGameMgrBC::kRequestAccepted);
    Deliver();
    EXPECT_EQ(mSave->GetResult(), kSaveGameResult_Ok);
    EXPECT_EQ(Received(kMsg_SaveGameExists), 1);

    ASSERT_EQ(mSave->RefreshGameList(true), SGSaveGameMgrBC::kRequestAccepted);
    Deliver();
    EXPECT_EQ(Received(kMsg_SaveGameListed), 1);
    ASSERT_EQ(mSave->GetGameCount(), 1u);
    EXPECT_STREQ(mSave->GetGameInfo(0)->szFileName, "VK3380_Save.wsv");
    EXPECT_EQ(mSave->GetGameInfo(0)->uiHeader, 10u);

    ASSERT_EQ(mSave->LoadGame("VK3380_Save.wsv"), SGSaveGameMgrBC::kRequestAccepted);
    Deliver();
    EXPECT_EQ(Received(kMsg_SaveGameLoaded), 1);
    unsigned size = 0;
    void* loaded = mSave->GetLoadedGameData(&size);
    ASSERT_NE(loaded, nullptr);
    // The loaded data comes back without the 4 header bytes. Releasing it also makes the service
    // forget it, so the pointer can't be handed out twice.
    EXPECT_EQ(std::string(static_cast<char*>(loaded), size), body);
    mSave->ReleaseGameData(loaded);
    EXPECT_EQ(mSave->GetLoadedGameData(&size), nullptr);

    ASSERT_EQ(mSave->DeleteGame("VK3380_Save.wsv"), SGSaveGameMgrBC::kRequestAccepted);
    Deliver();
    EXPECT_EQ(Received(kMsg_SaveGameDeleted), 1);
    EXPECT_EQ(mDir.Read("VK3380_Save.wsv"), "<missing>");

    ASSERT_EQ(mSave->SaveGameExists("VK3380_Save.wsv"), SGSaveGameMgrBC::kRequestAccepted);
    Deliver();
    EXPECT_EQ(mSave->GetResult(), kSaveGameResult_NotFound);
    EXPECT_EQ(LastPayload().ucResult, kSaveGameResult_NotFound);
    // A missing file is an answer, not a fault of the medium: the result says not found while the
    // device state stays good.
    EXPECT_EQ(LastPayload().ucDeviceState, kDeviceState_Ok);
    // The total is the data plus 5, one byte more than the 9364 that end up in the file, so it
    // must not be used as the expected file size.
    EXPECT_EQ(SGSaveGameMgrBC::GetSaveGameTotalSize(9360), 9365u);
}

TEST_F(SGSaveGameMgrTest, NamesUpToSixteenCharacters) {
    struct Case {
        const char* name;
        const char* file;
        int answer;
    };
    const Case cases[] = {
        {"empty", "", SGSaveGameMgrBC::kRequestRefused},
        {"null", nullptr, SGSaveGameMgrBC::kRequestRefused},
        {"one character", "a", SGSaveGameMgrBC::kRequestAccepted},
        {"sixteen characters", "abcdefghijklmnop", SGSaveGameMgrBC::kRequestAccepted},
        {"seventeen characters", "abcdefghijklmnopq", SGSaveGameMgrBC::kRequestRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each row, as the counts run over the whole log and would otherwise include
        // the messages of earlier names.
        test::RecorderLogic::Log().clear();
        EXPECT_EQ(mSave->SaveGameExists(c.file), c.answer);
        Deliver();
        if (c.answer == SGSaveGameMgrBC::kRequestRefused) {
            // A refused name sets the result at once and sends no message, so a caller that waits
            // for one after a refusal would wait forever. Deliver returns immediately because
            // nothing is pending.
            EXPECT_EQ(mSave->GetResult(), kSaveGameResult_Failed);
            EXPECT_EQ(Received(kMsg_SaveGameExists), 0);
        } else {
            EXPECT_EQ(Received(kMsg_SaveGameExists), 1);
        }
    }
}

TEST_F(SGSaveGameMgrTest, SecondRequestBeforeDeliveryIsRefused) {
    ASSERT_EQ(Save("slot", 1, "abc"), SGSaveGameMgrBC::kRequestAccepted);
    // Even once the thread is idle, nothing is accepted until the result went out.
    for (int i = 0; i < 20000 && mSave->GetThreadCommand() != kSaveGameCommand_Idle; ++i)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    EXPECT_EQ(mSave->LoadGame("slot"), SGSaveGameMgrBC::kRequestRefused);
    EXPECT_EQ(mSave->RefreshGameList(false), SGSaveGameMgrBC::kRequestRefused);
    // Unlike a refused name, which sets the result to failed, a refusal for being busy must not
    // touch the result of the save that is still to be delivered.
    EXPECT_EQ(mSave->GetResult(), kSaveGameResult_Ok) << "a refusal leaves the pending result alone";
    Deliver();
    EXPECT_EQ(Received(kMsg_SaveGameSaved), 1);
    EXPECT_EQ(Received(kMsg_SaveGameLoaded), 0);
    EXPECT_EQ(mSave->LoadGame("slot"), SGSaveGameMgrBC::kRequestAccepted);
    Deliver();
}

TEST_F(SGSaveGameMgrTest, ResultMapping) {
    struct Case {
        const char* name;
        uint32_t result;
        uint8_t expect, device;
    };
    // A failure of another module with description 120, which for the file system would mean not
    // found. Just the module bits differ, so the mapping has to look at them before the
    // description.
    const uint32_t otherModule = 0x80000000u | (18u << 10) | 120u;
    // Each range is tried at its edges: 100-129 gives result 7, 390-399 gives 3, and the other
    // failures give 2. The device state moves separately: 130-179 and 280-339 give 1, 200-219
    // gives 6, and the rest leave it at 0.
    const Case cases[] = {
        {"success", 0, 0, 0},
        {"not found, lowest", FsMakeFailure(100), 7, 0},
        {"not found, highest", FsMakeFailure(129), 7, 0},
        {"medium fault, lowest", FsMakeFailure(130), 2, 1},
        {"medium fault, highest", FsMakeFailure(179), 2, 1},
        {"already exists", FsMakeFailure(180), 2, 0},
        {"just below full", FsMakeFailure(199), 2, 0},
        {"full, lowest", FsMakeFailure(200), 2, 6},
        {"full, highest", FsMakeFailure(219), 2, 6},
        {"just above full", FsMakeFailure(220), 2, 0},
        {"just below refused access", FsMakeFailure(279), 2, 0},
        {"refused access, lowest", FsMakeFailure(280), 2, 1},
        {"refused access, highest", FsMakeFailure(339), 2, 1},
        {"not formatted", FsMakeFailure(340), 2, 0},
        {"just below damaged", FsMakeFailure(389), 2, 0},
        {"damaged, lowest", FsMakeFailure(390), 3, 0},
        {"damaged, highest", FsMakeFailure(399), 3, 0},
        {"just above damaged", FsMakeFailure(400), 2, 0},
        {"other module", otherModule, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at 99, which no row expects, so a mapping that forgot to write the device state
        // would be seen.
        uint8_t device = 99;
        EXPECT_EQ(SGSaveGameMgrImp::GetSavegameResultFromNNResult(c.result, &device), c.expect);
        EXPECT_EQ(device, c.device);
    }
}

TEST_F(SGSaveGameMgrTest, ListSeesOnlyTheFirstSixteenEntries) {
    ASSERT_TRUE(mDir.Create());
    for (int i = 0; i < 20; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "s%02d", i);
        // The length is given because the header contains zero bytes, at which a plain C string
        // would end.
        mDir.Write(name, std::string("\x05\0\0\0body", 8));
    }
    // The directory sorts between s03 and s04 and uses up one of the 16 places: s00 to s03,
    // s03dir, then s04 to s14. That leaves 15 files, and 21 - 16 = 5 entries are past the cut.
    ASSERT_EQ(mkdir((mDir.Path() + "/s03dir").c_str(), 0755), 0);  // sorts among the first 16
    test::LogRecorder log({"savegame"});
    ASSERT_EQ(mSave->RefreshGameList(false), SGSaveGameMgrBC::kRequestAccepted);
    Deliver();
    EXPECT_EQ(log.Count("list: 5 entries past the first 16 left out"), 1) << "the cut is said";
    EXPECT_EQ(mSave->GetResult(), kSaveGameResult_Ok);
    ASSERT_EQ(mSave->GetGameCount(), 15u) << "16 entries, one of them a directory";
    EXPECT_STREQ(mSave->GetGameInfo(0)->szFileName, "s00");
    EXPECT_STREQ(mSave->GetGameInfo(14)->szFileName, "s14");
    EXPECT_EQ(mSave->GetGameInfo(14)->uiHeader, 5u);
    // An index equal to the count gives null, so callers may probe past the end.
    EXPECT_EQ(mSave->GetGameInfo(15), nullptr);
}

// Twenty other files crowd the save directory: the game's own save, named after them, is
// listed all the same (after the first 16), and the entries left out are said.
TEST_F(SGSaveGameMgrTest, TheGamesOwnSaveIsListedInACrowdedDirectory) {
    ASSERT_TRUE(mDir.Create());
    for (int i = 0; i < 20; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "other%02d", i);
        ASSERT_TRUE(mDir.Write(name, std::string("\x05\0\0\0body", 8)));
    }
    struct Case {
        const char* name;
        const char* request;  // the request that names the game's file before the list
        unsigned count;
        const char* cut;
    };
    // The rows build on each other: the save creates the file, the load finds it, the deletion
    // removes it. With it there are 21 entries, 16 listed plus the game's own, so 4 are left out;
    // without it there are 20, and again 4 are left out.
    const Case cases[] = {
        {"after a save", "save", 17, "list: 4 entries past the first 16 left out (the game's own file is listed)"},
        {"after a load", "load", 17, "list: 4 entries past the first 16 left out (the game's own file is listed)"},
        {"after its deletion", "delete", 16, "list: 4 entries past the first 16 left out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string req = c.request;
        // The name sorts behind all the other files, so it could never be among the first 16 by
        // itself. Each of these requests makes the service remember it as the game's own file.
        if (req == "save") ASSERT_EQ(Save("zz_VK3380.wsv", 12, "fresh"), SGSaveGameMgrBC::kRequestAccepted);
        if (req == "load") ASSERT_EQ(mSave->LoadGame("zz_VK3380.wsv"), SGSaveGameMgrBC::kRequestAccepted);
        if (req == "delete") ASSERT_EQ(mSave->DeleteGame("zz_VK3380.wsv"), SGSaveGameMgrBC::kRequestAccepted);
        Deliver();
        ASSERT_EQ(mSave->GetResult(), kSaveGameResult_Ok);
        // Created after the request has been delivered, so it records just the messages of the
        // listing.
        test::LogRecorder log({"savegame"});
        ASSERT_EQ(mSave->RefreshGameList(false), SGSaveGameMgrBC::kRequestAccepted);
        Deliver();
        EXPECT_EQ(mSave->GetResult(), kSaveGameResult_Ok);
        ASSERT_EQ(mSave->GetGameCount(), c.count);
        EXPECT_STREQ(mSave->GetGameInfo(15)->szFileName, "other15");
        if (c.count == 17) {
            // The own file is added after the first 16 rather than sorted in, so it always stands
            // at index 16 here, with the header read from the file itself.
            EXPECT_STREQ(mSave->GetGameInfo(16)->szFileName, "zz_VK3380.wsv");
            EXPECT_EQ(mSave->GetGameInfo(16)->uiHeader, 12u);
            EXPECT_FALSE(mSave->IsGameDamaged(16));
        }
        EXPECT_EQ(log.Count(c.cut), 1);
    }
}

// A file too short to be a save (4 bytes or less: its load gives result 3) is listed, marked
// damaged; from 5 bytes on it is a save.
TEST_F(SGSaveGameMgrTest, FilesTooShortToBeSavesAreListedAsDamaged) {
    ASSERT_TRUE(mDir.Create());
    struct Case {
        const char* name;
        std::string bytes;
        bool damaged;
        uint32_t header;
    };
    // The leading letters make the sorted list follow the table, so that index i of the list
    // belongs to row i.
    const Case cases[] = {
        {"a-empty", "", true, 0},
        {"b-three bytes", std::string("\x01\x02\x03", 3), true, 0},
        {"c-header only", std::string("\x07\0\0\0", 4), true, 7},
        {"d-five bytes", std::string("\x08\0\0\0d", 5), false, 8},
    };
    for (const Case& c : cases) ASSERT_TRUE(mDir.Write(c.name, c.bytes));
    ASSERT_EQ(mSave->RefreshGameList(false), SGSaveGameMgrBC::kRequestAccepted);
    Deliver();
    EXPECT_EQ(mSave->GetResult(), kSaveGameResult_Ok);
    ASSERT_EQ(mSave->GetGameCount(), 4u);
    for (unsigned i = 0; i < 4; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        ASSERT_NE(mSave->GetGameInfo(i), nullptr);
        EXPECT_STREQ(mSave->GetGameInfo(i)->szFileName, c.name);
        EXPECT_EQ(mSave->IsGameDamaged(i), c.damaged);
        // With fewer than 4 bytes there is no complete header to compare; a file of exactly 4
        // bytes has a valid header and is damaged just because no data follows.
        if (!c.damaged || c.bytes.size() == 4) EXPECT_EQ(mSave->GetGameInfo(i)->uiHeader, c.header);
        // The load runs inside the loop on purpose of the order: later rows still read their list
        // entries, so a load must leave the list as it was.
        ASSERT_EQ(mSave->LoadGame(c.name), SGSaveGameMgrBC::kRequestAccepted);
        Deliver();
        EXPECT_EQ(mSave->GetResult(), c.damaged ? kSaveGameResult_Damaged : kSaveGameResult_Ok);
    }
    EXPECT_FALSE(mSave->IsGameDamaged(4));
}

TEST_F(SGSaveGameMgrTest, DamagedAndMissingFiles) {
    struct Case {
        const char* name;
        const char* contents;  // null: no file
        size_t length;
        uint8_t result;
    };
    const Case cases[] = {
        {"missing", nullptr, 0, kSaveGameResult_NotFound},
        {"empty", "", 0, kSaveGameResult_Damaged},
        {"header only", "\1\0\0\0", 4, kSaveGameResult_Damaged},
        {"one byte of data", "\1\0\0\0d", 5, kSaveGameResult_Ok},
    };
    // The directory is made by hand because files are written into it before the service's first
    // operation, which would otherwise create it.
    ASSERT_TRUE(mDir.Create());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.contents) mDir.Write("f", std::string(c.contents, c.length));
        ASSERT_EQ(mSave->LoadGame("f"), SGSaveGameMgrBC::kRequestAccepted);
        Deliver();
        EXPECT_EQ(mSave->GetResult(), c.result);
        unsigned size = 0;
        // Just a successful load offers data. After a failed one the pointer must be null even if
        // an earlier load had succeeded.
        EXPECT_EQ(mSave->GetLoadedGameData(&size) != nullptr, c.result == kSaveGameResult_Ok);
        ::unlink((mDir.Path() + "/f").c_str());
    }
}

// A save has to leave either the old file or the new one, never a mix. Each step that can fail is
// made to fail once, and the old contents are compared afterwards.
TEST_F(SGSaveGameMgrTest, FailedWritesAndShortReadsAreFailures) {
    ASSERT_EQ(Save("slot", 7, "old data, longer"), SGSaveGameMgrBC::kRequestAccepted);
    Deliver();
    ASSERT_EQ(mSave->GetResult(), kSaveGameResult_Ok);
    struct Case {
        const char* name;
        platform::SaveDataOp op;
        uint32_t skip;
        int hostError;
        uint8_t result, device;
    };
    const Case cases[] = {
        {"header write fails", platform::SaveDataOp::kWrite, 0, EIO, kSaveGameResult_Failed, kDeviceState_Unusable},
        {"data write fails", platform::SaveDataOp::kWrite, 1, ENOSPC, kSaveGameResult_Failed, kDeviceState_Full},
        {"sync fails", platform::SaveDataOp::kSync, 0, EIO, kSaveGameResult_Failed, kDeviceState_Unusable},
        {"rename fails", platform::SaveDataOp::kRename, 0, EACCES, kSaveGameResult_Failed, kDeviceState_Unusable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The skip count lets that many matching calls pass first. With skip 1 the header write
        // succeeds and the data write fails, which is the case that would leave half a file if the
        // target were written directly.
        platform::SaveDataInjectFault(c.op, c.skip, c.hostError);
        ASSERT_EQ(Save("slot", 8, "new"), SGSaveGameMgrBC::kRequestAccepted);
        Deliver();
        EXPECT_EQ(mSave->GetResult(), c.result);
        EXPECT_EQ(mSave->GetDeviceState(), c.device);
        EXPECT_EQ(LastPayload().ucResult, c.result);
        EXPECT_EQ(LastPayload().ucDeviceState, c.device);
        // Header 7 and the 16 characters of old data make 20 bytes. Finding header 8 here would
        // mean that the failed save had reached the real file.
        EXPECT_EQ(mDir.Read("slot"), std::string("\x07\0\0\0old data, longer", 20)) << "old file kept whole";
        platform::SaveDataClearFaults();
    }
    // A shorter save replaces the file whole: no old tail.
    ASSERT_EQ(Save("slot", 8, "new"), SGSaveGameMgrBC::kRequestAccepted);
    Deliver();
    // 4 + 3 = 7 bytes. Writing over the old file in place would have left 20 bytes, with the end
    // of the old data behind the new.
    EXPECT_EQ(mDir.Read("slot"), std::string("\x08\0\0\0new", 7));
    // A read that brings less than the file's length is no load.
    platform::SaveDataInjectFault(platform::SaveDataOp::kRead, 0, 0);
    // The injected read fault has host error 0: the read reports no error but brings too few
    // bytes. The service has to compare the lengths, or it would offer incomplete data as a good
    // load.
    ASSERT_EQ(mSave->LoadGame("slot"), SGSaveGameMgrBC::kRequestAccepted);
    Deliver();
    EXPECT_EQ(mSave->GetResult(), kSaveGameResult_Damaged);
    // Set to 1 beforehand, so that the 0 checked below must have been written by the call.
    unsigned size = 1;
    EXPECT_EQ(mSave->GetLoadedGameData(&size), nullptr);
    EXPECT_EQ(size, 0u);
}

// The lasting medium faults of --save-fault: a full medium and a failed rename are failed saves
// that keep the old file whole; an unusable medium refuses the mount (device state 1).
TEST_F(SGSaveGameMgrTest, LastingMediumFaultsFailTheSaveAndKeepTheOldFile) {
    const std::string old(9360, 'o');
    ASSERT_EQ(Save("VK3380_Save.wsv", 0, old), SGSaveGameMgrBC::kRequestAccepted);
    Deliver();
    ASSERT_EQ(mSave->GetResult(), kSaveGameResult_Ok);
    const std::string before = mDir.Read("VK3380_Save.wsv");
    ASSERT_EQ(before.size(), 9364u);
    struct Case {
        const char* name;
        platform::SaveDataFaultMode mode;
        uint8_t device;
        bool room;
    };
    const Case cases[] = {
        {"full", platform::SaveDataFaultMode::kFull, kDeviceState_Full, false},
        {"rename fails", platform::SaveDataFaultMode::kRenameFails, kDeviceState_Unusable, true},
        {"unusable", platform::SaveDataFaultMode::kUnusable, kDeviceState_Unusable, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::SaveDataSetFaultMode(c.mode);
        if (c.mode == platform::SaveDataFaultMode::kUnusable) {
            // A medium that goes bad is found at the next mount.
            mSave->Terminate();
            delete mSave;
            // The new service hasn't mounted anything yet, so its first operation meets the bad
            // medium. The old one would go on with the mount it already has.
            mSave = new SGSaveGameMgrImp();
            mSave->SetLogicSaveGameMgr(mHandle);
        }
        // 9365 is the total size for 9360 bytes of data. The rename row does have room, as that
        // fault shows up at the very end of a save; a good answer here is therefore no promise
        // that the save will succeed.
        EXPECT_EQ(mSave->HasEnoughRoomFor(9365) == kSaveGameResult_Ok, c.room);
        // The room check itself says why there is none: the game shows the full medium's notice.
        if (c.mode == platform::SaveDataFaultMode::kFull) EXPECT_EQ(mSave->GetDeviceState(), c.device) << "after the room check";
        ASSERT_EQ(Save("VK3380_Save.wsv", 0, std::string(9360, 'n')), SGSaveGameMgrBC::kRequestAccepted);
        Deliver();
        EXPECT_EQ(mSave->GetResult(), kSaveGameResult_Failed);
        EXPECT_EQ(mSave->GetDeviceState(), c.device);
        // Switched off before the file is compared and before the next row, and after the last row
        // it leaves no fault behind for other tests.
        platform::SaveDataSetFaultMode(platform::SaveDataFaultMode::kNone);
        EXPECT_EQ(mDir.Read("VK3380_Save.wsv"), before) << "old file kept whole";
    }
}

TEST_F(SGSaveGameMgrTest, NoSaveMediumMakesTheDeviceUnusable) {
    platform::SaveDataSetHostDirectory("");
    // The request is still accepted: the service finds out about the medium when its thread
    // carries out the operation, so the failure arrives with the result and not as a refusal.
    ASSERT_EQ(mSave->SaveGameExists("slot"), SGSaveGameMgrBC::kRequestAccepted);
    Deliver();
    EXPECT_EQ(mSave->GetResult(), kSaveGameResult_Failed);
    EXPECT_EQ(mSave->GetDeviceState(), kDeviceState_Unusable);
    // A failed mount must not be remembered as done, or later operations would run on a medium
    // that isn't there.
    EXPECT_FALSE(mSave->IsMounted());
}

}  // namespace

namespace {

// Stray entries in the save directory: a FIFO, an empty file, a symbolic link and a directory
// never block the service nor hide the good saves; a FIFO under a save's name loads as damaged.
TEST_F(SGSaveGameMgrTest, StrayEntriesAreReportedAndTheGoodSavesListed) {
    ASSERT_TRUE(mDir.Create());
    ASSERT_TRUE(mDir.Write("a-good", std::string("\x07\0\0\0body", 8)));
    ASSERT_TRUE(mDir.Write("b-empty", ""));
    // Opening a FIFO for reading waits until somebody opens it for writing, which never happens
    // here. The service must find out the file type without such an open, or its thread would hang
    // and Deliver would fail.
    ASSERT_EQ(mkfifo((mDir.Path() + "/c-fifo").c_str(), 0644), 0);
    ASSERT_EQ(symlink("a-good", (mDir.Path() + "/d-link").c_str()), 0);
    ASSERT_TRUE(mDir.Write("e-good", std::string("\x09\0\0\0more", 8)));
    test::LogRecorder log({"savegame"});
    ASSERT_EQ(mSave->RefreshGameList(false), SGSaveGameMgrBC::kRequestAccepted);
    Deliver();
    EXPECT_EQ(mSave->GetResult(), kSaveGameResult_Ok);
    // The empty file is listed and marked damaged because it is a regular file; the FIFO and the
    // link are left out entirely. That gives 3 listed + 2 left out = 5 entries, the sums the last
    // log line has to show.
    ASSERT_EQ(mSave->GetGameCount(), 3u);
    EXPECT_STREQ(mSave->GetGameInfo(0)->szFileName, "a-good");
    EXPECT_EQ(mSave->GetGameInfo(0)->uiHeader, 7u);
    EXPECT_FALSE(mSave->IsGameDamaged(0));
    EXPECT_STREQ(mSave->GetGameInfo(1)->szFileName, "b-empty");
    EXPECT_TRUE(mSave->IsGameDamaged(1));
    EXPECT_STREQ(mSave->GetGameInfo(2)->szFileName, "e-good");
    EXPECT_EQ(mSave->GetGameInfo(2)->uiHeader, 9u);
    EXPECT_FALSE(mSave->IsGameDamaged(2));
    EXPECT_EQ(log.Count("list: \"b-empty\" is damaged"), 1);
    EXPECT_EQ(log.Count("list: \"c-fifo\" is not a regular file: left out"), 1);
    EXPECT_EQ(log.Count("list: \"d-link\" is not a regular file: left out"), 1);
    EXPECT_EQ(log.Count("listed 3 saved games of 5 entries (1 damaged, 2 left out)"), 1);

    struct Case {
        const char* name;
        uint8_t result;
    };
    // Loading by name is judged apart from listing: the FIFO counts as a damaged save, while the
    // link fails outright although the file it points to is a good save. Links are not followed.
    const Case loads[] = {{"c-fifo", kSaveGameResult_Damaged}, {"d-link", kSaveGameResult_Failed}};
    for (const Case& c : loads) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(mSave->LoadGame(c.name), SGSaveGameMgrBC::kRequestAccepted);
        Deliver();
        EXPECT_EQ(mSave->GetResult(), c.result);
    }
    // A save under the FIFO's name replaces it with a regular file.
    ASSERT_EQ(Save("c-fifo", 3, "xyz"), SGSaveGameMgrBC::kRequestAccepted);
    Deliver();
    EXPECT_EQ(mSave->GetResult(), kSaveGameResult_Ok);
    // Reading the file back as 4 + 3 = 7 bytes shows that the FIFO itself was replaced and the
    // data wasn't written into it.
    EXPECT_EQ(mDir.Read("c-fifo"), std::string("\x03\0\0\0xyz", 7));
}

// A file where the save directory should be: the device is unusable and the log says why.
TEST_F(SGSaveGameMgrTest, FileInPlaceOfTheSaveDirectoryIsReported) {
    // This works because the save directory doesn't exist until the first operation, so its path
    // is still free for a plain file.
    FILE* f = std::fopen(mDir.Path().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    test::LogRecorder log({"savegame"});
    ASSERT_EQ(mSave->RefreshGameList(false), SGSaveGameMgrBC::kRequestAccepted);
    Deliver();
    // The service must neither delete the file nor create a directory in its place; the operation
    // fails, and the log line is what tells this cause from other mount failures.
    EXPECT_EQ(mSave->GetResult(), kSaveGameResult_Failed);
    EXPECT_EQ(log.Count("the save directory is a file, not a directory"), 1);
}

}  // namespace
