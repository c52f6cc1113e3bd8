// Window animation without a logic class of its own: a flip-book of textures at a fixed frame
// time (TextureAnim), and a colour or alpha fade along a power curve that runs as a pseudo
// thread so its owner need not update it (ColorAnim).
#pragma once

#include <cstddef>
#include <cstdint>

#include "BaseUtils/Math/BUVector4.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"

namespace AnimationUtil {

struct FlipBookParams;

class TextureAnim {
public:
    static constexpr uint32_t kMaxFrames = 16;
    static constexpr float kMinFrameTime = 0.033f;

    // Binds the window; frame 0; the frame time at least 0.033 s, though the first frame change
    // still comes after the time as given.
    void Init(uint32_t windowCrc, uint32_t frameCount, float frameTime);
    // Binds an existing window handle instead of a name.
    void InitWindow(const HUD& window, uint32_t frameCount, float frameTime);
    // Binds the window to the frames of a parameter block and shows the first.
    void InitFromParams(const HUD& window, const FlipBookParams& params);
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

// The flip-book parameters of a parameter block: at a byte offset an argument array of the
// frames' texture name CRCs (resources of type 4), then the u16 frame count and the f32 frame
// time in seconds.
// One element of that array: the element header (its first word holds the table's stride), then
// the texture's name CRC.
struct FlipBookFrameArgs {
    uint32_t auiHeader[3];
    uint32_t uiTextureCRC;
};
struct FlipBookParams {
    uint32_t uiFrames = 0;
    float fFrameTime = 0.1f;
    ResourceHandle ahTextures[TextureAnim::kMaxFrames] = {};
    size_t uiEnd = 0;  // the offset just past the frame time (where an owner's own fields go on)
};
// Reads them from `size` bytes of `block` at `at`, bounded: false, with no frames, when they run
// past the block. The frame count is capped by the array's length and by kMaxFrames; a texture
// not found is -1.
bool ReadFlipBookParams(const uint8_t* block, size_t size, size_t at, FlipBookParams& out);

class ColorAnim {
public:
    static constexpr uint32_t kFlag_Reverse = 1;     // from colour B to colour A
    static constexpr uint32_t kFlag_3DObject = 2;    // also the window's 3D object alpha
    static constexpr uint32_t kFlag_AlphaOnly = 4;   // only the alpha
    static constexpr uint32_t kFlag_Recursive = 8;   // the window's children too

    ColorAnim();
    // The fade's pseudo thread calls back into this object: it ends with it.
    ~ColorAnim() { Stop(); }
    ColorAnim(const ColorAnim&) = delete;
    ColorAnim& operator=(const ColorAnim&) = delete;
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
