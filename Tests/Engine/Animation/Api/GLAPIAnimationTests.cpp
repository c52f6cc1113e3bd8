// The animation facade table: first-match plays and every-match stops, speed clamping, the
// status of a cue that never played, fade state values, update-frequency curves. Cues and
// blenders are stand-ins installed through the animation manager's table of tree calls.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Engine/Animation/ANAnimationMgr.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "Engine/GameObj/GO3dObj.h"
#include "Engine/GameObj/GO3dObjSourceInfo.h"
#include "Engine/GameObj/GOGameObjMgr.h"
#include "Support/LogicTestEnv.h"

namespace {

// Shared by the three objects of the fixture, so that one query matches all of them.
constexpr uint32_t kAnimGroup = 0x0A17;

std::vector<std::string> sApiEvents;
// A single value for every cue and value kind: SlotGet returns it whichever value is asked for.
float sApiSpeed = 1.0f;
// Tells whether the cue has a slot yet. While false, calls that need a slot find no cue, but a
// play still does.
bool sApiPlayed = false;
ANMgrBlenderFade sApiFade;

// Works because HandlerOf returns the object's own address as its handler. Each event thus names
// the object that was reached, which the tests with several matches need.
std::string ApiObjName(ANAnimationHandler& h) { return std::to_string(reinterpret_cast<GO3dObj*>(&h)->GetHandle()); }

ANMgrTreeOps ApiFakeOps() {
    ANMgrTreeOps ops = ANMgrTreeOpsInert;
    ops.HandlerOf = [](GO3dObj& o) { return reinterpret_cast<ANAnimationHandler*>(&o); };
    ops.HasTree = [](ANAnimationHandler&) { return true; };
    // needSlot separates the two uses: playing asks without it and succeeds on a cue that never
    // played, while reading or setting slot values asks with it and fails until sApiPlayed is
    // true.
    ops.ValidateAnimCue = [](ANAnimationHandler&, const AnimCueGetParams& sel, ANOperationFastAccess& a,
                             bool needSlot) -> ANAnimCue* {
        if (sel.uiId == 0xFFFFFFFFu || (needSlot && !sApiPlayed)) return nullptr;
        a.pNode = reinterpret_cast<ANAnimCue*>(uintptr_t(0x100));
        return static_cast<ANAnimCue*>(a.pNode);
    };
    ops.ValidateBlender = [](ANAnimationHandler&, const BlenderGetParams& sel, ANOperationFastAccess& a) -> ANBlender* {
        if (sel.uiId == 0xFFFFFFFFu) return nullptr;
        // An invented address, like that of the cue; it is passed around but must not be
        // dereferenced.
        a.pNode = reinterpret_cast<ANBlender*>(uintptr_t(0x200));
        return static_cast<ANBlender*>(a.pNode);
    };
    ops.AnimCuePlay = [](ANAnimationHandler& h, ANOperationFastAccess&, AnimCuePlayParams*, uint32_t) -> uint32_t {
        sApiEvents.push_back("play " + ApiObjName(h));
        return 0x10001;
    };
    ops.AnimCueStop = [](ANAnimationHandler& h, ANOperationFastAccess&) { sApiEvents.push_back("stop " + ApiObjName(h)); };
    ops.SlotGet = [](ANAnimCue&, ANMgrSlotValue_e, float& out) {
        out = sApiSpeed;
        return true;
    };
    ops.SlotSet = [](ANAnimCue&, ANMgrSlotValue_e, float v) { sApiSpeed = v; };
    ops.CueGetStatus = [](ANAnimCue&) { return 0u; };
    ops.BlenderGetFade = [](ANBlender&, ANMgrBlenderFade& out) {
        out = sApiFade;
        return true;
    };
    return ops;
}

class GLAPIAnimationTest : public ::testing::Test {
protected:
    void SetUp() override {
        sApiEvents.clear();
        sApiSpeed = 1.0f;
        sApiPlayed = false;
        mEnv = std::make_unique<test::LogicTestEnv>();
        gANMgrTreeOps = ApiFakeOps();
        mSaved = gpAnimationMgrPtr;
        gpAnimationMgrPtr = new (mBuf) ANAnimationMgr();
        // The objects go into mObjs in the order they are registered, and the tests expect a
        // search by group to find them in that same order.
        for (uint32_t i = 0; i < 3; ++i) {
            GO3dObj* o = new GO3dObj(0x3D000 + i);
            o->GetHandle();
            ASSERT_TRUE(o->AllocateGeometryHierarchy(nullptr, nullptr));
            gpGameObjMgrPtr->Register(o);
            gpAPIGameObj->SetGroupId(o->GetHandle(), nullptr, kAnimGroup);
            mObjs.push_back(o);
        }
    }
    void TearDown() override {
        // The manager was built with placement new in mBuf, so it is destroyed by hand, and before
        // the environment it was made in.
        gpAnimationMgrPtr->~ANAnimationMgr();
        gpAnimationMgrPtr = mSaved;
        gANMgrTreeOps = ANMgrTreeOpsDefault;
        mEnv.reset();
    }
    // Looks for objects by identifier, here the group number. It is built anew for each call, so a
    // search does not depend on what an earlier one left in its query.
    static GetObjParams Query() {
        GetObjParams q;
        q.muiFlags = kGetObj_TypeMask | kGetObj_Identifier;
        q.muiIdentifier = kAnimGroup;
        return q;
    }
    static AnimCueGetParams Cue() {
        AnimCueGetParams s;
        s.uiId = 0x1234;
        return s;
    }
    std::string Name(unsigned i) const { return std::to_string(mObjs[i]->GetHandle()); }

