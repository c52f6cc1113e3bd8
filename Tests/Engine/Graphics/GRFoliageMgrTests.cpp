// Foliage: the chunk reader and its refusals, the 16 slots, registration with clipping, the
// sway phases and deletion once nothing used the foliage in the last two frames.
#include <gtest/gtest.h>

#include <cfloat>
#include <memory>

#include "Engine/Graphics/GRClippingMgrBC.h"
#include "Engine/Graphics/GRFoliageMgr.h"
#include "Support/ChunkBytes.h"
#include "Tools/Lib/PakFixtures/FoliageFixtures.h"

namespace {

// A valid chunk that the tests load as it is or damage in one place. The first instance names
// object 2, the last valid index of the second array's three, and has a distance limit of 0; the
// second has a real limit and a parameter to read back.
tools::PakFoliage FoliageSample() {
    tools::PakFoliage f;
    f.firstCount = 2;
    f.secondCount = 3;
    tools::PakFoliageInstance a;
    a.foliageIndex = 2;
    a.center[0] = 4.0f;
    a.radius = 1.5f;
    a.distanceLimit = 0.0f;
    tools::PakFoliageInstance b;
    b.foliageIndex = 0;
    b.distanceLimit = 25.0f;
    b.param = 7;
    f.instances = {a, b};
    return f;
}

// Writes the description as a chunk and loads it for the given package. The chunk must end up
// closed whether the load succeeds or not, so this is checked here for every caller, including
// those that expect a refusal.
bool FoliageLoad(GRFoliageMgrBC& mgr, const tools::PakFoliage& f, uint32_t package) {
    tools::PakWriter w;
    tools::WriteFoliageChunk(w, f);
    testsupport::ChunkBytes bytes(w.Data());
    EXPECT_TRUE(bytes.IsOpen());
    const bool ok = mgr.Load(bytes.Chunk(), bytes.Stream(), package);
    EXPECT_TRUE(bytes.Chunk().IsClosed());
    return ok;
}

}  // namespace

TEST(GRFoliageMgr, LoadsObjectsAndInstances) {
    GRFoliageMgrBC mgr;
    ASSERT_TRUE(FoliageLoad(mgr, FoliageSample(), 5));
    const int s = mgr.FindSlot(5);
    ASSERT_GE(s, 0);
    EXPECT_EQ(mgr.GetFirstCount(s), 2u);
    EXPECT_EQ(mgr.GetSecondCount(s), 3u);
    ASSERT_EQ(mgr.GetInstanceCount(s), 2u);
    const GRFoliageInstance* in = mgr.GetInstances(s);
    // An instance's index counts within the second array, not the first, and the loader turns it
    // into a pointer.
    EXPECT_EQ(in[0].mpFoliage, &mgr.GetSecondArray(s)[2]);
    EXPECT_EQ(in[0].mfDistanceLimit, FLT_MAX);  // 0 stands for no limit
    EXPECT_FLOAT_EQ(in[0].mSphere.center.x, 4.0f);
    EXPECT_FLOAT_EQ(in[0].mSphere.radius, 1.5f);
    EXPECT_FLOAT_EQ(in[1].mfDistanceLimit, 25.0f);
    EXPECT_EQ(in[1].muiParam, 7u);
    // Objects keep their defaults, with the loading package as theirs.
    const GRFoliage& f = mgr.GetFirstArray(s)[1];
    // The sample sets no speed or radius for objects, so these values come from the object itself
    // and not from the chunk.
    EXPECT_FLOAT_EQ(f.mfSpeed, 0.5f);
    EXPECT_FLOAT_EQ(f.mSphere.radius, 1.0f);
    EXPECT_EQ(f.muiPackage, 5u);
}

