// The software GPU behind the engine's frame: framedemo's scene (clear colours per screen,
// textured quads through TextureToScreen, a corner copied into a texture by block image
// copies and ResolveToTexture and drawn back, the block-to-linear transfers into the display
// buffers) against golden images of the three displays.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Engine/KNEngineMgr.h"
#include "Platform/Gpu/GpuDisplay.h"
#include "Platform/Gpu/SoftGpu.h"
#include "Platform/Gpu/SoftGpuGolden.h"
#include "Platform/Options.h"
#include "Platform/Os/Clock.h"
#include "Tools/Lib/ToolSupport/HeadlessEngine.h"
#include "Tools/Lib/FrameDemoScene/FrameDemoContent.h"

namespace {

TEST(SoftGpuFrame, DemoFrameDisplaysMatchGoldenImages) {
    platform::Options options;
    platform::ManualClock clock;
    std::string dir;
    platform::GpuSoftExecutor softGpu;
    platform::GpuSetCommandExecutor(&softGpu);
    if (!tools::StartHeadlessEngine("softgpu-frame", options, &clock, &dir)) {
        platform::GpuSetCommandExecutor(nullptr);
        FAIL() << "the headless engine did not start";
    }
    FrameDemoCamera upper(0), lower(1);
    const bool started = FrameDemoSceneStart(upper, lower);
    bool ran = started;
    for (int frame = 0; frame < 5 && ran; ++frame) ran = gpEngineMgrPtr->RunFrame();
    // The shown buffers as PNG files, read back as RGB.
    struct Display {
        unsigned index;
        const char* golden;
    };
    const Display displays[] = {{0, "frame-upper-left.png"}, {1, "frame-upper-right.png"}, {2, "frame-lower.png"}};
    std::vector<std::vector<uint8_t>> images;
    std::vector<uint32_t> sizes;
    for (const Display& d : displays) {
        const std::string path = dir + "/display.png";
        std::vector<uint8_t> rgb;
        uint32_t w = 0, h = 0;
        const bool ok = platform::GpuWriteShownDisplayPng(d.index, path) && softgpu_golden::ReadPng(path, rgb, w, h);
        unlink(path.c_str());
        images.push_back(ok ? rgb : std::vector<uint8_t>());
        sizes.push_back(w << 16 | h);
    }
    FrameDemoContentRelease();
    tools::StopHeadlessEngine("softgpu-frame", dir);
    platform::GpuSetCommandExecutor(nullptr);
    ASSERT_TRUE(started);
    ASSERT_TRUE(ran);
    EXPECT_EQ(softGpu.FailedDraws(), 0u);
    for (size_t i = 0; i < images.size(); ++i) {
        SCOPED_TRACE(displays[i].golden);
        ASSERT_FALSE(images[i].empty());
        softgpu_golden::ExpectGolden(images[i], sizes[i] >> 16, sizes[i] & 0xFFFF, displays[i].golden);
    }
}

}  // namespace
