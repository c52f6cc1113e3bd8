// Environment octree materials: the animation players and their controls, material texts.
#include <new>

#include "Engine/Graphics/ANMaterialAnimResult.h"
#include "Engine/Graphics/GRMaterial.h"
#include "Engine/Graphics/GROctree.h"

GRMaterial* GROctree::GetMaterial(uint32_t material) const {
    return material < muiMaterialsLoaded ? &mpMaterials[material] : nullptr;
}

GROctreeMatAnim* GROctree::MatAnim(uint32_t material) const {
    return material < muiMaterialsLoaded && material < mMaterialInfos.size() ? mMaterialInfos[material].pAnim.get()
                                                                           : nullptr;
}

ANMaterialAnimResult* GROctree::AnimResult(uint32_t material) const {
    const GROctreeMatAnim* a = MatAnim(material);
    return a && (a->uiFlags & GROctreeMatAnim::kFlag_Playing) ? a->pResult.get() : nullptr;
}

void GROctree::Update(float dt, bool shown) {
    if (!shown) return;
    for (GROctreeMaterialInfo& info : mMaterialInfos) {
        GROctreeMatAnim* a = info.pAnim.get();
        if (!a) continue;
        if ((a->uiFlags & GROctreeMatAnim::kFlag_Playing) && !(a->uiFlags & GROctreeMatAnim::kFlag_Paused)) {
            a->fTime += dt * a->fSpeedScale;
        }
        a->uiFlags &= ~GROctreeMatAnim::kFlag_TimeChanged;
    }
}

void GROctree::MaterialAnimPlay(uint32_t material, uint32_t handle, GRMaterialAnimation* anim, uint32_t flags,
                                uint32_t owner) {
    if (material >= muiMaterialsLoaded || material >= mMaterialInfos.size() || !anim) return;
    std::unique_ptr<GROctreeMatAnim>& a = mMaterialInfos[material].pAnim;
    if (!a) {
        a.reset(new (std::nothrow) GROctreeMatAnim());
        if (!a) return;
        a->pResult.reset(new (std::nothrow) ANMaterialAnimResult());
        if (!a->pResult) {
            a.reset();
            return;
        }
    }
    a->pAnimation = anim;
    a->uiPlayFlags = flags;
    a->uiOwner = owner;
    a->uiHandle = handle;
    a->fTime = 0.0f;
    a->uiFlags = GROctreeMatAnim::kFlag_Playing | GROctreeMatAnim::kFlag_TimeChanged;
}

void GROctree::MaterialAnimPlay(uint32_t material, uint32_t handle, uint32_t flags, uint32_t owner) {
    const uint32_t owning = handle >> 16;
    if (material >= muiMaterialsLoaded || owning >= muiMaterialsLoaded) return;
    MaterialAnimPlay(material, handle, mpMaterials[owning].GetAnimation(handle & 0xFFFF), flags, owner);
}

void GROctree::MaterialAnimStop(uint32_t material) {
    if (GROctreeMatAnim* a = MatAnim(material)) a->uiFlags &= ~(GROctreeMatAnim::kFlag_Playing | GROctreeMatAnim::kFlag_Paused);
}

void GROctree::MaterialAnimPause(uint32_t material, bool pause) {
    GROctreeMatAnim* a = MatAnim(material);
    if (!a) return;
    if (pause) a->uiFlags |= GROctreeMatAnim::kFlag_Paused;
    else a->uiFlags &= ~GROctreeMatAnim::kFlag_Paused;
}

void GROctree::MaterialAnimSetTime(uint32_t material, float t) {
    GROctreeMatAnim* a = MatAnim(material);
    if (!a) return;
    a->fTime = t;
    a->uiFlags |= GROctreeMatAnim::kFlag_TimeChanged;
}

float GROctree::MaterialAnimGetDuration(uint32_t material) const {
    (void)MatAnim(material);
    return 0.0f;
}

float GROctree::MaterialAnimGetSpeedScale(uint32_t material) const {
    const GROctreeMatAnim* a = MatAnim(material);
    return a ? a->fSpeedScale : 0.0f;
}

void GROctree::MaterialAnimSetSpeedScale(uint32_t material, float scale) {
    if (GROctreeMatAnim* a = MatAnim(material)) a->fSpeedScale = scale;
}

bool GROctree::GetText(uint32_t material, char16_t* buffer, uint32_t capacity) const {
    if (!buffer || capacity == 0 || material >= mMaterialInfos.size() || !mMaterialInfos[material].bHasText) {
        return false;
    }
    const std::u16string& t = mMaterialInfos[material].text;
    // The text's length counts its terminator; what does not fit is cut.
    const uint64_t length = uint64_t(t.size()) + 1;
    const uint32_t n = uint32_t(length < capacity ? length : capacity);
    for (uint32_t i = 0; i + 1 < n; ++i) buffer[i] = t[i];
    buffer[n - 1] = 0;
    return true;
}

bool GROctree::SetText(uint32_t material, const std::u16string& text) {
    if (material >= mMaterialInfos.size() || !mMaterialInfos[material].bHasText) return false;
    mMaterialInfos[material].text = text;
    return true;
}
