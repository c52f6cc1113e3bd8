// GOCameraImp: the platform layer of a camera object: the post-effect settings of its view.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOCameraBC.h"
#include "Engine/Graphics/GRPostFx.h"

// Fog of a camera's view.
struct PostFx_Fog {
    float afValues[6];
    bool bEnabled;
    float fGamma;
};

// Main thread.
class GOCameraImp : public GOCameraBC {
public:
    // Post-effect enable bit: fog on.
    static constexpr uint32_t kPostFx_Fog = 0x2;

    // Fog (0, 1000, 1, 1, 1, 1, off, 0.45454544), the two factors 1, nothing enabled.
    explicit GOCameraImp(uint32_t identifier);

    const PostFx_Fog& GetFog() const { return mFog; }
    void SetFog(const PostFx_Fog& fog) { mFog = fog; }
    uint32_t GetPostFxEnable() const { return muiPostFxEnable; }
    void SetPostFxEnable(uint32_t bits) { muiPostFxEnable = bits; }
    float GetPostFxFactor(uint32_t i) const { return i < 2 ? mafFactors[i] : 0.0f; }
    // Bloom and halo requests (the enable bits 0 and 2 switch them on).
    const PostFx_HDR& GetPostFxHDR() const { return mHDR; }
    void SetPostFxHDR(const PostFx_HDR& hdr) { mHDR = hdr; }
    const PostFx_Halo& GetPostFxHalo() const { return mHalo; }
    void SetPostFxHalo(const PostFx_Halo& halo) { mHalo = halo; }

protected:
    // Copies every post-effect setting into target.
    void CopyImp(GOCameraImp* target) const;

private:
    uint32_t muiWordA = 0;
    PostFx_Fog mFog;
    float mafFactors[2];
    uint32_t muiWordB = 0;
    uint32_t muiPostFxEnable;
    PostFx_HDR mHDR;
    PostFx_Halo mHalo;
};
