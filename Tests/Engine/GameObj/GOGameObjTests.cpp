// The game object base: frames and parenting, flags, activation and registration, the physics
// primitive group across registrations, kills, copies, distances and destruction.
#include <cfloat>
#include <cmath>

#include "Engine/GameObj/GOAutoDeactivationMgr.h"
#include "Engine/Physic/PSPhysicMgr.h"
#include "Engine/Physic/PSPrimGroup.h"
#include "GOTestWorld.h"

namespace {

// Takes single objects through changes of state and compares their flags, links and matrices with
// what the manager, package, logic instance and primitive group report. An object that is active
// and in range is running; a running object on the manager's list is registered, and its logic and
// primitive group follow that registration. Deletion takes two steps, with Kill marking the object
// and ProcessKillRequests destroying it, so the pass must run before a test looks at the remains.
// Objects built with new and never handed to the manager or a package are deleted by the test.
class GOGameObjTest : public GOTestWorld {};

// Row 3 holds the translation, which fits the local-times-parent order of multiplication used in
// the chain test.
BUMatrix Transform(float yaw, const BUVector3& pos) {
    BUMatrix m;
    m.SetIdentity();
    m.SetYawPitchRoll(yaw, 0.0f, 0.0f);
    m.SetRow(3, pos);
    return m;
}

// The tolerance is absolute and applies to each element. For a translation near 10 it allows about
// ten steps of float rounding, enough for products built along different paths.
void ExpectNear(const BUMatrix& a, const BUMatrix& b) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], 1e-5f) << "row " << r << " col " << c;
}

// Walks the list instead of trusting the registered flag, so a flag and a list that disagree are
// caught. An empty list gives false.
bool IsActive(const GOGameObj* o, uint32_t typeIndex) {
    for (GOGameObj* a = gpGameObjMgrPtr->GetFirstActive(typeIndex); a; a = a->GetNextActive())
        if (a == o) return true;
    return false;
}

TEST_F(GOGameObjTest, ConstructionDefaults) {
    GOGameObj* o = new GOGameObj(0x1234, kGOType_Light);
    EXPECT_EQ(o->GetType(), kGOType_Light);
    EXPECT_EQ(o->GetTypeIndex(), 3u);
    EXPECT_EQ(o->GetFlags(), 0u);
    EXPECT_EQ(o->GetTimeScale(), 1.0f);
    EXPECT_EQ(o->GetBoneIndex(), 255u);
    EXPECT_EQ(o->GetPackageIndex(), 0xFFFFu);
    EXPECT_EQ(o->GetPauseMask(), 0xFFFFFFFFu);
    // Reads the handle without taking one; GetHandle would assign a handle here and hide the
    // default.
    EXPECT_EQ(o->GetCachedHandle(), kInvalidGameObjHandle);
    // All bits set means that the object has no name.
    EXPECT_EQ(o->GetNameCRC(), 0xFFFFFFFFu);
    EXPECT_EQ(o->GetCopiedFrom(), kInvalidGameObjHandle);
    EXPECT_EQ(o->GetConstructorIdentifier(), 0x1234u);
    EXPECT_EQ(o->GetDeactivationDistance(), FLT_MAX);
    EXPECT_EQ(o->GetPhysicDistance(), FLT_MAX);
    BUMatrix id;
    id.SetIdentity();
    ExpectNear(o->GetWorldMatrix(), id);
    EXPECT_EQ(o->GetScale(), BUVector3(1, 1, 1));
    delete o;
}

TEST_F(GOGameObjTest, HandleIsTakenOnceAndReleasedByTheDestructor) {
    GOGameObj* o = new GOGameObj(1, kGOType_GameObj);
    GameObjHandle h = o->GetHandle();
    EXPECT_NE(h, 0u);
    EXPECT_EQ(o->GetHandle(), h);
    EXPECT_EQ(GOGameObjMgrBC::GetObj(h, nullptr, nullptr, kGOType_Any), o);
    // The object was never registered, so giving the handle back has to be the work of the
    // destructor and not of the manager's kill pass.
    delete o;
    EXPECT_EQ(GOGameObjMgrBC::GetObj(h, nullptr, nullptr, kGOType_Any), nullptr);
}

