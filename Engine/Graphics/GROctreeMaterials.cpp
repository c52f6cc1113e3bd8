// Environment octree materials: the animation players (the material animation player of 3D
// objects) and their controls, material texts.
#include <new>

#include "Engine/Graphics/ANMaterialAnimResult.h"
#include "Engine/Graphics/GRMaterial.h"
#include "Engine/Graphics/GROctree.h"

// Gives bounds-checked access to an octree's materials, runs their animation players and reads or
// replaces their texts. A player comes into being with the first play of a non-null animation on a
// material; Update then advances it while its playing flag is set, and AnimResult exposes its
// result under the same condition. The remaining controls reach the player through MatAnim and do
// nothing, or return 0, while there is none. GetMaterial and MatAnim give null for an index past
// the loaded count, so callers must test the pointer.
GRMaterial* GROctree::GetMaterial(uint32_t material) const {
    return material < muiMaterialsLoaded ? &mpMaterials[material] : nullptr;
}

ANMaterialAnim* GROctree::MatAnim(uint32_t material) const {
    return material < muiMaterialsLoaded && material < mMaterialInfos.size() ? mMaterialInfos[material].pAnim.get()
                                                                           : nullptr;
}

const ANMaterialAnimResult* GROctree::AnimResult(uint32_t material) const {
    const ANMaterialAnim* a = MatAnim(material);
    return a && (a->GetFlags() & ANMaterialAnim::kFlag_Playing) ? &a->GetResult() : nullptr;
}

void GROctree::Update(float dt, bool shown) {
    if (!shown) return;
    for (uint32_t m = 0; m < mMaterialInfos.size(); ++m) {
        ANMaterialAnim* a = mMaterialInfos[m].pAnim.get();
        // The player's end message names the owner given at the play.
        if (a && (a->GetFlags() & ANMaterialAnim::kFlag_Playing)) a->Update(dt, m, a->GetOwner());
    }
}

void GROctree::MaterialAnimPlay(uint32_t material, uint32_t handle, GRMaterialAnimation* anim, uint32_t flags,
                                uint32_t owner) {
    if (material >= muiMaterialsLoaded || material >= mMaterialInfos.size() || !anim) return;
    // Bound by reference so that a player created here stays with the material; later plays reuse
    // it instead of allocating again.
    std::unique_ptr<ANMaterialAnim>& a = mMaterialInfos[material].pAnim;
    if (!a) {
        a.reset(new (std::nothrow) ANMaterialAnim());
        if (!a) return;
    }
    a->Play(anim, flags, owner, nullptr, handle);
}

void GROctree::MaterialAnimPlay(uint32_t material, uint32_t handle, uint32_t flags, uint32_t owner) {
    // The handle packs two indices: 0x00030002 means animation 2 of material 3. The animation may
    // belong to another material than the one it plays on, so both indices are checked; a null
    // animation is turned away by the other overload.
    const uint32_t owning = handle >> 16;
    if (material >= muiMaterialsLoaded || owning >= muiMaterialsLoaded) return;
    MaterialAnimPlay(material, handle, mpMaterials[owning].GetAnimation(handle & 0xFFFF), flags, owner);
}

void GROctree::MaterialAnimStop(uint32_t material) {
    if (ANMaterialAnim* a = MatAnim(material)) a->Stop(false, false);
}

void GROctree::MaterialAnimPause(uint32_t material, bool pause) {
    ANMaterialAnim* a = MatAnim(material);
    if (!a) return;
    // Only the paused bit changes. The playing bit stays as it was, so a paused player still
    // reaches Update and AnimResult still returns its result.
    const uint32_t f = a->GetFlags();
    a->SetFlags(pause ? f | ANMaterialAnim::kFlag_Paused : f & ~uint32_t(ANMaterialAnim::kFlag_Paused));
}

void GROctree::MaterialAnimSetTime(uint32_t material, float t) {
    if (ANMaterialAnim* a = MatAnim(material)) a->SetTime(t);
}

float GROctree::MaterialAnimGetDuration(uint32_t material) const {
    const ANMaterialAnim* a = MatAnim(material);
    return a ? a->GetDuration() : 0.0f;
}

float GROctree::MaterialAnimGetSpeedScale(uint32_t material) const {
    const ANMaterialAnim* a = MatAnim(material);
    return a ? a->GetSpeedScale() : 0.0f;
}

void GROctree::MaterialAnimSetSpeedScale(uint32_t material, float scale) {
    if (ANMaterialAnim* a = MatAnim(material)) a->SetSpeedScale(scale);
}

bool GROctree::GetText(uint32_t material, char16_t* buffer, uint32_t capacity) const {
    if (!buffer || capacity == 0 || material >= mMaterialInfos.size() || !mMaterialInfos[material].bHasText) {
        return false;
    }
    const std::u16string& t = mMaterialInfos[material].text;
    // The text's length counts its terminator; what does not fit is cut.
    const uint64_t length = uint64_t(t.size()) + 1;
    // With the text "abc" the length is 4; a capacity of 3 gives n = 3, so the loop copies "ab"
    // and the terminator goes to buffer[2]. The capacity is at least 1 here, which keeps n - 1
    // valid.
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
