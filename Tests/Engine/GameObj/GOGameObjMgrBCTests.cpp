// The game object manager: lists, names, copies, memory blocks for logic code, the
// post-physics list and the held-object lists.
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "GOTestWorld.h"

namespace {

// Drives the manager through Mgr() with objects made by the world fixture, then compares its
// counts and lists with the flags and links of the objects themselves. Kill only marks and queues
// an object, so a test that looks at what deletion leaves behind runs ProcessKillRequests first. A
// memory block goes to the owner of the logic instance pushed last, so every allocation meant to
// succeed sits between a push and a pop on the allocating thread. Names and blocks are reached by
// number rather than by pointer, which lets the tests ask about things already gone.
class GOMgrTest : public GOTestWorld {};

// Gives made-up addresses 16 bytes apart, so index 3 is 0x130. They may go only to calls that
// store and compare pointers, since nothing lives there. Starting at 0x100 keeps index 0 from
// being null, which stands for an empty slot.
GO3dObjBC* Fake3d(uintptr_t i) { return reinterpret_cast<GO3dObjBC*>(0x100 + i * 16); }

TEST_F(GOMgrTest, RegisterAppendsToTheTypeListAndRegistersRunningObjects) {
    GOGameObj* a = MakeObj(kGOType_Zone, 1);
    // The last argument leaves this object stopped: it must show up in the type list but not in
    // the active list.
    GOGameObj* b = MakeObj(kGOType_Zone, 2, {}, false);
    GOGameObj* c = MakeObj(kGOType_Zone, 3);
    uint32_t zone = GOTypeIndex(kGOType_Zone);
    EXPECT_EQ(Mgr().GetObjCount(zone), 3u);
    EXPECT_EQ(Mgr().GetFirstObj(zone), a);
    EXPECT_EQ(a->mpNext, b);
    EXPECT_EQ(b->mpNext, c);
    // Active lists are pushed at the head.
    EXPECT_EQ(Mgr().GetFirstActive(zone), c);
    // The stopped object never entered this list, so the walk goes from the third object straight
    // to the first.
    EXPECT_EQ(c->GetNextActive(), a);
    EXPECT_EQ(a->GetNextActive(), nullptr);
    EXPECT_TRUE(b->GetFlags() & kGOFlag_InGOMgrList);
    EXPECT_FALSE(b->GetFlags() & kGOFlag_Registered);
    EXPECT_TRUE(Mgr().Validate());
}

TEST_F(GOMgrTest, ObjectOfAnUnknownTypeIsRefused) {
    GOGameObj* o = new GOGameObj(5, GameObjectTypes_e(300));
    Mgr().Register(o);
    EXPECT_FALSE(o->GetFlags() & kGOFlag_InGOMgrList);
    EXPECT_TRUE(Mgr().Validate());
    // A refused object is not taken over by the manager, so the test still has to delete it.
    delete o;
}

TEST_F(GOMgrTest, Names) {
    GOGameObj* light = MakeObj(kGOType_Light);
    GOGameObj* dying = MakeObj();
    // No kill pass runs in this test, so the object still exists and its handle still resolves.
    // Only its dying state can make the checked lookup reject it.
    dying->Kill();
    Mgr().SetObjectHandle(kGOType_Light, 0x111, light->GetHandle());
    Mgr().SetObjectHandle(kGOType_GameObj, 0x222, dying->GetHandle());
    Mgr().SetObjectHandle(kGOType_GameObj, 0x333, 0x7FFF0001u);  // a handle naming nothing
    // With check set, the stored handle must lead to a living object of the asked type. Without it
    // the handle comes back as stored: 0x111 asked for as a camera gives the invalid handle when
    // checked and the light's handle when not.
    struct Case {
        const char* name;
        GameObjectTypes_e type;
        unsigned crc;
        bool check;
        GameObjHandle want;
    } cases[] = {
        {"found", kGOType_Light, 0x111, true, light->GetHandle()},
        {"any type", kGOType_Any, 0x111, true, light->GetHandle()},
        {"other type, checked", kGOType_Camera, 0x111, true, kInvalidGameObjHandle},
        {"other type, unchecked", kGOType_Camera, 0x111, false, light->GetHandle()},
        {"dying object, checked", kGOType_Any, 0x222, true, kInvalidGameObjHandle},
        {"stale handle, checked", kGOType_Any, 0x333, true, kInvalidGameObjHandle},
        {"stale handle, unchecked", kGOType_Any, 0x333, false, 0x7FFF0001u},
        {"absent", kGOType_Any, 0x444, false, kInvalidGameObjHandle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Mgr().FindGameObjFromCRC(c.type, c.crc, c.check), c.want);
    }
    // Lookups that failed their check must leave the entries in place, so all three names are
    // still there.
    EXPECT_EQ(Mgr().GetNameCount(), 3u);
    // Removal returns the stored handle without asking whether it names an object. The second call
    // finds no entry and returns the invalid handle.
    EXPECT_EQ(Mgr().RemoveGameObjCRCEntry(0, 0x333), 0x7FFF0001u);
    EXPECT_EQ(Mgr().RemoveGameObjCRCEntry(0, 0x333), kInvalidGameObjHandle);
    EXPECT_FALSE(Mgr().RemoveGameObjCRCEntryOf(0x111, light->GetHandle() + 1)) << "entry of another handle stays";
    EXPECT_TRUE(Mgr().RemoveGameObjCRCEntryOf(0x111, light->GetHandle()));
    EXPECT_EQ(Mgr().GetNameCount(), 1u);
}

TEST_F(GOMgrTest, CopyIntoThePackages) {
    GOGameObj* src = MakeObj(kGOType_GameObj, 42);
    // Takes the handle before copying, so that the copy has one to record as its source.
    src->GetHandle();
    GOGameObj* listed = Mgr().Copy(src, nullptr, kScenePackage, true, false);
    ASSERT_NE(listed, nullptr);
    EXPECT_TRUE(listed->GetFlags() & kGOFlag_InGOMgrList);
    EXPECT_TRUE(listed->GetFlags() & kGOFlag_Registered) << "the source runs, so the copy runs";
    EXPECT_TRUE(listed->GetFlags() & kGOFlag_InitDone);
    EXPECT_TRUE(listed->GetFlags() & kGOFlag_PostInitDone);
    EXPECT_EQ(listed->GetCopiedFrom(), src->GetHandle());

    // A package not in the scene takes the copy; it is active but not updated.
    GOGameObj* held = Mgr().Copy(src, nullptr, kHeldPackage, false, false);
    ASSERT_NE(held, nullptr);
    EXPECT_FALSE(held->GetFlags() & kGOFlag_InGOMgrList);
    // Running depends on the object's own state, while registration also needs a place on the
    // manager's list, which this copy does not have.
    EXPECT_TRUE(held->IsRunning());
    EXPECT_FALSE(held->GetFlags() & kGOFlag_Registered);
    EXPECT_EQ(mpHeld->GetFirstGameObj(), held);

    // A package still loading gets Init but not PostInit.
    mpScene->AddStateFlags(kPackageState_Loading);
    GOGameObj* early = Mgr().Copy(src, nullptr, kScenePackage, true, false);
    EXPECT_TRUE(early->GetFlags() & kGOFlag_InitDone);
    EXPECT_FALSE(early->GetFlags() & kGOFlag_PostInitDone);
    mpScene->ClearStateFlags(kPackageState_Loading);
    EXPECT_TRUE(Mgr().Validate());
}

// The package index of a copy is checked: one that names no package fails with null instead
// of writing through an empty slot.
TEST_F(GOMgrTest, CopyIntoAMissingPackageFails) {
    GOGameObj* src = MakeObj();
    // The last index, 0xFFFF, is also what a newly constructed object reports before it is given a
    // package.
    struct Case {
        const char* name;
        unsigned index;
    } cases[] = {{"empty slot", 9}, {"index 4096", 4096}, {"index 0xFFFF", 0xFFFF}};
    // Taken before the failing copies, to show that none of them leaves a half-made object on the
    // list.
    uint32_t before = Mgr().GetObjCount(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a message logged by an earlier case would satisfy the check for the next
        // one.
        ClearLines();
        EXPECT_EQ(Mgr().Copy(src, nullptr, c.index, true, false), nullptr);
        EXPECT_FALSE(Lines("copy of").empty());
    }
    EXPECT_EQ(Mgr().Copy(nullptr, nullptr, kScenePackage, true, false), nullptr);
    EXPECT_EQ(Mgr().GetObjCount(0), before);
}

TEST_F(GOMgrTest, MemoryBlocks) {
    EXPECT_EQ(Mgr().MemoryAlloc(64, kMemHeap_Auto), 0u) << "no running logic: no owner";
    GOGameObj* o = MakeObj();
    GOGameObj* p = MakeObj();
    auto* logic = new GLLogicInstance;
    o->SetLogicInstance(logic);
    // From here to the pop, new blocks belong to the first object, the owner of this logic
    // instance.
    GLLogicMgrBC::PushLogicInstance(logic);
    // There is an owner now, so the size alone causes the refusal.
    EXPECT_EQ(Mgr().MemoryAlloc(0, kMemHeap_Auto), 0u);
    uint32_t a = Mgr().MemoryAlloc(100, kMemHeap_Auto);
    uint32_t b = Mgr().MemoryAlloc(40, kMemHeap_Auto);
    // The calls below name their block or owner themselves and need no running logic.
    GLLogicMgrBC::PopLogicInstance();
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_EQ(Mgr().MemoryGetSize(a), 100u);
    void* data = Mgr().MemoryGetData(a);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 16, 0u);
    std::memset(data, 0xAB, 100);
    EXPECT_EQ(o->GetMemoryBlockCount(), 2u);