TEST_F(GOGameObjTest, WorldIsLocalTimesParentDownAChain) {
    GOGameObj* a = MakeObj();
    GOGameObj* b = MakeObj();
    GOGameObj* c = MakeObj();
    BUMatrix la = Transform(0.5f, BUVector3(10, 0, 0));
    BUMatrix lb = Transform(-1.0f, BUVector3(0, 2, 3));
    BUMatrix lc = Transform(2.0f, BUVector3(1, 1, -4));
    // Each object is placed while it has no parent, so its matrix is local and world at once.
    // AddChild then has to keep the local matrix and derive a new world matrix from it.
    a->SetPos(la, true, true, false);
    b->SetPos(lb, true, true, false);
    c->SetPos(lc, true, true, false);
    a->AddChild(b);
    b->AddChild(c);
    BUMatrix wb, wc;
    // Multiply writes into its first argument: the child's world is its local matrix times the
    // parent's world. The grandchild's line uses this result, so the order of the two matters.
    lb.Multiply(wb, la);
    lc.Multiply(wc, wb);
    ExpectNear(b->GetWorldMatrix(), wb);
    ExpectNear(c->GetWorldMatrix(), wc);
    EXPECT_EQ(c->GetParent(), b);
    EXPECT_EQ(a->GetFirstChild(), b);

    // Moving the root moves the whole chain.
    BUMatrix la2 = Transform(-0.25f, BUVector3(-3, 7, 1));
    // Only the root is set. The expected values below reuse the unchanged local matrices of the
    // two objects under it.
    a->SetPos(la2, true, true, false);
    lb.Multiply(wb, la2);
    lc.Multiply(wc, wb);
    ExpectNear(c->GetWorldMatrix(), wc);

    // Leaving the parent keeps the world placement.
    BUMatrix before = c->GetWorldMatrix();
    c->LeaveParent();
    EXPECT_EQ(c->GetParent(), nullptr);
    EXPECT_EQ(b->GetFirstChild(), nullptr);
    ExpectNear(c->GetWorldMatrix(), before);
    // With no parent left, the old world matrix has to become the local one. This is the reverse
    // of AddChild, which keeps the local matrix and lets the world change.
    ExpectNear(c->GetLocalMatrix(), before);
}

TEST_F(GOGameObjTest, ParentingEdgeCases) {
    GOGameObj* a = MakeObj();
    GOGameObj* b = MakeObj();
    GOGameObj* c = MakeObj();
    a->AddChild(b);
    b->AddChild(c);
    a->AddChild(a);
    EXPECT_EQ(a->GetParent(), nullptr) << "an object is not its own child";
    // The root is two levels above this object. Accepting the call would close a loop, and a walk
    // up or down the hierarchy would never end.
    c->AddChild(a);
    EXPECT_EQ(a->GetParent(), nullptr) << "an ancestor cannot hang below its descendant";
    // Moving a child to another parent takes it out of the first parent's list.
    a->AddChild(c);
    EXPECT_EQ(c->GetParent(), a);
    EXPECT_EQ(b->GetFirstChild(), nullptr);
    int n = 0;
    for (GOGameObj* k = a->GetFirstChild(); k; k = k->GetNextSibling()) ++n;
    EXPECT_EQ(n, 2);
    // Deleting a parent frees its children where they are.
    SetPosition(a, BUVector3(5, 0, 0));
    BUVector3 cw = c->GetWorldPosition();
    a->Kill();
    Mgr().ProcessKillRequests(false);
    EXPECT_EQ(c->GetParent(), nullptr);
    // Compared exactly, because the child must keep its placement, including the shift it got from
    // the parent, and not fall back to its local position.
    EXPECT_EQ(c->GetWorldPosition(), cw);
    EXPECT_TRUE(Mgr().Validate());
}

