// 3D objects' material animations and the streamed data of their materials.
#include "Engine/GameObj/GO3dObj.h"
#include "Engine/Animation/ANMaterialAnim.h"
#include "Engine/Resources/RZGeometry.h"
#include "Platform/Os/Log.h"

// Starts, steers and advances the animation that each material of a 3D object can run, and
// requests or drops a material's streamed data. Players sit in the object's per-material slots and
// are created by the first play. The stop, pause, time and speed calls find the player through
// this lookup and do nothing, or return 0, when there is none. UpdateMaterialAnims, called from
// the object's frame update, then advances the materials listed as animated.
ANMaterialAnim* GO3dObj::MaterialAnimOf(unsigned m) const {
    const GO3dObjSourceInfo* info = mpOwnSourceInfo;
    if ((mui3dFlags & k3dFlag_Instance) || !info || !info->pGeometry || !info->ppMaterialInfos ||
        m >= info->pGeometry->GetMaterialCount())
        return nullptr;
    const MaterialInfo* mi = static_cast<const MaterialInfo*>(info->ppMaterialInfos[m]);
    return mi ? mi->pMaterialAnim : nullptr;
}

// The handle is only passed on to the player and logged here; the animation itself comes from the
// pointer, so the caller must keep the two in step.
void GO3dObj::MaterialAnimPlay(unsigned m, MaterialAnimHandle handle, GRMaterialAnimation* animation, unsigned flags,
                               GameObjHandle target, GetObjParams* params) {
    if (!animation) return;
    MaterialInfo* mi = GetMaterialInfo(m);  // checks instance, data, geometry and index
    if (!mi) return;
    // The player is made on the first play and stays in the slot afterwards, so a later play on
    // the same material reuses it.
    if (!mi->pMaterialAnim) {
        mi->pMaterialAnim = new ANMaterialAnim();
        if (!mi->pMaterialAnim) return;
    }
    mi->pMaterialAnim->Play(animation, flags, target, params, handle);
    VK_LOG("obj3d", "%08X material %u plays animation %u of material %u", GetNameCRC(), m, handle & 0xFFFF,
           handle >> 16);
}

// The handle packs the material that supplies the animation in its upper 16 bits and the
// animation's index in the lower 16: 0x00030001 is animation 1 of material 3, played here on
// material m. Source and target may differ, so both are checked against the material count before
// the array is indexed.
void GO3dObj::MaterialAnimPlay(unsigned m, MaterialAnimHandle handle, unsigned flags, GameObjHandle target,
                               GetObjParams* params) {
    const GO3dObjSourceInfo* info = mpOwnSourceInfo;
    if ((mui3dFlags & k3dFlag_Instance) || !info || !info->pGeometry) return;
    const RZGeometry* g = info->pGeometry;
    const uint32_t source = handle >> 16;
    if (m >= g->GetMaterialCount() || source >= g->GetMaterialCount()) return;
    MaterialAnimPlay(m, handle, g->GetMaterials()[source].GetAnimation(handle & 0xFFFF), flags, target, params);
}

void GO3dObj::MaterialAnimStop(unsigned m) {
    if (ANMaterialAnim* a = MaterialAnimOf(m)) a->Stop(false, false);
}

void GO3dObj::MaterialAnimPause(unsigned m, bool pause) {
    ANMaterialAnim* a = MaterialAnimOf(m);
    if (!a) return;
    const uint32_t f = a->GetFlags();
    a->SetFlags(pause ? f | ANMaterialAnim::kFlag_Paused : f & ~uint32_t(ANMaterialAnim::kFlag_Paused));
}

// A result of 0 can mean either the start of the animation or no player at all.
float GO3dObj::MaterialAnimGetTime(unsigned m) {
    const ANMaterialAnim* a = MaterialAnimOf(m);
    return a ? a->GetTime() : 0.0f;
}

void GO3dObj::MaterialAnimSetTime(unsigned m, float t) {
    if (ANMaterialAnim* a = MaterialAnimOf(m)) a->SetTime(t);
}

float GO3dObj::MaterialAnimGetDuration(unsigned m) {
    const ANMaterialAnim* a = MaterialAnimOf(m);
    return a ? a->GetDuration() : 0.0f;
}

void GO3dObj::MaterialAnimSetSpeedScale(unsigned m, float s) {
    if (ANMaterialAnim* a = MaterialAnimOf(m)) a->SetSpeedScale(s);
}

float GO3dObj::MaterialAnimGetSpeedScale(unsigned m) const {
    const ANMaterialAnim* a = MaterialAnimOf(m);
    return a ? a->GetSpeedScale() : 0.0f;
}

void GO3dObj::MaterialAnimAutoPlay() {
    const GO3dObjSourceInfo* info = mpOwnSourceInfo;
    if ((mui3dFlags & k3dFlag_Instance) || !info || !info->pGeometry) return;
    const RZGeometry* g = info->pGeometry;
    for (uint32_t m = 0; m < g->GetMaterialCount(); ++m) {
        const GRMaterial& mat = g->GetMaterials()[m];
        for (uint32_t i = 0; i < mat.GetAnimationCount(); ++i) {
            GRMaterialAnimation* a = mat.GetAnimation(i);
            const uint32_t autoPlay = a ? a->GetAutoPlayFlags() : 0;
            if (!(autoPlay & 0x3)) continue;
            // The handle is built the way the handle overload takes it apart: material 2,
            // animation 1 gives 0x00020001. The object itself is the target.
            MaterialAnimPlay(m, (m << 16) | i, a, (autoPlay & ANMaterialAnim::kPlay_Loop) | ANMaterialAnim::kPlay_OwnMaterial,
                             GetHandle(), nullptr);
            // One player serves one material, so the first animation that asks for auto play wins
            // and later ones are ignored.
            break;
        }
    }
}

void GO3dObj::UpdateMaterialAnims(float t) {
    const GO3dObjSourceInfo* info = mpRunTimeSourceInfo;
    if (!info || !info->ppMaterialInfos || !info->pGeometry || !info->puiAnimatedMaterials) return;
    const uint32_t materials = info->pGeometry->GetMaterialCount();
    for (uint32_t i = 0; i < info->uiAnimatedMaterialCount; ++i) {
        // The list holds material indices, not players, so each is range checked before it selects
        // a slot. A material missing from the list does not advance even if its slot has a player.
        const uint32_t m = info->puiAnimatedMaterials[i];
        const MaterialInfo* mi = m < materials ? static_cast<const MaterialInfo*>(info->ppMaterialInfos[m]) : nullptr;
        if (mi && mi->pMaterialAnim) mi->pMaterialAnim->Update(t, m, GetHandle());
    }
}

void GO3dObj::MaterialLoadDiscardableData(unsigned m, bool queued) {
    RZGeometry* g = GetGeometry();
    if (g && m < g->GetMaterialCount()) g->GetMaterials()[m].RequestSubResourcesLoad(kResPriority_High, queued);
}

void GO3dObj::MaterialUnloadDiscardableData(unsigned m) {
    RZGeometry* g = GetGeometry();
    if (g && m < g->GetMaterialCount()) g->GetMaterials()[m].RequestSubResourcesUnload(false);
}

// An object without geometry or an index out of range also gives false, so a caller waiting for
// true must know that the material exists.
bool GO3dObj::MaterialIsDiscardableDataLoaded(unsigned m) const {
    const RZGeometry* g = GetGeometry();
    return g && m < g->GetMaterialCount() && g->GetMaterials()[m].IsAllResPreloaded();
}
