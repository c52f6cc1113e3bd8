// Resource manager: libraries, sharing by (CRC, type), language refusal, deletion and its
// delay, and corrupt libraries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Resources/RZLogicCode.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Support/PackageTestEnv.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace {

// Loads small resource libraries built in memory into the manager and checks who holds each
// resource and when it goes away. Library makes the bytes, the fixture's environment loads them
// for a package number, and the tests then look at the name hash, the package records and the
// reference counts. Removing a package's references takes unheld resources out of the lookup at
// once, while deletion waits for later passes, which Settle runs. Many tests end with Validate,
// which returns null when the manager's tables are consistent.
constexpr uint32_t kMgrLogicLib = 8;
constexpr uint32_t kListLib = 58;

// The count argument lets a test declare a number that differs from the entries, such as 1 for
// three entries or 1000000 for one. With the default of -1 the tests expect all entries to load.
std::vector<uint8_t> Library(uint32_t type, const std::vector<tools::PakResource>& entries, int64_t count = -1,
                             const std::vector<uint32_t>* preload = nullptr) {
    tools::PakWriter w;
    tools::WriteLibrary(w, type, entries, count, preload);
    return w.Data();
}

class RZResourceMgrTest : public ::testing::Test {
protected:
    test::PackageTestEnv env{false};
    // Bound to the manager inside env, so env has to stay declared above it.
    RZResourceMgr& mgr = env.Resources();

    // The lookup takes a count, which is given back at once so that later GetRefCount checks see
    // only the other holders. The returned pointer is therefore not owned and is good only while
    // something else holds the resource.
    RZResource* Find(uint32_t type, const std::string& name) {
        RZResource* r = mgr.GetResourceByCRC(type, tools::PakCrc(name));
        if (r) r->Release();
        return r;
    }
    // Deletion passes over enough frames for any delay.
    void Settle() {
        for (int i = 0; i < 8; ++i) {
            env.AdvanceFrames(1);
            mgr.UpdateResToDelete();
        }
    }
};

TEST_F(RZResourceMgrTest, TwoPackagesShareOneResourceUntilBothAreGone) {
    ASSERT_TRUE(env.LoadChunkBytes(Library(kMgrLogicLib, {tools::LogicResource("Door"), tools::LogicResource("Pickup")}), 2));
    ASSERT_TRUE(env.LoadChunkBytes(Library(kMgrLogicLib, {tools::LogicResource("Pickup"), tools::LogicResource("Enemy")}), 3));
    RZResource* pickup = Find(1, "Pickup");
    ASSERT_NE(pickup, nullptr);
    // One count for each of the two packages; "Pickup" is hashed once, so four entries make three
    // resources.
    EXPECT_EQ(pickup->GetRefCount(), 2);
    EXPECT_EQ(pickup->CountPackageRefs(), 2u);
    EXPECT_EQ(mgr.GetHashedCount(), 3u);
    EXPECT_EQ(mgr.Validate(), nullptr);

    // Takes "Door" from 1 to 0 and "Pickup" from 2 to 1, so only "Door" goes.
    mgr.RemovePackageRef(2);
    Settle();
    EXPECT_EQ(Find(1, "Pickup"), pickup);
    EXPECT_EQ(pickup->GetRefCount(), 1);
    EXPECT_EQ(Find(1, "Door"), nullptr);
    EXPECT_EQ(mgr.Validate(), nullptr);

    mgr.RemovePackageRef(3);
    // Checked before any deletion pass: the name is no longer found although the resource still
    // waits on the delete list.
    EXPECT_EQ(Find(1, "Pickup"), nullptr);
    EXPECT_TRUE(mgr.IsDeletionPending());
    Settle();
    EXPECT_EQ(mgr.GetDeleteListCount(), 0u);
    EXPECT_EQ(mgr.GetHashedCount(), 0u);
    EXPECT_FALSE(mgr.IsDeletionPending());
}

