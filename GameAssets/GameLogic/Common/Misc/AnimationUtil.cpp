// Flip-books and colour fades of HUD windows.
#include "GameAssets/GameLogic/Common/Misc/AnimationUtil.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLArgBlockArray.h"
#include "GameAssets/GameLogic/Common/Misc/PseudoThread.h"

namespace AnimationUtil {

namespace {
// Runs two kinds of window animation. A flip-book goes from raw bytes through ReadFlipBookParams
// to TextureAnim::InitFromParams, after which its owner must call Update with the time passed. A
// colour fade needs Init for its window and curve, then Start, which hands the object to a pseudo
// thread; that thread calls the static Update, which forwards to the member one and reports 1 when
// the fade is complete.
constexpr uint32_t kTextureResourceType = 4;
}  // namespace

void TextureAnim::Init(uint32_t windowCrc, uint32_t frameCount, float frameTime) {
    InitWindow(HUD(windowCrc), frameCount, frameTime);
}

void TextureAnim::InitWindow(const HUD& window, uint32_t frameCount, float frameTime) {
    mWindow = window;
    muiCurrentFrame = 0;
    muiFrameCount = std::min(frameCount, kMaxFrames);
    // The lower bound also guarantees that the loop in Update ends, since each pass adds at least
    // this much to the countdown.
    mfFrameTime = std::max(frameTime, kMinFrameTime);
    mfCountdown = frameTime;
    // Textures set earlier are lost, so SetTexture belongs after this call, as InitFromParams does
    // it.
    for (ResourceHandle& t : mauiTextures) t = 0xFFFFFFFFu;
}

void TextureAnim::InitFromParams(const HUD& window, const FlipBookParams& params) {
    InitWindow(window, params.uiFrames, params.fFrameTime);
    for (uint32_t i = 0; i < muiFrameCount; ++i) SetTexture(i, params.ahTextures[i]);
    // Update sets a texture only when the frame changes, so the first one has to be shown here.
    if (muiFrameCount > 0) mWindow.SetTexture(mauiTextures[0]);
}

bool ReadFlipBookParams(const uint8_t* block, size_t size, size_t at, FlipBookParams& out) {
    // Cleared before any check, so a failed read leaves zero frames and not the caller's old
    // values.
    out = FlipBookParams();
    constexpr size_t kArrayHeader = 4;
    // Testing at > size first keeps the unsigned subtraction from wrapping. At least 4 + 2 + 4 =
    // 10 bytes are needed: size 20 with at 12 leaves 8 and fails.
    if (block == nullptr || at > size || size - at < kArrayHeader + sizeof(uint16_t) + sizeof(float)) return false;
    // The array is read in place (a self-relative table inside the block), after the bounds check.
    const auto* textures = reinterpret_cast<const GLArgBlockArray<FlipBookFrameArgs>*>(block + at);
    if (!textures->IsInside(block, block + size)) return false;
    uint16_t frames = 0;
    std::memcpy(&frames, block + at + kArrayHeader, sizeof frames);
    // The time starts 6 bytes after at, which need not be aligned for a float, hence the copy.
    std::memcpy(&out.fFrameTime, block + at + kArrayHeader + sizeof frames, sizeof out.fFrameTime);
    out.uiEnd = at + kArrayHeader + sizeof frames + sizeof out.fFrameTime;
    out.uiFrames = std::min<uint32_t>({frames, textures->GetCount(), TextureAnim::kMaxFrames});
    for (uint32_t i = 0; i < out.uiFrames; ++i) {
        FlipBookFrameArgs frame{};
        textures->GetElement(i, frame);
        out.ahTextures[i] = gpAPIResource != nullptr
                                ? gpAPIResource->FindResourceFromCRC(kTextureResourceType, frame.uiTextureCRC)
                                : 0xFFFFFFFFu;
    }
    return true;
}

void TextureAnim::SetTexture(uint32_t index, ResourceHandle texture) {
    if (index < kMaxFrames) mauiTextures[index] = texture;
}

void TextureAnim::Update(float dt) {
    if (muiFrameCount == 0) return;
    mfCountdown -= dt;
    // With a frame time of 0.1, a countdown of 0.05 and a dt of 0.3, the countdown goes to -0.25,
    // -0.15, -0.05 and then 0.05: three frames on, with the remainder kept.
    while (mfCountdown < 0.0f) {
        muiCurrentFrame = (muiCurrentFrame + 1) % muiFrameCount;
        mWindow.SetTexture(mauiTextures[muiCurrentFrame]);
        mfCountdown += mfFrameTime;
    }
}

ColorAnim::ColorAnim() : mColourA(1, 1, 1, 1), mColourB(1, 1, 1, 1), mCurrent(1, 1, 1, 1) {}

void ColorAnim::Init(uint32_t windowCrc, float alphaA, float alphaB, float duration, float exponent) {
    mWindow.Init(windowCrc);
    mColourA = BUVector4(1, 1, 1, alphaA);
    mColourB = BUVector4(1, 1, 1, alphaB);
    mfDuration = duration;
    mfExponent = exponent;
    mfElapsed = 0.0f;
    muiThread = PseudoThread::kInvalidHandle;
    muiFlags = 0;
}

uint32_t ColorAnim::Start(uint32_t flags) {
    // Two threads on one object would both add to mfElapsed and the fade would run too fast.
    if (muiThread != PseudoThread::kInvalidHandle) PseudoThread::KillThread(muiThread);
    muiFlags = flags;
    mfElapsed = 0.0f;
    const GameObjHandle self =
        gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
    // The thread keeps a raw pointer to this object, so the object must stay at its address while
    // the fade runs.
    muiThread = PseudoThread::RunSimpleFunction(&ColorAnim::Update, this, self, false);
    return muiThread;
}

void ColorAnim::Stop() {
    if (muiThread != PseudoThread::kInvalidHandle) PseudoThread::KillThread(muiThread);
    muiThread = PseudoThread::kInvalidHandle;
}

uint32_t ColorAnim::Update(float dt) {
    mfElapsed += dt;
    // A zero duration finishes at once.
    const float t = mfDuration > 0.0f ? std::pow(mfElapsed / mfDuration, mfExponent) : 1.0f;
    const float f = std::min(t, 1.0f);
    const BUVector4& from = (muiFlags & kFlag_Reverse) ? mColourB : mColourA;
    const BUVector4& to = (muiFlags & kFlag_Reverse) ? mColourA : mColourB;
    mCurrent = BUVector4(from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f, from.z + (to.z - from.z) * f,
                         from.w + (to.w - from.w) * f);
    const bool recursive = (muiFlags & kFlag_Recursive) != 0;
    if (muiFlags & kFlag_AlphaOnly) mWindow.SetAlpha(mCurrent.w, recursive);
    else mWindow.SetColor(mCurrent, recursive);
    if (muiFlags & kFlag_3DObject) mWindow.Set3DObjectAlpha(mCurrent.w);
    return f >= 1.0f ? 1u : 0u;
}

int ColorAnim::Update(float dt, void* self) { return int(static_cast<ColorAnim*>(self)->Update(dt)); }

}  // namespace AnimationUtil
