// Object collision primitives: frames, world transforms, copies, responses and the pool.
#include <gtest/gtest.h>

#include <vector>

#include "Engine/Physic/Collision/PSEnvColPrim.h"
#include "Engine/Physic/Collision/PSObjColPrim.h"
#include "ShapeTestHelpers.h"

namespace {

TEST(PSObjColPrim, FrameIndexAndRefresh) {
    BUFrame frames[3];
    for (int i = 0; i < 3; ++i) frames[i] = test::FrameOf(test::At(BUVector3(float(i), 0, 0)));
    PSObjColPrim p(nullptr);
    EXPECT_EQ(p.uiFrameIndex, 255u);
    EXPECT_EQ(p.iCorrespondingPrim, -1);
    p.RefreshFrame(frames);
    EXPECT_EQ(p.GetFrame(), &frames[0]) << "index 255 follows the first frame";
    p.uiFrameIndex = 2;
    p.RefreshFrame(frames);
    EXPECT_EQ(p.GetFrame(), &frames[2]);
}

TEST(PSObjColPrim, WorldTransformAndScaledFrame) {
    test::InitShapePools();
    BUMatrix m = test::At(BUVector3(1, 2, 3));
    m.m[1][1] = 2.0f;  // frame scaled (1, 2, 1)
    BUFrame f = test::FrameOf(m);
    PSObjColPrim p(&f);
    p.mLocal = test::At(BUVector3(0, 1, 0));
    BUMatrix w;
    p.FetchWorldTransform(nullptr, w);
    EXPECT_TRUE(test::Near(w.GetPosition(), BUVector3(1, 4, 3), 1e-6f));
    EXPECT_NEAR(w.GetRow(1).Length(), 2.0f, 1e-6f) << "bit 2 clear keeps the scale";
    p.uiFlags = PSObjColPrim::kFlag_ScaledFrame;
    p.FetchWorldTransform(nullptr, w);
    EXPECT_NEAR(w.GetRow(1).Length(), 1.0f, 1e-6f);

    PSColBox* box = new PSColBox;
    box->SetHalfExtents(BUVector3(0.5f, 0.5f, 0.5f));
    p.SetShape(box);
    p.PrecalcColPrim(nullptr);
    EXPECT_TRUE(test::Near(box->GetWorldHalfExtents(), BUVector3(0.5f, 1.0f, 0.5f), 1e-6f));
    EXPECT_TRUE(test::Near(p.GetDynamicData().vAabbMin, BUVector3(0.46f, 3.46f, 2.46f), 1e-5f));
}

TEST(PSObjColPrim, CopyKeepsFrameIndexNotFramePointer) {
    test::InitShapePools();
    BUFrame f = test::FrameOf(test::At(BUVector3(0, 0, 0)));
    PSObjColPrim src(&f);
    PSColSphere* s = new PSColSphere;
    s->SetRadius(0.7f);
    src.SetShape(s);
    src.uiFrameIndex = 3;
    src.uiFlags = 0x51;
    src.uiObjColFlags = 2;
    src.uiEnvNoResponseFlags = 8;
    src.fMassWeight = 4.0f;
    src.iCorrespondingPrim = 9;
    PSObjColPrim dst(nullptr);
    EXPECT_EQ(src.Copy(&dst, nullptr), &dst);
    EXPECT_EQ(dst.uiFrameIndex, 3u);
    EXPECT_EQ(dst.GetFrame(), nullptr);
    EXPECT_EQ(dst.iCorrespondingPrim, -1);
    EXPECT_EQ(dst.uiFlags, 0x51u);
    EXPECT_EQ(dst.uiObjColFlags, 2u);
    EXPECT_EQ(dst.fMassWeight, 4.0f);
    ASSERT_NE(dst.GetShape(), nullptr);
    EXPECT_NE(dst.GetShape(), src.GetShape());
    EXPECT_EQ(static_cast<PSColSphere*>(dst.GetShape())->GetRadius(), 0.7f);
}

TEST(PSObjColPrim, HasContactResponse) {
    PSEnvColAttrib attrib;
    attrib.uiCollisionMask = 0x4;
    PSObjColPrim p(nullptr);
    p.uiEnvNoResponseFlags = 0x4;
    EXPECT_TRUE(p.HasContactResponse(&attrib)) << "bit 1 clear: always";
    p.uiFlags = PSObjColPrim::kFlag_NoEnvResponse;
    EXPECT_FALSE(p.HasContactResponse(&attrib));
    attrib.uiCollisionMask = 0x8;
    EXPECT_TRUE(p.HasContactResponse(&attrib));
}

TEST(PSObjColPrim, PoolGrowsByThirtyTwo) {
    ASSERT_TRUE(PSObjColPrim::StaticInit());
    ASSERT_TRUE(PSObjColPrimDynamicData::StaticInit());
    EXPECT_EQ(PSObjColPrimDynamicData::sPool.GetTotalSlots() % 8u, 0u);
    const unsigned used0 = PSObjColPrim::sPool.GetObjectsInUse();
    const unsigned total0 = PSObjColPrim::sPool.GetTotalSlots();
    ASSERT_EQ(total0, 96u);
    std::vector<PSObjColPrim*> prims;
    for (unsigned i = used0; i < 97; ++i) prims.push_back(new PSObjColPrim(nullptr));
    EXPECT_EQ(PSObjColPrim::sPool.GetTotalSlots(), 128u) << "the 97th primitive adds a block of 32";
    for (PSObjColPrim* p : prims) delete p;
    EXPECT_EQ(PSObjColPrim::sPool.GetObjectsInUse(), used0);
    EXPECT_TRUE(PSObjColPrim::sPool.Validate());
}

TEST(PSShapePools, FirstBlocks) {
    ASSERT_TRUE(PSColBox::StaticInit());
    ASSERT_TRUE(PSColSphere::StaticInit());
    EXPECT_GE(PSColBox::sPool.GetTotalSlots(), 64u);
    EXPECT_GE(PSColSphere::sPool.GetTotalSlots(), 96u);
    PSShape* b = new PSColBox;
    ASSERT_NE(b, nullptr);
    delete b;
    EXPECT_TRUE(PSColBox::sPool.Validate());
}

}  // namespace
