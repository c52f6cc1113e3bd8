// The game object update pass: type order, skipped objects, engine states and the request
// pass at its end.
#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/GameObj/GOAutoDeactivationMgr.h"
#include "GOTestWorld.h"

namespace {

class GOUpdateTest : public GOTestWorld {};

TEST_F(GOUpdateTest, TypesUpdateInOrderInTheObjectState) {
    const GameObjectTypes_e types[] = {kGOType_Spline, kGOType_Zone,  kGOType_GameObj, kGOType_Camera,
                                       kGOType_Light,  kGOType_Emitter, kGOType_3dObj};
    for (GameObjectTypes_e t : types) {
        MakeObj(t);
        MakeObj(t);
    }
    ClearLines();
    Mgr().Update(1.0f / 30);
    std::vector<std::string> want = {"update 3d: 2 objects",     "update emitter: 2 objects", "update light: 2 objects",
                                     "update camera: 2 objects", "update plain: 2 objects",   "update zone: 2 objects",
                                     "update spline: 2 objects"};
    EXPECT_EQ(Lines("update "), want);
    for (uint32_t s : States("update ")) EXPECT_EQ(s, uint32_t(kEngineState_GameObjects));
    EXPECT_EQ(gpEngineMgrPtr->GetEngineState(), kEngineState_Requests) << "the pass ends with a request pass";
}

TEST_F(GOUpdateTest, PausedDyingAndStoppedObjectsAreSkipped) {
    GOGameObj* running = MakeObj();
    GOGameObj* paused = MakeObj();
    paused->AddFlags(kGOFlag_Paused);
    GOGameObj* packagePaused = MakeObj();
    packagePaused->SetPackagePaused(true);
    MakeObj(kGOType_GameObj, 0, {}, false);
    GOGameObj* outOfRange = MakeObj();
    outOfRange->SetActiveFlags(true, false);
    GOGameObj* dying = MakeObj();
    dying->AddFlags(kGOFlag_Dying);  // as after a kill, before its pass
    Mgr().Update(0.1f);
    EXPECT_EQ(Mgr().GetLastUpdateCount(0), 1u);
    (void)running;
    dying->RemoveFlags(kGOFlag_Dying);
}

// A paused 3D object is updated only when its animation handler plays through pauses; a dying
// one never.
TEST_F(GOUpdateTest, PausedThreeDObjectsAnimateThroughPausesByTheirHandler) {
    struct Case {
        const char* name;
        uint32_t flags;  // pause or dying bits
        int handler;     // -1 none, else the handler's pause override
        bool updated;
    } cases[] = {
        {"running, no handler", 0, -1, true},
        {"paused, no handler", kGOFlag_Paused, -1, false},
        {"paused, handler without the override", kGOFlag_Paused, 0, false},
        {"paused, handler plays through pauses", kGOFlag_Paused, 1, true},
        {"package paused, handler plays through pauses", kGOFlag_PackagePaused, 1, true},
        {"dying, handler plays through pauses", kGOFlag_Dying, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ANAnimationHandler handler;
        handler.uiPauseOverride = uint8_t(c.handler < 0 ? 0 : c.handler);
        auto* o = static_cast<GO3dObj*>(MakeObj(kGOType_3dObj, 0x3D0));
        if (c.handler >= 0) o->SetAnimHandler(&handler);
        o->AddFlags(c.flags);
        Mgr().Update(0.1f);
        EXPECT_EQ(Mgr().GetLastUpdateCount(GOTypeIndex(kGOType_3dObj)), c.updated ? 1u : 0u);
        o->RemoveFlags(c.flags);
        o->SetAnimHandler(nullptr);
        o->Kill();
        Mgr().Update(0.1f);
    }
}

// The post-physics list runs the handlers of its objects that run, or whose handler plays
// through pauses; a handler's post-physics slot list puts its object on the list.
TEST_F(GOUpdateTest, PostPhysicsListRunsRunningObjectsAndThosePlayingThroughPauses) {
    ANAnimationHandler handlers[4];
    handlers[2].uiPauseOverride = 1;
    GO3dObj* objs[4];
    for (uint32_t i = 0; i < 4; ++i) {
        objs[i] = static_cast<GO3dObj*>(MakeObj(kGOType_3dObj, 0x3E0 + i));
        if (i != 3) objs[i]->SetAnimHandler(&handlers[i]);  // the fourth has none
        EXPECT_TRUE(Mgr().AddPostPhysicAnim(objs[i]));
    }
    objs[1]->AddFlags(kGOFlag_Paused);
    objs[2]->AddFlags(kGOFlag_Paused);
    ClearLines();
    Mgr().UpdatePostPhysicAnim(1.0f / 30);
    const std::vector<std::string> want = {"post-physics animation of 0x000003E0", "post-physics animation of 0x000003E2"};
    EXPECT_EQ(Lines("post-physics"), want);
    // The procedural slots' hook finds the object of a handler among the listed 3D objects.
    for (GO3dObj* o : objs) EXPECT_TRUE(Mgr().RemovePostPhysicAnim(o));
    EXPECT_TRUE(GOGameObjMgrBC::ObjectPostPhysic(&handlers[1], true));
    EXPECT_EQ(Mgr().GetPostPhysicAnim(0), objs[1]);
    EXPECT_TRUE(GOGameObjMgrBC::ObjectPostPhysic(&handlers[1], false));
    EXPECT_EQ(Mgr().GetPostPhysicAnim(0), nullptr);
    ANAnimationHandler stray;
    EXPECT_FALSE(GOGameObjMgrBC::ObjectPostPhysic(&stray, true)) << "no object: the handler stays on the slots' own list";
    for (GO3dObj* o : objs) o->SetAnimHandler(nullptr);
}

// Kills and activations asked for during the object update wait for the request pass at its
// end; that pass applies them.
TEST_F(GOUpdateTest, RequestsMadeDuringTheUpdateApplyAtItsEnd) {
    GOGameObj* victim = MakeObj();
    GOGameObj* sleeper = MakeObj(kGOType_GameObj, 0, {}, false);
    GameObjHandle h = victim->GetHandle();
    victim->Kill();
    Mgr().PushObjActivateRequest(sleeper, kGORequest_Activate);
    Mgr().Update(0.1f);
    EXPECT_EQ(GOGameObjMgrBC::GetObj(h, nullptr, nullptr, kGOType_Any, false, true), nullptr);
    EXPECT_TRUE(sleeper->IsRunning());
}

TEST_F(GOUpdateTest, AutoDeactivationPassDropsRemovedEntries) {
    GOGameObj* o = MakeObj();
    o->SetDeactivableDistances(GODeactivableDistances{10.0f, 0.0f});
    GOAutoDeactivationMgr* ad = Mgr().GetAutoDeactivationMgr();
    o->SetInGOMgrList(false);
    o->SetInGOMgrList(true);
    EXPECT_EQ(ad->GetCount(), 2u) << "removed and added again: two entries until the pass";
    Mgr().Update(0.1f);
    EXPECT_EQ(ad->GetCount(), 1u);
    EXPECT_TRUE(ad->Contains(o));
}

}  // namespace