// Libraries larger than the name table's first size: the table grows while they load, every
// resource stays found (and shared) and the table stays consistent as they go again.
TEST_F(RZResourceMgrTest, TheNameTableGrowsWithTheLibraries) {
    std::vector<tools::PakResource> first, second;
    for (uint32_t i = 0; i < 20000; ++i) first.push_back(tools::LogicResource("Res" + std::to_string(i)));
    // Overlaps the first library in 15000 to 19999, so 20000 and 25000 entries make 40000
    // resources, of which 5000 are shared.
    for (uint32_t i = 15000; i < 40000; ++i) second.push_back(tools::LogicResource("Res" + std::to_string(i)));
    ASSERT_TRUE(env.LoadChunkBytes(Library(kMgrLogicLib, first), 2));
    ASSERT_TRUE(env.LoadChunkBytes(Library(kMgrLogicLib, second), 3));
    EXPECT_EQ(mgr.GetHashedCount(), 40000u);
    EXPECT_EQ(mgr.Validate(), nullptr);
    // Adds up the failures instead of checking each name, so a broken table gives two messages and
    // not thousands.
    size_t missing = 0, unshared = 0;
    for (uint32_t i = 0; i < 40000; ++i) {
        RZResource* r = Find(1, "Res" + std::to_string(i));
        missing += r == nullptr;
        if (r && i >= 15000 && i < 20000) unshared += r->CountPackageRefs() != 2u;
    }
    EXPECT_EQ(missing, 0u);
    EXPECT_EQ(unshared, 0u);
    EXPECT_EQ(Find(1, "Res40000"), nullptr);
    mgr.RemovePackageRef(2);
    Settle();
    // The 5000 shared resources survive through package 3, leaving 15000 to 39999.
    EXPECT_EQ(mgr.GetHashedCount(), 25000u);
    EXPECT_EQ(Find(1, "Res0"), nullptr);
    EXPECT_NE(Find(1, "Res15000"), nullptr);
    EXPECT_EQ(mgr.Validate(), nullptr);
    mgr.RemovePackageRef(3);
    Settle();
    EXPECT_EQ(mgr.GetHashedCount(), 0u);
    EXPECT_EQ(mgr.Validate(), nullptr);
}

TEST_F(RZResourceMgrTest, SameCrcOfAnotherTypeIsAnotherResource) {
    // Two keys whose sums CRC + type are equal must still be told apart.
    tools::PakResource a = tools::LogicResource("A");
    a.crc = 1000;
    tools::PakResource b;
    b.name = "B";
    // Gives 973, and 973 + 28 equals 1000 + 1, so a hash built on the sum puts both keys in the
    // same place and only a comparison of both parts separates them.
    b.crc = 1000 + 1 - 28;
    b.hasBody = false;
    ASSERT_TRUE(env.LoadChunkBytes(Library(kMgrLogicLib, {a}), 2));
    ASSERT_TRUE(env.LoadChunkBytes(Library(kListLib, {b}), 2));
    RZResource* ra = mgr.GetResourceByCRC(1, 1000);
    RZResource* rb = mgr.GetResourceByCRC(28, 1000 + 1 - 28);
    ASSERT_NE(ra, nullptr);
    ASSERT_NE(rb, nullptr);
    EXPECT_NE(ra, rb);
    EXPECT_EQ(ra->GetType(), 1u);
    EXPECT_EQ(rb->GetType(), 28u);
    // Crosses the CRC of one resource with the type of the other; both lookups must fail even
    // though each half exists.
    EXPECT_EQ(mgr.GetResourceByCRC(28, 1000), nullptr);
    EXPECT_EQ(mgr.GetResourceByCRC(1, 1000 + 1 - 28), nullptr);
    // Direct lookups, unlike Find, leave a count with the caller, which has to be released here.
    ra->Release();
    rb->Release();
}

TEST_F(RZResourceMgrTest, LanguageRefusedEntryTakesNoSlot) {
    // The package's active column is 0 (mask 1).
    PKPackage* pkg = env.Packages().InstallPackageFromMemory(2, nullptr, 0, PKPackageMgrBC::kInstall_Loading);
    ASSERT_NE(pkg, nullptr);
    ASSERT_TRUE(env.LoadChunkBytes(Library(kMgrLogicLib, {tools::LogicResource("First"), tools::LogicResource("Other", 0x2), tools::LogicResource("All")}), 2,
                                   pkg));
    RZPackageRez* rec = mgr.GetPackageRez(2);
    ASSERT_NE(rec, nullptr);
    RZPackageRezType& t = rec->mTypes[1];
    ASSERT_EQ(t.uiBlockCount, 1u);
    // The refused entry leaves no gap: "All" moves up to slot 1, directly behind "First", and the
    // count is 2 of 3 entries.
    EXPECT_EQ(t.pBlocks[0].uiCount, 2u);
    EXPECT_EQ(t.pBlocks[0].pRefs[0].pResource, Find(1, "First"));
    EXPECT_EQ(t.pBlocks[0].pRefs[1].pResource, Find(1, "All"));
    EXPECT_EQ(Find(1, "Other"), nullptr);
    env.Packages().RemoveInstalledPackage(2);  // the package's destructor drops its references
    EXPECT_EQ(mgr.GetPackageRez(2), nullptr);
}

