// The save-game manager on the sandbox's save service: loads with no save, with short, tiny and
// old files, the popups and their answers, saves on a full or unusable medium, the minimum
// display time of the notice, one request at a time, and the earlier game's check.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "GameAssets/GameLogic/Common/HUD/HUDPopupManager.h"
#include "GameAssets/GameLogic/Common/Manager/SaveGameManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/SaveGameData.h"
#include "Platform/Os/Log.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace {


// Drives the save-game manager with request and popup-answer messages, steps the sandbox frame by
// frame, and judges the outcome by logged lines, save files and the manager's static data. Each
// test builds its rig inside a child process, so statics such as the save image and the auto-save
// flag start afresh. A test puts its file in place before the request, sends it, runs enough
// frames, then checks. The log sink is a plain function, so it reaches the current rig's lines
// through this one pointer; two rigs alive at once would share it.
std::vector<std::string>* sSaveLines = nullptr;
void CaptureSave(const char* channel, const char* line, void*) {
    if (sSaveLines != nullptr && std::string(channel) == "gamesave") sSaveLines->push_back(line);
}

// A sandbox with the manager and the log of the `gamesave` channel.
struct SaveRig {
    // Declared before the sandbox, which is built on its path; members are destroyed in reverse,
    // so the directory outlives the sandbox.
    testsupport::TestTempDir dir{"savegame"};
    sandbox::LogicSandbox sb{dir.Path()};
    sandbox::Obj manager;
    std::vector<std::string> lines;

    SaveRig() {
        manager = sb.Spawn("SaveGameManager", {}, {.package = 2, .name = "SaveManager"});
        sb.Step();
        // Capture starts after the spawn and the first step, so lines logged before this point are
        // not in the list.
        sSaveLines = &lines;
        platform::LogSetEnabled("gamesave", true);
        platform::LogSetSink(&CaptureSave, nullptr);
    }
    ~SaveRig() {
        // The sink goes first, then the pointer, and only afterwards is the vector it points to
        // destroyed.
        platform::LogSetSink(nullptr, nullptr);
        sSaveLines = nullptr;
    }
    // Sends the message with default parameters, copied as raw bytes into the payload. Nothing is
    // stepped here, so two calls in a row fall in the same frame.
    void Request(uint32_t message) {
        SaveGameMgrMsgParameters p;
        std::vector<uint8_t> payload(sizeof p);
        std::memcpy(payload.data(), &p, sizeof p);
        sb.Send(manager, message, payload);
    }
    // Stands in for the player closing a popup: type is the popup's number, and in the delete
    // question 0 accepts and 1 declines.
    void Answer(uint32_t answer, uint32_t type) {
        const PopupResultMsg m{answer, type};
        std::vector<uint8_t> payload(sizeof m);
        std::memcpy(payload.data(), &m, sizeof m);
        sb.Send(manager, GameMessages::kMsg_PopupResult, payload);
    }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) sb.Step();
    }
    // Compares whole lines, so "popup 1" is not found in "popup 10" or "popup 17".
    bool Has(const std::string& line) const {
        for (const std::string& l : lines) {
            if (l == line) return true;
        }
        return false;
    }
    int Count(const std::string& line) const {
        int n = 0;
        for (const std::string& l : lines) n += l == line ? 1 : 0;
        return n;
    }
    std::string Text() const {
        std::string t;
        for (const std::string& l : lines) t += l + "\n";
        return t;
    }
    // The lookup by name creates an empty entry when there is none, so a test for a missing file
    // must use count on SaveFiles instead.
    std::vector<uint8_t>& File() { return sb.World().SaveFiles()[SaveGameManager::kFileName]; }
};

// A file of the service: its 4-byte word and a fresh image of `version`, cut to `bytes` in all.
std::vector<uint8_t> SaveFileOf(uint32_t version, size_t bytes) {
    SaveGameData data;
    // One used slot makes a load of this file report slot 0; the others keep their defaults.
    data.aSlots[0].uiEmpty = 0;
    std::vector<uint8_t> file(savelayout::kFileSize, 0);
    SerialiseSaveGameData(data, file.data() + 4);
    // Overwrites the serialised version, low byte first, just past the 4-byte word: version 10
    // gives 10, 0, 0, 0 in bytes 4 to 7. It must follow the serialising, which would otherwise put
    // its own version back.
    for (int i = 0; i < 4; ++i) file[4 + i] = uint8_t(version >> (8 * i));
    // Cutting comes last because the serialiser needs the full buffer; with 4 bytes only the
    // leading word is left.
    file.resize(bytes);
    return file;
}