    std::unique_ptr<test::LogicTestEnv> mEnv;
    alignas(16) unsigned char mBuf[sizeof(ANAnimationMgr)];
    ANAnimationMgr* mSaved = nullptr;
    std::vector<GO3dObj*> mObjs;
};

TEST_F(GLAPIAnimationTest, PlayTakesTheFirstMatchStopTakesAll) {
    GetObjParams q = Query();
    AnimCuePlayParams play;
    // The handle asks for a search with q rather than naming an object. A play reaches one object
    // because it has a single handle to return; a stop returns nothing and goes on through all
    // matches.
    EXPECT_EQ(gpAPIAnimation->AnimCuePlay(kGameObjHandle_NextAfter, &q, Cue(), &play), 0x10001u);
    ASSERT_EQ(sApiEvents.size(), 1u);
    EXPECT_EQ(sApiEvents[0], "play " + Name(0));
    sApiEvents.clear();
    GetObjParams q2 = Query();
    gpAPIAnimation->AnimCueStop(kGameObjHandle_NextAfter, &q2, Cue());
    EXPECT_EQ(sApiEvents, (std::vector<std::string>{"stop " + Name(0), "stop " + Name(1), "stop " + Name(2)}));
    // A default selection names no cue.
    sApiEvents.clear();
    // A handle given directly needs no query, hence the null.
    EXPECT_EQ(gpAPIAnimation->AnimCuePlay(mObjs[1]->GetHandle(), nullptr, AnimCueGetParams(), &play), 0xFFFFFFFFu);
    EXPECT_TRUE(sApiEvents.empty());
}

TEST_F(GLAPIAnimationTest, SpeedIsClampedBeforeTheManager) {
    // Without a slot the validation fake would refuse the cue, and neither the setter nor the
    // getter would reach the stored value.
    sApiPlayed = true;
    struct Case {
        const char* name;
        float in, stored;
    } const cases[] = {
        {"negative: 0", -1.0f, 0.0f},
        {"infinite: 1", std::numeric_limits<float>::infinity(), 1.0f},
        {"not a number: 1", std::numeric_limits<float>::quiet_NaN(), 1.0f},
        {"kept", 2.5f, 2.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A number no case expects, so a setter that stored nothing would fail every case.
        sApiSpeed = 7.0f;
        gpAPIAnimation->AnimCueSetSpeed(mObjs[0]->GetHandle(), nullptr, Cue(), c.in);
        EXPECT_EQ(sApiSpeed, c.stored);
        // Reads the value back through the getter, which must not change it again.
        EXPECT_EQ(gpAPIAnimation->AnimCueGetSpeed(mObjs[0]->GetHandle(), nullptr, Cue()), c.stored);
    }
}

TEST_F(GLAPIAnimationTest, CueThatNeverPlayedHasStatusOneAndNeutralValues) {
    const GameObjHandle h = mObjs[0]->GetHandle();
    // The fake's own status is 0, so the 1 comes from the facade when it finds no slot. The time
    // of 0 likewise cannot come from the fake, which would answer 1.
    EXPECT_EQ(gpAPIAnimation->AnimCueGetStatus(h, nullptr, Cue()), 1u);
    EXPECT_EQ(gpAPIAnimation->AnimCueGetTime(h, nullptr, Cue()), 0.0f);
    EXPECT_EQ(gpAPIAnimation->AnimCueGetSpeed(h, nullptr, Cue()), 1.0f);
    EXPECT_EQ(gpAPIAnimation->AnimCueGetAddFactor(h, nullptr, Cue()), 1.0f);
    sApiPlayed = true;
    EXPECT_EQ(gpAPIAnimation->AnimCueGetStatus(h, nullptr, Cue()), 0u);
}

TEST_F(GLAPIAnimationTest, FadeStateValues) {
    BlenderGetParams sel;
    sel.uiId = 5;
    struct Case {
        const char* name;
        uint32_t flags;
        float elapsed, duration, current;
    } const cases[] = {
        {"smooth, halfway", 0x1000000u, 2.0f, 4.0f, 0.5f},
        {"smooth, a quarter", 0x1000000u, 1.0f, 4.0f, 0.15625f},
        {"linear, a quarter", 0x9000000u, 1.0f, 4.0f, 0.25f},
        {"no duration: the start", 0x1000000u, 1.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fade goes from 0 to 1, so the current value is the eased fraction itself.
        sApiFade = {c.flags, 1.0f, c.duration, 0.0f, c.elapsed};
        BlenderFadeState s;
        ASSERT_EQ(gpAPIAnimation->BlenderGetFadeState(mObjs[0]->GetHandle(), nullptr, sel, s), 1u);
        EXPECT_NEAR(s.fCurrent, c.current, 1e-6f);
        // Bit 0x8000000 selects the linear curve and is no part of the state, so the smooth and
        // linear cases both report 0x1000000.
        EXPECT_EQ(s.uiFadeState, c.flags & 0x7000000u);
    }
    BlenderFadeState untouched;
    untouched.fCurrent = 9.0f;
    EXPECT_EQ(gpAPIAnimation->BlenderGetFadeState(mObjs[0]->GetHandle(), nullptr, BlenderGetParams(), untouched), 0u);
    // Without a blender the result is 0 and the caller's record is left alone, so the result must
    // be checked before the record is read.
    EXPECT_EQ(untouched.fCurrent, 9.0f);
}

TEST_F(GLAPIAnimationTest, UpdateFrequencyMiddlePointBelowNearBecomesTheMean) {
    UpdateFrequencyParams p;
    p.mVisible.fNearDistance = 10.0f, p.mVisible.fNearDelay = 0.1f;
    // A middle distance of 5 lies before the near one of 10, so the whole middle point is
    // replaced: distance (10 + 30) / 2 = 20 and delay (0.1 + 0.5) / 2 = 0.3. The 9.0 is dropped
    // along with it.
    p.mVisible.fMiddleDistance = 5.0f, p.mVisible.fMiddleDelay = 9.0f;
    p.mVisible.fFarDistance = 30.0f, p.mVisible.fFarDelay = 0.5f;
    p.mHidden = p.mVisible;
    gpAPIAnimation->UpdateFrequencySetParams(mObjs[2]->GetHandle(), nullptr, p);
    UpdateFrequencyParams out;
    gpAPIAnimation->UpdateFrequencyGetParams(mObjs[2]->GetHandle(), nullptr, out);
    EXPECT_EQ(out.mVisible.fMiddleDistance, 20.0f);
    EXPECT_NEAR(out.mVisible.fMiddleDelay, 0.3f, 1e-6f);
    EXPECT_EQ(out.mVisible.uiTag, UpdateFrequencyCurve::kTag);
    EXPECT_EQ(out.mVisible.fMaxDistance, std::numeric_limits<float>::max()) << "0 or below: no limit";
    gpAPIAnimation->UpdateFrequencySetInitDelays(mObjs[2]->GetHandle(), nullptr, 1.0f, 2.0f, 3.0f);
    const KNUpdateFrequencyData& d = mObjs[2]->GetRunTimeSourceInfo()->mUpdateFrequency;
    // Setting the initial delays also raises bits 0x1 and 0x4 in the object's update data.
    EXPECT_EQ(d.muiFlags & 0x5u, 0x5u);
    EXPECT_EQ(d.mfFirstDelay, 1.0f);
    EXPECT_EQ(d.mfSecondDelay, 2.0f);
}

TEST_F(GLAPIAnimationTest, ResourceEntriesAnswerZeroForOtherHandles) {
    EXPECT_EQ(gpAPIAnimation->AnimationGetDuration(0xFFFFFFFFu), 0.0f);
    EXPECT_EQ(gpAPIAnimation->AnimCueResourceGetAnimsCount(0xFFFFFFFFu), 0u);
    // Filled with other numbers first, so the zero below shows that the output is written even
    // when the call fails. The second output may be null.
    BUVector3 pos(1, 2, 3);
    EXPECT_EQ(gpAPIAnimation->AnimationGetMoveBoneFinalPosition(0xFFFFFFFFu, &pos, nullptr), 0u);
    EXPECT_EQ(pos.x, 0.0f) << "outputs zeroed";
}

TEST_F(GLAPIAnimationTest, ClippingParamsStoreDistanceAndFlag) {
    gpAPIAnimation->AnimSetClippingParams(mObjs[1]->GetHandle(), nullptr, 42.0f, 1);
    EXPECT_EQ(mObjs[1]->GetRunTimeSourceInfo()->fAnimDistance, 42.0f);
    // The last argument alone drives bit 0x20: the second call gives the same distance with 0 and
    // clears the bit again.
    EXPECT_TRUE(mObjs[1]->Get3dFlags() & 0x20u);
    gpAPIAnimation->AnimSetClippingParams(mObjs[1]->GetHandle(), nullptr, 42.0f, 0);
    EXPECT_FALSE(mObjs[1]->Get3dFlags() & 0x20u);
}

}  // namespace
