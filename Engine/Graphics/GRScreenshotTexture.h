// Screenshot textures: an image shown in place of a texture resource, held in one of the
// graphics manager's 32 screenshot slots and deleted through delayed deletion.
#pragma once

#include <cstdint>

#include "Engine/Graphics/GRDelayedDeletion.h"

class GRTextureImp;

class GRScreenshotTextureBC : public GRDelayedDeletion {
public:
    GRScreenshotTextureBC() = default;
    // Deletes the texture.
    ~GRScreenshotTextureBC() override;

    GRTextureImp* GetTexture() const { return mpTexture; }
    void SetTexture(GRTextureImp* texture) { mpTexture = texture; }
    uint32_t GetUseCount() const { return muiUseCount; }
    void AddUse() { ++muiUseCount; }
    // Lowers the use count; false when it was already 0.
    bool DropUse() {
        if (muiUseCount == 0) return false;
        --muiUseCount;
        return true;
    }
    // Set when the slot was released while the texture was still shown somewhere.
    bool IsReleasePending() const { return mbReleasePending; }
    void SetReleasePending() { mbReleasePending = true; }

private:
    GRTextureImp* mpTexture = nullptr;
    uint32_t muiUseCount = 0;
    bool mbReleasePending = false;
};

class GRScreenshotTextureImp : public GRScreenshotTextureBC {};

class GRScreenshotTexture : public GRScreenshotTextureImp {};