TEST(SaveGameManagerTest, ALoadWithNoSaveEmptiesEverySlotAndShowsNoPopup) {
    test::RunInChildProcess([] {
        SaveRig r;
        // Marks a slot as used beforehand, so finding it empty later proves that the load cleared
        // it.
        SaveGameManager::smSaveGameData.aSlots[1].uiEmpty = 0;
        r.Request(GameMessages::kMsg_SaveGameLoadRequest);
        // 45 frames are one and a half seconds at 30 frames a second, enough to pass the notice's
        // minimum of one second.
        r.Run(45);
        for (const SaveGameSlot& s : SaveGameManager::smSaveGameData.aSlots) EXPECT_EQ(s.uiEmpty, 1);
        EXPECT_TRUE(r.Has("no save: all slots empty")) << r.Text();
        EXPECT_TRUE(r.Has("load: state 5 -> 3")) << "the notice stays its second first\n" << r.Text();
        for (const std::string& l : r.lines) EXPECT_EQ(l.find("popup"), std::string::npos) << l;
    });
}

TEST(SaveGameManagerTest, DamagedAndRefusedFilesShowTheirPopups) {
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        const char* popup;
    };
    std::vector<uint8_t> badSlot = SaveFileOf(10, savelayout::kFileSize);
    // The offsets add up from the file's start: the word, the slot array, the slot's data, then
    // the act within it. The size and version stay good, so only this value can cause the refusal.
    badSlot[savelayout::kFileWordSize + savelayout::kOffSlots + savelayout::kSlotData + savelayout::kGContinueAct] = 250;
    const Case cases[] = {
        {"slot 0's act 250", badSlot, "popup 6"},
        {"3000 bytes", SaveFileOf(10, 3000), "popup 8"},
        {"version 9", SaveFileOf(9, savelayout::kFileSize), "popup 8"},
        {"4 bytes", SaveFileOf(10, 4), "popup 6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            SaveRig r;
            r.File() = c.file;
            r.Request(GameMessages::kMsg_SaveGameLoadRequest);
            r.Run(5);
            EXPECT_TRUE(r.Has(c.popup)) << r.Text();
            EXPECT_FALSE(r.Has("loaded slot 0"));
            // "Delete?" then "sure?": the file goes, the check runs again and finds no save.
            const uint32_t type = std::string(c.popup) == "popup 8" ? 8 : 6;
            r.Answer(0, type);
            EXPECT_TRUE(r.Has("popup 17")) << r.Text();
            r.Answer(1, 17);
            // Two in all: one from the first check and one after the declined delete.
            EXPECT_EQ(r.Count(c.popup), 2) << "declining the delete asks again\n" << r.Text();
            r.Answer(0, type);
            r.Answer(0, 17);
            r.Run(45);
            EXPECT_TRUE(r.Has("deleted")) << r.Text();
            EXPECT_TRUE(r.Has("no save: all slots empty")) << r.Text();
            EXPECT_EQ(r.sb.World().SaveFiles().count(SaveGameManager::kFileName), 0u);
            EXPECT_TRUE(SaveGameManagerLink::smbAutoSave) << "a new game keeps auto-save";
        });
    }
}

TEST(SaveGameManagerTest, ANewerVersionIsSaidSoAndNeverOfferedForDeletion) {
    test::RunInChildProcess([] {
        SaveRig r;
        r.File() = SaveFileOf(11, savelayout::kFileSize);
        // A copy, since File returns a reference to the live bytes and comparing that with itself
        // would prove nothing.
        const std::vector<uint8_t> old = r.File();
        // Set to true first, so that false at the end shows the manager turned it off.
        SaveGameManagerLink::smbAutoSave = true;
        r.Request(GameMessages::kMsg_SaveGameLoadRequest);
        r.Run(5);
        EXPECT_TRUE(r.Has("popup 16")) << r.Text();
        r.Answer(0, 16);
        r.Run(45);
        EXPECT_FALSE(r.Has("popup 17")) << r.Text();
        EXPECT_FALSE(r.Has("popup 8")) << r.Text();
        EXPECT_FALSE(SaveGameManagerLink::smbAutoSave) << "nothing saves over it";
        EXPECT_EQ(r.File(), old);
    });
}

TEST(SaveGameManagerTest, AGoodFileIsLoadedIntoTheImage) {
    test::RunInChildProcess([] {
        SaveRig r;
        r.File() = SaveFileOf(10, savelayout::kFileSize);
        r.Request(GameMessages::kMsg_SaveGameLoadRequest);
        r.Run(45);
        EXPECT_TRUE(r.Has("loaded slot 0")) << r.Text();
        EXPECT_EQ(SaveGameManager::smSaveGameData.aSlots[0].uiEmpty, 0);
        EXPECT_EQ(SaveGameManager::smSaveGameData.aSlots[1].uiEmpty, 1);
    });
}

