// Package manager: the package list, dependencies, reference counts, marks, activation, real
// loads on loading threads, missing files and corrupt packages, and what the stream workers are
// told about package loads.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Resources/RZLogicCode.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Engine/Streaming/STStreamMgr.h"
#include "Platform/Os/Log.h"
#include "Support/PackageTestEnv.h"
#include "Support/StreamMgrScope.h"
#include "Support/TempRomDir.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace {

constexpr uint32_t kLogicLib = 8;

// A main package listing 2 (depends on 3), 3, 4 (depends on 3) and 5 (no file), with one
// resource of its own.
std::vector<uint8_t> MainPak(const std::vector<tools::PakListEntry>& list) {
    tools::PakWriter w;
    w.FileHeader();
    tools::WritePackageHeader(w, 1, "test", "main");
    tools::WritePackageList(w, list);
    tools::WriteLibrary(w, kLogicLib, {tools::LogicResource("GameManager")});
    tools::WriteStreamedDataStart(w);
    return w.Data();
}

std::vector<uint8_t> LevelPak(uint32_t index, const std::vector<std::string>& names) {
    tools::PakWriter w;
    w.FileHeader();
    tools::WritePackageHeader(w, index, "test", "level");
    std::vector<tools::PakResource> entries;
    for (const std::string& n : names) entries.push_back(tools::LogicResource(n));
    tools::WriteLibrary(w, kLogicLib, entries);
    tools::WriteStreamedDataStart(w);
    return w.Data();
}

const std::vector<tools::PakListEntry> kList = {
    {2, "Level", {3}}, {3, "Common", {}}, {4, "Other", {3}}, {5, "Missing", {}}};

class PKPackageMgrTest : public ::testing::Test {
protected:
    test::PackageTestEnv env{true};
    PKPackageMgr& mgr = env.Packages();

    void SetUp() override {
        ASSERT_TRUE(env.Rom().Write("Data/Main.pak", MainPak(kList)));
        ASSERT_TRUE(env.Rom().Write("Data/Level.pak", LevelPak(2, {"Enemy", "Pickup"})));
        ASSERT_TRUE(env.Rom().Write("Data/Common.pak", LevelPak(3, {"Door", "Pickup"})));
        ASSERT_TRUE(env.Rom().Write("Data/Other.pak", LevelPak(4, {"Crate"})));
    }

    uint32_t Flags(uint32_t index) {
        PKPackage* p = mgr.GetPackage(index);
        return p ? p->GetStateFlags() : 0;
    }
    bool Settled(uint32_t index) {
        const uint32_t f = Flags(index);
        return (f & kPackageState_Failed) ? !(mgr.GetPackage(index)->HasLoadingThread())
                                          : (f & kPackageState_PostInitDone) != 0;
    }
    // Loads the main package (and so the package list).
    void LoadMain() {
        ASSERT_NE(mgr.LoadPackage(1, PKPackageMgrBC::kNoRequester, 0, kLoadingPriority_0), nullptr);
        ASSERT_TRUE(env.RunUntil([&] { return Settled(1); }));
        ASSERT_FALSE(Flags(1) & kPackageState_Failed);
    }
    RZResource* Find(const std::string& name) {
        RZResource* r = env.Resources().GetResourceByCRC(1, tools::PakCrc(name));
        if (r) r->Release();
        return r;
    }
};

TEST_F(PKPackageMgrTest, MainPackageLoadsItsListAndResources) {
    LoadMain();
    EXPECT_TRUE(Flags(1) & kPackageState_Loaded);
    EXPECT_TRUE(Flags(1) & kPackageState_LoadFinished);
    ASSERT_NE(mgr.GetPackageInfo(2), nullptr);
    EXPECT_STREQ(mgr.GetPackageInfo(2)->szFileName, "L:/Level.pak");
    EXPECT_EQ(mgr.GetPackageInfo(2)->uiDependencyCount, 1u);
    ASSERT_NE(Find("GameManager"), nullptr);
    EXPECT_STREQ(static_cast<RZLogicCode*>(Find("GameManager"))->GetClassName(), "GameManager");
    EXPECT_TRUE(mgr.ActivatePackage(1, true));
    env.Step();
    EXPECT_TRUE(Flags(1) & kPackageState_Active);
    EXPECT_EQ(mgr.Validate(), nullptr);
}