TEST_F(GOGameObjTest, SetFlagsKeepsItsProtectedBits) {
    GOGameObj* o = MakeObj();
    o->AddFlags(kGOFlag_NotifyUpdateFrame | kGOFlag_DiscardableByFlag | kGOFlag_InitDone);
    // Only the protected part of the current flags is remembered; whatever else is set must be
    // gone after SetFlags(0).
    uint32_t kept = o->GetFlags() & kGOFlag_KeptBySetFlags;
    o->SetFlags(0);
    EXPECT_EQ(o->GetFlags(), kept);
    // Registration follows this bit together with the active one, so a plain flag write must not
    // drop it behind the manager's back.
    EXPECT_TRUE(o->GetFlags() & kGOFlag_InRange);
    o->SetFlags(kGOFlag_Paused);
    EXPECT_EQ(o->GetFlags(), kept | kGOFlag_Paused);
}

TEST_F(GOGameObjTest, ActivationTransitionsRegisterAndUnregister) {
    GOGameObj* o = MakeObj(kGOType_GameObj, 0, BUVector3(0, 0, 0), false);
    EXPECT_FALSE(IsActive(o, 0));
    // The steps run on one object, each from the state the last one left, so their order matters.
    // The registered column is true exactly where active and inRange both are; for example, going
    // out of range keeps active but ends the registration.
    struct Step {
        const char* name;
        void (*op)(GOGameObj*);
        bool active, inRange, registered;
    } steps[] = {
        {"in range only", [](GOGameObj* x) { x->SetActiveFlags(false, true); }, false, true, false},
        {"both", [](GOGameObj* x) { x->SetActiveFlags(true, true); }, true, true, true},
        {"auto-deactivation", [](GOGameObj* x) { x->SetActiveFlags(true, false); }, true, false, false},
        {"activate sets in range", [](GOGameObj* x) { x->Activate(); }, true, true, true},
        {"deactivate clears both", [](GOGameObj* x) { x->DeActivate(false); }, false, false, false},
        {"deactivate again", [](GOGameObj* x) { x->DeActivate(true); }, false, false, false},
        {"activate from off", [](GOGameObj* x) { x->Activate(); }, true, true, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.op(o);
        EXPECT_EQ((o->GetFlags() & kGOFlag_Active) != 0, s.active);
        EXPECT_EQ((o->GetFlags() & kGOFlag_InRange) != 0, s.inRange);
        EXPECT_EQ((o->GetFlags() & kGOFlag_Registered) != 0, s.registered);
        // The flag and the list must change together, and the second deactivation in a row must
        // not disturb either.
        EXPECT_EQ(IsActive(o, 0), s.registered);
        EXPECT_TRUE(Mgr().Validate());
    }
}

TEST_F(GOGameObjTest, UnlistedObjectDoesNotRegister) {
    GOGameObj* o = new GOGameObj(0, kGOType_GameObj);
    o->Activate();
    EXPECT_TRUE(o->IsRunning());
    EXPECT_FALSE(o->GetFlags() & kGOFlag_Registered);
    EXPECT_FALSE(IsActive(o, 0));
    delete o;
}

TEST_F(GOGameObjTest, LogicFollowsRegistrationAndDefersWhenOutOfRange) {
    GOGameObj* o = MakeObj(kGOType_GameObj, 0, BUVector3(0, 0, 0), false);
    auto* logic = new GLLogicInstance;
    o->SetLogicInstance(logic);
    EXPECT_EQ(logic->GetOwner(), o);
    o->Activate();
    EXPECT_TRUE(logic->GetFlags() & kLogicFlag_Registered);
    // Clears only the range bit. The logic is unregistered, but its exit is put off so that it can
    // go on from the same states when the object comes back.
    o->SetActiveFlags(true, false);
    EXPECT_FALSE(logic->GetFlags() & kLogicFlag_Registered);
    EXPECT_TRUE(logic->GetFlags() & kLogicFlag_ExitDeferred) << "out of range keeps the states";
    o->Activate();
    // This clears the active bit as well, which sets it apart from merely leaving the range, so no
    // exit may stay pending.
    o->DeActivate(false);
    EXPECT_FALSE(logic->GetFlags() & kLogicFlag_ExitDeferred) << "a real deactivation exits them";
}

// An object switched off and on again keeps its physics primitives: Unregister only takes the
// group out of the simulation, and the destructor deletes it.
TEST_F(GOGameObjTest, PrimitiveGroupSurvivesUnregister) {
    GOGameObj* o = MakeObj(kGOType_GameObj, 0, BUVector3(0, 0, 0), false);
    auto* group = new PSPrimGroup;
    // Set while the object is off, so the registration seen below comes from Activate and not from
    // attaching the group.
    o->SetPrimGroup(group);
    o->Activate();
    EXPECT_TRUE(group->IsRegistered());
    o->DeActivate(false);
    // Stops the test on failure, because the next line would otherwise read through a pointer to a
    // group that may be deleted.
    ASSERT_EQ(o->GetPrimGroup(), group);
    EXPECT_FALSE(group->IsRegistered());
    o->Activate();
    EXPECT_EQ(o->GetPrimGroup(), group);
    EXPECT_TRUE(group->IsRegistered());
    // Going out of range is the second way to unregister, and it must spare the group just as
    // DeActivate does.
    o->SetActiveFlags(true, false);
    EXPECT_EQ(o->GetPrimGroup(), group);
    EXPECT_FALSE(group->IsRegistered());
    // Deleted with the object (the sanitizer build reports a leak otherwise).
    o->Kill();
    Mgr().ProcessKillRequests(false);
}

TEST_F(GOGameObjTest, ReleasePhysicPrimsDeletesTheGroup) {
    GOGameObj* o = MakeObj();
    o->SetPrimGroup(new PSPrimGroup);
    // Unlike switching the object off, this gives the group up for good, so a later activation has
    // no primitives to bring back.
    o->ReleasePhysicPrims(true);
    EXPECT_EQ(o->GetPrimGroup(), nullptr);
}

TEST_F(GOGameObjTest, AdjustDeltaT) {
    // The time step passed in already contains the global scale, so the plain case gives 0.1 * 1 *
    // 0.5 = 0.05 and the global 2.0 plays no part. Ignoring the global scale means dividing it out
    // again: 0.1 / 0.5 = 0.2. With both ignored and an own scale of 3 the result is 0.1 / 0.5 * 3
    // = 0.6, and the package scale of 0 must not stop the object.
    struct Case {
        const char* name;
        float own;
        uint32_t flags;
        float global, package, want;
    } cases[] = {
        {"plain", 1.0f, 0, 2.0f, 0.5f, 0.05f},
        {"own scale", 2.0f, 0, 1.0f, 1.0f, 0.2f},
        {"ignores package", 1.0f, kGOFlag_NoPackageTimeScale, 1.0f, 0.25f, 0.1f},
        {"ignores global", 1.0f, kGOFlag_NoGlobalTimeScale, 0.5f, 1.0f, 0.2f},
        {"both ignored", 3.0f, kGOFlag_NoGlobalTimeScale | kGOFlag_NoPackageTimeScale, 0.5f, 0.0f, 0.6f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case keeps flags and scales from carrying over. It is never
        // registered, so it can live on the stack.
        GOGameObj o(0, kGOType_GameObj);
        o.SetTimeScale(c.own);
        o.AddFlags(c.flags);
        EXPECT_FLOAT_EQ(o.AdjustDeltaT(0.1f, c.global, c.package), c.want);
    }
}

TEST_F(GOGameObjTest, InitAndPostInitRunOnceEvenWithoutLogic) {
    GOGameObj* o = MakeObj();
    o->Init();
    o->PostInit();
    EXPECT_TRUE(o->GetFlags() & kGOFlag_InitDone);
    EXPECT_TRUE(o->GetFlags() & kGOFlag_PostInitDone);
    // The bit is the record that Init has run; losing it in a flag write would let Init run a
    // second time.
    o->SetFlags(0);
    EXPECT_TRUE(o->GetFlags() & kGOFlag_InitDone) << "SetFlags keeps the Init bit";
}

TEST_F(GOGameObjTest, DistancesDecideAutoDeactivationMembership) {
    GOAutoDeactivationMgr* ad = Mgr().GetAutoDeactivationMgr();
    GOGameObj* never = MakeObj();
    EXPECT_FALSE(ad->Contains(never)) << "both distances never: not taken part";
    GOGameObj* o = MakeObj();
    // The first distance is for deactivation and the second for physics. One real distance is
    // enough to take part, and the 0 is stored as FLT_MAX.
    o->SetDeactivableDistances(GODeactivableDistances{20.0f, 0.0f});
    EXPECT_TRUE(ad->Contains(o));
    EXPECT_EQ(o->GetPhysicDistance(), FLT_MAX) << "0 means never";
    o->SetDeactivableDistances(GODeactivableDistances{0.0f, 0.0f});
    EXPECT_FALSE(ad->Contains(o));
    o->SetDeactivableDistances(GODeactivableDistances{0.0f, 8.0f});
    // Membership also needs a place on the manager's list: leaving that list ends it, and coming
    // back restores it from the distances still stored.
    o->SetInGOMgrList(false);
    EXPECT_FALSE(ad->Contains(o));
    o->SetInGOMgrList(true);
    EXPECT_TRUE(ad->Contains(o));
    // A killed object leaves the list with the kill pass.
    o->Kill();
    Mgr().ProcessKillRequests(false);
    // Removed entries stay in the count until the auto-deactivation pass drops them, so an update
    // has to run before the count is read. A time step of zero is enough.
    Mgr().Update(0.0f);
    EXPECT_EQ(ad->GetCount(), 0u);
}

TEST_F(GOGameObjTest, KillTwiceQueuesOnceAndTellsTheLogic) {
    GOGameObj* o = MakeObj();
    auto* logic = new GLLogicInstance;
    o->SetLogicInstance(logic);
    o->Kill();
    // The object is already dying, so this call must add nothing; a second request would send the
    // kill pass to an object it has just deleted.
    o->Kill();
    EXPECT_TRUE(o->IsDying());
    EXPECT_TRUE(logic->GetFlags() & kLogicFlag_Killed);
    EXPECT_EQ(Mgr().GetKillRequestCount(), 1u);
}

TEST_F(GOGameObjTest, KillOfAnObjectItsPackageHoldsIsNotQueued) {
    GOGameObj* o = new GOGameObj(0, kGOType_GameObj);
    // The object goes on the package's own list and never on the manager's. Kill then only marks
    // it, and the manager's kill pass has nothing to do for it.
    o->SetPackageIndex(kHeldPackage);
    mpHeld->AddGameObj(o);
    o->Kill();
    EXPECT_TRUE(o->IsDying());
    EXPECT_EQ(Mgr().GetKillRequestCount(), 0u);
}

TEST_F(GOGameObjTest, CopyKeepsPlacementAndNamesItsSource) {
    GOGameObj* parent = MakeObj();
    // With the parent away from the origin, the source's local and world matrices differ, so a
    // copy that mixed them up would fail.
    SetPosition(parent, BUVector3(0, 10, 0));
    // Nothing from here to the first copy may call GetHandle on this object, because the first
    // call takes a handle and the copy is expected to find none.
    GOGameObj* src = new GOGameObj(77, kGOType_GameObj);
    src->SetPackageIndex(kScenePackage);
    parent->AddChild(src);
    SetPosition(src, BUVector3(1, 2, 3));
    src->SetPauseMask(0x6);
    src->SetDeactivableDistances(GODeactivableDistances{30.0f, 0.0f});
    gpGameObjMgrPtr->Register(src);

    // No handle was ever taken: the copy is copied from "none".
    GOGameObj* c1 = src->Copy(nullptr, false, kScenePackage, nullptr);
    ASSERT_NE(c1, nullptr);
    EXPECT_EQ(c1->GetCopiedFrom(), kInvalidGameObjHandle);
    EXPECT_EQ(c1->GetConstructorIdentifier(), 77u);
    EXPECT_EQ(c1->GetPauseMask(), 0x6u);
    EXPECT_EQ(c1->GetDeactivationDistance(), 30.0f);
    EXPECT_EQ(c1->GetParent(), parent);
    ExpectNear(c1->GetLocalMatrix(), src->GetLocalMatrix());
    ExpectNear(c1->GetWorldMatrix(), src->GetWorldMatrix());
    EXPECT_EQ(c1->GetNameCRC(), 0xFFFFFFFFu) << "a copy gets no name";
    // A copy made by the object itself is left to the caller to delete, whereas the manager's Copy
    // can put it on its list.
    delete c1;

    GameObjHandle h = src->GetHandle();
    GOGameObj* c2 = src->Copy(nullptr, false, kScenePackage, nullptr);
    EXPECT_EQ(c2->GetCopiedFrom(), h);
    delete c2;
}

// Two objects loaded under one name: the later one owns the entry, and deleting the earlier
// one must not take the entry away from it.
TEST_F(GOGameObjTest, DestroyingAnObjectLeavesANewerNameEntryAlone) {
    constexpr uint32_t kName = 0xCAFEF00Du;
    GOGameObj* first = MakeObj();
    first->SetNameCRC(kName);
    // The name is stored twice: SetNameCRC puts it on the object, and this call makes the table
    // entry that lookups use. The object needs its own copy to find that entry when it is
    // destroyed.
    Mgr().SetObjectHandle(kGOType_GameObj, kName, first->GetHandle());
    GOGameObj* second = MakeObj();
    second->SetNameCRC(kName);
    // Replaces the entry, so the name now leads to the second object while the first still carries
    // the same name.
    Mgr().SetObjectHandle(kGOType_GameObj, kName, second->GetHandle());
    EXPECT_EQ(Mgr().FindGameObjFromCRC(kGOType_GameObj, kName, true), second->GetHandle());

    first->Kill();
    Mgr().ProcessKillRequests(false);
    // A match by name alone would have removed this entry with the first object. The handle has to
    // match too, and it is the second object's.
    EXPECT_EQ(Mgr().FindGameObjFromCRC(kGOType_GameObj, kName, true), second->GetHandle());

    // The owner of the entry removes it when it goes.
    GameObjHandle h2 = second->GetHandle();
    second->Kill();
    Mgr().ProcessKillRequests(false);
    // Asked without the check on purpose: a checked lookup would also fail on a leftover entry
    // with a dead handle, while this one would return that handle.
    EXPECT_EQ(Mgr().FindGameObjFromCRC(kGOType_Any, kName, false), kInvalidGameObjHandle);
    EXPECT_EQ(GOGameObjMgrBC::GetObj(h2, nullptr, nullptr, kGOType_Any), nullptr);
}

TEST_F(GOGameObjTest, CanBeDeletedWaitsForHeldUpdatesAndPendingMessages) {
    GOGameObj* o = MakeObj();
    EXPECT_TRUE(o->CanBeDeleted());
    // A pending message alone is enough to hold back deletion, and the count has to return to zero
    // before the object may go.
    o->IncPendingMessageCount();
    EXPECT_FALSE(o->CanBeDeleted());
    o->DecPendingMessageCount();
    // The flag is set by hand in place of a held-object list, to show that it blocks deletion
    // without any message pending.
    o->AddFlags(kGOFlag_Held);
    EXPECT_FALSE(o->CanBeDeleted());
    o->RemoveFlags(kGOFlag_Held);
    EXPECT_TRUE(o->CanBeDeleted());
}

TEST_F(GOGameObjTest, PackagePauseFollowsTheMask) {
    GOGameObj* a = MakeObj();
    GOGameObj* b = MakeObj();
    a->SetPauseMask(0x1);
    b->SetPauseMask(0x2);
    // An object is paused when its mask shares a bit with the given one: 0x1 and 0x2 share none,
    // so the first goes on, while 0x2 matches the second.
    Mgr().PauseAllPackageObjs(kScenePackage, 0x2);
    EXPECT_FALSE(a->GetFlags() & kGOFlag_PackagePaused);
    EXPECT_TRUE(b->GetFlags() & kGOFlag_PackagePaused);
    // A mask of zero matches no object, so the same call also serves to resume: it clears the
    // pause it set before.
    Mgr().PauseAllPackageObjs(kScenePackage, 0);
    EXPECT_FALSE(b->GetFlags() & kGOFlag_PackagePaused);
}

}  // namespace