TEST(SaveGameManagerTest, AFullMediumShowsPopupTenAndKeepsTheOldFile) {
    test::RunInChildProcess([] {
        SaveRig r;
        const std::vector<uint8_t> old = SaveFileOf(10, savelayout::kFileSize);
        r.File() = old;
        SaveGameManagerLink::smbAutoSave = true;
        // The fault is set before the request, so the whole save runs on the full medium.
        r.sb.World().SetSaveFault(sandbox::SaveFault::Full);
        r.Request(GameMessages::kMsg_SaveGameSaveRequest);
        r.Run(5);
        EXPECT_TRUE(r.Has("save failed: result 2, device state 6")) << r.Text();
        EXPECT_TRUE(r.Has("popup 10")) << r.Text();
        // A notice: the save ends without waiting for it to close.
        r.Run(45);
        EXPECT_TRUE(r.Has("save: state 6 -> 4")) << r.Text();
        EXPECT_TRUE(r.Has("auto-save off")) << r.Text();
        EXPECT_FALSE(SaveGameManagerLink::smbAutoSave);
        EXPECT_EQ(r.File(), old);
        // Still a single entry: the failed save leaves no second file beside the old one.
        EXPECT_EQ(r.sb.World().SaveFiles().size(), 1u);
    });
}

TEST(SaveGameManagerTest, AMediumThatFailsTheWriteSaysSoAndTheSaveEndsOnceClosed) {
    test::RunInChildProcess([] {
        SaveRig r;
        r.File() = SaveFileOf(10, savelayout::kFileSize);
        const std::vector<uint8_t> old = r.File();
        r.Request(GameMessages::kMsg_SaveGameSaveRequest);
        // The list goes through; the medium goes bad before the write.
        for (int i = 0; i < 10 && !r.Has("save: state 1 -> 2"); ++i) r.sb.Step();
        r.sb.World().SetSaveFault(sandbox::SaveFault::Unusable);
        // Three seconds, well past the notice's minimum, so a save that has not ended is waiting
        // for the popup and not for the time.
        r.Run(90);
        EXPECT_TRUE(r.Has("save failed: result 2, device state 1")) << r.Text();
        EXPECT_TRUE(r.Has("popup 7")) << r.Text();
        EXPECT_FALSE(r.Has("popup 1")) << r.Text();
        EXPECT_FALSE(r.Has("save: state 3 -> 4")) << "waits for the popup to close";
        r.Answer(0, 7);
        r.Run(45);
        // Either route is accepted: straight to state 4, or to state 6, from which the other save
        // tests reach 4.
        EXPECT_TRUE(r.Has("save: state 3 -> 4") || r.Has("save: state 3 -> 6")) << r.Text();
        EXPECT_EQ(r.File(), old);
    });
}

TEST(SaveGameManagerTest, AQuickSaveStillShowsTheNoticeForASecond) {
    test::RunInChildProcess([] {
        SaveRig r;
        r.Request(GameMessages::kMsg_SaveGameSaveRequest);
        const uint32_t start = r.sb.Frame();
        uint32_t done = 0;
        // Zero means not finished yet; the limit of 60 frames keeps a stuck save from looping
        // forever.
        for (int i = 0; i < 60 && done == 0; ++i) {
            r.sb.Step();
            if (r.Has("save: state 6 -> 4")) done = r.sb.Frame();
        }
        EXPECT_TRUE(r.Has("saved slot 0 (9364 bytes)")) << r.Text();
        // Must stop the test here: the subtraction below is unsigned, so with done 0 and start 5
        // it would wrap to 4294967291 and pass the check.
        ASSERT_NE(done, 0u) << r.Text();
        EXPECT_GE(done - start, 30u) << "one second at 30 frames a second";
        EXPECT_EQ(r.File().size(), savelayout::kFileSize);
        SaveGameData back;
        // Parsing the written bytes back shows that the file is valid, not merely of the right
        // length.
        EXPECT_EQ(ParseSaveFile(r.File().data(), r.File().size(), back), kSaveParse_Ok);
    });
}

TEST(SaveGameManagerTest, TwoRequestsInOneFrameServeOnlyTheFirst) {
    test::RunInChildProcess([] {
        SaveRig r;
        r.Request(GameMessages::kMsg_SaveGameSaveRequest);
        r.Request(GameMessages::kMsg_SaveGameSaveRequest);
        // Two seconds leave time for a second save to appear, had the request been queued instead
        // of dropped.
        r.Run(60);
        EXPECT_EQ(r.Count("saved slot 0 (9364 bytes)"), 1) << r.Text();
        EXPECT_EQ(r.Count("save request dropped: another request runs"), 1) << r.Text();
    });
}

TEST(SaveGameManagerTest, TheEarlierGameCheckIsRefusedAndAnswersNo) {
    test::RunInChildProcess([] {
        SaveRig r;
        SaveGameExistsParams p;
        std::vector<uint8_t> payload(sizeof p);
        std::memcpy(payload.data(), &p, sizeof p);
        r.sb.Send(r.manager, GameMessages::kMsg_SaveGameExistsRequest, payload);
        r.Run(3);
        EXPECT_TRUE(r.Has("exists: 0")) << r.Text();
        const auto calls = r.sb.Calls("APISaveGame.SaveGameExists");
        // The answer of 0 comes after exactly one call to the service, with no retry.
        ASSERT_EQ(calls.size(), 1u);
    });
}


}  // namespace
