// Window animation without a logic class of its own: a flip-book of textures at a fixed frame
// time (TextureAnim), and a colour or alpha fade along a power curve that runs as a pseudo
// thread so its owner need not update it (ColorAnim).
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector4.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"

namespace AnimationUtil {

class TextureAnim {
public:
    static constexpr uint32_t kMaxFrames = 16;
    static constexpr float kMinFrameTime = 0.033f;

    // Binds the window; frame 0; the frame time at least 0.033 s, though the first frame change
    // still comes after the time as given.
    void Init(uint32_t windowCrc, uint32_t frameCount, float frameTime);
    // Binds an existing window handle instead of a name.
    void InitWindow(const HUD& window, uint32_t frameCount, float frameTime);
    void SetTexture(uint32_t index, ResourceHandle texture);
    // Moves on by dt, skipping frames after a long step.
    void Update(float dt);

    uint32_t GetCurrentFrame() const { return muiCurrentFrame; }
    uint32_t GetFrameCount() const { return muiFrameCount; }

private:
    HUD mWindow;
    float mfFrameTime = kMinFrameTime;
    float mfCountdown = 0.0f;
    uint32_t muiCurrentFrame = 0;
    uint32_t muiFrameCount = 0;
    ResourceHandle mauiTextures[kMaxFrames] = {};
};

class ColorAnim {
public:
    static constexpr uint32_t kFlag_Reverse = 1;     // from colour B to colour A
    static constexpr uint32_t kFlag_3DObject = 2;    // also the window's 3D object alpha
    static constexpr uint32_t kFlag_AlphaOnly = 4;   // only the alpha
    static constexpr uint32_t kFlag_Recursive = 8;   // the window's children too

    ColorAnim();
    void Init(uint32_t windowCrc, float alphaA, float alphaB, float duration, float exponent);
    // (Re)starts from elapsed 0 under a new pseudo thread; its handle.
    uint32_t Start(uint32_t flags);
    void Stop();
    // Non-zero when the fade is complete.
    uint32_t Update(float dt);
    static int Update(float dt, void* self);

    BUVector4 GetCurrentColour() const { return mCurrent; }
    uint32_t GetThread() const { return muiThread; }

    BUVector4 mColourA;
    BUVector4 mColourB;

private:
    HUD mWindow;
    float mfDuration = 0.0f;
    float mfElapsed = 0.0f;
    float mfExponent = 1.0f;
    uint32_t muiThread = 0xFFFFFFFFu;
    uint32_t muiFlags = 0;
    BUVector4 mCurrent;
};

}  // namespace AnimationUtil
