// Main cameras on the device: the turned viewport and scissor of a view, the default state a
// view starts from.
#include "Engine/Graphics/3ds/GRMainCamera.h"
#include "GRGraphicsTestEnv.h"

namespace {

TEST_F(GraphicsTest, ViewBeginSetsTheTurnedViewportAndScissor) {
    struct Case {
        BURect viewport;
        GRCacheRect gpu;
    };
    // Expected values follow from the screen being turned: with a viewport of x, y, width, height,
    // the device x is 16 + (240 - y - height), the device y is 112 + (400 - x - width), and the
    // two sizes swap. For the second row that is 16 + 120 = 136 and 112 + 200 = 312, with size 120
    // by 200.
    const Case cases[] = {{BURect(0, 0, 400, 240), {16, 112, 240, 400}},
                          {BURect(0, 0, 200, 120), {136, 312, 120, 200}},
                          {BURect(100, 40, 300, 200), {16, 112, 200, 300}}};
    GRMainCamera cam;
    cam.SetCmdBuffer(gpCmdBufferMgrPtr->CreateCmdBuffer(0x3FC00, 512, true));
    ASSERT_NE(cam.GetCmdBuffer(), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.viewport.x);
        cam.mViewport = c.viewport;
        cam.GetCmdBuffer()->BeginRecording();
        GRCmdBufferMgr::mspActiveCmdBuffer = cam.GetCmdBuffer();
        // A viewport that matches no case is put in the cache first, so the values read back below
        // can only come from ViewBegin.
        cam.GetCmdBuffer()->GetCache().SetViewport({1, 2, 3, 4});
        cam.ViewBegin();
        const GRCmdCache& cache = cam.GetCmdBuffer()->GetCache();
        EXPECT_EQ(cache.GetViewport(), c.gpu);
        EXPECT_EQ(cache.GetScissor(), c.gpu);
        EXPECT_TRUE(cache.IsScissorOn());
        cam.ViewEnd();
        for (unsigned w = 0; w < GRCmdCache::kDirty_Count; ++w)
            EXPECT_EQ(cache.GetDirty(w), 0u) << "the view ends with its states written";
        GRCmdBufferMgr::mspActiveCmdBuffer = nullptr;
        cam.GetCmdBuffer()->SetRecording(false);
    }
}

}  // namespace
