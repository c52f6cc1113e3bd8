// RZTexture: a texture of a package, its pixel data streamed, at reduced or full quality.
#pragma once

#include <atomic>
#include <cstdint>

#include "BaseUtils/Containers/BUPool.h"
#include "Engine/Resources/RZResourceDiscardable.h"

class GRTexture;
class GRTextureImp;

// The header is read with the package (Load); the pixel data is discardable. A texture with a
// low-quality part whose owner packages all ask for reduced quality (package flags 4 or 8)
// loads that part first; its first use (GetTexture) in a package with flag 4 queues a refresh
// that loads the full part, and three frames later a second refresh drops the reduced object,
// so a renderer never loses a texture it may still draw with. The texture pointers and the
// quality bytes are written by the discardable-data loader and read by the main thread, so
// they are atomics.
class RZTexture : public RZResourceDiscardable {
    BU_POOLED_CLASS(RZTexture, 16)

public:
    // Refresh request bits.
    enum : uint32_t {
        kRefresh_Reduced = 0x1,
        kRefresh_Full = 0x2,
        kRefresh_DropReduced = 0x4,
        kRefresh_DropFull = 0x8
    };
    // Package load flags read by textures.
    static constexpr uint32_t kPackage_ReducedThenUpgrade = 0x4;
    static constexpr uint32_t kPackage_ReducedOnly = 0x8;
    static constexpr uint32_t kMaxOwnersExamined = 16;
    static constexpr uint32_t kDropDelayFrames = 3;

    explicit RZTexture(uint32_t crc);
    // Releases the replacement and destroys the texture objects.
    ~RZTexture() override;
    // Makes the pool's first chunk (256, then 128 at a time). Main thread, start-up.
    static void StaticInit();
    // Lets texture cameras reach texture resources by handle (GRCameraFactory's hooks): a
    // handle resolves to its texture resource, referenced, only when it is a loaded texture.
    // Main thread, when the graphics side starts.
    static void InstallCameraHooks();

    // Creates the loading texture when there is none and reads the header. False when the
    // header is missing or short, or the object cannot be made. Loading thread.
    bool Load(LDChunk& chunk, BUStream& stream) override;
    // Destroys the texture objects and clears the pointers.
    void Unload() override;
    bool IsSpecificSubResourcesLoaded(bool deep) override;
    // Reads the pixel data sub-chunk at the quality the owner packages ask for. Loader thread.
    bool LoadDiscardableData(LDChunk& chunk, BUStream& stream, uint32_t offset) override;
    // Frees the loading texture's pixel data.
    void UnloadDiscardableData() override;
    // Carries out the first pending refresh request (upgrade, downgrade, drop) with the stream
    // of the package file whose data chunk starts at offset. Loader thread.
    void RefreshData(STIOStream& stream, uint32_t offset) override;
    void RefreshFrom(BUStream& stream, uint32_t offset);

    // The texture to draw with: the replacement's, the override, the full-quality object when
    // in use, else the reduced one (asking once for the upgrade when an owner package allows
    // it). Null before data is loaded. Main thread.
    GRTexture* GetTexture(bool unused = false);
    // True when one of the first 16 owner packages has flag 4.
    bool ShouldUpgradeQuality() const;
    // True when every one of the first 16 owner packages has flag 4 or 8 (or there is none).
    bool WantsReducedQuality() const;
    // Uses another texture resource in place of this one (a reference is held); null restores.
    void TextureReplace(RZTexture* other);
    // A screenshot shown in place of the texture (null restores). Main thread.
    void SetOverride(GRTexture* t) { mpOverride.store(t, std::memory_order_release); }
    // Asks for reduced quality (the reverse of the upgrade) when the full quality is in use
    // and the texture has a reduced part; the resource manager does so when a package with
    // load flag 4 goes inactive. Main thread.
    void RequestReducedQuality();
    // Deactivation of a high-resolution package: the texture queues its own reduced-quality
    // refresh, so the manager has nothing to queue.
    bool ResetUploadState() override {
        RequestReducedQuality();
        return false;
    }

    GRTextureImp* GetLoadingTexture() const { return mpLoadingTexture.load(std::memory_order_acquire); }
    GRTextureImp* GetFullTexture() const { return mpFullTexture.load(std::memory_order_acquire); }
    GRTextureImp* GetReducedTexture() const { return mpReducedTexture.load(std::memory_order_acquire); }
    RZTexture* GetReplacement() const { return mpReplacement; }
    bool IsFullQualityInUse() const { return mbFullInUse.load(std::memory_order_acquire) != 0; }
    bool IsUpgradeRequested() const { return mbUpgradeRequested.load(std::memory_order_acquire) != 0; }
    uint32_t GetRefreshRequests() const { return muiRefresh.load(std::memory_order_acquire); }
    // The engine frame the last refresh was queued for (~0: none yet).
    uint32_t GetLastQueuedFrame() const { return muiQueuedFrame.load(std::memory_order_acquire); }

private:
    // Makes a copy of `from` load the other quality; null when that fails (`from` stays).
    GRTextureImp* LoadOtherQuality(GRTextureImp* from, BUStream& stream, uint32_t offset, bool full);
    void Queue(uint32_t frame);
    static void Destroy(std::atomic<GRTextureImp*>& slot, GRTextureImp* keep);

    std::atomic<GRTextureImp*> mpLoadingTexture{nullptr};
    std::atomic<GRTextureImp*> mpFullTexture{nullptr};
    std::atomic<GRTexture*> mpOverride{nullptr};
    std::atomic<GRTextureImp*> mpReducedTexture{nullptr};
    RZTexture* mpReplacement = nullptr;
    std::atomic<uint8_t> mbFullInUse{0};
    std::atomic<uint8_t> mbUpgradeRequested{0};
    std::atomic<uint32_t> muiRefresh{0};
    std::atomic<uint32_t> muiQueuedFrame{0xFFFFFFFFu};
};