TEST_F(RZResourceMgrTest, ReleaseAndReacquireBeforeTheDeletePassSurvives) {
    ASSERT_TRUE(env.LoadChunkBytes(Library(kMgrLogicLib, {tools::LogicResource("Door")}), 2));
    RZResource* door = mgr.GetResourceByCRC(1, tools::PakCrc("Door"));  // a user's count
    ASSERT_NE(door, nullptr);
    mgr.RemovePackageRef(2);
    EXPECT_EQ(door->GetRefCount(), 1);
    // Drops the last count, as the package's went above, so the resource goes on the delete list
    // with a count of 0.
    door->Release();
    door->Get();  // taken again before the pass
    Settle();
    // The entry stays on the list with a count of 1. The passes skip it rather than delete it or
    // take it off, so the name can still be read and the final release needs no new entry.
    EXPECT_EQ(mgr.GetDeleteListCount(), 1u);
    EXPECT_EQ(static_cast<RZLogicCode*>(door)->GetClassName(), std::string("Door"));
    door->Release();
    Settle();
    EXPECT_EQ(mgr.GetDeleteListCount(), 0u);
}

TEST_F(RZResourceMgrTest, HandleLookupsLeaveTheCountAlone) {
    ASSERT_TRUE(env.LoadChunkBytes(Library(kMgrLogicLib, {tools::LogicResource("Door")}), 2));
    EXPECT_EQ(mgr.GetResourceHandleByCRC(1, tools::PakCrc("Nothing")), kInvalidResourceHandle);
    // Takes no count, unlike GetResourceByHandle below, which does: the package's 1 becomes 2
    // until the release.
    const ResourceHandle h = mgr.GetResourceHandleByCRC(1, tools::PakCrc("Door"));
    ASSERT_NE(h, kInvalidResourceHandle);
    RZResource* door = mgr.GetResourceByHandle(h);
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->GetRefCount(), 2);
    door->Release();
    EXPECT_EQ(door->GetRefCount(), 1);
    mgr.RemovePackageRef(2);
    EXPECT_EQ(mgr.GetResourceByHandle(h), nullptr);  // stale once the resource left its slot
}

TEST_F(RZResourceMgrTest, EntriesBeyondTheCountAndSecondLibrariesStayInBounds) {
    // Declared count 1, three entries: the extra ones are skipped.
    ASSERT_TRUE(env.LoadChunkBytes(Library(kMgrLogicLib, {tools::LogicResource("A"), tools::LogicResource("B"), tools::LogicResource("C")}, 1), 2));
    // A second library of the same type appends its own block.
    ASSERT_TRUE(env.LoadChunkBytes(Library(kMgrLogicLib, {tools::LogicResource("D"), tools::LogicResource("E")}), 2));
    // The blocks stay separate: the first holds the 1 entry its declared count allows, the second
    // holds 2, and CountRefs adds them up to 3.
    RZPackageRezType& t = mgr.GetPackageRez(2)->mTypes[1];
    ASSERT_EQ(t.uiBlockCount, 2u);
    EXPECT_EQ(t.pBlocks[0].uiCount, 1u);
    EXPECT_EQ(t.pBlocks[1].uiCount, 2u);
    EXPECT_EQ(t.CountRefs(), 3u);
    EXPECT_NE(Find(1, "A"), nullptr);
    // A skipped entry must not reach the name hash either, or it would be found without any
    // package holding it.
    EXPECT_EQ(Find(1, "B"), nullptr);
    EXPECT_NE(Find(1, "E"), nullptr);
    EXPECT_EQ(mgr.Validate(), nullptr);
}

