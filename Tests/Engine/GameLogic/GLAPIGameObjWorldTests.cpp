// The game object table on objects of the game object world: copies of a 3D object with its
// children on bones, time scale of emitters, and the physics body following placements.
#include <gtest/gtest.h>

#include <cmath>

#include "../GameObj/GO3dObjTestWorld.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameObj/GOEmitter.h"
#include "Engine/Physic/PSRigidBodyGO.h"

namespace {

// Drives the game object table through gpAPIGameObj and checks the outcome on the engine objects
// behind the handles. One test copies a parent with its child, one sets time scales on an emitter
// and a 3D object, and two move, turn or scale an object and compare its physics body with its
// world matrix. The copy and placement tests build new objects for each case and have the manager
// process the kills before the next one. The time scale and turning tests keep their objects, so
// there each case starts from the state the previous one left.
class APIGameObjWorld : public GO3dObjTestWorld {
protected:
    // Compares each component on its own with an absolute tolerance, so a failure names the axis
    // that differs.
    static void ExpectNear(const BUVector3& a, const BUVector3& b, float eps = 1e-4f) {
        EXPECT_NEAR(a.x, b.x, eps);
        EXPECT_NEAR(a.y, b.y, eps);
        EXPECT_NEAR(a.z, b.z, eps);
    }
    // Drops the fourth element of the row. The index is not checked here; callers pass 0 to 3.
    static BUVector3 RowOf(const BUMatrix& m, int r) { return BUVector3(m.m[r][0], m.m[r][1], m.m[r][2]); }
    // The body's transform holds the object's world axes and position (centre of mass at the
    // origin of the object).
    static void ExpectBodyFollows(const PSRigidBodyGO& body, const GOGameObj& o) {
        const BUMatrix& t = body.GetTransform();
        const BUMatrix& w = o.GetWorldMatrix();
        // Row 3 is part of the loop, so a body that turned with its object but did not move with
        // it fails as well.
        for (int r = 0; r < 4; ++r) {
            SCOPED_TRACE(r);
            ExpectNear(RowOf(t, r), RowOf(w, r));
        }
    }
};

TEST_F(APIGameObjWorld, CopyWithChildrenKeepsTheBone) {
    RZHierarchy* chain = Hierarchy("Chain5", tools::SampleChain(5));
    ASSERT_NE(chain, nullptr);
    struct Case {
        const char* name;
        bool threeD;
        int bone;  // -1: attached plainly
        // 255 is the answer for a child that hangs on no bone, whether its parent is a 3D object
        // or a plain one.
        uint32_t parentBone;
    };
    const Case cases[] = {
        {"3D source, child on bone 3", true, 3, 3},
        {"3D source, child on bone 0", true, 0, 0},
        {"3D source, plain child", true, -1, 255},
        {"plain source", false, -1, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GOGameObj* source = MakeObj(c.threeD ? kGOType_3dObj : kGOType_GameObj, 0x700, BUVector3(4, 0, 0));
        // The hierarchy goes in before the child, since the bone numbers of the cases refer to it.
        if (c.threeD) ASSERT_TRUE(static_cast<GO3dObj*>(source)->AllocateGeometryHierarchy(nullptr, chain));
        GOGameObj* child = MakeObj(kGOType_GameObj, 0x701, BUVector3(0, 0.5f, 0));
        // Bone 0 is a real bone, so the condition is >= 0 and only -1 takes the plain path.
        if (c.bone >= 0) static_cast<GO3dObj*>(source)->AddChild(child, unsigned(c.bone));
        else source->AddChild(child);
        // Checks the setup first, so that a wrong bone found later can be blamed on the copy and
        // not on the source.
        ASSERT_EQ(gpAPIGameObj->GetParentBone(child->GetHandle(), nullptr), c.parentBone);

        const GameObjHandle copy = gpAPIGameObj->Copy(source->GetHandle(), nullptr, nullptr, 0x1);
        ASSERT_NE(copy, kInvalidGameObjHandle);
        const GameObjHandle childCopy = gpAPIGameObj->GetChild(copy, nullptr);
        ASSERT_NE(childCopy, kInvalidGameObjHandle);
        // A new handle shows that the child was duplicated and not moved over from the source.
        EXPECT_NE(childCopy, child->GetHandle());
        EXPECT_EQ(gpAPIGameObj->GetParent(childCopy, nullptr), copy);
        EXPECT_EQ(gpAPIGameObj->GetParentBone(childCopy, nullptr), c.parentBone);
        // Same place in the world as the source's child: same bone, same local matrix.
        BUVector3 want, got;
        gpAPIGameObj->GetPos(child->GetHandle(), nullptr, nullptr, nullptr, nullptr, &want);
        gpAPIGameObj->GetPos(childCopy, nullptr, nullptr, nullptr, nullptr, &got);
        ExpectNear(got, want);
        // Both trees go with their children, and the requests are processed at once, because the
        // next case makes objects 0x700 and 0x701 again.
        gpAPIGameObj->KillWithChildren(copy, nullptr);
        gpAPIGameObj->KillWithChildren(source->GetHandle(), nullptr);
        Mgr().ProcessKillRequests(true);
    }
}

// Both objects are given the same value in each case. The scales carry over: the emitter goes -1,
// 0.5, 0.5, -2 and the 3D object 1, 0.5, 0.5, 0.5, so a refused value shows up as the previous one
// and the order of the cases matters.
TEST_F(APIGameObjWorld, NegativeTimeScaleTakenByEmittersOnly) {
    GOEmitter::StaticInit();
    // Made directly and not through MakeObj, so the test sets the package itself and deletes the
    // emitter at the end.
    GOEmitter* emitter = new GOEmitter(0x710);
    emitter->SetPackageIndex(kScenePackage);
    emitter->GetHandle();
    GOGameObj* model = MakeObj(kGOType_3dObj, 0x711);
    struct Case {
        const char* name;
        float value;
        float emitterScale, modelScale;
    };
    const Case cases[] = {
        {"-1: the emitter only", -1.0f, -1.0f, 1.0f},
        {"0.5: both", 0.5f, 0.5f, 0.5f},
        {"infinite: neither", INFINITY, 0.5f, 0.5f},
        {"-2: the emitter only", -2.0f, -2.0f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gpAPIGameObj->SetTimeScale(emitter->GetHandle(), nullptr, c.value);
        gpAPIGameObj->SetTimeScale(model->GetHandle(), nullptr, c.value);
        EXPECT_EQ(gpAPIGameObj->GetTimeScale(emitter->GetHandle(), nullptr), c.emitterScale);
        EXPECT_EQ(gpAPIGameObj->GetTimeScale(model->GetHandle(), nullptr), c.modelScale);
    }
    delete emitter;
}

TEST_F(APIGameObjWorld, BodyFollowsPlacements) {
    ASSERT_TRUE(PSRigidBodyGO::StaticInit());
    // The target differs from the start (1, 1, 1) in every component, so a call that does nothing
    // cannot pass.
    const BUVector3 up(0, 0, 1), front(1, 0, 0), at(3, -2, 7);
    enum Call { kSetPos, kSafeSetPos, kSetPosAt, kSafeSetPosAt, kSetPosOnly };
    struct Case {
        const char* name;
        Call call;
        bool keyPrim;
        bool placed;  // physic flag 0x100000 expected
    };
    const Case cases[] = {
        {"SetPos", kSetPos, false, true},
        {"SetPos, key primitive", kSetPos, true, true},
        {"SafeSetPos", kSafeSetPos, false, true},
        {"SafeSetPos, key primitive: not placed", kSafeSetPos, true, false},
        {"SetPosAt", kSetPosAt, false, true},
        {"SafeSetPosAt, key primitive: not placed", kSafeSetPosAt, true, false},
        {"SetPosAt, position only", kSetPosOnly, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GOGameObj* o = MakeObj(kGOType_GameObj, 0x720, BUVector3(1, 1, 1));
        PSRigidBodyGO* body = new PSRigidBodyGO;
        o->SetPhysic(body);
        body->ResetTransform();
        // With a key primitive the Safe calls leave the placed flag clear, while SetPos raises it
        // either way.
        if (c.keyPrim) body->SetKeyPrimitiveIndex(0);
        // Cleared after the setup, so that the flags read below come from the one call under test.
        body->ClearFlags(PSRigidBody::kPhys_TransformChanged | PSRigidBody::kPhys_Placed);
        const GameObjHandle h = o->GetHandle();
        switch (c.call) {
            case kSetPos: gpAPIGameObj->SetPos(h, nullptr, &up, &front, &at); break;
            case kSafeSetPos: gpAPIGameObj->SafeSetPos(h, nullptr, &up, &front, &at); break;
            case kSetPosAt: gpAPIGameObj->SetPosAt(h, nullptr, &up, &front, &at); break;
            case kSafeSetPosAt: gpAPIGameObj->SafeSetPosAt(h, nullptr, &up, &front, &at); break;
            // Null axes request no direction, so there is no up vector to compare and the row
            // check below is skipped for this case.
            case kSetPosOnly: gpAPIGameObj->SetPosAt(h, nullptr, nullptr, nullptr, &at); break;
        }
        // Holds for the cases without the placed flag too: the body has moved there as well, and
        // only the mark is missing.
        ExpectNear(body->GetPosition(), at);
        ExpectBodyFollows(*body, *o);
        // Row 1 is the up axis. The check above only compares body and object with each other;
        // this one ties them to the requested direction.
        if (c.call != kSetPosOnly) ExpectNear(RowOf(body->GetTransform(), 1), up);
        EXPECT_EQ(body->GetLinearVelocity(), BUVector3(0, 0, 0));
        EXPECT_EQ(body->GetAngularVelocity(), BUVector3(0, 0, 0));
        EXPECT_NE(body->GetFlags() & PSRigidBody::kPhys_TransformChanged, 0u);
        EXPECT_EQ((body->GetFlags() & PSRigidBody::kPhys_Placed) != 0, c.placed);
        ExpectNear(o->GetSoundPos(), at);
        gpAPIGameObj->Kill(h, nullptr);
        Mgr().ProcessKillRequests(true);
    }
}

// One object and one body go through all the calls, so the last rotation runs on an object that is
// already scaled.
TEST_F(APIGameObjWorld, BodyFollowsTurnsAndScales) {
    ASSERT_TRUE(PSRigidBodyGO::StaticInit());
    GOGameObj* o = MakeObj(kGOType_GameObj, 0x730, BUVector3(2, 0, 0));
    PSRigidBodyGO* body = new PSRigidBodyGO;
    o->SetPhysic(body);
    body->ResetTransform();
    const GameObjHandle h = o->GetHandle();
    struct Case {
        const char* name;
        // A plain function pointer is enough, as the lambdas capture nothing and reach the table
        // through the global pointer.
        void (*call)(GameObjHandle);
        bool marked;  // physic flag 0x80000000 expected
    };
    const Case cases[] = {
        {"SetYawPitchRoll", [](GameObjHandle x) { gpAPIGameObj->SetYawPitchRoll(x, nullptr, 0.4f, -0.2f, 1.1f); },
         true},
        {"Rotate", [](GameObjHandle x) { gpAPIGameObj->Rotate(x, nullptr, BUVector3(0, 1, 0), 0.7f); }, false},
        {"Scale", [](GameObjHandle x) { gpAPIGameObj->Scale(x, nullptr, BUVector3(2, 1, 0.5f)); }, true},
        {"Rotate after scale", [](GameObjHandle x) { gpAPIGameObj->Rotate(x, nullptr, BUVector3(1, 0, 0), 1.3f); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the mark left by SetYawPitchRoll would still be set when Rotate is checked.
        body->ClearFlags(PSRigidBody::kPhys_TransformChanged);
        c.call(h);
        // The body must match even where the flag stays clear, so a clear flag does not mean that
        // the transform stayed as it was.
        ExpectBodyFollows(*body, *o);
        EXPECT_EQ((body->GetFlags() & PSRigidBody::kPhys_TransformChanged) != 0, c.marked);
    }
    // The scaled body knows it is scaled.
    EXPECT_NE(body->GetFlags() & PSRigidBody::kPhys_Scaled, 0u);
}

}  // namespace