TEST_F(PKPackageMgrTest, DependencyLoadedOnceAndReferencedTwice) {
    LoadMain();
    PKPackage* level = mgr.LoadPackage(2, PKPackageMgrBC::kNoRequester, 0, kLoadingPriority_2);
    PKPackage* other = mgr.LoadPackage(4, PKPackageMgrBC::kNoRequester, 0, kLoadingPriority_2);
    ASSERT_NE(level, nullptr);
    ASSERT_NE(other, nullptr);
    PKPackage* common = mgr.GetPackage(3);
    ASSERT_NE(common, nullptr);
    EXPECT_EQ(common->GetReferenceCount(), 2);
    EXPECT_EQ(mgr.GetQueueCount(), 3u);
    EXPECT_EQ(mgr.Validate(), nullptr);
    ASSERT_TRUE(env.RunUntil([&] { return Settled(2) && Settled(3) && Settled(4); }));
    // Shared by (CRC, type): Pickup is listed by Level and Common, one resource.
    RZResource* pickup = Find("Pickup");
    ASSERT_NE(pickup, nullptr);
    EXPECT_EQ(pickup->CountPackageRefs(), 2u);
    EXPECT_EQ(env.Resources().Validate(), nullptr);
}

// A delayed package holds its load until the frame it may start at; every load of it, whoever
// asks, waits from when it was asked. (No engine runs here: the engine frame stays 0.)
TEST_F(PKPackageMgrTest, DelayedLoadWaitsItsFrames) {
    LoadMain();
    EXPECT_EQ(mgr.GetLoadDelay(4), 0u);
    ASSERT_TRUE(mgr.SetLoadDelay(4, 90));
    EXPECT_EQ(mgr.GetLoadDelay(4), 90u);
    EXPECT_FALSE(mgr.IsLoadDelayed(4, 0)) << "nothing asked yet";
    ASSERT_NE(mgr.LoadPackage(4, PKPackageMgrBC::kNoRequester, 0, kLoadingPriority_2), nullptr);
    struct Case {
        uint32_t frame;
        bool delayed;
    };
    for (const Case& c : {Case{0, true}, Case{89, true}, Case{90, false}, Case{1000, false}}) {
        SCOPED_TRACE(c.frame);
        EXPECT_EQ(mgr.IsLoadDelayed(4, c.frame), c.delayed);
    }
    // Package 3 (a dependency, queued first) loads; 4 waits at frame 0.
    ASSERT_TRUE(env.RunUntil([&] { return Settled(3); }));
    for (int i = 0; i < 50; ++i) env.Step();
    EXPECT_TRUE(Flags(4) & kPackageState_Loading);
    EXPECT_FALSE(Flags(4) & kPackageState_Loaded);
    ASSERT_TRUE(mgr.SetLoadDelay(4, 0));
    ASSERT_TRUE(env.RunUntil([&] { return Settled(4); }));
    EXPECT_TRUE(Flags(4) & kPackageState_Loaded);
    EXPECT_EQ(mgr.Validate(), nullptr);
    // At most eight delayed packages.
    for (uint32_t i = 0; i < PKPackageMgrBC::kMaxLoadDelays - 1; ++i) EXPECT_TRUE(mgr.SetLoadDelay(100 + i, 1));
    EXPECT_FALSE(mgr.SetLoadDelay(200, 1));
    EXPECT_TRUE(mgr.SetLoadDelay(4, 2)) << "a known package's delay changes";
}

TEST_F(PKPackageMgrTest, UnloadingTwiceDropsDependenciesOnce) {
    LoadMain();
    mgr.LoadPackage(2, PKPackageMgrBC::kNoRequester, 0, kLoadingPriority_2);
    mgr.LoadPackage(3, PKPackageMgrBC::kNoRequester, 0, kLoadingPriority_2);
    PKPackage* common = mgr.GetPackage(3);
    EXPECT_EQ(common->GetReferenceCount(), 2);
    mgr.UnloadPackage(2);
    EXPECT_TRUE(Flags(2) & kPackageState_UnloadRequested);
    EXPECT_EQ(common->GetReferenceCount(), 1);
    mgr.UnloadPackage(2);
    EXPECT_EQ(common->GetReferenceCount(), 1);
    EXPECT_FALSE(Flags(3) & kPackageState_UnloadRequested);
    EXPECT_EQ(mgr.Validate(), nullptr);
    // The marked package goes; the dependency stays while it is referenced.
    ASSERT_TRUE(env.RunUntil([&] { return mgr.GetPackage(2) == nullptr; }));
    EXPECT_NE(mgr.GetPackage(3), nullptr);
    mgr.UnloadPackage(3);
    ASSERT_TRUE(env.RunUntil([&] { return mgr.GetPackage(3) == nullptr; }));
    // Their resources are deleted after their delay; Main's stay.
    ASSERT_TRUE(env.RunUntil([&] { return Find("Pickup") == nullptr && env.Resources().GetDeleteListCount() == 0; }));
    EXPECT_NE(Find("GameManager"), nullptr);
}

