// Material animations as loaded: an animation is a set of channels, each animating one value
// of a material (a texture transform, a constant colour, the alpha reference, the intensity
// or further values) through key frames. Playing them is the animation player's work; it
// reads the channels and keys below.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>

#include "BaseUtils/Containers/BUPool.h"

class BUStream;
class LDChunk;

// What a channel animates.
enum CMMaterialAnimationTypes_e : uint8_t {
    kMatAnim_TexTransform = 0,  // target: texture 0..5
    kMatAnim_Colour = 1,        // target: colour 0..3
    kMatAnim_AlphaRef = 2,
    kMatAnim_Intensity = 3,
    kMatAnim_Value4000 = 4,
    kMatAnim_Value8000 = 5,
    kMatAnim_Values4 = 6,
};

// One key frame (28 bytes): time, flags and five value words whose meaning depends on the
// channel's type. Texture transforms: 0 rotation, 1 and 2 translation u and v, 3 and 4 scale
// u and v (floats); colours: word 0 is 0xAARRGGBB; alpha reference: word 0 unsigned;
// intensity and types 4 and 5: word 0 float; type 6: words 0..3 floats.
struct MaterialKeyFrameData {
    enum Flags_e : uint32_t {
        kKey_Translation = 0x10,
        kKey_Rotation = 0x20,
        kKey_Scale = 0x40,
    };
    enum Word_e : unsigned { kRotation = 0, kTranslateU = 1, kTranslateV = 2, kScaleU = 3, kScaleV = 4 };
    float fTime;
    uint32_t uiFlags;
    uint32_t auiValues[5];

    float GetFloat(unsigned i) const {
        float f;
        std::memcpy(&f, &auiValues[i], 4);
        return f;
    }
    void SetFloat(unsigned i, float f) { std::memcpy(&auiValues[i], &f, 4); }
};
static_assert(sizeof(MaterialKeyFrameData) == 28, "key frame record");

// One animated value of a material. Fields are left as they are by the constructor; the
// loader sets every one.
struct MaterialAnimChannel {
    MaterialAnimChannel() {}
    uint8_t ucType;
    uint32_t uiTarget;
    uint32_t uiKeyCount;
    float afTexParams[4];  // texture transforms only: parameters the player uses with every key
    MaterialKeyFrameData* pKeys;  // owned, uiKeyCount entries
};

class GRMaterialAnimation {
public:
    static BUPool<GRMaterialAnimation, 4> sPool;
    // Pooled allocation under the pool's lock; null when the pool cannot grow. Any thread.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* p) noexcept;
    static void* operator new(size_t size, const std::nothrow_t&) noexcept { return operator new(size); }
    static void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }

    static constexpr unsigned kFirstChunk = 256;
    static constexpr unsigned kGrowth = 16;
    // Auto-play flags: the material's owner starts the animation once the material is loaded.
    static constexpr uint32_t kAutoPlay_Loop = 0x1;
    static constexpr uint32_t kAutoPlay_Once = 0x2;

    GRMaterialAnimation() = default;
    // Frees every channel's keys, then the channels.
    ~GRMaterialAnimation();
    GRMaterialAnimation(const GRMaterialAnimation&) = delete;
    GRMaterialAnimation& operator=(const GRMaterialAnimation&) = delete;

    // Builds the pool's first chunk (256 animations, then chunks of 16). Idempotent; the
    // first allocation makes it when nobody did. Main thread at start-up.
    static void StaticInit();

    // Reads one animation from its chunk: a header sub-chunk (channel count, auto-play flags),
    // then one sub-chunk per channel, each holding a channel header sub-chunk and a keys
    // sub-chunk. Without a header the animation stays empty; a channel whose chunk, header or
    // keys are missing has no keys. False (with a line in "resource" and a reported
    // corruption) when a count or a record contradicts its chunk; what was read is kept.
    // Loading thread.
    bool Load(LDChunk& chunk, BUStream& stream);

    uint32_t GetChannelCount() const { return muiChannelCount; }
    uint32_t GetAutoPlayFlags() const { return muiAutoPlayFlags; }
    // The largest time of a channel's last key (0 without keys).
    float GetDuration() const { return mfDuration; }
    const MaterialAnimChannel* GetChannel(uint32_t i) const { return i < muiChannelCount ? &mpChannels[i] : nullptr; }

private:
    void Free();

    uint32_t muiChannelCount = 0;
    uint32_t muiAutoPlayFlags = 0;
    float mfDuration = 0.0f;
    MaterialAnimChannel* mpChannels = nullptr;
};
