// The save-game table over a save-game manager on a temporary save directory: sizes, room,
// bounded list indices, refused requests and the registered logic.
#include <gtest/gtest.h>

#include <string>

#include "Engine/GameLogic/GLAPISaveGame.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/SaveGame/3ds/SGSaveGameMgrImp.h"
#include "Platform/Fs/SaveData.h"
#include "Support/LogicTestEnv.h"
#include "Support/TempSaveDir.h"

namespace {

class APISaveGameTable : public ::testing::Test {
protected:
    void SetUp() override {
        mSaved = gpSaveGameMgrPtr;
        mSave = new SGSaveGameMgrImp();
        gpSaveGameMgrPtr = mSave;
    }
    void TearDown() override {
        gpSaveGameMgrPtr = mSaved;
        mSave->Terminate();
        delete mSave;
    }
    test::TempSaveDir mDir;
    test::LogicTestEnv mEnv;
    SGSaveGameMgrImp* mSave = nullptr;
    SGSaveGameMgrImp* mSaved = nullptr;
};

TEST_F(APISaveGameTable, SizesRoomIndicesAndRequests) {
    const struct {
        uint32_t data, total;
    } sizes[] = {{3092, 3097}, {0, 5}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(s.data);
        EXPECT_EQ(GLAPISaveGame::GetSaveGameSize(s.data), s.total);
    }
    for (uint32_t i : {0u, 5u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(GLAPISaveGame::GetGameLevelID(i), 0u);
        // No list yet: every index names nothing.
        EXPECT_EQ(GLAPISaveGame::GetGameFilename(i), nullptr);
        EXPECT_EQ(GLAPISaveGame::GetGameDisplayName(i), nullptr);
    }
    // Names of 0 or 17 characters are refused at once.
    const struct {
        const char* name;
        int32_t want;
    } names[] = {{"", 2}, {"abcdefghijklmnopq", 2}, {nullptr, 2}};
    for (const auto& n : names) {
        SCOPED_TRACE(n.name ? n.name : "null");
        EXPECT_EQ(GLAPISaveGame::LoadGame(n.name), n.want);
        EXPECT_EQ(GLAPISaveGame::DeleteGame(n.name), n.want);
    }

    // No save medium: the service answers 2.
    platform::SaveDataSetHostDirectory("");
    EXPECT_FALSE(GLAPISaveGame::HasEnoughRoomFor(16));
    EXPECT_EQ(GLAPISaveGame::GetLastResult(), kSaveGameResult_Failed);
}

TEST_F(APISaveGameTable, RegisteredLogicChangesOnlyOnAMatch) {
    GOGameObj* o = mEnv.MakeObject("Saver", "NoSuchClass");
    GLAPISaveGame::SetLogicSaveGameMgr(o->GetHandle(), nullptr);
    EXPECT_EQ(mSave->GetLogicSaveGameMgr(), o->GetHandle());
    GLAPISaveGame::SetLogicSaveGameMgr(kInvalidGameObjHandle, nullptr);
    EXPECT_EQ(mSave->GetLogicSaveGameMgr(), o->GetHandle());
}

}  // namespace
