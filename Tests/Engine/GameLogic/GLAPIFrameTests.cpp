// The facade frame and the game object and logic tables on live objects: handle and query
// conventions, first-match getters and every-match setters, placement and rotation, the
// multi-value table bound and activation from another thread.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResolve.h"
#include "Engine/GameLogic/GLLogicMgr.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GO3dObj.h"
#include "Engine/GameObj/GOGameObjMgr.h"
#include "Engine/KNEngineMgr.h"
#include "Platform/Os/ThreadId.h"
#include "Support/LogicTestEnv.h"

namespace {

// Set on the row's objects and asked for in their queries, so that other objects in the world do
// not enter the counts.
constexpr uint32_t kGroup = 0x5150;

// Five plain objects on the x axis at 0, 10, 20, 30, 40 with a group id of their own.
struct Row5 {
    // The handles are kept in order of creation, so handles[3] is the object at x = 30. The
    // objects live in env, which must outlast the use of these handles.
    explicit Row5(test::LogicTestEnv& env) {
        for (int i = 0; i < 5; ++i) {
            GOGameObj* o = env.MakeObject("Obj" + std::to_string(i), "NoSuchClass");
            handles.push_back(o->GetHandle());
            const BUVector3 pos(10.0f * float(i), 0.0f, 0.0f);
            // Only the position is passed; the null axes leave the rotation out of the call.
            gpAPIGameObj->SetPos(o->GetHandle(), nullptr, nullptr, nullptr, &pos);
            gpAPIGameObj->SetGroupId(o->GetHandle(), nullptr, kGroup);
        }
    }
    // A query over these objects only.
    static GetObjParams Query(uint32_t extraFlags = 0) {
        GetObjParams q;
        // The identifier flag is what makes the group id count; extra flags add a radius or a
        // nearest or farthest choice on top of it.
        q.muiFlags = kGetObj_TypeMask | kGetObj_Identifier | extraFlags;
        q.muiIdentifier = kGroup;
        return q;
    }
    std::vector<GameObjHandle> handles;
};

// Reads the mask through each object's own handle, so the count does not rely on the query rules
// being tested.
uint32_t CountMarked(const std::vector<GameObjHandle>& handles, uint32_t bit) {
    uint32_t n = 0;
    for (GameObjHandle h : handles) n += (gpAPIGameObj->GetGroupMask(h, nullptr) & bit) != 0 ? 1u : 0u;
    return n;
}

TEST(APIFrame, HandleConventionsOfSetters) {
    struct Case {
        const char* name;
        GameObjHandle handle;
        uint32_t flags;
        float radius;
        bool heldFirst;  // run a 0x80000002 lookup first (0x80000003 then continues after it)
        uint32_t expected;
    };
    // The objects stand at x = 0, 10, 20, 30 and 40, and the query point is the origin. Radius 15
    // therefore takes in 0 and 10. At radius 0 the object on the origin counts as outside and not
    // as inside, which gives 0 and 5. A nearest query narrows even a walk over every match to one
    // object.
    const Case cases[] = {
        {"0x80000004 walks every match", kGameObjHandle_NextAfter, 0, 0.0f, false, 5},
        {"0x80000002 takes the first only", kGameObjHandle_First, 0, 0.0f, false, 1},
        {"0x80000003 with nothing held: nothing", kGameObjHandle_Next, 0, 0.0f, false, 0},
        {"0x80000003 after a first lookup: the rest", kGameObjHandle_Next, 0, 0.0f, true, 4},
        {"inside radius 0: nothing", kGameObjHandle_NextAfter, kGetObj_InsideRadius, 0.0f, false, 0},
        {"outside radius 0: all", kGameObjHandle_NextAfter, kGetObj_OutsideRadius, 0.0f, false, 5},
        {"inside radius 15 of the origin", kGameObjHandle_NextAfter, kGetObj_InsideRadius, 15.0f, false, 2},
        {"nearest: one match only", kGameObjHandle_NextAfter, kGetObj_Nearest, 0.0f, false, 1},
        {"-1: nothing", kInvalidGameObjHandle, 0, 0.0f, false, 0},
        {"0: nothing", 0, 0, 0.0f, false, 0},
        {"reserved 0x80000005: nothing", 0x80000005u, 0, 0.0f, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each row, so marks set by an earlier row cannot add to the count.
        test::LogicTestEnv env;
        Row5 row(env);
        GetObjParams q = Row5::Query(c.flags);
        q.mfRadius = c.radius;
        // The lookup stores the object it found in the query, so the continuing call must be given
        // this same q. The first object is then skipped and four remain.
        if (c.heldFirst) EXPECT_NE(gpAPIGameObj->GetGameObj(kGameObjHandle_First, &q), kInvalidGameObjHandle);
        gpAPIGameObj->AddGroupMask(c.handle, &q, 0x8);
        EXPECT_EQ(CountMarked(row.handles, 0x8), c.expected);
    }
}

TEST(APIFrame, NearestAndFarthestQueries) {
    test::LogicTestEnv env;
    Row5 row(env);
    GetObjParams q = Row5::Query(kGetObj_Nearest);
    // From x = 31 the distances are 31, 21, 11, 1 and 9, so object 3 is the nearest and object 0
    // the farthest.
    q.mvPoint = BUVector3(31.0f, 0.0f, 0.0f);
    EXPECT_EQ(gpAPIGameObj->GetGameObj(kGameObjHandle_NextAfter, &q), row.handles[3]);
    // Continuing a nearest query yields nothing and leaves the held object.
    GOGameObj* held = q.mpHeldObj;
    EXPECT_EQ(gpAPIGameObj->GetGameObj(kGameObjHandle_Next, &q), kInvalidGameObjHandle);
    EXPECT_EQ(q.mpHeldObj, held);
    GetObjParams far = Row5::Query(kGetObj_Farthest);
    far.mvPoint = BUVector3(31.0f, 0.0f, 0.0f);
    EXPECT_EQ(gpAPIGameObj->GetGameObj(kGameObjHandle_First, &far), row.handles[0]);
}

TEST(APIFrame, ForFirstAndForEachCountMatches) {
    test::LogicTestEnv env;
    Row5 row(env);
    GetObjParams q = Row5::Query();
    EXPECT_EQ(ForEach(kGameObjHandle_NextAfter, &q, [](GOGameObj&) {}), 5u);
    EXPECT_EQ(ForEach(row.handles[2], nullptr, [](GOGameObj&) {}), 1u);
    // With no object to act on, the callable is not run and the default, 7, comes back.
    EXPECT_EQ(ForFirst(kInvalidGameObjHandle, nullptr, 7, [](GOGameObj&) { return 1; }), 7);
    // A typed walk skips objects of other types.
    EXPECT_EQ(ForEach<GO3dObj>(kGameObjHandle_NextAfter, &q, [](GO3dObj&) {}), 0u);
    // A direct handle does not get round the type check: the plain object is still not visited.
    EXPECT_EQ(ForEach<GO3dObj>(row.handles[1], nullptr, [](GO3dObj&) {}), 0u);
}

// A setter loop over a query of list bits only visits exactly what the step-by-step walk
// visits, also when the loop's body changes the objects or the lists on its first visit.
TEST(APIFrame, ListWalkSetterVisitsWhatTheStepsVisit) {
    struct Case {
        const char* name;
        int change;  // 0 none, 1 a later object turns dying, 2 an object is registered
    };
    const Case cases[] = {{"unchanged lists", 0}, {"a later object turns dying", 1}, {"an object is registered", 2}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        test::LogicTestEnv env;
        Row5 row(env);
        (void)env.MakeObject("Extra", "NoSuchClass");
        // The reference walk: it starts from null and passes each object back in to get the one
        // after it, until null ends it. It uses a query without the group id, so it also meets
        // Extra.
        const auto steps = [] {
            std::vector<GOGameObj*> seq;
            GetObjParams q;
            for (GOGameObj* o = GOGameObjMgrBC::GetObj(kGameObjHandle_NextAfter, &q, nullptr, kGOType_Any); o;
                 o = GOGameObjMgrBC::GetObj(kGameObjHandle_NextAfter, &q, o, kGOType_Any))
                seq.push_back(o);
            return seq;
        };
        const std::vector<GOGameObj*> before = steps();
        // Five row objects and Extra. The test relies on this when it reaches for before[3].
        ASSERT_GE(before.size(), 6u);
        std::vector<GOGameObj*> visited;
        GetObjParams q;
        const uint32_t n = ForEach(kGameObjHandle_NextAfter, &q, [&](GOGameObj& o) {
            // Done on the first visit, when before[3] is still ahead, so the loop has to notice
            // the flag and pass it over. A loop working from a list gathered at the start would
            // still visit it.
            if (visited.empty() && k.change == 1) before[3]->AddFlags(kGOFlag_Dying);
            // The new object joins after the loop has begun and must still be reached.
            if (visited.empty() && k.change == 2) (void)env.MakeObject("Late", "NoSuchClass");
            visited.push_back(&o);
        });
        EXPECT_EQ(n, visited.size());
        // A finished walk leaves no object held in the query.
        EXPECT_EQ(q.mpHeldObj, nullptr);
        // The steps are taken again after the loop, with the change in effect, and both the
        // objects and their order must agree.
        EXPECT_EQ(visited, steps());
        // Starting from six objects, the three rows visit 6, 5 and 7.
        EXPECT_EQ(visited.size(), before.size() + (k.change == 2 ? 1u : 0u) - (k.change == 1 ? 1u : 0u));
        EXPECT_TRUE(gpGameObjMgrPtr->Validate());
        // Takes the flag off again before env is destroyed at the end of the row.
        if (k.change == 1) before[3]->RemoveFlags(kGOFlag_Dying);
    }
}

// A record starts with its tag and its size in bytes, and the size tells which version was
// written. The first version ends after uiA, 3 * 4 = 12 bytes, and the second adds uiB for 16. New
// fields go at the end with a default, which is what a reader of an older record gets.
struct Record {
    static constexpr uint32_t kTag = 0x9B6D0000u;
    static constexpr GLRecordVersion kVersions[] = {{12, 12}, {16, 16}};
    uint32_t uiTag = kTag;
    uint32_t uiSize = 16;
    uint32_t uiA = 1;
    uint32_t uiB = 2;  // added by the second version
};

TEST(APIFrame, VersionedRecords) {
    struct Case {
        const char* name;
        uint32_t tag;
        uint32_t size;
        bool ok;
        uint32_t b;  // second-version field after reading
    };
    // A size of 12 copies uiA but leaves uiB at its default of 2. A size of 4096 is past the
    // newest version and is read as 16 bytes, while 8 is below the first version and is refused.
    const Case cases[] = {
        {"current version", Record::kTag, 16, true, 20},
        {"first version keeps the default", Record::kTag, 12, true, 2},
        {"larger size word reads as the newest", Record::kTag, 4096, true, 20},
        {"foreign tag", 0x12340000u, 16, false, 2},
        {"size below the first version", Record::kTag, 8, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Record in;
        in.uiTag = c.tag;
        in.uiSize = c.size;
        in.uiA = 10;
        in.uiB = 20;
        // Starts with the defaults 1 and 2, so a refused read shows as both still being there.
        Record out;
        EXPECT_EQ(GLRecordRead(&in, out, "test"), c.ok);
        EXPECT_EQ(out.uiB, c.b);
        EXPECT_EQ(out.uiA, c.ok ? 10u : 1u);
    }
}

TEST(APIGameObjTable, NeutralAnswers) {
    test::LogicTestEnv env;
    GOGameObj* o = env.MakeObject("Live", "NoSuchClass");
    // A handle that names nothing counts as killed, so this answer alone does not prove that an
    // object ever existed.
    EXPECT_TRUE(gpAPIGameObj->IsKilled(kInvalidGameObjHandle, nullptr));
    EXPECT_TRUE(gpAPIGameObj->IsKilled(0, nullptr));
    EXPECT_FALSE(gpAPIGameObj->IsKilled(o->GetHandle(), nullptr));
    gpAPIGameObj->Kill(o->GetHandle(), nullptr);
    EXPECT_TRUE(gpAPIGameObj->IsKilled(o->GetHandle(), nullptr));
    EXPECT_EQ(gpAPIGameObj->GetType(kInvalidGameObjHandle, nullptr), 256u);
    // The first object has been killed above, so the type of a live one needs another.
    GOGameObj* other = env.MakeObject("Other", "NoSuchClass");
    EXPECT_EQ(gpAPIGameObj->GetType(other->GetHandle(), nullptr), uint32_t(kGOType_GameObj));
    BUVector3 x, y, z, pos;
    // Without an object the outputs are still written, with the unit axes and the origin, unlike
    // getters that leave them untouched.
    gpAPIGameObj->GetPos(kInvalidGameObjHandle, nullptr, &x, &y, &z, &pos);
    EXPECT_EQ(x, BUVector3(1, 0, 0));
    EXPECT_EQ(y, BUVector3(0, 1, 0));
    EXPECT_EQ(z, BUVector3(0, 0, 1));
    EXPECT_EQ(pos, BUVector3(0, 0, 0));
    // The CRC 0x80000001 comes back as the self handle, and 0xFFFFFFFF as no object.
    EXPECT_EQ(gpAPIGameObj->FindGameObjFromCRC(kGOType_Any, 0x80000001u), kGameObjHandle_Self);
    EXPECT_EQ(gpAPIGameObj->FindGameObjFromCRC(kGOType_Any, 0xFFFFFFFFu), kInvalidGameObjHandle);
}

TEST(APIGameObjTable, TimeScale) {
    struct Case {
        const char* name;
        float value;
        float expected;
    };
    const Case cases[] = {
        {"plain value", 0.5f, 0.5f},
        {"negative: ignored by a plain object", -1.0f, 1.0f},
        {"infinite: ignored", INFINITY, 1.0f},
        {"not a number: ignored", NAN, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a new object whose scale is still the initial 1, which is the value a
        // refused one must leave.
        test::LogicTestEnv env;
        GOGameObj* o = env.MakeObject("Scaled", "NoSuchClass");
        gpAPIGameObj->SetTimeScale(o->GetHandle(), nullptr, c.value);
        EXPECT_EQ(gpAPIGameObj->GetTimeScale(o->GetHandle(), nullptr), c.expected);
    }
}

// Compares each component on its own, so eps bounds the error per axis and not the length of the
// difference.
void ExpectNear(const BUVector3& a, const BUVector3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(APIGameObjTable, PlacementAndRotation) {
    test::LogicTestEnv env;
    GOGameObj* o = env.MakeObject("Placed", "NoSuchClass");
    const GameObjHandle h = o->GetHandle();
    // Zero up and front: y up, z front.
    const BUVector3 zero(0, 0, 0), at(1, 2, 3);
    // Zero vectors give no direction to normalise, so the default axes have to take their place.
    gpAPIGameObj->SetPos(h, nullptr, &zero, &zero, &at);
    BUVector3 x, y, z, pos;
    gpAPIGameObj->GetPos(h, nullptr, &x, &y, &z, &pos);
    ExpectNear(x, BUVector3(1, 0, 0));
    ExpectNear(y, BUVector3(0, 1, 0));
    ExpectNear(z, BUVector3(0, 0, 1));
    ExpectNear(pos, at);
    // SetPosAt with only a position keeps the rotation.
    const BUVector3 up(0, 0, 1), front(1, 0, 0);
    // Turns the object so that its y axis points along world z and its z axis along world x. This
    // differs from the default placement, so a lost rotation would show in the checks after the
    // move.
    gpAPIGameObj->SetPosAt(h, nullptr, &up, &front, nullptr);
    const BUVector3 moved(5, 5, 5);
    gpAPIGameObj->SetPosAt(h, nullptr, nullptr, nullptr, &moved);
    gpAPIGameObj->GetPos(h, nullptr, &x, &y, &z, &pos);
    ExpectNear(z, front);
    ExpectNear(y, up);
    ExpectNear(pos, moved);
    // Scale, then a full turn in eight steps: axes back where they were, lengths kept.
    const BUVector3 scale(2, 3, 4);
    gpAPIGameObj->Scale(h, nullptr, scale);
    BUVector3 x0, y0, z0;
    // The reference is taken after scaling, because the local axes carry the scale as their
    // lengths 2, 3 and 4.
    gpAPIGameObj->GetLocalPos(h, nullptr, &x0, &y0, &z0, nullptr);
    // Not of unit length: the root of 0.09 + 1 + 0.04 is about 1.063. The turns below must
    // nevertheless preserve the lengths of the object's axes.
    const BUVector3 axis(0.3f, 1.0f, 0.2f);
    gpAPIGameObj->Rotate(h, nullptr, axis, 2.0f * float(M_PI));
    gpAPIGameObj->GetLocalPos(h, nullptr, &x, &y, &z, nullptr);
    ExpectNear(x, x0, 1e-3f);
    ExpectNear(y, y0, 1e-3f);
    ExpectNear(z, z0, 1e-3f);
    // Eight steps of 45 degrees add up to 360. Rounding builds up over the steps, so the final
    // direction is allowed 0.01, ten times the tolerance of the single turn, while the lengths are
    // still held to 0.001.
    for (int i = 0; i < 8; ++i) gpAPIGameObj->Rotate(h, nullptr, axis, float(M_PI) / 4.0f);
    gpAPIGameObj->GetLocalPos(h, nullptr, &x, &y, &z, nullptr);
    EXPECT_NEAR(x.Length(), 2.0f, 1e-3f);
    EXPECT_NEAR(y.Length(), 3.0f, 1e-3f);
    EXPECT_NEAR(z.Length(), 4.0f, 1e-3f);
    ExpectNear(x, x0, 1e-2f);
}

TEST(APILogicTable, MultiValueTableIsBounded) {
    struct Case {
        uint32_t index;
        uint32_t read;
    };
    // The table has 64 entries: 63 is the last valid index, and a write to 64 or to the largest
    // index is dropped and reads back as 0.
    const Case cases[] = {{0, 11}, {63, 11}, {64, 0}, {0xFFFFFFFFu, 0}};
    test::LogicTestEnv env;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        gpAPILogic->SetMultiValueState(c.index, 11);
        EXPECT_EQ(gpAPILogic->GetMultiValueState(c.index), c.read);
    }
}

TEST(APILogicTable, RunningLogicQuestionsOutsideAnyLogic) {
    test::LogicTestEnv env;
    EXPECT_EQ(gpAPILogic->GetSender(), kInvalidGameObjHandle);
    EXPECT_FALSE(gpAPILogic->IsInConstructor());
    gpAPILogic->ForceStateTransition();  // nothing to force: no effect
    GOGameObj* o = env.MakeObject("NoLogic", "NoSuchClass");
    // An object without a running logic answers 0xFFFF for its state, so 0 remains usable as a
    // real state.
    EXPECT_EQ(gpAPILogic->GetCurrentState(o->GetHandle(), nullptr), 0xFFFF);
    EXPECT_FALSE(gpAPILogic->IsLogicMultithreadable(o->GetHandle(), nullptr));
    // There is no logic to hold the setting, so it has no effect and the answer stays false.
    gpAPILogic->SetLogicMultithreadable(o->GetHandle(), nullptr, true);
    EXPECT_FALSE(gpAPILogic->IsLogicMultithreadable(o->GetHandle(), nullptr));
}

TEST(APIGameObjTable, ActivateFromAnotherThreadIsQueued) {
    test::LogicTestEnv env;
    // Created inactive, so a later active state can only come from the request.
    GOGameObj* o = env.MakeObject("Later", "NoSuchClass", false);
    const GameObjHandle h = o->GetHandle();
    const uint32_t savedMain = guiMainThreadID;
    // Makes the test's own thread count as the main one, so the call from the loader thread is
    // recognised as foreign.
    guiMainThreadID = platform::CurrentThreadId();
    std::thread loader([h] { gpAPIGameObj->Activate(h, nullptr, 1); });
    // Joined before anything is checked, so the request has been made by then and the two threads
    // do not touch the manager at once.
    loader.join();
    EXPECT_FALSE(gpAPIGameObj->IsActive(h, nullptr)) << "not applied on the calling thread";
    EXPECT_EQ(gpGameObjMgrPtr->CountActivationRequests(o), 1u);
    // The queued request takes effect only here, on the main thread.
    gpGameObjMgrPtr->ProcessActivationRequests();
    EXPECT_TRUE(gpAPIGameObj->IsActive(h, nullptr));
    // On the main thread the same call acts at once.
    gpAPIGameObj->Activate(h, nullptr, 0);
    EXPECT_FALSE(gpAPIGameObj->IsActive(h, nullptr));
    // The id is global, so it is put back for the tests that follow.
    guiMainThreadID = savedMain;
}

}  // namespace
