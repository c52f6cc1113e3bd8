// The motion trail manager: object slots and their high mark, game-made trails, copies that
// follow their source, refused bone indices, per-trail steps and the slot setters.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "Engine/GameObj/GO3dObj.h"
#include "Engine/GameObj/GO3dObjTestWorld.h"
#include "Engine/Graphics/3ds/GRCmdBuffer.h"
#include "Engine/Graphics/3ds/GRCmdBufferMgr.h"
#include "Engine/Graphics/3ds/GRMainCamera.h"
#include "Engine/Graphics/3ds/GRRenderMotionTrail.h"
#include "Engine/Graphics/3ds/GRTransparencyList.h"
#include "Engine/Graphics/GRFxManagers.h"
#include "Engine/Graphics/GRMotionTrailMgrBC.h"
#include "Engine/Resources/RZMotionTrail.h"
#include "Support/ChunkBytes.h"
#include "Tools/Lib/PakWriter/PakWriter.h"
#include "Tools/Lib/TexResFixtures/TexResFixtures.h"

namespace {

constexpr uint32_t kMtTrailLib = 36;

// Sets up one trail definition, a hierarchy with its geometry, and a manager of its own, mMgr. The
// game's published manager, gpMotionTrailMgrPtr, is a separate one: trails added through a GO3dObj
// go there and are not moved on by Frame.
class MotionTrailMgrTest : public GO3dObjTestWorld {
protected:
    void SetUp() override {
        GO3dObjTestWorld::SetUp();
        // The trails take their frame number from the test, which has to raise it before each
        // update; Frame does this for mMgr.
        GRMotionTrailBC::sbUseTestFrame = true;
        GRMotionTrailBC::suiTestFrame = 1;
        tools::PakTrail t;
        // Ten samples a second match the 0.1 s default step of Frame, so one Frame makes one
        // sample. With one subdivision a new sample adds two frames to the trail: one in between
        // and its own.
        t.duration = 0.5f;
        t.rate = 10;
        t.subdivisions = 1;
        t.values[0] = 0.0f;
        mpDef = Load<RZMotionTrail>(kMtTrailLib, kRes_MotionTrail, "Trail", tools::TrailBody(t));
        ASSERT_NE(mpDef, nullptr);
        mhDef = mpDef->GetHandle();
        mpArm = Hierarchy("Arm", tools::SampleArm());
        mpArmMesh = Geometry("ArmMesh", tools::SampleArmGeometry());
        mMgr.reset(new GRMotionTrailMgrBC());
    }
    void TearDown() override {
        // The manager goes first: its slots refer to the owners, and its trails hold references to
        // the definition that the base class set up.
        mMgr.reset();
        for (GO3dObj* o : mOwners) delete o;
        mOwners.clear();
        GRMotionTrailBC::sbUseTestFrame = false;
        GO3dObjTestWorld::TearDown();
    }
    // Makes an object that the fixture owns and deletes in TearDown, so tests must not delete it.
    // With bones false it has no hierarchy, the case in which the manager gives it no trails.
    GO3dObj* Owner(uint32_t id, const BUVector3& at, bool bones = true) {
        GO3dObj* o = new GO3dObj(id);
        o->SetPackageIndex(kScenePackage);
        o->GetHandle();
        o->AddFlags(kGOFlag_Running | kGOFlag_Registered);
        if (bones) {
            EXPECT_TRUE(o->AllocateGeometryHierarchy(mpArmMesh, mpArm));
        }
        Place(o, at);
        mOwners.push_back(o);
        return o;
    }
    // Starts from the identity each time, so any earlier rotation is lost and the translation in
    // row 3 is all that remains. UpdateFrame follows SetPos, so the object's frame is brought up
    // to date before the trails are updated.
    static void Place(GO3dObj* o, const BUVector3& at) {
        BUMatrix m;
        m.SetIdentity();
        m.SetRow(3, at);
        o->SetPos(m, true, true, false);
        o->UpdateFrame();
    }
    // A valid description with one point, one unit above the given bone. Flag 1 alone gives a
    // plain trail that starts enabled; adding 2 makes it follow the owner's animation. Tests
    // change single fields from here.
    GRMotionTrailLoadInfo Record(uint32_t bone = 0, uint32_t flags = 1) const {
        GRMotionTrailLoadInfo r;
        r.uiFlags = flags;
        r.hDefinition = mhDef;
        r.fWidth = 0.2f;
        r.uiPointCount = 1;
        r.auiBones[0] = bone;
        r.avOffsets[0] = BUVector3(0.0f, 1.0f, 0.0f);
        return r;
    }
    // An animated owner at the origin with one trail of the definition in the published manager.
    GO3dObj* AnimatedOwner(const RZMotionTrail* def) {
        // Goes through the object's own AddMotionTrails, so the trail does not show up in mMgr.
        // Tests that use this raise the frame number and update the published manager themselves.
        GO3dObj* o = Owner(1, BUVector3(0, 0, 0));
        o->SetAnimated(true);
        GRMotionTrailLoadInfo r = Record();
        r.hDefinition = def->GetHandle();
        o->AddMotionTrails(1, &r, nullptr);
        return o;
    }
    // The number is raised before the update so that the manager sees a new frame at each call.
    void Frame(float step = 0.1f) {
        ++GRMotionTrailBC::suiTestFrame;
        mMgr->Update(step);
    }