    // The handle stays the same and only the owner changes. The kill further down proves it: the
    // block dies with its new owner, not with the object that allocated it.
    Mgr().MemoryChangeOwner(b, p);
    EXPECT_EQ(o->GetMemoryBlockCount(), 1u);
    EXPECT_EQ(p->GetMemoryBlockCount(), 1u);

    Mgr().MemoryFree(a);
    EXPECT_EQ(Mgr().MemoryGetData(a), nullptr);
    EXPECT_EQ(Mgr().MemoryGetSize(a), 0u);
    Mgr().MemoryFree(a);  // stale: nothing
    // The count went from 2 to 1 by the transfer and to 0 by the first free. The repeated free
    // must not lower it again.
    EXPECT_EQ(o->GetMemoryBlockCount(), 0u);

    // The owner's deletion frees its blocks.
    p->Kill();
    Mgr().ProcessKillRequests(false);
    EXPECT_EQ(Mgr().MemoryGetData(b), nullptr);
    EXPECT_EQ(Mgr().GetMemoryBlockCount(), 0u);
}

TEST_F(GOMgrTest, MemoryBlockTableIsBounded) {
    GOGameObj* o = MakeObj();
    auto* logic = new GLLogicInstance;
    o->SetLogicInstance(logic);
    GLLogicMgrBC::PushLogicInstance(logic);
    for (uint32_t i = 0; i < GOGameObjMgrBC::kMemoryBlockSlots; ++i) ASSERT_NE(Mgr().MemoryAlloc(16, kMemHeap_Auto), 0u);
    EXPECT_EQ(Mgr().MemoryAlloc(16, kMemHeap_Auto), 0u);
    GLLogicMgrBC::PopLogicInstance();
    // The refused allocation must not be counted against the owner.
    EXPECT_EQ(o->GetMemoryBlockCount(), GOGameObjMgrBC::kMemoryBlockSlots);
}

