// The render cameras that draw: GRMainCamera turns the camera model into the GPU's matrices
// (mono, or stereo on the upper screen), owns the command buffer its whole view is recorded
// into, and sets up and closes each view on the screen's render targets. GRTextureCamera
// copies its picture into a texture after the view; GRHudCamera has a fixed depth range.
#pragma once

#include <cstdint>

#include "Engine/Graphics/3ds/GRStereoCamera.h"
#include "Engine/Graphics/GRCamera.h"

class GRTexture;

// Main thread.
class GRMainCamera : public GRCamera {
public:
    static constexpr uint32_t kCmdBufferBytes = 0x3FC00;
    static constexpr uint32_t kCmdBufferRequests = 512;
    // Colour-buffer size of each screen in the turned orientation.
    static const uint32_t skuiDispWidth[3];
    static const uint32_t skuiDispHeight[3];

    GRMainCamera();
    ~GRMainCamera() override;

    void SetupParallaxMatrices() override;
    void SetupNormalMatrices() override;
    void Init(GOCamera* camera) override;
    bool Update() override;
    void Render() override;
    // Eye 0 left, any other the right eye: register 0 = (5 or 8, 0, 0, 0), 1 to 4 = the eye's
    // projection.
    void SetupCam(unsigned eye) override;
    void ViewBegin() override;
    void ViewEnd() override;
    // The GPU viewport and scissor of the viewport on a target of that size.
    void ResetViewport(uint32_t targetWidth, uint32_t targetHeight);
    void SetupFragLightMtx();

    BUMatrix mLeftView;
    BUMatrix mRightView;
    BUMatrix mLeftProj;
    BUMatrix mRightProj;
    GRStereoCamera mStereo;
    uint32_t muiShadowCount = 0;
    void* mpShadows = nullptr;

protected:
    // Horizontal and vertical scale of the lens.
    float LensScale() const;
};

class GRTextureCamera : public GRMainCamera {
public:
    // The viewport is the upper screen scaled by rect's width and height, clamped to
    // [8, texture size]; a null texture leaves the camera without one.
    GRTextureCamera(GRTexture* texture, const BURect* rect);
    ~GRTextureCamera() override;
    void Init(GOCamera* camera) override;
    void ViewBegin() override;
    void ViewEnd() override;
    GRTexture* GetTexture() const { return mpTexture; }

private:
    GRTexture* mpTexture = nullptr;
    uint16_t muiSavedWidth = 0;
    uint16_t muiSavedHeight = 0;
};

class GRHudCamera : public GRMainCamera {
public:
    GRHudCamera();
};

class GRCameraFactory {
public:
    // Resolves a texture resource handle into its GPU texture (null: none); set by the
    // resource code. Without it no texture camera gets a texture.
    using TextureResolver = GRTexture* (*)(unsigned handle);
    static TextureResolver spfnResolveTexture;
    // Type 0 a main camera, 3 a texture camera; null for any other type or no memory.
    static GRCameraBC* CreateCamera(CameraTypes_e type, unsigned texture, const BURect* rect);
};