TEST_F(RZResourceMgrTest, LibrariesOfTypesWithoutClassAreSkipped) {
    struct Case {
        const char* name;
        uint32_t chunk;
    };
    const Case cases[] = {{"type 29 (chunk 62)", 62}, {"chunk 34", 34}, {"chunk 39", 39}, {"procedural animation chunk 45 (type 19)", 45}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Skipping is a success, not a failure, so a package with such a library still loads. The
        // cases share one manager, and its hash has to stay empty through all of them.
        ASSERT_TRUE(env.LoadChunkBytes(Library(c.chunk, {tools::LogicResource("X"), tools::LogicResource("Y")}), 2));
        EXPECT_EQ(mgr.GetHashedCount(), 0u);
    }
}

TEST_F(RZResourceMgrTest, AutoPreloadOfUnknownCrcGivesANullEntry) {
    const std::vector<uint32_t> preload = {tools::PakCrc("Door"), tools::PakCrc("Nothing")};
    ASSERT_TRUE(env.LoadChunkBytes(Library(kMgrLogicLib, {tools::LogicResource("Door")}, -1, &preload), 2));
    RZPackageRezType& t = mgr.GetPackageRez(2)->mTypes[1];
    // The unknown CRC keeps its place in the list, so entry 1 is null and code that walks the list
    // has to test each entry.
    ASSERT_EQ(t.uiAutoPreloadCount, 2u);
    EXPECT_EQ(t.ppAutoPreload[0], Find(1, "Door"));
    EXPECT_EQ(t.ppAutoPreload[1], nullptr);
    mgr.ForcePrepareDiscardableLoad(2);  // passes over the null entry
    RZResource* door = Find(1, "Door");
    EXPECT_TRUE(door->GetFlags() & RZResource::kFlag_Loaded);
}

TEST_F(RZResourceMgrTest, CorruptLibrariesFailWithoutReadingPastTheirEnd) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    {
        // A count far above what the bytes can hold.
        cases.push_back({"count too large", Library(kMgrLogicLib, {tools::LogicResource("A")}, 1000000)});
    }
    {
        // The resource header is cut short (a version 5 header of 40 bytes).
        tools::PakWriter w;
        w.Begin(kMgrLogicLib, 1);
        // Sub-chunk 0 carries the declared entry count, here 1, so the reader goes on to the entry
        // whose header is cut short.
        w.Begin(0, 1);
        w.U32(1);
        w.End();
        w.Begin(5005, 1);
        w.Begin(5000, 5);
        w.Zeros(40);
        w.End();
        w.End();
        w.End();
        cases.push_back({"short header", w.Data()});
    }
    {
        // The library's bytes end in the middle of its last entry.
        std::vector<uint8_t> b = Library(kMgrLogicLib, {tools::LogicResource("A"), tools::LogicResource("B")});
        // Cuts only the bytes; the chunk lengths written before still claim the full size, so the
        // reader has to check them against what the stream holds.
        b.resize(b.size() - 30);
        cases.push_back({"truncated", b});
    }
    {
        // No count sub-chunk at all.
        tools::PakWriter w;
        w.Begin(kMgrLogicLib, 1);
        w.End();
        cases.push_back({"no count", w.Data()});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(env.LoadChunkBytes(c.bytes, 2));
        EXPECT_EQ(mgr.Validate(), nullptr);
        // A failed load may already have registered some entries, such as "A" in the truncated
        // library, so they are removed before the next case reuses package 2.
        mgr.RemovePackageRef(2);
        Settle();
    }
}

}  // namespace

namespace {

// Has no data of its own; constructing it is enough to enter the name hash, which the base class
// does from the type and CRC.
class HashOnlyResource : public RZResource {
public:
    explicit HashOnlyResource(uint32_t crc) : RZResource(1, crc) {}
    bool Load(LDChunk&, BUStream&) override { return true; }
    void Unload() override {}
};

// A named resource deleted directly leaves the name hash: a later lookup finds nothing
// instead of the freed record.
TEST_F(RZResourceMgrTest, DeletingANamedResourceTakesItOutOfTheNameHash) {
    const uint32_t before = mgr.GetHashedCount();
    auto* r = new HashOnlyResource(tools::PakCrc("Orphan"));
    EXPECT_EQ(mgr.GetHashedCount(), before + 1);
    // No package refers to this resource, so it is deleted without passing through the delete
    // list, and its destructor has to remove the hash entry.
    delete r;
    EXPECT_EQ(mgr.GetHashedCount(), before);
    EXPECT_EQ(mgr.GetResourceByCRC(1, tools::PakCrc("Orphan")), nullptr);
    EXPECT_EQ(mgr.Validate(), nullptr);
}

}  // namespace