TEST_F(PKPackageMgrTest, MarkedPackageIsRevivedByANewLoad) {
    LoadMain();
    mgr.LoadPackage(2, PKPackageMgrBC::kNoRequester, 0, kLoadingPriority_2);
    mgr.UnloadPackage(2);
    EXPECT_TRUE(Flags(2) & kPackageState_UnloadRequested);
    EXPECT_TRUE(Flags(3) & kPackageState_UnloadRequested);
    PKPackage* again = mgr.LoadPackage(2, PKPackageMgrBC::kNoRequester, 0, kLoadingPriority_2);
    EXPECT_EQ(again, mgr.GetPackage(2));
    EXPECT_FALSE(Flags(2) & kPackageState_UnloadRequested);
    EXPECT_FALSE(Flags(3) & kPackageState_UnloadRequested);
    EXPECT_EQ(again->GetReferenceCount(), 1);
    EXPECT_EQ(mgr.GetPackage(3)->GetReferenceCount(), 1);
    EXPECT_EQ(mgr.Validate(), nullptr);
    ASSERT_TRUE(env.RunUntil([&] { return Settled(2); }));
    EXPECT_TRUE(Flags(2) & kPackageState_Loaded);
}

TEST_F(PKPackageMgrTest, ActivatingALoadingPackageAnswersFalse) {
    LoadMain();
    mgr.LoadPackage(2, PKPackageMgrBC::kNoRequester, 0, kLoadingPriority_2);
    const uint32_t before = Flags(2);
    EXPECT_FALSE(mgr.ActivatePackage(2, true));
    EXPECT_EQ(Flags(2), before);
    ASSERT_TRUE(env.RunUntil([&] { return Settled(2); }));
    EXPECT_TRUE(mgr.ActivatePackage(2, true));
    env.Step();
    EXPECT_TRUE(Flags(2) & kPackageState_Active);
}

TEST_F(PKPackageMgrTest, ListEntriesAreValidated) {
    // Index out of range, more than 8 dependencies, a name that fills its field, a dependency
    // on itself: each skipped; the good entry stays.
    std::vector<tools::PakListEntry> list = {{2, "Good", {}},
                                             {4096, "Big", {}},
                                             {3, "Many", {1, 2, 4, 5, 6, 7, 8, 9, 10}},
                                             {4, std::string(128, 'n'), {}},
                                             {5, "Self", {5}}};
    ASSERT_TRUE(env.Rom().Write("Data/Main.pak", MainPak(list)));
    LoadMain();
    EXPECT_NE(mgr.GetPackageInfo(2), nullptr);
    EXPECT_EQ(mgr.GetPackageInfo(3), nullptr);
    EXPECT_EQ(mgr.GetPackageInfo(4), nullptr);
    EXPECT_EQ(mgr.GetPackageInfo(5), nullptr);
}

TEST_F(PKPackageMgrTest, DependencyCycleIsRefused) {
    ASSERT_TRUE(env.Rom().Write("Data/Main.pak", MainPak({{2, "A", {3}}, {3, "B", {2}}})));
    LoadMain();
    EXPECT_EQ(mgr.LoadPackage(2, PKPackageMgrBC::kNoRequester, 0, kLoadingPriority_2), nullptr);
    EXPECT_EQ(mgr.GetPackage(3), nullptr);
    EXPECT_FALSE(mgr.IsChildOf(2, 4));
    EXPECT_TRUE(mgr.IsChildOf(2, 3));
}

struct LogCapture {
    std::mutex m;
    std::vector<std::string> lines;
    static void Sink(const char*, const char* line, void* user) {
        auto* self = static_cast<LogCapture*>(user);
        std::lock_guard<std::mutex> lock(self->m);
        self->lines.push_back(line);
    }
    bool Has(const std::string& s) {
        std::lock_guard<std::mutex> lock(m);
        for (const std::string& l : lines) {
            if (l.find(s) != std::string::npos) return true;
        }
        return false;
    }
};

