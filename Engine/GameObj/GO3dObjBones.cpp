// 3D objects: bone edits, bounding spheres, per-material state and texts, motion-trail
// switches, 3D flags over a sub-tree, and the shadow side (visibility rule, groups, spheres).
#include <cfloat>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <vector>

#include "Engine/GameObj/GO3dObj.h"
#include "Engine/Graphics/GRMotionTrailMgrBC.h"
#include "Engine/Graphics/GRProjShadowCache.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Resources/RZGeometry.h"
#include "Engine/Resources/RZHierarchy.h"
#include "Platform/Os/Log.h"

namespace {

// The transform of a bone frame's parent in the space the given axes are in: the parent's
// matrix, times its object's when it is kept in model space.
BUMatrix ParentTransform(const BUFrame& parent) {
    BUMatrix m = parent.mMatrix;
    if (parent.mpExtra) m.Multiply(m, parent.mpExtra->mMatrix);
    return m;
}

// The inverse of a matrix with orthogonal (possibly scaled) rotation rows.
BUMatrix InverseOrthogonal(const BUMatrix& m) {
    BUMatrix inv;
    inv.SetIdentity();
    for (int r = 0; r < 3; ++r) {
        const float len2 = m.m[r][0] * m.m[r][0] + m.m[r][1] * m.m[r][1] + m.m[r][2] * m.m[r][2];
        const float s = len2 > 0.0f ? 1.0f / len2 : 0.0f;
        for (int c = 0; c < 3; ++c) inv.m[c][r] = m.m[r][c] * s;
    }
    for (int c = 0; c < 3; ++c)
        inv.m[3][c] = -(m.m[3][0] * inv.m[0][c] + m.m[3][1] * inv.m[1][c] + m.m[3][2] * inv.m[2][c]);
    return inv;
}

void SphereOrUnit(const GO3dObj& o, BUSphere& out) {
    if (o.HasClipRecord()) o.ComputeBSphere(out);
    else out = BUSphere(BUVector3(0.0f, 0.0f, 0.0f), 1.0f);
}

}  // namespace

// ---- Bones ----

void GO3dObj::BoneSetLocalPos(unsigned i, const BUVector3* yAxis, const BUVector3* zAxis, const BUVector3* position) {
    if (mui3dFlags & k3dFlag_StaticHierarchy) return;
    GO3dObjSourceInfo* info = GetSourceInfo();
    if (!info || !info->pHierarchy || !info->pFrames || i >= info->pHierarchy->GetBoneCount()) return;
    BUMatrix& m = info->pFrames[i].mLocalMatrix;
    mui3dFlags |= k3dFlag_BonesChanged;
    const float lx = m.GetRow(0).Length(), ly = m.GetRow(1).Length(), lz = m.GetRow(2).Length();
    BUVector3 y = yAxis ? *yAxis : m.GetRow(1);
    BUVector3 z = zAxis ? *zAxis : m.GetRow(2);
    if (y.LengthSq() == 0.0f || z.LengthSq() == 0.0f) return;
    y.Normalize();
    z = z - y * z.Dot(y);
    if (z.LengthSq() == 0.0f) return;
    z.Normalize();
    const BUVector3 x = y ^ z;
    m.SetRow(0, x * lx);
    m.SetRow(1, y * ly);
    m.SetRow(2, z * lz);
    if (position) m.SetRow(3, *position);
    UpdateHierarchy(i, true);
    UpdateFrame();
}

void GO3dObj::BoneSetWorldPos(unsigned i, const BUVector3* yAxis, const BUVector3* zAxis, const BUVector3* position,
                              bool /*flag*/) {
    if (mui3dFlags & k3dFlag_StaticHierarchy) return;
    GO3dObjSourceInfo* info = GetSourceInfo();
    if (!info || !info->pHierarchy || !info->pFrames || i >= info->pHierarchy->GetBoneCount()) return;
    const BUFrame& f = info->pFrames[i];
    if (!f.mpParent) return;
    const BUMatrix inv = InverseOrthogonal(ParentTransform(*f.mpParent));
    BUVector3 y, z, p;
    if (yAxis) inv.TransformVector(y, *yAxis);
    if (zAxis) inv.TransformVector(z, *zAxis);
    if (position) inv.TransformPoint(p, *position);
    BoneSetLocalPos(i, yAxis ? &y : nullptr, zAxis ? &z : nullptr, position ? &p : nullptr);
}

