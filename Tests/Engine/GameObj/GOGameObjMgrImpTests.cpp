// The game object update pass: type order, skipped objects, engine states and the request
// pass at its end.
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