TEST(GRFoliageMgr, MalformedChunksAreRefused) {
    struct Case {
        const char* name;
        // Changes one thing in a good sample, so that a refusal can be traced to that change. The
        // lambdas capture nothing and therefore convert to a plain function pointer.
        void (*damage)(tools::PakFoliage&);
    };
    const Case cases[] = {
        {"count record of 8 bytes", [](tools::PakFoliage& f) { f.countRecordBytes = 8; }},
        {"instance count beyond the chunk", [](tools::PakFoliage& f) { f.instanceCountOverride = 100000; }},
        {"instances announced, none written", [](tools::PakFoliage& f) {
             // Count and list have to disagree: one instance is announced and none follows.
             f.instanceCountOverride = 1;
             f.instances.clear();
         }},
        {"more instances announced than written", [](tools::PakFoliage& f) { f.instanceCountOverride = 3; }},
        {"short instance record", [](tools::PakFoliage& f) { f.shortInstanceBytes = 4; }},
        {"instance naming the fourth of three objects", [](tools::PakFoliage& f) { f.instances[1].foliageIndex = 3; }},
        {"instance index far beyond", [](tools::PakFoliage& f) { f.instances[0].foliageIndex = 0xFFFFFFFFu; }},
        {"instances without a second array", [](tools::PakFoliage& f) { f.secondCount = 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new manager for each case, so the checks below prove that a refused chunk leaves no
        // slot taken or partly filled.
        GRFoliageMgrBC mgr;
        tools::PakFoliage f = FoliageSample();
        c.damage(f);
        EXPECT_FALSE(FoliageLoad(mgr, f, 5));
        EXPECT_EQ(mgr.FindSlot(5), -1);
        EXPECT_EQ(mgr.GetUsedSlotCount(), 0u);
    }
    // Empty counts: accepted, and the slot stays free.
    GRFoliageMgrBC mgr;
    tools::PakFoliage empty;
    empty.firstCount = empty.secondCount = 0;
    // True means that the chunk was well formed, not that a slot was taken.
    EXPECT_TRUE(FoliageLoad(mgr, empty, 6));
    EXPECT_EQ(mgr.GetUsedSlotCount(), 0u);
}

TEST(GRFoliageMgr, SeventeenthPackageFindsNoSlot) {
    GRFoliageMgrBC mgr;
    for (uint32_t p = 1; p <= 16; ++p) ASSERT_TRUE(FoliageLoad(mgr, FoliageSample(), p));
    // The load still reports success, so a caller learns only from FindSlot that the package has
    // no foliage.
    EXPECT_TRUE(FoliageLoad(mgr, FoliageSample(), 17));  // dropped, not written past the slots
    EXPECT_EQ(mgr.GetUsedSlotCount(), 16u);
    EXPECT_EQ(mgr.FindSlot(17), -1);
    EXPECT_GE(mgr.FindSlot(16), 0);
}

// A queued package is deleted once its last use is more than two frames back. Last used at 100, it
// stays at frame 102 and goes at 103. Forcing shifts the limit ahead of the current frame: at
// frame 100 a last use of 101 no longer protects it, one of 102 does.
TEST(GRFoliageMgr, DeletedOnlyAfterTwoUnusedFrames) {
    struct Case {
        const char* name;
        uint32_t lastUsed, frame;
        bool force, deleted;
    };
    const Case cases[] = {
        {"used this frame", 100, 100, false, false},
        {"used one frame ago", 100, 101, false, false},
        {"used two frames ago", 100, 102, false, false},
        {"passed by more than two frames", 100, 103, false, true},
        {"never used", 0, 5, false, true},
        {"forced, used two frames ahead", 102, 100, true, false},
        {"forced, used before", 101, 100, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GRFoliageMgrBC mgr;
        ASSERT_TRUE(FoliageLoad(mgr, FoliageSample(), 5));
        // Only one of the package's instances is stamped; a single recent use has to keep the
        // whole package.
        mgr.GetInstances(mgr.FindSlot(5))[1].muiLastUsedFrame = c.lastUsed;
        // This only queues the package. CheckFoliageToDelete makes the decision and does the
        // deletion.
        ASSERT_TRUE(mgr.DeleteFoliage(5));
        mgr.CheckFoliageToDelete(c.force, c.frame);
        EXPECT_EQ(mgr.FindSlot(5) < 0, c.deleted);
        // A package that is kept stays in the queue, so a later check tries it again without a new
        // request.
        EXPECT_EQ(mgr.GetQueuedCount(), c.deleted ? 0u : 1u);
    }
}

TEST(GRFoliageMgr, DeletionQueueKeepsItsEntries) {
    GRFoliageMgrBC mgr;
    for (uint32_t p = 1; p <= 3; ++p) ASSERT_TRUE(FoliageLoad(mgr, FoliageSample(), p));
    EXPECT_FALSE(mgr.DeleteFoliage(9));  // no foliage
    ASSERT_TRUE(mgr.DeleteFoliage(1));
    ASSERT_TRUE(mgr.DeleteFoliage(2));
    // A stamp on an object counts as a use too, just like one on an instance. Package 2 therefore
    // outlives the check at frame 50 while package 1, unused, goes.
    mgr.GetFirstArray(mgr.FindSlot(2))[0].muiLastUsedFrame = 50;
    mgr.CheckFoliageToDelete(false, 50);
    EXPECT_EQ(mgr.FindSlot(1), -1);
    // Added after an entry was removed: package 2 must still be queued beside it, which gives 2.
    ASSERT_TRUE(mgr.DeleteFoliage(3));
    EXPECT_EQ(mgr.GetQueuedCount(), 2u);
    // Package 2 was last used ten frames before, so both remaining entries go.
    mgr.CheckFoliageToDelete(false, 60);
    EXPECT_EQ(mgr.FindSlot(2), -1);
    EXPECT_EQ(mgr.FindSlot(3), -1);
    EXPECT_EQ(mgr.GetQueuedCount(), 0u);
    // A full queue refuses the seventeenth package instead of writing past it.
    GRFoliageMgrBC full;
    for (uint32_t p = 1; p <= 16; ++p) ASSERT_TRUE(FoliageLoad(full, FoliageSample(), p));
    for (uint32_t p = 1; p <= 16; ++p) ASSERT_TRUE(full.DeleteFoliage(p));
    // Package 1 still has foliage, so this is not the refusal that package 9 got above. The count
    // must stay at 16.
    EXPECT_FALSE(full.DeleteFoliage(1));
    EXPECT_EQ(full.GetQueuedCount(), 16u);
}

TEST(GRFoliageMgr, SwayAndRegistration) {
    GRFoliageMgrBC mgr;
    ASSERT_TRUE(FoliageLoad(mgr, FoliageSample(), 5));
    const int s = mgr.FindSlot(5);
    GRFoliage& f = mgr.GetFirstArray(s)[0];
    mgr.Update(1.0f / 30.0f);
    // One step of 1/30 s moves the first phase at 1.9 per second and the second at 6 per second, 6
    // / 30 = 0.2.
    EXPECT_NEAR(f.mfPhase1, 1.9f / 30.0f, 1e-6f);
    EXPECT_NEAR(f.mfPhase2, 0.2f, 1e-6f);
    // Without wrapping, 41 steps would bring the second phase to 8.2. It has to come back into 0
    // to 2 pi, here to about 1.92.
    for (int i = 0; i < 40; ++i) mgr.Update(1.0f / 30.0f);
    EXPECT_LE(f.mfPhase2, 6.2831855f);
    EXPECT_GE(f.mfPhase2, 0.0f);
    mgr.RegisterFoliage(5);
    ASSERT_NE(f.GetClipEntry(), nullptr);
    // The default mask has the lowest four bits set.
    EXPECT_EQ(f.GetClipEntry()->uiRenderCamMask, 15u);
    EXPECT_NE(mgr.GetInstances(s)[0].GetClipEntry(), nullptr);
    EXPECT_EQ(mgr.GetInstances(s)[0].GetClipEntry()->mSphere.radius, 1.5f);
    // Set while registered: the new mask must reach the objects and also the clip entries that
    // already exist.
    mgr.SetPackageFoliageRenderCamMask(5, 0x3);
    EXPECT_EQ(f.GetRenderCamMask(), 0x3u);
    EXPECT_EQ(mgr.GetInstances(s)[1].GetClipEntry()->uiRenderCamMask, 0x3u);
    mgr.UnregisterFoliage(5);
    EXPECT_EQ(f.GetClipEntry(), nullptr);
    // Deleting foliage still registered takes it out of the clip lists first.
    mgr.RegisterFoliage(5);
    // Taken after registering, so the count includes this package's two instances, and exactly
    // those must be gone after the deletion.
    const uint32_t listed = gpClippingMgrPtr->GetList(kClipList_FoliageInstances).GetCount();
    ASSERT_TRUE(mgr.DeletePackageFoliage(5, 10));
    EXPECT_EQ(gpClippingMgrPtr->GetList(kClipList_FoliageInstances).GetCount(), listed - 2);
}