void GO3dObj::UpdateHierarchy(unsigned startBone, bool edited) {
    GO3dObjSourceInfo* info = GetSourceInfo();
    if (!info || !info->pHierarchy || !info->pFrames || (mui3dFlags & k3dFlag_StaticHierarchy)) return;
    const uint32_t n = info->pHierarchy->GetBoneCount();
    // Parents precede their children: one pass from the edited bone on.
    for (uint32_t b = startBone; b < n; ++b) {
        BUFrame& f = info->pFrames[b];
        if (!f.mpParent || f.mpParent == &mFrame) f.mMatrix = f.mLocalMatrix;
        else f.mLocalMatrix.Multiply(f.mMatrix, f.mpParent->mMatrix);
    }
    if (edited && !(mui3dFlags & k3dFlag_AccurateSphere)) {
        mui3dFlags |= k3dFlag_AccurateSphere;
        mbTempAccurateSphere = true;
    }
}

bool GO3dObj::GetBoneLocalMat(unsigned boneIndex, BUMatrix& out) const {
    const RZHierarchy* h = GetHierarchy();
    if (!h || !mpRunTimeSourceInfo->pFrames || boneIndex >= h->GetBoneCount()) return false;
    out = mpRunTimeSourceInfo->pFrames[boneIndex].mLocalMatrix;
    return true;
}

bool GO3dObj::GetBoneWorldMat(unsigned boneIndex, BUMatrix& out) const {
    const RZHierarchy* h = GetHierarchy();
    if (!h || !mpRunTimeSourceInfo->pFrames || boneIndex >= h->GetBoneCount()) return false;
    mpRunTimeSourceInfo->pFrames[boneIndex].mMatrix.Multiply(out, mFrame.mMatrix);
    return true;
}

void GO3dObj::ResetHierarchy(bool clearModified) {
    GO3dObjSourceInfo* info = GetSourceInfo();
    if (!info || !info->pHierarchy || !info->pFrames || (mui3dFlags & k3dFlag_StaticHierarchy)) return;
    const uint32_t n = info->pHierarchy->GetBoneCount();
    for (uint32_t b = 0; b < n; ++b) info->pFrames[b].mLocalMatrix = info->pHierarchy->GetBones()[b].mBindLocal;
    UpdateHierarchy(0, false);
    UpdateFrame();
    if (clearModified) mui3dFlags &= ~uint32_t(k3dFlag_BonesChanged);
}

int32_t GO3dObj::FindConstraintGroupIDFromCRC(unsigned crc) const {
    const RZHierarchy* h = GetHierarchy();
    return h ? h->FindConstraintGroupIDFromCRC(crc) : -1;
}

void GO3dObj::MorphsReset() {
    if (mui3dFlags & k3dFlag_StaticHierarchy) return;
    GO3dObjSourceInfo* info = GetSourceInfo();
    if (!info || !info->pGeometry || !info->pfMorphWeights) return;
    for (uint32_t t = 0; t < info->pGeometry->GetMorphTargetCount(); ++t) info->pfMorphWeights[t] = 0.0f;
}

bool GO3dObj::SetMorphWeight(unsigned target, float weight) {
    GO3dObjSourceInfo* info = GetSourceInfo();
    if (!info || !info->pGeometry || !info->pfMorphWeights || target >= info->pGeometry->GetMorphTargetCount())
        return false;
    info->pfMorphWeights[target] = weight;
    return true;
}

void GO3dObj::GetBoundingSphere(BUVector3* centre, float* radius) const {
    BUSphere s;
    if (const GRClipObjEntry* e = GetClipEntry(); e && e->mSphere.radius != 0.0f) s = e->mSphere;
    else ComputeBSphere(s);
    if (centre) *centre = s.center;
    if (radius) *radius = s.radius;
}

void GO3dObj::BSphereActivate(bool on) {
    if (!on) {
        mui3dFlags &= ~uint32_t(k3dFlag_AccurateSphere);
        return;
    }
    // The permanent switch takes over a pending temporary request: the flag stays set.
    mui3dFlags |= k3dFlag_AccurateSphere;
    if (!(mui3dFlags & k3dFlag_Instance)) mbTempAccurateSphere = false;
}