// A dependency on an index the list does not hold is said when the list is read, and loading
// the package (or one that depends on it) is refused with the pair named.
TEST_F(PKPackageMgrTest, DependencyOnAnUnlistedPackageIsRefused) {
    ASSERT_TRUE(env.Rom().Write("Data/Main.pak", MainPak({{2, "Level", {99}}, {3, "Common", {}}, {4, "Other", {2}}})));
    LogCapture capture;
    platform::LogSetEnabled("package", true);
    platform::LogSetSink(&LogCapture::Sink, &capture);
    LoadMain();
    struct Case {
        const char* name;
        uint32_t index;
        const char* line;  // null: the load is accepted
    };
    const Case cases[] = {
        {"depends on 99 itself", 2, "load of package 2 refused: package 2 depends on package 99"},
        {"depends on a package that depends on 99", 4, "load of package 4 refused: package 2 depends on package 99"},
        {"no dependency", 3, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PKPackage* p = mgr.LoadPackage(c.index, PKPackageMgrBC::kNoRequester, 0, kLoadingPriority_2);
        EXPECT_EQ(p != nullptr, c.line == nullptr);
        if (c.line) EXPECT_TRUE(capture.Has(c.line));
    }
    EXPECT_EQ(mgr.GetPackage(2), nullptr);
    ASSERT_TRUE(env.RunUntil([&] { return Settled(3); }));
    platform::LogSetSink(nullptr, nullptr);
    platform::LogSetEnabled("package", false);
    EXPECT_TRUE(capture.Has("package list: package 2 depends on package 99, which the list does not hold"));
    EXPECT_FALSE(capture.Has("package list: package 4 depends on package 2"));
}

TEST_F(PKPackageMgrTest, MissingFileSetsTheErrorFlagAndSendsMessage13) {
    LoadMain();
    LogCapture capture;
    platform::LogSetEnabled("package", true);
    platform::LogSetSink(&LogCapture::Sink, &capture);
    mgr.LoadPackage(5, PKPackageMgrBC::kNoRequester, 0, kLoadingPriority_2);
    const bool settled = env.RunUntil([&] { return Settled(5); });
    platform::LogSetSink(nullptr, nullptr);
    platform::LogSetEnabled("package", false);
    ASSERT_TRUE(settled);
    EXPECT_TRUE(Flags(5) & kPackageState_Failed);
    EXPECT_FALSE(Flags(5) & (kPackageState_Loaded | kPackageState_PostLoadRequested));
    EXPECT_TRUE(capture.Has("message 13"));
    EXPECT_FALSE(mgr.ActivatePackage(5, true));
    // The run goes on: another package still loads, and the failed one goes when unloaded.
    mgr.LoadPackage(3, PKPackageMgrBC::kNoRequester, 0, kLoadingPriority_2);
    ASSERT_TRUE(env.RunUntil([&] { return Settled(3); }));
    EXPECT_FALSE(Flags(3) & kPackageState_Failed);
    mgr.UnloadPackage(5);
    ASSERT_TRUE(env.RunUntil([&] { return mgr.GetPackage(5) == nullptr; }));
}

TEST_F(PKPackageMgrTest, NoFileLoadFlagLoadsWithoutReadingAFile) {
    LoadMain();
    // Package 5 has no file: with load flag 0x80 it loads all the same.
    mgr.LoadPackage(5, PKPackageMgrBC::kNoRequester, PKPackageBC::kLoad_NoFile, kLoadingPriority_2);
    ASSERT_TRUE(env.RunUntil([&] { return Settled(5); }));
    EXPECT_FALSE(Flags(5) & kPackageState_Failed);
    EXPECT_TRUE(Flags(5) & kPackageState_ChunksRead);
    EXPECT_TRUE(mgr.ActivatePackage(5, true));
}

TEST_F(PKPackageMgrTest, TruncatedAndCorruptPackagesFailCleanly) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const std::vector<uint8_t> good = LevelPak(3, {"Door", "Pickup", "Crate"});
    std::vector<Case> cases;
    for (size_t cut : {size_t(5), size_t(20), good.size() / 2, good.size() - 3}) {
        std::vector<uint8_t> b(good.begin(), good.begin() + long(cut));
        cases.push_back({"truncated", b});
    }
    {
        std::vector<uint8_t> b = good;
        b[12 + 8] = 0xFF;  // first chunk's size far past the end of the file
        b[12 + 9] = 0xFF;
        cases.push_back({"chunk past end", b});
    }
    {
        // A sub-chunk that runs past its parent: the library's count sub-chunk claims 1 KB.
        tools::PakWriter w;
        w.FileHeader();
        tools::WritePackageHeader(w, 3, "t", "t");
        const size_t lib = w.Begin(kLogicLib, 1);
        const size_t count = w.Begin(0, 1);
        w.U32(1);
        w.End();
        w.End();
        w.PatchU32(count + 8, 1024);
        (void)lib;
        cases.push_back({"sub-chunk past parent", w.Data()});
    }
    {
        tools::PakWriter w;
        w.FileHeader();
        w.Begin(17, 1);
        w.U32(3);
        w.End();
        cases.push_back({"short package header", w.Data()});
    }
    {
        std::vector<uint8_t> b(300);
        for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(i * 37 + 11);
        cases.push_back({"garbage", b});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(env.Rom().Write("Data/Common.pak", c.bytes));
        if (!mgr.GetPackage(1)) LoadMain();
        mgr.LoadPackage(3, PKPackageMgrBC::kNoRequester, 0, kLoadingPriority_2);
        ASSERT_TRUE(env.RunUntil([&] { return Settled(3); }));
        EXPECT_TRUE(Flags(3) & kPackageState_Failed);
        EXPECT_EQ(mgr.Validate(), nullptr);
        EXPECT_EQ(env.Resources().Validate(), nullptr);
        mgr.UnloadPackage(3);
        ASSERT_TRUE(env.RunUntil([&] { return mgr.GetPackage(3) == nullptr; }));
    }
}

