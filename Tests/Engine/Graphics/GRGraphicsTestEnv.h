// A graphics manager initialised over the emulated GPU with manual vertical syncs (a test
// clock is installed), published with a camera manager, and cameras that trace their calls.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Graphics/GRCamera.h"
#include "Engine/Graphics/GRCameraMgr.h"
#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/Graphics/3ds/GRCmdBuffer.h"
#include "Engine/Graphics/3ds/GRCmdBufferMgr.h"
#include "Engine/Graphics/3ds/GRRenderHUD.h"
#include "Platform/Applet/Applet.h"
#include "Platform/Gpu/GpuMemory.h"
#include "Platform/Gpu/GpuVSync.h"
#include "Platform/Os/Clock.h"
#include "Platform/Os/Log.h"
#include "Support/LogRecorder.h"

// A camera that traces its calls and renders its scene with a pass mask.
class TraceCamera : public GRCamera {
public:
    TraceCamera(const char* name, uint32_t mask) : mName(name), muiMask(mask) {}
    void ViewBegin() override {
        GRCamera::ViewBegin();
        VK_LOG("render", "%s ViewBegin", mName.c_str());
    }
    void Render() override {
        VK_LOG("render", "%s Render", mName.c_str());
        gpGraphicsMgrPtr->RenderCam(this, muiMask);
    }
    void ViewEnd() override { VK_LOG("render", "%s ViewEnd", mName.c_str()); }
    void SetupCam(unsigned pass) override { VK_LOG("render", "%s SetupCam %u", mName.c_str(), pass); }

private:
    std::string mName;
    uint32_t muiMask;
};

class GraphicsTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetClock(&mClock);
        platform::AppletReset();
        platform::GpuClearVram();
        GRRenderHUD::msbUpperHUDStereo = false;
        gpCameraMgrPtr = new GRCameraMgr();
        gpGraphicsMgrPtr = new GRGraphicsMgr();
        ASSERT_EQ(gpGraphicsMgrPtr->Init(), 1);
        ASSERT_EQ(platform::GpuGetVSyncMode(), platform::GpuVSyncMode::kManual);
    }
    void TearDown() override {
        gpGraphicsMgrPtr->StopRendering();
        delete gpGraphicsMgrPtr;
        gpGraphicsMgrPtr = nullptr;
        delete gpCameraMgrPtr;
        gpCameraMgrPtr = nullptr;
        GRRenderHUD::msbUpperHUDStereo = false;
        platform::AppletReset();
        platform::SetClock(nullptr);
    }
    GRDeviceMgr& Device() { return gpGraphicsMgrPtr->GetDevice(); }
    // Gives a camera a command buffer of a main camera's size and lists it for a screen.
    void AddCamera(TraceCamera& camera, unsigned screen) {
        camera.SetCmdBuffer(gpCmdBufferMgrPtr->CreateCmdBuffer(0x3FC00, 512, true));
        ASSERT_TRUE(gpCameraMgrPtr->AddDrawCamera(screen, &camera));
    }

    platform::ManualClock mClock;
};
