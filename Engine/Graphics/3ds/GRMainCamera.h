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
    // Takes over the reference on a texture resource (null: none; see GRCameraFactory). A
    // resource whose GPU texture is missing, unloaded or not a render target is given back at
    // once and the camera keeps no texture. The viewport is the upper screen scaled by rect's
    // width and height, clamped to [8, texture size].
    GRTextureCamera(void* textureResource, const BURect* rect);
    // Gives the texture back the size it had at construction and releases the resource.
    ~GRTextureCamera() override;
    void Init(GOCamera* camera) override;
    void ViewBegin() override;
    void ViewEnd() override;
    // The resource's GPU texture now (its quality may change while the camera lives); null
    // without a texture.
    GRTexture* GetTexture() const;

private:
    void* mpTextureRes = nullptr;
    uint16_t muiSavedWidth = 0;
    uint16_t muiSavedHeight = 0;
};

class GRHudCamera : public GRMainCamera {
public:
    GRHudCamera();
};

class GRCameraFactory {
public:
    // Texture resources as texture cameras reach them, set by the resource code at engine
    // start (without them no texture camera gets a texture). Resolve takes a reference on the
    // loaded texture resource of a handle (null: none), GetTexture gives its GPU texture,
    // Release gives the reference back.
    using TextureResolver = void* (*)(unsigned handle);
    using TextureGetter = GRTexture* (*)(void* resource);
    using TextureReleaser = void (*)(void* resource);
    static TextureResolver spfnResolveTexture;
    static TextureGetter spfnGetTexture;
    static TextureReleaser spfnReleaseTexture;
    // Type 0 a main camera, 3 a texture camera; null for any other type or no memory.
    static GRCameraBC* CreateCamera(CameraTypes_e type, unsigned texture, const BURect* rect);
};
