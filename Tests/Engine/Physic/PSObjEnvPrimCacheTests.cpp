// The crawl sphere's object cache: box faces as triangles, first registration wins, the purge of
// dead entries when full, and one refresh per engine frame.
#include <gtest/gtest.h>

#include "../GameObj/GO3dObjTestWorld.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/Physic/ObjEnvPrimCache.h"
#include "Engine/Physic/PSRigidBodyGO.h"

namespace {

class ObjEnvPrimCacheTest : public GO3dObjTestWorld {
protected:
    void SetUp() override {
        GO3dObjTestWorld::SetUp();
        gpSphereOnWallObjs->Clear();
    }
    void TearDown() override {
        gpSphereOnWallObjs->Clear();
        GO3dObjTestWorld::TearDown();
    }
    // An object at pos whose body holds one box of the half extents.
    GOGameObj* BoxObj(const BUVector3& pos, const BUVector3& half) {
        GOGameObj* o = MakeObj(kGOType_GameObj, 0, pos);
        EXPECT_TRUE(PSRigidBodyGO::StaticInit());
        PSRigidBodyGO* b = new PSRigidBodyGO;
        o->SetPhysic(b);
        EXPECT_TRUE(b->GetColModel().AddBox(half, BUVector3(0, 0, 0), 1.0f));
        static PSPhysicParams params;
        b->SetPhysicParams(&params);
        b->InitMassFromPrimitives();
        b->ResetTransform();
        return o;
    }
};

}  // namespace

TEST_F(ObjEnvPrimCacheTest, FaceMaskSelectsTheBoxFacesAsOutwardTriangles) {
    ObjEnvPrimCache& c = *gpSphereOnWallObjs;
    GOGameObj* o = BoxObj(BUVector3(5, 1, 0), BUVector3(1, 0.5f, 2));
    c.Register(o, 0x4, 0x3);
    c.Lock();
    c.Update(1);
    c.Unlock();
    ASSERT_EQ(c.GetTriangleCount(), 4u);
    const float ys[] = {1.5f, 1.5f, 0.5f, 0.5f};
    const float ny[] = {1.0f, 1.0f, -1.0f, -1.0f};
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const PSEnvColTriangle* t = c.GetTriangles()[i];
        EXPECT_NEAR(t->vNormal.y, ny[i], 1e-6f);
        EXPECT_NEAR(t->vNormal.Dot(t->av[0]) + t->fD, 0.0f, 1e-5f);
        for (const BUVector3& v : t->av) EXPECT_NEAR(v.y, ys[i], 1e-5f);
        ASSERT_NE(t->pMaterial, nullptr);
        EXPECT_EQ(t->pMaterial->mAttrib.uiCollisionMask, 0x4u);
        EXPECT_EQ(t->pMaterial->mAttrib.uiFlags, 0u);
        // Edge planes point out of the triangle: its centroid lies inside all three.
        const BUVector3 g = (t->av[0] + t->av[1] + t->av[2]) * (1.0f / 3.0f);
        for (const BUPlane& e : t->aEdgePlanes) EXPECT_LT(e.normal.Dot(g) + e.d, 0.0f);
    }
}

TEST_F(ObjEnvPrimCacheTest, DuplicateKeepsTheFirstAndTheFullCachePurgesDeadEntries) {
    ObjEnvPrimCache& c = *gpSphereOnWallObjs;
    std::vector<GOGameObj*> objs;
    for (int i = 0; i < 33; ++i) objs.push_back(BoxObj(BUVector3(float(i) * 3.0f, 0, 0), BUVector3(1, 1, 1)));
    c.Register(objs[0], 1, 0x3);
    c.Register(objs[0], 2, 0x3F);
    ASSERT_NE(c.Find(objs[0]), nullptr);
    EXPECT_EQ(c.Find(objs[0])->uiFaceMask, 0x3u) << "the first registration's faces stay";
    EXPECT_EQ(c.Find(objs[0])->mMaterial.mAttrib.uiCollisionMask, 1u);
    for (int i = 1; i < 32; ++i) c.Register(objs[size_t(i)], 1, 0x1);
    EXPECT_EQ(c.GetCount(), 32u);
    c.Register(objs[32], 1, 0x1);
    EXPECT_EQ(c.Find(objs[32]), nullptr) << "the 33rd is ignored while all 32 live";
    // One dies: the next registration purges it and takes its place.
    EXPECT_TRUE(Mgr().PushObjKillRequest(objs[7]));
    Mgr().ProcessKillRequests(true);
    c.Register(objs[32], 1, 0x1);
    EXPECT_NE(c.Find(objs[32]), nullptr);
    EXPECT_EQ(c.GetCount(), 32u);
}

TEST_F(ObjEnvPrimCacheTest, OneRefreshPerFrame) {
    ObjEnvPrimCache& c = *gpSphereOnWallObjs;
    GOGameObj* o = BoxObj(BUVector3(0, 0, 0), BUVector3(1, 1, 1));
    c.Register(o, 1, 0x1);
    c.Lock();
    c.Update(10);
    ASSERT_EQ(c.GetTriangleCount(), 2u);
    const float y0 = c.GetTriangles()[0]->av[0].y;
    SetPosition(o, BUVector3(0, 3, 0));
    c.Update(10);
    EXPECT_FLOAT_EQ(c.GetTriangles()[0]->av[0].y, y0) << "the second refresh of a frame does nothing";
    c.Update(11);
    EXPECT_FLOAT_EQ(c.GetTriangles()[0]->av[0].y, y0 + 3.0f);
    c.Unregister(o);
    c.Update(12);
    EXPECT_EQ(c.GetTriangleCount(), 0u);
    c.Unlock();
}

TEST_F(ObjEnvPrimCacheTest, FacadeMoveWalksOnARegisteredBox) {
    GOGameObj* o = BoxObj(BUVector3(0, 0, 0), BUVector3(2, 0.5f, 2));
    GLAPIPhysic::WallCrawlRegisterObj(o->GetHandle(), nullptr, 1, 0x3F);
    SphereMoveOnWallInputData in;
    in.vPosition = BUVector3(-1, 0.75f, 0);
    in.vMovement = BUVector3(1, 0, 0);
    in.fRadius = 0.25f;
    SphereMoveOnWallOutputData out;
    EXPECT_EQ(GLAPIPhysic::WallCrawlSphereMoveOnWall(in, out), 0);
    EXPECT_NEAR(out.vPosition.x, 0.0f, 1e-4f);
    EXPECT_NEAR(out.vPosition.y, 0.75f, 1e-4f);
    EXPECT_FLOAT_EQ(out.fFraction, 1.0f);
    ASSERT_NE(out.pMaterial, nullptr);
    EXPECT_EQ(out.pMaterial->mAttrib.uiCollisionMask, 1u);
    in.uiTag = 0x4E3F0014;
    EXPECT_EQ(GLAPIPhysic::WallCrawlSphereMoveOnWall(in, out), 3) << "wrong record tag";
    GLAPIPhysic::WallCrawlUnregisterObj(o->GetHandle(), nullptr);
    EXPECT_EQ(o->GetFlags() & kGOFlag_SphereOnWall, 0u);
    in.uiTag = SphereMoveOnWallInputData::kTag;
    EXPECT_EQ(GLAPIPhysic::WallCrawlSphereMoveOnWall(in, out), 0) << "the box's faces stay listed until the next frame";
    EXPECT_EQ(gpSphereOnWallObjs->Find(o), nullptr);
}