void GO3dObj::SkinDynamicParticles(BUVector3* out, unsigned count, const SBMeshDynamicParticle* particles,
                                   const BUMatrix& matrix, bool pinned) const {
    const GO3dObjSourceInfo* info = mpRunTimeSourceInfo;
    if (!info || !info->pHierarchy || !info->pFrames) {
        for (unsigned i = 0; i < count; ++i) out[i] = BUVector3(0.0f, 0.0f, 0.0f);
        return;
    }
    const uint32_t bones = info->pHierarchy->GetBoneCount();
    const CMHierarchyNode* nodes = info->pHierarchy->GetBones();
    std::vector<BUMatrix> skin(bones);
    for (uint32_t b = 0; b < bones; ++b) nodes[b].mInverseBind.Multiply(skin[b], info->pFrames[b].mMatrix);
    for (unsigned i = 0; i < count; ++i) {
        const SBMeshDynamicParticle& p = particles[i];
        if (pinned && p.fWeight != 0.0f) continue;
        const BUVector3 pos(p.afPosition[0], p.afPosition[1], p.afPosition[2]);
        BUVector3 sum(0.0f, 0.0f, 0.0f);
        for (int k = 0; k < 4 && p.aucWeights[k]; ++k) {
            if (p.aucBones[k] >= bones) continue;  // a bone the hierarchy lacks adds nothing
            BUVector3 t;
            skin[p.aucBones[k]].TransformPoint(t, pos);
            sum += t * (float(p.aucWeights[k]) / 255.0f);
        }
        matrix.TransformPoint(out[i], sum);
    }
}

// ---- Materials and texts ----

MaterialInfo* GO3dObj::GetMaterialInfo(unsigned m) {
    if (mui3dFlags & k3dFlag_Instance) return nullptr;
    GO3dObjSourceInfo* info = mpOwnSourceInfo;
    if (!info || !info->pGeometry || !info->ppMaterialInfos || m >= info->pGeometry->GetMaterialCount()) return nullptr;
    if (!info->ppMaterialInfos[m]) {
        MaterialInfo* mi = new MaterialInfo();
        if (!mi) {
            VK_LOG("obj3d", "3D object %08X: no material info left for material %u", muiConstructorId, m);
            return nullptr;
        }
        mi->usDrawMaterial = uint16_t(m);
        info->ppMaterialInfos[m] = mi;
    }
    return static_cast<MaterialInfo*>(info->ppMaterialInfos[m]);
}

void GO3dObj::FreeMaterialInfos(GO3dObjSourceInfo& info) {
    const RZGeometry* g = info.pGeometry;
    if (info.ppMaterialInfos && g) {
        for (uint32_t m = 0; m < g->GetMaterialCount(); ++m) {
            MaterialInfo* mi = static_cast<MaterialInfo*>(info.ppMaterialInfos[m]);
            if (!mi) continue;
            if (mi->pMaterialAnim) {
                mi->pMaterialAnim->Stop(false, false);
                delete mi->pMaterialAnim;
            }
            delete mi->pText;
            delete mi;
            info.ppMaterialInfos[m] = nullptr;
        }
    }
    if (info.ppMorphOffsetTables && g) {
        for (uint32_t l = 0; l < g->GetLODCount(); ++l) {
            delete[] info.ppMorphOffsetTables[l];
            info.ppMorphOffsetTables[l] = nullptr;
        }
    }
}

bool GO3dObj::SetFormatedText(unsigned m, const wchar_t* text) {
    MaterialInfo* mi = GetMaterialInfo(m);
    if (!mi || !text) return false;
    if (!mi->pText) mi->pText = new GO3dObjText();
    uint32_t n = 0;
    while (text[n] && n < GO3dObjText::kCapacity - 1) {
        mi->pText->awText[n] = text[n];
        ++n;
    }
    mi->pText->awText[n] = 0;
    mi->pText->uiLength = n;
    return true;
}

bool GO3dObj::SetText(unsigned m, StringHandle string, va_list args) {
    MaterialInfo* mi = GetMaterialInfo(m);
    if (!mi || !gpPackageMgrPtr) return false;
    const char16_t* source = gpPackageMgrPtr->GetLocalizedString(string, 0);
    wchar_t format[GO3dObjText::kCapacity];
    uint32_t n = 0;
    while (source[n] && n < GO3dObjText::kCapacity - 1) {
        format[n] = wchar_t(source[n]);
        ++n;
    }
    format[n] = 0;
    wchar_t text[GO3dObjText::kCapacity];
    va_list copy;
    va_copy(copy, args);
    const int written = std::vswprintf(text, GO3dObjText::kCapacity, format, copy);
    va_end(copy);
    // A text cut at the capacity keeps what fits.
    if (written < 0) text[GO3dObjText::kCapacity - 1] = 0;
    return SetFormatedText(m, text);
}