TEST_F(PKPackageMgrTest, DestroyingAPackageDuringItsLoadWaitsForItsThread) {
    LoadMain();
    std::vector<std::string> names;
    for (int i = 0; i < 400; ++i) names.push_back("Big" + std::to_string(i));
    ASSERT_TRUE(env.Rom().Write("Data/Other.pak", LevelPak(4, names)));
    // A package outside the manager's lists, destroyed right after its thread started.
    PKPackage* p = new PKPackage();
    p->Preload(4, PKPackageMgrBC::kNoRequester, 0, kLoadingPriority_2);
    p->StartLoad();
    EXPECT_TRUE(p->GetStateFlags() & kPackageState_ThreadStarted);
    delete p;  // waits for the thread, then drops what it read
    EXPECT_EQ(env.Resources().GetPackageRez(4), nullptr);
    EXPECT_EQ(env.Resources().Validate(), nullptr);
}

TEST_F(PKPackageMgrTest, FreeDuringALoadEndsEveryPackage) {
    LoadMain();
    mgr.LoadPackage(4, PKPackageMgrBC::kNoRequester, 0, kLoadingPriority_2);
    ASSERT_TRUE(env.RunUntil([&] { return (Flags(4) & kPackageState_ThreadStarted) || Settled(4); }));
    mgr.Free();
    EXPECT_EQ(mgr.GetPackage(4), nullptr);
    EXPECT_EQ(mgr.GetPackage(3), nullptr);
    EXPECT_EQ(mgr.GetFirstLoaded(), nullptr);
}

