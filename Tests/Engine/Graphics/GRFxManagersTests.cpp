// The effect managers in static storage: made once, updated in order, destroyed.
#include <gtest/gtest.h>

#include "Engine/Graphics/GRDecalsMgr.h"
#include "Engine/Graphics/GRFoliageMgr.h"
#include "Engine/Graphics/GRFxManagers.h"
#include "Engine/Graphics/GRMotionTrailMgrBC.h"
#include "Engine/Graphics/GRWebMgrBC.h"
#include "Engine/Resources/RZMotionTrail.h"
#include "Support/ChunkBytes.h"
#include "Tools/Lib/PakFixtures/FoliageFixtures.h"

// Runs four effect managers held in global pointers through one life cycle: a second create call
// must keep the existing foliage manager, an update must advance both the loaded foliage and the
// added web, and a deleted foliage must be gone once the frame has ended. The global pointers
// checked after the destroy call must be null again.
TEST(GRFxManagers, MadeOnceUpdatedAndDestroyed) {
    GRFxCreateManagers();
    GRFoliageMgrImp* foliage = gpFoliageMgrPtr;
    ASSERT_NE(foliage, nullptr);
    ASSERT_NE(gpMotionTrailMgrPtr, nullptr);
    ASSERT_NE(gpWebMgrPtr, nullptr);
    ASSERT_NE(gpDecalsMgrPtr, nullptr);
    GRFxCreateManagers();
    EXPECT_EQ(gpFoliageMgrPtr, foliage);
    EXPECT_EQ(RZMotionTrail::spfnLoaded, &GRFxTrailDefinitionLoaded);
    tools::PakFoliage f;
    tools::PakWriter w;
    tools::WriteFoliageChunk(w, f);
    testsupport::ChunkBytes bytes(w.Data());
    ASSERT_TRUE(gpFoliageMgrPtr->Load(bytes.Chunk(), bytes.Stream(), 4));
    const BUVector3 pts[2] = {BUVector3(0, 0, 0), BUVector3(1, 0, 0)};
    ASSERT_EQ(gpWebMgrPtr->AddWeb(2, pts, 0.1f, 0), 0);
    GRFxUpdate(0.5f);
    EXPECT_GT(gpFoliageMgrPtr->GetFirstArray(uint32_t(gpFoliageMgrPtr->FindSlot(4)))[0].mfPhase1, 0.0f);
    EXPECT_GT(gpWebMgrPtr->GetWeb(0)->miSampleCount, 0);
    ASSERT_TRUE(gpFoliageMgrPtr->DeleteFoliage(4));
    // The slot lookup comes after the end-of-frame call, so the deletion may be completed there
    // and not in DeleteFoliage itself.
    GRFxEndFrame();
    EXPECT_EQ(gpFoliageMgrPtr->FindSlot(4), -1);
    GRFxDestroyManagers();
    EXPECT_EQ(gpFoliageMgrPtr, nullptr);
    EXPECT_EQ(gpWebMgrPtr, nullptr);
}
