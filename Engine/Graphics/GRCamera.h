// A render camera as the frame drives it: it records its view once into its own command
// buffer and sets up each eye's constants when the frame chains it. The camera family (main,
// texture and HUD cameras) derives from it.
#pragma once

#include <cstdint>

class GRCmdBuffer;

// Main thread.
class GRCamera {
public:
    // View settings of the camera's game camera: post-effect bit 0 (bloom) makes the scene
    // render at half intensity, bit 1 turns fog on between the near and far distances.
    static constexpr uint32_t kPostFx_HDR = 0x1;
    static constexpr uint32_t kPostFx_Fog = 0x2;

    GRCamera() = default;
    virtual ~GRCamera() = default;
    GRCamera(const GRCamera&) = delete;
    GRCamera& operator=(const GRCamera&) = delete;

    // Recording of the camera's view into its command buffer (the frame makes it active).
    // ViewBegin points the buffer's state at the device's render targets; overrides call it.
    virtual void ViewBegin();
    virtual void Render() {}
    virtual void ViewEnd() {}
    // Eye-dependent set-up written into the frame buffer before the camera's recording is
    // appended: pass 0 left eye, 1 right eye, 2 lower screen.
    virtual void SetupCam(unsigned pass) { (void)pass; }

    // Its command buffer (null: the camera is not recorded).
    GRCmdBuffer* GetCmdBuffer() const { return mpCmdBuffer; }
    void SetCmdBuffer(GRCmdBuffer* buffer) { mpCmdBuffer = buffer; }
    // Whether it has a game camera, and that camera's post-effect flags and clip distances.
    bool HasGameCamera() const { return mbHasGameCamera; }
    uint32_t GetPostFxFlags() const { return muiPostFxFlags; }
    float GetNear() const { return mfNear; }
    float GetFar() const { return mfFar; }
    void SetGameCameraView(uint32_t postFxFlags, float nearDistance, float farDistance) {
        mbHasGameCamera = true;
        muiPostFxFlags = postFxFlags;
        mfNear = nearDistance;
        mfFar = farDistance;
    }
    // Render-camera mask (all bits by default).
    uint32_t GetRenderCamMask() const { return muiRenderCamMask; }
    void SetRenderCamMask(uint32_t mask) { muiRenderCamMask = mask; }

private:
    GRCmdBuffer* mpCmdBuffer = nullptr;
    bool mbHasGameCamera = false;
    uint32_t muiPostFxFlags = 0;
    float mfNear = 0.2f;
    float mfFar = 20.0f;
    uint32_t muiRenderCamMask = 0xFFFFFFFFu;
};