// Termination waits for a loader that holds a package's stream, but not on the in-use flag
// with no loader holding it (the memory lock once set that bit): that is said and Free fails,
// with every package deleted all the same.
TEST_F(PKPackageMgrTest, FreeWaitsForAHeldStreamButNotForAStrayFlag) {
    struct Case {
        const char* name;
        bool held;  // a loader holds package 3's stream and lets it go a little later
    };
    const Case cases[] = {{"held by a loader", true}, {"flag without a holder", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadMain();
        mgr.LoadPackage(3, PKPackageMgrBC::kNoRequester, 0, kLoadingPriority_2);
        ASSERT_TRUE(env.RunUntil([&] { return Settled(3); }));
        PKPackage* common = mgr.GetPackage(3);
        if (c.held) {
            common->BeginStreamUse();
        } else {
            common->AddStateFlags(kPackageState_StreamInUse);
        }
        EXPECT_EQ(common->IsStreamHeld(), c.held);
        std::thread loader;
        if (c.held) {
            loader = std::thread([common] {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                common->EndStreamUse();
            });
        }
        LogCapture capture;
        platform::LogSetSink(&LogCapture::Sink, &capture);
        const bool clean = mgr.Free();
        platform::LogSetSink(nullptr, nullptr);
        if (loader.joinable()) loader.join();
        EXPECT_EQ(clean, c.held);
        EXPECT_EQ(capture.Has("package 3: stream flagged in use with no loader holding it"), !c.held);
        EXPECT_EQ(mgr.GetPackage(3), nullptr);
        EXPECT_EQ(mgr.GetFirstLoaded(), nullptr);
    }
}

// The stream workers hold priority-0 work back while a package waits in the load queue or
// loads; the manager's constructor gave them the question.
TEST_F(PKPackageMgrTest, StreamWorkersSeeQueuedAndLoadingPackages) {
    ASSERT_NE(gpStreamMgrPtr->GetPackageLoadQuery(), nullptr);
    EXPECT_FALSE(gpStreamMgrPtr->IsPackageLoading());
    ASSERT_NE(mgr.LoadPackage(1, PKPackageMgrBC::kNoRequester, 0, kLoadingPriority_0), nullptr);
    EXPECT_EQ(mgr.GetLoadingPackage(), nullptr);
    EXPECT_TRUE(gpStreamMgrPtr->IsPackageLoading());  // queued, not started
    bool missed = false;
    ASSERT_TRUE(env.RunUntil([&] {
        if ((Flags(1) & kPackageState_Loading) && !gpStreamMgrPtr->IsPackageLoading()) missed = true;
        return Settled(1) && !gpStreamMgrPtr->IsPackageLoading();
    }));
    EXPECT_FALSE(missed);
    EXPECT_EQ(mgr.GetLoadingPackage(), nullptr);
    EXPECT_EQ(mgr.GetQueueCount(), 0u);

    // A package and its dependency queued: pending until both are through.
    mgr.LoadPackage(2, PKPackageMgrBC::kNoRequester, 0, kLoadingPriority_2);
    EXPECT_EQ(mgr.GetQueueCount(), 2u);
    EXPECT_TRUE(gpStreamMgrPtr->IsPackageLoading());
    env.Step();  // Common starts, Level still waits
    EXPECT_NE(mgr.GetLoadingPackage(), nullptr);
    EXPECT_TRUE(gpStreamMgrPtr->IsPackageLoading());
    ASSERT_TRUE(env.RunUntil([&] {
        if (mgr.GetQueueCount() != 0 && !gpStreamMgrPtr->IsPackageLoading()) missed = true;
        return Settled(2) && Settled(3) && !gpStreamMgrPtr->IsPackageLoading();
    }));
    EXPECT_FALSE(missed);
}

TEST(PKPackageMgrQueryTest, InstalledByTheConstructorAndTakenBackByTheDestructor) {
    test::StreamMgrScope streams;
    ASSERT_EQ(gpStreamMgrPtr->GetPackageLoadQuery(), nullptr);
    PKPackageMgr* mgr = new PKPackageMgr();
    EXPECT_NE(gpStreamMgrPtr->GetPackageLoadQuery(), nullptr);
    EXPECT_FALSE(gpStreamMgrPtr->IsPackageLoading());
    bool (*query)() = gpStreamMgrPtr->GetPackageLoadQuery();
    delete mgr;
    EXPECT_EQ(gpStreamMgrPtr->GetPackageLoadQuery(), nullptr);
    // A worker that fetched the query before the manager went still gets a sound answer.
    EXPECT_FALSE(query());
}

TEST_F(PKPackageMgrTest, ParentRecordsAreBounded) {
    PKPackage p;
    EXPECT_FALSE(p.AddParentInfoForGO(1, 0, 0));
    EXPECT_FALSE(p.AddParentInfoForGO(1, 0xFFFFFFFFu, 0));
    for (uint32_t i = 0; i < PKPackageBC::kMaxParentRecords; ++i) ASSERT_TRUE(p.AddParentInfoForGO(i, 5, 0));
    EXPECT_FALSE(p.AddParentInfoForGO(9999, 5, 0));
    EXPECT_EQ(p.GetParentRecordCount(), PKPackageBC::kMaxParentRecords);
}

}  // namespace