bool GO3dObj::GetText(unsigned m, wchar_t* out, unsigned capacity) {
    if (!out || capacity == 0) return false;
    MaterialInfo* mi = GetMaterialInfo(m);
    if (!mi || !mi->pText) return false;
    const uint32_t n = capacity < mi->pText->uiLength + 1 ? capacity : mi->pText->uiLength + 1;
    std::memcpy(out, mi->pText->awText, sizeof(wchar_t) * (n - 1));
    out[n - 1] = 0;
    return true;
}

void GO3dObj::Set3dObjFlagsRecursive(unsigned bits) {
    mui3dFlags |= bits;
    for (GOGameObj* c = GetFirstChild(); c; c = c->GetNextSibling())
        if (c->GetType() == kGOType_3dObj) static_cast<GO3dObj*>(c)->Set3dObjFlagsRecursive(bits);
}

void GO3dObj::Remove3dObjFlagsRecursive(unsigned bits) {
    mui3dFlags &= ~bits;
    for (GOGameObj* c = GetFirstChild(); c; c = c->GetNextSibling())
        if (c->GetType() == kGOType_3dObj) static_cast<GO3dObj*>(c)->Remove3dObjFlagsRecursive(bits);
}

// ---- Motion trails ----

void GO3dObj::FreeTrails() {
    if (miTrailSlot >= 0 && gpMotionTrailMgrPtr) gpMotionTrailMgrPtr->Remove3dObjHandle(miTrailSlot);
    miTrailSlot = -1;
}

void GO3dObj::AddMotionTrails(uint32_t count, const GRMotionTrailLoadInfo* infos, GO3dObj* from) {
    if (from == this) return;
    const GO3dObj* source = from ? from : ((mui3dFlags & k3dFlag_Instance) ? mpInstanceSource : nullptr);
    FreeTrails();
    GRMotionTrailMgrBC* mgr = gpMotionTrailMgrPtr;
    if (!mgr || (source ? source->miTrailSlot < 0 : (count == 0 || !infos))) return;
    miTrailSlot = mgr->Add3dObjHandle(this);
    if (miTrailSlot < 0) {
        VK_LOG("gameobj", "3D object %08X: every motion trail slot is taken, no trails", muiConstructorId);
        return;
    }
    if (source) mgr->CopyMotionTrails(miTrailSlot, source->miTrailSlot);
    else mgr->AddMotionTrails(miTrailSlot, count, infos);
    // An owner without bones gets no trails: the slot goes back.
    if (mgr->GetMotionTrailCount(miTrailSlot) == 0) FreeTrails();
}

GRMotionTrail* GO3dObj::GetMotionTrail(unsigned i) const {
    return gpMotionTrailMgrPtr ? gpMotionTrailMgrPtr->GetMotionTrail(miTrailSlot, i) : nullptr;
}

uint32_t GO3dObj::GetMotionTrailCount() const {
    return gpMotionTrailMgrPtr ? gpMotionTrailMgrPtr->GetMotionTrailCount(miTrailSlot) : 0;
}

float GO3dObj::GetMotionTrailTimeScale() const {
    return gpMotionTrailMgrPtr ? gpMotionTrailMgrPtr->GetMotionTrailsTimeScale(miTrailSlot) : 0.0f;
}

void GO3dObj::SetMotionTrailTimeScale(float scale) {
    if (gpMotionTrailMgrPtr) gpMotionTrailMgrPtr->SetMotionTrailsTimeScale(miTrailSlot, scale);
}

void GO3dObj::SetTrailEnable(bool on, unsigned i) {
    if (gpMotionTrailMgrPtr) gpMotionTrailMgrPtr->SetMotionTrailEnable(miTrailSlot, on, i);
}

void GO3dObj::SetTrailPause(bool on, unsigned i) {
    if (gpMotionTrailMgrPtr) gpMotionTrailMgrPtr->SetMotionTrailPause(miTrailSlot, on, i);
}

void GO3dObj::SetTrailFollowAnim(bool on, unsigned i) {
    if (gpMotionTrailMgrPtr) gpMotionTrailMgrPtr->SetMotionTrailFollowAnim(miTrailSlot, on, i);
}

// ---- Shadows ----

