// The 3D object record of game object chunks (type 258): instance source or resources, shadow
// parameters, colour, flags, clip distances and animation update frequency; and the motion
// trail records handed to the object.
#include <cfloat>
#include <cstring>

#include "Engine/Animation/ANAnimationMgr.h"
#include "Engine/GameObj/GO3dObj.h"
#include "Engine/GameObj/GOGameObjLoader.h"
#include "Engine/GameObj/GOGameObjMgr.h"
#include "Engine/Graphics/GRTrailSystem.h"
#include "Engine/Resources/RZGeometry.h"
#include "Engine/Resources/RZHierarchy.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Platform/Os/Log.h"

namespace {

constexpr uint32_t kObjNoCRC = 0xFFFFFFFFu;
constexpr uint32_t kTextureType = 4;

float ObjNeverIfZero(float f) { return f == 0.0f ? FLT_MAX : f; }

RZResource* FindResource(uint32_t type, uint32_t crc) {
    return gpResourceMgrPtr && crc != 0 && crc != kObjNoCRC ? gpResourceMgrPtr->GetResourceByCRC(type, crc) : nullptr;
}

void ParseInfoCurve(const GOInfoRecord& r, uint32_t at, UpdateFrequencyCurve& c) {
    c.uiTag = r.U32At(at);
    c.uiSize = r.U32At(at + 4);
    float* values[7] = {&c.fNearDistance, &c.fNearDelay,  &c.fMiddleDistance, &c.fMiddleDelay,
                        &c.fFarDistance,  &c.fFarDelay,   &c.fMaxDistance};
    for (uint32_t i = 0; i < 7; ++i) *values[i] = r.F32At(at + 8 + 4 * i);
}

}  // namespace

void GOGameObjLoader::LoadShadowSourceParam(GO3dObj* object, const GOInfoRecord& r) {
    GOShadowSourceParams s;
    s.uiFlags = r.U32At(104);
    s.uiWord = r.U32At(108);
    const uint32_t boneCRC = r.U32At(112);
    RZHierarchy* h = object->GetHierarchy();
    s.ucBone = uint8_t(boneCRC != kObjNoCRC && h ? h->FindBoneIndexFromCRC(boneCRC) : RZHierarchy::kNoBone);
    s.fValue = r.F32At(116);
    s.ucByteB = r.aBytes[121];
    s.ucByteA = r.aBytes[120];
    for (uint32_t i = 0; i < 4; ++i) s.auiWords[i] = r.U32At(124 + 4 * i);
    RZResource* texture = FindResource(kTextureType, r.U32At(140));
    if (texture && !texture->IsResLoaded(false)) {
        texture->Release();
        texture = nullptr;
    }
    if (texture) {
        s.pTexture = texture;  // the lookup's reference stays with the parameters
        s.hTexture = texture->GetHandle();
    } else {
        s.uiFlags = (s.uiFlags & ~0x220u) | 0x140u;
    }
    for (uint32_t i = 0; i < 8; ++i) s.afValues[i] = r.F32At(144 + 4 * i);
    s.afValues[4] = ObjNeverIfZero(s.afValues[4]);
    s.uiWord2 = r.U32At(176);
    object->SetShadowSourceParams(s);
}