    RZMotionTrail* mpDef = nullptr;
    ResourceHandle mhDef = kInvalidResourceHandle;
    RZHierarchy* mpArm = nullptr;
    RZGeometry* mpArmMesh = nullptr;
    std::unique_ptr<GRMotionTrailMgrBC> mMgr;
    // Owning pointers, deleted in TearDown after the manager that refers to them.
    std::vector<GO3dObj*> mOwners;
};


TEST_F(MotionTrailMgrTest, ObjectSlotHighMark) {
    GO3dObj* a = Owner(1, BUVector3(0, 0, 0), false);
    struct Case {
        const char* name;
        std::vector<int> removals;
        uint32_t mark;
    };
    // Each case starts with three filled slots and a mark of 3. The mark moves only when the last
    // slot goes, and then passes over empty slots below: removing 1 leaves it at 3, and removing 2
    // after that takes it down to 1. It stops at 1 even when slot 0 is empty, as the third case
    // shows.
    const Case cases[] = {
        {"removing the last lowers the mark", {2}, 2},
        {"removing 1 then 2", {1, 2}, 1},
        {"removing 0, 1 and 2 keeps 1", {0, 1, 2}, 1},
        {"removing a middle slot", {1}, 3},
        {"invalid slots do nothing", {-1, 2048, 5000}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GRMotionTrailMgrBC m;
        // The same object may fill several slots; the manager hands them out in rising order
        // without looking for duplicates.
        for (int i = 0; i < 3; ++i) ASSERT_EQ(m.Add3dObjHandle(a), i);
        for (int s : c.removals) m.Remove3dObjHandle(s);
        EXPECT_EQ(m.GetObjHighMark(), c.mark);
    }
    GRMotionTrailMgrBC m;
    // Removing from a manager that has had no object must leave it unchanged, so that the next
    // object still gets slot 0.
    m.Remove3dObjHandle(0);
    EXPECT_EQ(m.Add3dObjHandle(a), 0);
    m.Remove3dObjHandle(0);
    EXPECT_EQ(m.GetObjHighMark(), 1u);
}

TEST_F(MotionTrailMgrTest, GameMadeTrailSlotsAreCheckedAndFreedAtShutdown) {
    const int before = mpDef->GetRefCount();
    // There are 256 slots, and each trail takes one reference on the definition as it is created.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(mMgr->CreateNewGLTrail(mhDef, 0.3f), i);
    EXPECT_EQ(mpDef->GetRefCount(), before + 256);
    // A full table answers -1, and the definition's count must stay the same: a reference taken
    // before the slot search and not given back would show here.
    EXPECT_EQ(mMgr->CreateNewGLTrail(mhDef, 0.3f), -1);
    EXPECT_EQ(mpDef->GetRefCount(), before + 256);
    EXPECT_EQ(mMgr->CreateNewGLTrail(kInvalidResourceHandle, 0.3f), -1);
    // Not the invalid handle, but one that names no loaded definition; it is refused in the same
    // way.
    EXPECT_EQ(mMgr->CreateNewGLTrail(0x12345678u, 0.3f), -1);
    // Slots beyond the table are refused, not indexed.
    mMgr->DestroyGLTrail(256);
    mMgr->DestroyGLTrail(0xFFFFFFFFu);
    EXPECT_EQ(mMgr->GetGLTrail(256), nullptr);
    EXPECT_EQ(mMgr->GetGLTrail(100000), nullptr);
    // Freeing a slot in the middle leaves the high mark alone. Freeing 255 and then 254 lowers it
    // by one each time, because the slot below is still in use.
    mMgr->DestroyGLTrail(3);
    EXPECT_EQ(mMgr->GetGLTrail(3), nullptr);
    EXPECT_EQ(mMgr->GetGLHighMark(), 256u);
    mMgr->DestroyGLTrail(255);
    EXPECT_EQ(mMgr->GetGLHighMark(), 255u);
    mMgr->DestroyGLTrail(254);
    EXPECT_EQ(mMgr->GetGLHighMark(), 254u);
    // The manager's end destroys the game-made trails it still holds.
    mMgr.reset();
    EXPECT_EQ(mpDef->GetRefCount(), before);
}

TEST_F(MotionTrailMgrTest, GameMadeTrailGrowsWhileFedAndFadesAfterItsLife) {
    const int slot = mMgr->CreateNewGLTrail(mhDef, 0.3f);
    ASSERT_GE(slot, 0);
    GRMotionTrailBC* t = mMgr->GetGLTrail(unsigned(slot));
    // One position and one frame per round. The points are one unit apart along x from 0 to 4,
    // which gives the length of 4 checked below.
    for (int i = 0; i < 5; ++i) {
        t->AddGLPosition(BUVector3(float(i), 0, 0));
        Frame();
    }
    EXPECT_EQ(t->mFrames.GetLiveCount(), 1u + 4u * 2u);  // first sample alone, then 2 per sample
    EXPECT_GT(t->muiVertexCount, 0u);
    EXPECT_NEAR(t->GetLength(), 4.0f, 1e-4f);
    // Eight steps of 0.1 s are longer than the definition's duration of 0.5 s, so even the newest
    // frame has aged out and no vertices remain.
    for (int i = 0; i < 8; ++i) Frame();  // no new position: frames age away
    EXPECT_EQ(t->muiVertexCount, 0u);
    EXPECT_TRUE(t->mFrames.Validate());
}

TEST_F(MotionTrailMgrTest, CopiesFollowTheirSourceAndAreDetachedWhenItGoes) {
    GO3dObj* src = Owner(1, BUVector3(0, 0, 0));
    GO3dObj* dst = Owner(2, BUVector3(10, 0, 5));
    const int s = mMgr->Add3dObjHandle(src);
    const int d = mMgr->Add3dObjHandle(dst);
    const GRMotionTrailLoadInfo rec = Record();
    mMgr->AddMotionTrails(s, 1, &rec);
    // The destination slot comes first, then the source.
    mMgr->CopyMotionTrails(d, s);
    ASSERT_EQ(mMgr->GetMotionTrailCount(d), 1u);
    GRMotionTrail* source = mMgr->GetMotionTrail(s, 0);
    GRMotionTrail* copy = mMgr->GetMotionTrail(d, 0);
    EXPECT_TRUE(copy->IsCopy());
    EXPECT_EQ(copy->GetSource(), source);
    EXPECT_EQ(source->GetCopyCount(), 1);
    // The source ends at 9 * 0.5 = 4.5 on x; the box comparison below depends on that number.
    for (int i = 0; i < 10; ++i) {
        Place(src, BUVector3(float(i) * 0.5f, 0, 0));
        Frame();
    }
    ASSERT_GT(source->mFrames.GetLiveCount(), 2u);
    EXPECT_EQ(copy->mFrames.Frames(), nullptr);  // a copy never simulates
    // The boxes are compared through the owners' places: the copy's centre is the source's moved
    // by 10 - 4.5 = 5.5 on x and 5 on z. Neither owner is rotated, so the half size has to stay
    // the same.
    const GRMotionTrailBox sb = source->GetClipBox();
    const GRMotionTrailBox cb = copy->GetClipBox();
    // The relative matrix takes the source owner's place (4.5, 0, 0) to the copy's (10, 0, 5).
    EXPECT_NEAR(cb.vCenter.x, sb.vCenter.x - 4.5f + 10.0f, 1e-4f);
    EXPECT_NEAR(cb.vCenter.z, sb.vCenter.z + 5.0f, 1e-4f);
    EXPECT_NEAR(cb.vHalf.x, sb.vHalf.x, 1e-5f);
    EXPECT_FLOAT_EQ(copy->GetLength(), source->GetLength());
    // A copy of a copy shows the simulated trail.
    GO3dObj* third = Owner(3, BUVector3(0, 0, -5));
    const int t = mMgr->Add3dObjHandle(third);
    mMgr->CopyMotionTrails(t, d);
    // Copying slot d links the new trail to the trail d was copied from, not to d's own, so there
    // are no chains to follow and the source's count rises to 2.
    EXPECT_EQ(mMgr->GetMotionTrail(t, 0)->GetSource(), source);
    EXPECT_EQ(source->GetCopyCount(), 2);
    // The source's slot goes: its copies lose it instead of pointing at freed trails.
    mMgr->Remove3dObjHandle(s);
    EXPECT_EQ(copy->GetSource(), nullptr);
    EXPECT_EQ(copy->GetDrawn(), nullptr);
    // A frame with copies that have lost their source has to run through without reading one.
    Frame();
    mMgr->Remove3dObjHandle(d);
    mMgr->Remove3dObjHandle(t);
}

TEST_F(MotionTrailMgrTest, BoneIndicesBeyondTheHierarchyAreRefused) {
    GO3dObj* o = Owner(1, BUVector3(0, 0, 0));
    const int s = mMgr->Add3dObjHandle(o);
    const uint32_t bones = mpArm->GetBoneCount();
    struct Case {
        const char* name;
        uint32_t bone;
        uint32_t points;
        bool refused;
    };
    // A bone index must be below the hierarchy's bone count. The point count is checked at both
    // ends: 0 and 5 are refused although bone 0 is valid.
    const Case cases[] = {
        {"last bone", bones - 1, 1, false},
        {"one past the last bone", bones, 1, true},
        {"far beyond", 0xFFFFFFu, 1, true},
        {"no point", 0, 0, true},
        {"five points", 0, 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GRMotionTrailLoadInfo rec = Record(c.bone);
        rec.uiPointCount = c.points;
        // Adding to the same slot again replaces its trails, so index 0 is the trail of the
        // current case.
        mMgr->AddMotionTrails(s, 1, &rec);
        GRMotionTrail* trail = mMgr->GetMotionTrail(s, 0);
        ASSERT_NE(trail, nullptr);
        EXPECT_EQ(trail->IsRefused(), c.refused);
        // A refused trail still exists and can be asked for, so enabling it must not start it:
        // after three frames it has no live frames, while the valid one has.
        trail->Enable();
        for (int i = 0; i < 3; ++i) Frame();
        EXPECT_EQ(trail->mFrames.GetLiveCount() > 0, !c.refused);
    }
    // An owner without a hierarchy gets no trails at all.
    GO3dObj* flat = Owner(2, BUVector3(0, 0, 0), false);
    const int f = mMgr->Add3dObjHandle(flat);
    // The record is valid in itself; it is the owner's missing hierarchy that keeps the count at
    // 0.
    const GRMotionTrailLoadInfo rec = Record();
    mMgr->AddMotionTrails(f, 1, &rec);
    EXPECT_EQ(mMgr->GetMotionTrailCount(f), 0u);
}

TEST_F(MotionTrailMgrTest, EachTrailStartsFromTheSlotStep) {
    GO3dObj* o = Owner(1, BUVector3(0, 0, 0));
    o->SetAnimated(true);
    const int s = mMgr->Add3dObjHandle(o);
    // The order matters: the trail that changes its step has to be updated before the plain one,
    // or a step carried over from one to the next would not show.
    const GRMotionTrailLoadInfo recs[2] = {Record(0, 1 | 2), Record(0, 1)};  // follow-animation, then plain
    mMgr->AddMotionTrails(s, 2, recs);
    GRMotionTrail* plain = mMgr->GetMotionTrail(s, 1);
    // Small against the sample interval of 0.1 s, so three steps reach no sample and the clock
    // still holds their full sum.
    const float step = 0.01f;
    o->UpdateAnims(step);
    Frame(step);
    Frame(step);  // the animation did not run: the follow-animation trail holds its step back
    o->UpdateAnims(step);
    Frame(step);  // it catches up; the plain trail after it must not
    ASSERT_NE(plain->mFrames.Frames(), nullptr);
    // The plain trail gets 0.01 s in each of three frames, 0.03 in all. In the third frame the
    // other trail takes two steps at once; had that step been passed on, this clock would read
    // 0.04.
    EXPECT_NEAR(plain->mfSampleClock, 3 * step, 1e-6f);  // not 4 steps: the catch-up stays with its trail
}

TEST_F(MotionTrailMgrTest, SlotSettersAndGetters) {
    GO3dObj* o = Owner(1, BUVector3(0, 0, 0));
    const int s = mMgr->Add3dObjHandle(o);
    const GRMotionTrailLoadInfo recs[3] = {Record(), Record(), Record()};
    mMgr->AddMotionTrails(s, 3, recs);
    // Index 5 with three trails matches none of them, and must not be taken to mean all; that has
    // its own value, kAllTrails.
    mMgr->SetMotionTrailPause(s, true, 5);
    for (unsigned i = 0; i < 3; ++i) EXPECT_FALSE(mMgr->GetMotionTrail(s, i)->mbPaused);
    mMgr->SetMotionTrailPause(s, true, GRMotionTrailMgrBC::kAllTrails);
    for (unsigned i = 0; i < 3; ++i) EXPECT_TRUE(mMgr->GetMotionTrail(s, i)->mbPaused);
    mMgr->SetMotionTrailEnable(s, false, 1);
    EXPECT_FALSE(mMgr->GetMotionTrail(s, 1)->IsEnabled());
    EXPECT_TRUE(mMgr->GetMotionTrail(s, 0)->IsEnabled());
    // The valid scale is set first. Zero, not-a-number and infinity are then ignored, so 2 must
    // still be there afterwards.
    mMgr->SetMotionTrailsTimeScale(s, 2.0f);
    mMgr->SetMotionTrailsTimeScale(s, 0.0f);
    mMgr->SetMotionTrailsTimeScale(s, std::numeric_limits<float>::quiet_NaN());
    mMgr->SetMotionTrailsTimeScale(s, std::numeric_limits<float>::infinity());
    EXPECT_FLOAT_EQ(mMgr->GetMotionTrailsTimeScale(s), 2.0f);
    // An invalid slot reads as a scale of 0, which the setter does not accept and so cannot be a
    // stored scale.
    EXPECT_FLOAT_EQ(mMgr->GetMotionTrailsTimeScale(-1), 0.0f);
    EXPECT_EQ(mMgr->GetMotionTrails(2048), nullptr);
    EXPECT_EQ(mMgr->GetMotionTrailCount(-1), 0u);
    EXPECT_EQ(mMgr->GetMotionTrail(s, 3), nullptr);
}

TEST_F(MotionTrailMgrTest, ColourSectionsAndLengthFade) {
    struct Look {
        const char* name;
        float bounds[3];
        float minLength, fullLength;
    };
    const Look looks[] = {{"SectionsA", {0.2f, 0.6f, 1.0f}, 1.0f, 3.0f}, {"SectionsB", {0.5f, 0.5f, 1.0f}, 1.0f, 3.0f}};
    RZMotionTrail* defs[2] = {};
    for (int i = 0; i < 2; ++i) {
        tools::PakTrail t;
        for (int k = 0; k < 3; ++k) t.keyTimes[k] = looks[i].bounds[k];
        t.minLength = looks[i].minLength;
        t.fullLength = looks[i].fullLength;
        defs[i] = Load<RZMotionTrail>(kMtTrailLib, kRes_MotionTrail, looks[i].name, tools::TrailBody(t));
        ASSERT_NE(defs[i], nullptr);
    }
    struct Case {
        const char* name;
        int look;
        float age;
        unsigned section;
        float factor;
    };
    // The factor is the age's place within its section. For bounds 0.2, 0.6 and 1.0, age 0.5 gives
    // (0.5 - 0.2) / (0.6 - 0.2) = 0.75 in section 1. Past the last bound it stays at 1 in section
    // 2. An age equal to a bound belongs to the section that ends there: with bounds 0.5, 0.5 and
    // 1.0, age 0.5 is in section 0 at 0.5 / 0.5 = 1.
    const Case cases[] = {
        {"age 0.5 in the second section", 0, 0.5f, 1, 0.75f},
        {"age 0 at the start", 0, 0.0f, 0, 0.0f},
        {"age 1.2 beyond the last bound", 0, 1.2f, 2, 1.0f},
        {"empty section reports factor 1", 1, 0.5f, 0, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int slot = mMgr->CreateNewGLTrail(defs[c.look]->GetHandle(), 0.1f);
        GRMotionTrailBC* t = mMgr->GetGLTrail(unsigned(slot));
        // Start values that no case expects, so an output left unwritten fails the comparison.
        float factor = -1.0f;
        unsigned section = 99;
        t->GetColorFactorAndSection(c.age, factor, section);
        EXPECT_EQ(section, c.section);
        EXPECT_NEAR(factor, c.factor, 1e-6f);
        mMgr->DestroyGLTrail(unsigned(slot));
    }
    // Pairs of trail length and expected opacity. Between the minimum length 1 and the full length
    // 3 the opacity rises evenly: 1.5 gives 0.5 / 2 = 0.25. Below 1 it is 0 and above 3 it is 1.
    const float lengths[3][2] = {{1.5f, 0.25f}, {0.8f, 0.0f}, {4.0f, 1.0f}};
    const int slot = mMgr->CreateNewGLTrail(defs[0]->GetHandle(), 0.1f);
    GRMotionTrailBC* t = mMgr->GetGLTrail(unsigned(slot));
    for (const auto& l : lengths) {
        SCOPED_TRACE(l[0]);
        // Set directly, so the fade is tested without having to grow a trail of the right length.
        t->mfLength = l[0];
        EXPECT_NEAR(t->GetOpacity(defs[0], nullptr, 15.0f), l[1], 1e-6f);
    }
}

TEST_F(MotionTrailMgrTest, DisableThenEnableRestartsEmptyAndDropsTheFirstSuperSample) {
    GO3dObj* o = Owner(1, BUVector3(0, 0, 0));
    const int s = mMgr->Add3dObjHandle(o);
    const GRMotionTrailLoadInfo rec = Record();
    mMgr->AddMotionTrails(s, 1, &rec);
    GRMotionTrail* t = mMgr->GetMotionTrail(s, 0);
    for (int i = 0; i < 4; ++i) {
        Place(o, BUVector3(float(i), 0, 0));
        Frame();
    }
    ASSERT_GT(t->mFrames.GetLiveCount(), 1u);
    // Disabling gives the frame storage back and clears the vertices, not just hides the trail;
    // the enable that follows therefore starts from nothing.
    mMgr->SetMotionTrailEnable(s, false, 0);
    EXPECT_EQ(t->mFrames.Frames(), nullptr);
    EXPECT_EQ(t->muiVertexCount, 0u);
    mMgr->SetMotionTrailEnable(s, true, 0);
    EXPECT_EQ(t->mFrames.GetLiveCount(), 0u);
    // A super-sample adds to a regular frame. Right after enabling there is none, so the call must
    // leave the trail empty and not start it at an in-between position.
    mMgr->SuperSample(s, 0.1f, 0, 0.05f);
    EXPECT_EQ(t->mFrames.GetLiveCount(), 0u);  // no regular frame yet
    Frame();
    EXPECT_EQ(t->mFrames.GetLiveCount(), 1u);
    mMgr->SuperSample(s, 0.1f, 0, 0.05f);
    EXPECT_GT(t->mFrames.GetLiveCount(), 1u);
    // One, although SuperSample was called twice since the restart: the dropped call is not
    // counted.
    EXPECT_EQ(t->muiSuperSampleCount, 1u);
    EXPECT_TRUE(t->mFrames.Validate());
}


// A global because the draw hook is a plain function pointer and cannot carry a reference to a
// test's local.
std::vector<const void*> gMtListDrawn;
void MtRecordDraw(const TransSortEntry& e, GRCamera*) { gMtListDrawn.push_back(e.pOwner); }

TEST_F(MotionTrailMgrTest, VisibleTrailsGoIntoTheCameraTransparencyList) {
    tools::PakTrail far;
    far.values[0] = 0.0f;
    far.values[1] = 5.0f;  // fade-out distance
    RZMotionTrail* fading = Load<RZMotionTrail>(kMtTrailLib, kRes_MotionTrail, "Fading", tools::TrailBody(far));
    ASSERT_NE(fading, nullptr);
    GRMainCamera camera;
    camera.mCameraMatrix.SetIdentity();  // looking along +z
    struct Case {
        const char* name;
        bool fadeOut;
        float distance;
        unsigned capacity;
        bool fed;  // positions given: the trail has something to draw
        bool listed;
    };
    // The fade-out limit of 5 is inclusive: 5.0 is listed and 5.5 is not. The trail without
    // positions sits close by, so it is its emptiness that keeps it out. A list of capacity 0
    // drops the trail without failing.
    const Case cases[] = {
        {"visible trail", false, 50.0f, 16, true, true},
        {"within its fade-out distance", true, 5.0f, 16, true, true},
        {"beyond its fade-out distance", true, 5.5f, 16, true, false},
        {"nothing to draw", false, 1.0f, 16, false, false},
        {"full list: dropped", false, 1.0f, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int slot = mMgr->CreateNewGLTrail(c.fadeOut ? fading->GetHandle() : mhDef, 0.3f);
        ASSERT_GE(slot, 0);
        GRMotionTrail* t = static_cast<GRMotionTrail*>(mMgr->GetGLTrail(unsigned(slot)));
        // The test for fed is in the loop condition, so the trail that is not fed also gets no
        // frames.
        for (int i = 0; c.fed && i < 4; ++i) {
            t->AddGLPosition(BUVector3(0, 0, float(i)));
            Frame();
        }
        GRTransparencyList list;
        list.Begin(c.capacity);
        t->PreRender(&camera, &list, c.distance);
        ASSERT_EQ(list.GetCount(), c.listed ? 1u : 0u);
        if (c.listed) {
            const TransSortEntry& e = list.GetEntry(0);
            EXPECT_EQ(e.ucKind, TransSortEntry::kKind_MotionTrail);
            EXPECT_EQ(e.pOwner, t);
            // The camera is at the origin looking along +z, so the depth of the box centre is
            // simply its z.
            EXPECT_FLOAT_EQ(e.fDepthKey, t->GetClipBox().vCenter.z);
            EXPECT_FLOAT_EQ(e.fValue, 1.0f);
            EXPECT_FLOAT_EQ(e.fDistance, c.distance);
            EXPECT_EQ(e.uiWord, 0u);
            // The list draws it in a run between the trail renderer's Begin and End.
            EXPECT_EQ(GRTransparencyList::spfnBeginRun[4], &GRRenderMotionTrail::Begin);
            EXPECT_EQ(GRTransparencyList::spfnEndRun[4], &GRRenderMotionTrail::End);
            EXPECT_EQ(GRTransparencyList::spfnDrawEntry[4], &GRRenderMotionTrail::DrawTransEntry);
            // Just the draw entry is swapped for the recorder; Begin and End of the run stay the
            // real ones and are called around it.
            GRTransparencyList::spfnDrawEntry[4] = &MtRecordDraw;
            gMtListDrawn.clear();
            list.Render(&camera);
            // Put back before the checks, because a failing ASSERT leaves the test at once and
            // would hand the recorder on to later tests.
            GRTransparencyList::spfnDrawEntry[4] = &GRRenderMotionTrail::DrawTransEntry;
            ASSERT_EQ(gMtListDrawn.size(), 1u);
            EXPECT_EQ(gMtListDrawn[0], t);
        }
        list.End();
        // Frees the slot in each round, so trails of earlier cases are not updated along with the
        // next one.
        mMgr->DestroyGLTrail(unsigned(slot));
    }
}

// Global for the same reason as the draw record: the step hook is a lambda without captures,
// stored as a function pointer.
uint32_t guiMtAnimSteps = 0;

// A 3D object's trails live in the manager that the game publishes: their sample rate splits
// the object's animation step, the sub-steps feed super-samples, and a reloaded definition
// resizes them through its load hook.
TEST_F(MotionTrailMgrTest, ObjectTrailsSplitTheAnimationAndTakeSuperSamples) {
    GRMotionTrailMgrBC* mgr = gpMotionTrailMgrPtr;
    ASSERT_NE(mgr, nullptr);
    tools::PakTrail fast;
    fast.duration = 0.5f;
    fast.rate = 75;
    fast.values[0] = 0.0f;
    RZMotionTrail* def = Load<RZMotionTrail>(kMtTrailLib, kRes_MotionTrail, "Fast", tools::TrailBody(fast));
    ASSERT_NE(def, nullptr);
    GO3dObj* o = AnimatedOwner(def);
    ASSERT_EQ(o->GetMotionTrailCount(), 1u);
    GRMotionTrail* t = o->GetMotionTrail(0);
    ++GRMotionTrailBC::suiTestFrame;
    // The trail finds its definition during an update, not when it is added, so this has to come
    // before the definition and sample rate are read.
    mgr->Update(0.1f);  // the trail resolves its definition
    ASSERT_EQ(t->GetDefinition(), def);
    EXPECT_FLOAT_EQ(t->GetSampleFreqForSS(), 75.0f);
    GO3dObj::spfnAnimStep = [](GO3dObj*, float, unsigned, unsigned) { ++guiMtAnimSteps; };
    struct Case {
        const char* name;
        bool paused;
        uint32_t steps, superSamples;
    };
    // The sub-steps leave one super-sample fewer than there are steps, as the end of the last step
    // belongs to the regular frame. A paused trail asks for no extra samples, so the animation
    // takes its whole step at once.
    const Case cases[] = {
        {"75 samples a second over 0.1 s: three sub-steps, two super-samples", false, 3, 2},
        {"paused: one step, none", true, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        o->SetTrailPause(c.paused, 0);
        ++GRMotionTrailBC::suiTestFrame;
        mgr->Update(0.1f);  // a regular frame first (super-samples follow one)
        // Reset after the regular frame, so both counts cover the object's update alone.
        t->muiSuperSampleCount = 0;
        guiMtAnimSteps = 0;
        o->Update(0.1f);
        EXPECT_EQ(guiMtAnimSteps, c.steps);
        EXPECT_EQ(t->muiSuperSampleCount, c.superSamples);
    }
    GO3dObj::spfnAnimStep = nullptr;
    // A definition loaded again with another point count resizes the trails using it.
    const uint32_t before = t->mFrames.GetCapacity();
    // Called directly, as the load hook would be, with a point count 8 higher than the trail has
    // now.
    GRFxTrailDefinitionLoaded(def->GetHandle(), before + 8, true);
    EXPECT_EQ(t->mFrames.GetCapacity(), before + 8);
    // No trail uses the invalid handle, so the capacity must stay at the value from the call
    // before.
    GRFxTrailDefinitionLoaded(kInvalidResourceHandle, before + 16, true);
    EXPECT_EQ(t->mFrames.GetCapacity(), before + 8);
}

// A definition loaded again on a loading thread, over and over with two point counts, while
// the main thread updates, super-samples and draws the trails using it: the new values, and the
// trails' frames resized after them, come in under the definitions' lock (the ThreadSanitizer
// build checks every access); at the end the trail holds the last load's point count.
TEST_F(MotionTrailMgrTest, DefinitionLoadedAgainWhileItsTrailsUpdateAndDraw) {
    GRMotionTrailMgrBC* mgr = gpMotionTrailMgrPtr;
    ASSERT_NE(mgr, nullptr);
    // The hook is shared by all definitions, so the earlier one is kept and put back at the end of
    // the test.
    auto* const savedHook = RZMotionTrail::spfnLoaded;
    RZMotionTrail::spfnLoaded = &GRFxTrailDefinitionLoaded;
    tools::PakTrail looks[2];
    looks[0].duration = 0.5f, looks[0].rate = 30, looks[0].fullLength = 0.1f, looks[0].minLength = 0.0f;
    looks[1].duration = 0.3f, looks[1].rate = 50, looks[1].fullLength = 0.2f, looks[1].minLength = 0.05f;
    looks[1].flags = 0x2;
    looks[1].keys[0][0][0] = 0.25f;
    for (tools::PakTrail& t : looks) t.values[0] = 0.0f;
    RZMotionTrail* def = Load<RZMotionTrail>(kMtTrailLib, kRes_MotionTrail, "Reloaded", tools::TrailBody(looks[0]));
    ASSERT_NE(def, nullptr);
    // The bodies as the resource loader hands them over (a chunk of version 5).
    std::vector<uint8_t> bodies[2];
    for (int i = 0; i < 2; ++i) {
        tools::PakWriter w;
        w.Begin(1, 5);
        const std::vector<uint8_t> body = tools::TrailBody(looks[i]);
        w.Bytes(body.data(), body.size());
        w.End();
        bodies[i] = w.Data();
    }
    GO3dObj* o = AnimatedOwner(def);
    ASSERT_EQ(o->GetMotionTrailCount(), 1u);
    GRMotionTrail* t = o->GetMotionTrail(0);
    // The trail pass records into an active command buffer.
    const bool ownCmdMgr = gpCmdBufferMgrPtr == nullptr;
    // Made only when no command buffer manager exists yet. It is built in static storage with
    // placement new, so at the end its destructor is called by hand and the pointer cleared;
    // delete would be wrong for it.
    if (ownCmdMgr) gpCmdBufferMgrPtr = new (guiCmdBufferMgrBuf) GRCmdBufferMgr();
    GRCmdBuffer* b = gpCmdBufferMgrPtr->CreateCmdBuffer(0x3FC00, 512, true);
    ASSERT_NE(b, nullptr);
    b->BeginRecording();
    GRCmdBufferMgr::mspActiveCmdBuffer = b;
    GRMainCamera camera;
    constexpr int kLoads = 150;
    // Relaxed order is enough: the counter tells the main loop when to stop and carries no other
    // data. What the loads wrote is read safely after join, and before that under the definitions'
    // lock.
    std::atomic<int> loads{0};
    // The thread uses the bodies, the counter and the definition by reference, so it must be
    // joined before this function can return. For that reason nothing between here and the join
    // may leave the test early.
    std::thread loader([&] {
        for (int i = 0; i < kLoads; ++i) {
            // Even loads take the first look and odd ones the second. Load number 149, the last,
            // is odd, which is why the second look is expected at the end.
            testsupport::ChunkBytes bytes(bodies[i % 2]);
            if (bytes.IsOpen() && def->Load(bytes.Chunk(), bytes.Stream())) loads.fetch_add(1, std::memory_order_relaxed);
        }
    });
    // Ends when the loads are done or after 300 frames, whichever comes first. A slow loader thus
    // cannot hold the loop up; the join below waits for the rest.
    for (int frame = 0; frame < 2 * kLoads && loads.load(std::memory_order_relaxed) < kLoads; ++frame) {
        ++GRMotionTrailBC::suiTestFrame;
        // Moving around a unit circle gives the trail new positions in each frame, so there is
        // something to draw while the definition changes.
        Place(o, BUVector3(std::cos(0.3f * float(frame)), 0.0f, std::sin(0.3f * float(frame))));
        mgr->Update(1.0f / 30.0f);
        o->Update(1.0f / 30.0f);  // animation sub-steps: super-samples
        if (GRRenderMotionTrail::PreRender(t, 1.0f)) GRRenderMotionTrail::Render(t, &camera, 1.0f);
        // Starts the recording over every 16 frames, as the command buffer has a fixed size and is
        // not sent off here.
        if (frame % 16 == 15) b->BeginRecording();
    }
    loader.join();
    EXPECT_EQ(loads.load(), kLoads);
    // The last load (the 150th: the second look) sized the trail.
    ++GRMotionTrailBC::suiTestFrame;
    // One more update after the join, so that the trail has seen the final definition before its
    // capacity is compared with it.
    mgr->Update(1.0f / 30.0f);
    EXPECT_EQ(def->GetPointCount(), RZMotionTrail::ComputePointCount(0.3f, 50.0f, looks[1].subdivisions));
    EXPECT_EQ(t->mFrames.GetCapacity(), def->GetPointCount());
    EXPECT_TRUE(t->mFrames.Validate());
    // Cleared before the buffer is destroyed, so that the active pointer does not outlive it.
    GRCmdBufferMgr::mspActiveCmdBuffer = nullptr;
    gpCmdBufferMgrPtr->DestroyCmdBuffer(b);
    if (ownCmdMgr) {
        gpCmdBufferMgrPtr->~GRCmdBufferMgr();
        gpCmdBufferMgrPtr = nullptr;
    }
    RZMotionTrail::spfnLoaded = savedHook;
}

}  // namespace