// Logic running on other threads (package loading threads) takes and frees blocks while the
// main thread reads them: the block table is locked.
TEST_F(GOMgrTest, MemoryBlocksFromSeveralThreads) {
    constexpr int kThreads = 2;
    std::vector<GOGameObj*> owners;
    std::vector<GLLogicInstance*> logics;
    // Each worker gets its own object and logic instance, all made before the first thread starts,
    // so the block table is what the workers share.
    for (int t = 0; t < kThreads; ++t) {
        owners.push_back(MakeObj());
        logics.push_back(new GLLogicInstance);
        owners.back()->SetLogicInstance(logics.back());
    }
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            GLLogicMgrBC::PushLogicInstance(logics[size_t(t)]);
            for (int r = 0; r < 500; ++r) {
                // Sizes run from 32 to 38 bytes, so a handle that led to the other worker's block
                // would often report a wrong size.
                uint32_t h = gpGameObjMgrPtr->MemoryAlloc(32 + uint32_t(r % 7), kMemHeap_Auto);
                if (h == 0 || gpGameObjMgrPtr->MemoryGetSize(h) != 32 + uint32_t(r % 7)) ++failures;
                // Rounds 0, 3, 6 up to 498 keep their block, which is 167 of 500. The table must
                // therefore have room for 334 kept blocks, plus one in use by each worker.
                if (r % 3) gpGameObjMgrPtr->MemoryFree(h);
            }
            GLLogicMgrBC::PopLogicInstance();
        });
    }
    // The results are ignored; the calls are there to read the table while the workers change it.
    // For i = 5 the value asked for is 0x00050001.
    for (int i = 0; i < 2000; ++i) Mgr().MemoryGetData(uint32_t(i % 64) << 16 | 1u);
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    uint32_t kept = 0;
    for (GOGameObj* o : owners) kept += o->GetMemoryBlockCount();
    EXPECT_EQ(kept, Mgr().GetMemoryBlockCount());
    EXPECT_EQ(kept, uint32_t(kThreads * 167));
}