void GOGameObjLoader::LoadObj3D(const GOInfoRecord& r, GO3dObj* object, uint32_t nameCRC) {
    const uint32_t sourceCRC = r.U32At(76);
    RZResource* hierarchy = nullptr;
    RZResource* geometry = nullptr;
    if (sourceCRC != 0 && sourceCRC != kObjNoCRC) {
        GOGameObj* source = nullptr;
        if (gpGameObjMgrPtr) {
            const GameObjHandle h = gpGameObjMgrPtr->FindGameObjFromCRC(kGOType_3dObj, sourceCRC, true);
            source = GOGameObjMgrBC::GetObj(h, nullptr, nullptr, kGOType_3dObj);
        }
        if (!source || !object->InstanciateFrom(static_cast<GO3dObj*>(source))) {
            VK_LOG("gameobj", "3D object %08X: instance source %08X not loaded, the object has no model", nameCRC,
                   sourceCRC);
        }
    } else {
        hierarchy = FindResource(kRes_Hierarchy, r.U32At(80));
        geometry = FindResource(kRes_Geometry, r.U32At(84));
        if (!object->AllocateGeometryHierarchy(static_cast<RZGeometry*>(geometry), static_cast<RZHierarchy*>(hierarchy)))
            VK_LOG("gameobj", "3D object %08X: per-object data not allocated", nameCRC);
        LoadShadowSourceParam(object, r);
        // The record's animation tree (0xFFFFFFFF: none) gives a skinned object its blend tree.
        if (RZResource* tree = r.U32At(276) != kObjNoCRC ? FindResource(kRes_AnimTree, r.U32At(276)) : nullptr) {
            if (gpAnimationMgrPtr && gpAnimationMgrPtr->TreeInitializeFromResourceID(object, tree->GetHandle()) == 0)
                VK_LOG("gameobj", "3D object %08X: animation tree %08X not set up", nameCRC, r.U32At(276));
            tree->Release();
        }
    }
    uint8_t colour[4];
    std::memcpy(colour, r.aBytes + 200, 4);
    object->SetHaloParams(colour, 1.0f);
    const uint32_t flags = r.U16At(100);
    if (flags & 0x1) {
        object->Add3dFlags(GO3dObj::k3dFlag_Dome);
        object->SetDomeIndex(r.U16At(102));
    }
    if (flags & 0x4) object->Add3dFlags(GO3dObj::k3dFlag_Chunk4);
    if (flags & 0x100) object->Add3dFlags(GO3dObj::k3dFlag_AccurateSphere);
    if (flags & 0x200) object->Add3dFlags(GO3dObj::k3dFlag_RenderFirst);
    if (flags & 0x400) object->Add3dFlags(GO3dObj::k3dFlag_Chunk400);
    if (flags & 0x800) object->Add3dFlags(GO3dObj::k3dFlag_Chunk800);
    if ((flags & 0x1000) && object->GetRunTimeSourceInfo()) {
        for (uint32_t i = 0; i < 4; ++i) object->GetRunTimeSourceInfo()->afExtraValues[i] = r.F32At(292 + 4 * i);
    }
    if (hierarchy) hierarchy->Release();
    if (geometry) geometry->Release();
}

GOGameObj* GOGameObjLoader::Make3dObj(const GOInfoRecord& r, uint32_t packageIndex, uint32_t nameCRC) {
    GO3dObj::StaticInit();
    GO3dObj* object = new GO3dObj(nameCRC);
    if (!object) return nullptr;
    object->SetNameCRC(nameCRC);
    object->SetIdentifier(nameCRC);
    object->SetPackageIndex(uint16_t(packageIndex));
    LoadObj3D(r, object, nameCRC);
    object->SetLightMask(r.U32At(88));
    const float clip = ObjNeverIfZero(r.F32At(92));
    const float fade = r.F32At(96) == 0.0f ? clip : r.F32At(96);
    const float third = ObjNeverIfZero(r.F32At(284));
    const float fourth = r.F32At(284) == 0.0f ? FLT_MAX : ObjNeverIfZero(r.F32At(288));
    object->SetClipDistances(clip, fade, third, fourth);
    if (!(object->Get3dFlags() & GO3dObj::k3dFlag_Instance)) {
        UpdateFrequencyParams params;
        ParseInfoCurve(r, 204, params.mVisible);
        ParseInfoCurve(r, 240, params.mHidden);
        object->AnimSetUpdateFrequencyParams(params);
    }
    return object;
}

void GOGameObjLoader::HandTrailsTo3dObj(GOGameObj* object, const GOTrailRecord* records, uint32_t count) {
    if (count == 0 || object->GetType() != kGOType_3dObj) return;
    GO3dObj* o = static_cast<GO3dObj*>(object);
    if (o->Get3dFlags() & GO3dObj::k3dFlag_Instance) return;
    GRMotionTrailLoadInfo infos[GO3dObj::kMaxTrails];
    RZHierarchy* h = o->GetHierarchy();
    for (uint32_t i = 0; i < count && i < GO3dObj::kMaxTrails; ++i) {
        const GOTrailRecord& t = records[i];
        GRMotionTrailLoadInfo& info = infos[i];
        info.uiFlags = t.uiFlags;
        info.uiName = t.uiIndexWord;
        info.hDefinition = gpResourceMgrPtr && t.uiTrailCRC != 0 && t.uiTrailCRC != kObjNoCRC
                          ? gpResourceMgrPtr->GetResourceHandleByCRC(kRes_MotionTrail, t.uiTrailCRC)
                          : kInvalidResourceHandle;
        info.fWidth = t.fValue;
        info.uiPointCount = t.uiPointCount;
        for (uint32_t p = 0; p < t.uiPointCount && p < GRMotionTrailLoadInfo::kMaxPoints; ++p) {
            uint32_t bone = 0;
            if (h && t.auiBoneCRC[p] != kObjNoCRC) {
                bone = h->FindBoneIndexFromCRC(t.auiBoneCRC[p]);
                if (bone == RZHierarchy::kNoBone) bone = 0;
            }
            info.auiBones[p] = bone;
            info.avOffsets[p] = t.aOffsets[p];
        }
    }
    o->AddMotionTrails(count < GO3dObj::kMaxTrails ? count : GO3dObj::kMaxTrails, infos, nullptr);
}
