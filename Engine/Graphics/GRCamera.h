// GRCamera: the platform layer of a render camera: keeps it in step with its game camera and
// is what the frame drives: it records its view once into its own command buffer and sets
// up each eye's constants when the frame chains it. The main, texture and HUD cameras derive
// from it.
#pragma once

#include <cstdint>

#include "Engine/Graphics/GRCameraBC.h"
#include "Engine/Graphics/GRPostFx.h"

class GRCmdBuffer;

// Main thread.
class GRCamera : public GRCameraBC {
public:
    // View settings of the camera's game camera: post-effect bit 0 (bloom) makes the scene
    // render at half intensity and is followed by the bloom, bit 1 turns fog on between the near
    // and far distances, bit 2 draws halos around the haloed objects.
    static constexpr uint32_t kPostFx_HDR = 0x1;
    static constexpr uint32_t kPostFx_Fog = 0x2;
    static constexpr uint32_t kPostFx_Halo = 0x4;
    static constexpr uint32_t kGameFlag_SetupChanged = 0x10000000;

    GRCamera() = default;
    ~GRCamera() override = default;

    // Viewport = the linked game camera's pixel viewport (the argument is not used).
    virtual void Init(GOCamera* camera);
    // False tells the manager to free the camera (a main camera whose game camera went into
    // stereo mode); a changed game camera set-up runs Init again.
    virtual bool Update();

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
    bool HasGameCamera() const { return mbHasGameCamera || mpGameCamera; }
    uint32_t GetPostFxFlags() const;
    float GetNear() const { return mfNear; }
    float GetFar() const { return mfFar; }
    void SetGameCameraView(uint32_t postFxFlags, float nearDistance, float farDistance) {
        mbHasGameCamera = true;
        muiPostFxFlags = postFxFlags;
        mfNear = nearDistance;
        mfFar = farDistance;
    }
    // The bloom and halo requests of the game camera (or those set with the view).
    const PostFx_HDR& GetPostFxHDR() const;
    const PostFx_Halo& GetPostFxHalo() const;
    void SetGameCameraPostFx(const PostFx_HDR& hdr, const PostFx_Halo& halo) {
        mHDR = hdr;
        mHalo = halo;
    }
    uint32_t GetRenderCamMask() const { return muiRenderCamMask; }
    void SetRenderCamMask(uint32_t mask) { muiRenderCamMask = mask; }

protected:
    GRCmdBuffer* mpCmdBuffer = nullptr;

private:
    bool mbHasGameCamera = false;
    uint32_t muiPostFxFlags = 0;
    PostFx_HDR mHDR;
    PostFx_Halo mHalo;
};