TEST_F(GOMgrTest, PostPhysicList) {
    for (uintptr_t i = 0; i < GOGameObjMgrBC::kPostPhysicSlots; ++i) EXPECT_TRUE(Mgr().AddPostPhysicAnim(Fake3d(i)));
    // This succeeds although the list is full, so the search for an existing entry has to come
    // before the test for a free slot.
    EXPECT_TRUE(Mgr().AddPostPhysicAnim(Fake3d(3))) << "already listed";
    EXPECT_FALSE(Mgr().AddPostPhysicAnim(Fake3d(99))) << "the 17th";
    for (uintptr_t i = 3; i < GOGameObjMgrBC::kPostPhysicSlots; ++i) EXPECT_TRUE(Mgr().RemovePostPhysicAnim(Fake3d(i)));
    EXPECT_FALSE(Mgr().RemovePostPhysicAnim(Fake3d(99)));
    // Removing the first entry closes the gap and keeps the order: entries 1 and 2 move to
    // positions 0 and 1. Filling the hole with the last entry would swap them.
    EXPECT_TRUE(Mgr().RemovePostPhysicAnim(Fake3d(0)));
    EXPECT_EQ(Mgr().GetPostPhysicAnim(0), Fake3d(1));
    EXPECT_EQ(Mgr().GetPostPhysicAnim(1), Fake3d(2));
    EXPECT_EQ(Mgr().GetPostPhysicAnim(2), nullptr);
}

// A frame's held-object lists stop at 4,096 entries: the next object is refused (not held,
// so it can still be deleted), and running the list releases every held object.
TEST_F(GOMgrTest, HeldListIsBounded) {
    GOHeldObjList& list = Mgr().GetInstanceList();
    std::vector<GOGameObj*> objs;
    // The bound is inclusive, which makes one object more than the list can hold. None is
    // registered, so the test deletes them itself.
    for (uint32_t i = 0; i <= GOHeldObjList::kCapacity; ++i) objs.push_back(new GOGameObj(i, kGOType_3dObj));
    for (uint32_t i = 0; i < GOHeldObjList::kCapacity; ++i) ASSERT_TRUE(list.Hold(objs[i]));
    EXPECT_FALSE(list.Hold(objs.back()));
    EXPECT_FALSE(objs.back()->GetFlags() & kGOFlag_Held);
    EXPECT_FALSE(objs[0]->CanBeDeleted());
    uint32_t ran = 0;
    // The list keeps plain pointers, so it has to run, and so let go of the objects, before they
    // are deleted below.
    list.Run([&](GOGameObj*) { ++ran; });
    EXPECT_EQ(ran, GOHeldObjList::kCapacity);
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_TRUE(objs[0]->CanBeDeleted());
    for (GOGameObj* o : objs) delete o;
}

}  // namespace