GO3dObj::CreateCasterInfosFn GO3dObj::spfnCreateCasterInfos = nullptr;
GO3dObj::CasterLightDirectionFn GO3dObj::spfnCasterLightDirection = nullptr;

// The caches and the caster record are the shadow managers' records, freed with the object.
void GO3dObj::FreeShadowData() { GRFreeObjectShadowRecords(mapShadowCaches, mpShadowCasterInfos); }

bool GO3dObj::ShadowShouldShow() const {
    const GO3dObjSourceInfo* info = mpRunTimeSourceInfo;
    if (!info || !HasClipRecord()) return false;
    const GOShadowSourceParams& s = info->mShadow;
    return s.afValues[7] > 0.0f && (GetFlags() & kGOFlag_Running) == kGOFlag_Running && (s.uiFlags & 0x1u);
}

void GO3dObj::UpdateShadowClipping() {
    mShadow.Register(ShadowShouldShow());
}

bool GO3dObj::SetShadowGroupNext(GO3dObj* obj) {
    if (!obj || obj == this) return false;
    GO3dObj* last = this;
    for (GO3dObj* o = this; o; o = o->mpShadowGroupNext) {
        if (o == obj) return false;
        last = o;
    }
    // obj's own chain must not lead back into this one either.
    for (GO3dObj* o = obj; o; o = o->mpShadowGroupNext)
        if (o == this) {
            VK_LOG("obj3d", "shadow group: %08X would close a cycle; refused", obj->GetConstructorIdentifier());
            return false;
        }
    last->mpShadowGroupNext = obj;
    obj->mui3dFlags |= k3dFlag_ShadowGrouped;
    return true;
}

void GO3dObj::FlagChildrenAsShadowGrouped() {
    for (GOGameObj* c = GetFirstChild(); c; c = c->GetNextSibling())
        if (c->GetType() == kGOType_3dObj) static_cast<GO3dObj*>(c)->Set3dObjFlagsRecursive(k3dFlag_ShadowGrouped);
}

void GO3dObj::ComputeBSphereWithChildren(BUSphere& out) const {
    SphereOrUnit(*this, out);
    for (GOGameObj* c = GetFirstChild(); c; c = c->GetNextSibling()) {
        if (c->GetType() != kGOType_3dObj || (c->GetFlags() & kGOFlag_Running) != kGOFlag_Running) continue;
        const GO3dObj* child = static_cast<const GO3dObj*>(c);
        const GO3dObjSourceInfo* ci = child->mpRunTimeSourceInfo;
        if (!ci || (ci->mShadow.uiFlags & 0x1001u) == 0) continue;
        BUSphere s;
        child->ComputeBSphereWithChildren(s);
        const BUVector3 diff = s.center - out.center;
        const float d = diff.Length();
        const float e = s.radius + d - out.radius;
        if (e <= 0.0f) continue;
        if (d < 0.01f) {
            out = BUSphere(s.center, s.radius + d);
        } else {
            out.radius += e * 0.5f;
            out.center += diff * ((e * 0.5f) / d);
        }
    }
}

void GO3dObj::ComputeShadowBSphere(BUSphere& out) const {
    ComputeBSphereWithChildren(out);
    if (!mpShadowGroupNext) return;
    BUSphere s;
    mpShadowGroupNext->ComputeShadowBSphere(s);
    const BUVector3 diff = s.center - out.center;
    const float d = diff.Length();
    if (out.radius >= s.radius + d) return;
    if (s.radius >= out.radius + d) {
        out = s;
        return;
    }
    const float r = (out.radius + s.radius + d) * 0.5f;
    out.center += diff * ((r - out.radius) / d);
    out.radius = r;
}

void GO3dObj::ComputeShadowBBox(const BUVector3& light, BUVector3& centre, BUVector3& halfExtents) const {
    BUSphere s;
    SphereOrUnit(*this, s);
    const GO3dObjSourceInfo* info = mpRunTimeSourceInfo;
    const GOShadowSourceParams* p = info ? &info->mShadow : nullptr;
    const float far = p ? p->afValues[7] : 0.0f;
    const BUVector3 v = light * (far * 0.5f);
    const float r = p && (p->uiFlags & 0x40u) ? s.radius : (p ? p->afValues[0] : 1.0f);
    centre = s.center + v;
    halfExtents = BUVector3(std::fabs(v.x) + r, std::fabs(v.y) + r, std::fabs(v.z) + r);
}
