// Decals: the level's decal manager, the layered decal spawner and the plain decal object.
#include "GameAssets/GameLogic/Common/FX/FXDecalManager.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIGraphics.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/GameLogic/PSPhysicParams.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Turns impact requests into decals and ages them. A request message leads through
// DecalCalculation: a ray finds the surface kind, the kind picks a texture, the texture picks one
// of the shared groups, and the new engine instance goes into that group's ring of slots.
// UpdateDecals then counts each slot's delay down, fades it or tests its visibility, and frees a
// group when its last decal goes, which makes room for another texture. The layered object works
// apart from this: it copies layer objects to its own place, keeps their handles and drops them as
// they report their end.
GameObjHandle FXDecalManager::smhFXDecalManager = kInvalidGameObjHandle;

namespace {

using Args = ParamDescBlocks::FXDecalInfoArgs;
// Serves as the empty mark for instances, engine groups and texture CRCs alike. It matches the
// defaults in FXDecalData and FXDecalGroup, so a freshly reset slot or group reads as free.
constexpr uint32_t kDecalNone = 0xFFFFFFFFu;
constexpr float kDecalDegToRad = 0.017453292f;

// Rows are four floats apart, so row 3 starts at element 12; the fourth float of a row is neither
// read here nor written by DecalSetRow.
BXVector3 DecalRow(const BXMatrix4& m, uint32_t row) { return BXVector3(m.af[row * 4], m.af[row * 4 + 1], m.af[row * 4 + 2]); }

void DecalSetRow(BXMatrix4& m, uint32_t row, const BXVector3& v) {
    m.af[row * 4] = v.x;
    m.af[row * 4 + 1] = v.y;
    m.af[row * 4 + 2] = v.z;
}

bool DecalFinite(const BXVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Logs why a decal request makes no decal; false.
bool DecalRefused(const char* why) {
    VK_LOG("fx", "F%u decal refused: %s", fxlogic::Frame(), why);
    return false;
}

// `axis` rotated about the unit vector `d` by `angle` radians.
BXVector3 DecalRotate(const BXVector3& axis, const BXVector3& d, float angle) {
    // Rodrigues' formula: the part of the axis along d stays and the part across it turns. It
    // holds only for a unit d, which DecalCalculation ensures by normalizing first. With d =
    // (0,0,1), axis = (1,0,0) and 90 degrees, c is 0 and s is 1, which leaves d x axis = (0,1,0).
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return axis * c + d.Cross(axis) * s + d * ((d * axis) * (1.0f - c));
}

}  // namespace

// ---- FXDecalManager --------------------------------------------------------------------------

FXDecalManager::FXDecalManager(void* paramData) : BaseLogic(1, paramData) {
    SetStateFn(0, UpdateFn(&FXDecalManager::UpdateDecals), nullptr, nullptr);
    SetNextState(0);
    // The handle is looked up by name rather than taken from this object, and only while it is
    // unset, so a manager already found keeps its place.
    if (smhFXDecalManager == kInvalidGameObjHandle && gpAPIGameObj != nullptr) {
        smhFXDecalManager = gpAPIGameObj->FindGameObjFromCRC(fxlogic::kAnyType, kNameCRC);
    }
}

FXDecalManager::~FXDecalManager() {
    // Engine groups do not go away with the member array, so they are destroyed here first. The
    // shared handle is reset only if it names this object, so that the handle of another manager
    // survives.
    HandleClearAllDecalGroup();
    if (gpAPIGameObj != nullptr && smhFXDecalManager == gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr)) {
        smhFXDecalManager = kInvalidGameObjHandle;
    }
}

void FXDecalManager::ClearAllDecals() {
    if (smhFXDecalManager == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    gpAPILogic->SendMessage(smhFXDecalManager, nullptr, kMsg_ClearDecals, nullptr);
}

// A request answers 1 once both pointers are there, even if DecalCalculation then refuses the
// decal. The result tells that the payload was accepted, not that a mark exists.
int32_t FXDecalManager::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_RequestDecal) {
        if (data == nullptr) return 0;
        const FXDecalRequestData* request = static_cast<const FXDecalRequestData*>(data);
        if (request->pArgs == nullptr || request->pMatrix == nullptr) return 0;
        DecalCalculation(request->pArgs, request->pMatrix);
        return 1;
    }
    if (message == kMsg_ClearDecals) {
        HandleClearAllDecalGroup();
        return 1;
    }
    return BaseLogic::HandleMessage(message, data);
}

uint32_t FXDecalManager::GetSurfaceEnv(const BXMatrix4* matrix) {
    if (gpAPIPhysic == nullptr) return kNoSurface;
    const BXVector3 front = DecalRow(*matrix, 2);
    const BXVector3 pos = DecalRow(*matrix, 3);
    PSRayIntersectionIn in;
    // The ray starts 0.5 ahead of the position along front and runs back twice the front row, so
    // with a unit front it covers 0.5 ahead to 1.5 behind. It needs the caller's unshifted
    // position: DecalCalculation moves row 3 only after this call.
    in.vOrigin = pos + front * 0.5f;
    in.vDelta = front * -2.0f;
    in.fRadius = 0.0f;
    in.uiFlags = 0;
    in.uiObjMask = 64;
    in.uiEnvMask = 0x2000001u;
    in.hIgnored = kInvalidGameObjHandle;
    in.hRequester = kGameObjHandle_Self;
    PSRayIntersectionOut out;
    if (gpAPIPhysic->RayIntersect(in, out) == 0) return kNoSurface;
    PSColMaterialParams params;
    gpAPIPhysic->ColMaterialGetParams(out.hEnvironment, uint32_t(out.iMaterial), params);
    // Kind 13 becomes kNoSurface, 7 comes back as 7 and 20 becomes 0, so callers see 0 to 15
    // without 13, or kNoSurface.
    if (params.uiSurfaceId == kNoDecalSurface) return kNoSurface;
    return params.uiSurfaceId <= 15 ? params.uiSurfaceId : 0;
}

int32_t FXDecalManager::GetGroupIndex(uint32_t textureCRC, float first, float second, bool flag) {
    if (gpAPIResource == nullptr || gpAPIGraphics == nullptr) return -1;
    const ResourceHandle texture = gpAPIResource->FindResourceFromCRC(kTextureType, textureCRC);
    if (texture == kInvalidResourceHandle) return -1;
    int32_t freeGroup = -1;
    // The scan runs to the end before a free group is used, because the texture may sit behind a
    // gap: with group 0 free and the texture in group 2 the answer is 2, and no second group is
    // made for it. For a group found this way first, second and flag have no effect; they count
    // only at creation.
    for (uint32_t g = 0; g < kGroupCount; ++g) {
        if (mGroups[g].hTexture == texture) return int32_t(g);
        if (freeGroup < 0 && mGroups[g].hTexture == kInvalidResourceHandle) freeGroup = int32_t(g);
    }
    if (freeGroup < 0) return -1;
    const uint32_t engineGroup = gpAPIGraphics->DecalGroupCreate(texture, uint16_t(kDecalsPerGroup), first, second, flag);
    if (engineGroup == kDecalNone) return -1;
    FXDecalGroup& group = mGroups[freeGroup];
    // Reset only once the engine group exists, so a failed creation leaves the entry free. The
    // ring then starts at slot 0 with no live decal.
    group = FXDecalGroup();
    group.hTexture = texture;
    group.uiGroup = engineGroup;
    return freeGroup;
}

bool FXDecalManager::DecalCalculation(const void* argsBlock, BXMatrix4* matrix) {
    const camparams::Reader args(argsBlock);
    // The size test covers the fixed 72 bytes. The lists are reached through ArrayElement, whose
    // result 0 is taken as no such element.
    if (!args.Valid() || args.Size() < Args::kSize) {
        VK_LOG("fx", "F%u decal refused: description block too small", fxlogic::Frame());
        return false;
    }
    // Every number the request uses must be finite, and so must the matrix rows it reads.
    static constexpr uint32_t kFloats[] = {Args::kOffDelayMin,    Args::kOffGroupSecond, Args::kOffGroupFirst,
                                           Args::kOffSizeMin,     Args::kOffDepth,       Args::kOffRotationMin,
                                           Args::kOffRotationMax, Args::kOffSizeMax,     Args::kOffFade,
                                           Args::kOffDelayMax,    Args::kOffOpacityMin,  Args::kOffOpacityMax};
    // One bad value refuses the whole request before anything is created or written to the
    // caller's matrix.
    for (uint32_t off : kFloats) {
        if (!std::isfinite(args.F32Raw(off, 0.0f))) {
            VK_LOG("fx", "F%u decal refused: value at +%u is not a number", fxlogic::Frame(), off);
            return false;
        }
    }
    const BXVector3 front = DecalRow(*matrix, 2);
    BXVector3 position = DecalRow(*matrix, 3);
    if (!DecalFinite(front) || !DecalFinite(position)) {
        VK_LOG("fx", "F%u decal refused: placement is not a number", fxlogic::Frame());
        return false;
    }
    // 1. The surface.
    const uint32_t surface = GetSurfaceEnv(matrix);
    if (surface == kNoSurface) return DecalRefused("no surface that takes decals");
    // 2. The texture set of that surface, else the last default set.
    uint32_t sets = 0;
    args.ArrayElement(Args::kOffTextureSets, 0, Args::kSetBytes, &sets);
    uint32_t chosen = 0;
    uint32_t lastDefault = 0;
    // The first set whose kind equals the surface ends the search; sets of kind 0 met on the way
    // are noted as the fallback. With kinds 5, 0, 0 and surface 7 the last set is used, but for
    // surface 0 the first kind 0 set matches directly. Offset 0 stands for nothing chosen yet.
    for (uint32_t i = 0; i < sets && chosen == 0; ++i) {
        const uint32_t at = args.ArrayElement(Args::kOffTextureSets, i, Args::kSetBytes, nullptr);
        if (at == 0) continue;
        const uint32_t kind = args.U32(at + 12, kDecalNone);
        if (kind == surface) chosen = at;
        if (kind == 0) lastDefault = at;
    }
    if (chosen == 0) chosen = lastDefault;
    if (chosen == 0) return DecalRefused("no texture set for the surface");
    uint32_t textures = 0;
    args.ArrayElement(chosen + 16, 0, Args::kTextureBytes, &textures);
    if (textures == 0) return DecalRefused("texture set empty");
    // With 3 textures a draw of 7 picks entry 1, and without the utility API the first entry is
    // used. The empty list has to be refused before this, or the remainder would divide by 0.
    const uint32_t draw = gpAPIUtil != nullptr ? gpAPIUtil->Rand() : 0u;
    const uint32_t tex = args.ArrayElement(chosen + 16, draw % textures, Args::kTextureBytes, nullptr);
    const uint32_t textureCRC = tex != 0 ? args.U32(tex + 12, kDecalNone) : kDecalNone;
    if (textureCRC == kDecalNone) return DecalRefused("no texture");
    // 3. The projection axis.
    const float depth = args.F32(Args::kOffDepth, 0.0f);
    if (depth == 0.0f) return DecalRefused("no depth");
    // The far end must be taken before the position is moved back. With a unit front and depth 1
    // the projection is 1.5 units long, from 0.5 behind the given position to 1 ahead of it.
    const BXVector3 far = position + front * depth;
    position = position - front * 0.5f;
    // From here on the caller's matrix is changed, so a refusal in a later step still leaves it
    // with the shifted position.
    DecalSetRow(*matrix, 3, position);
    BXVector3 d = position - far;
    // The limit is a squared length, so it means 0.5 units. With a unit front, depth -0.8 leaves
    // 0.3 units and is refused, while depth 0.5 gives 1 unit and passes.
    if (d.SquaredLength() <= 0.25f) return DecalRefused("projection too short");
    const float len = d.Length();
    d = len < 0.000001f ? BXVector3(0.0f, 0.0f, 1.0f) : d * (1.0f / len);
    // 4. The up vector with its random roll.
    BXVector3 up(0.0f, 0.0f, 1.0f);
    // Crossing twice gives the vector square to d in the plane of d and the Y axis. For d =
    // (0,0,1), v is (-1,0,0) and up becomes (0,-1,0). If d runs along Y, v vanishes and the Z axis
    // set above is kept, which is square to Y.
    const BXVector3 v = d.Cross(BXVector3(0.0f, 1.0f, 0.0f));
    if (v.Length() >= 0.000001f) {
        up = d.Cross(v);
        const float ul = up.Length();
        up = ul < 0.000001f ? BXVector3(0.0f, 0.0f, 1.0f) : up * (1.0f / ul);
    }
    const float roll = MathUtil::RandNbrf(args.F32(Args::kOffRotationMin, 0.0f), args.F32(Args::kOffRotationMax, 0.0f));
    // The limits are in degrees, hence the factor: 90 becomes about 1.5708. Turning about d keeps
    // up square to the projection whatever roll is drawn.
    up = DecalRotate(up, d, roll * kDecalDegToRad);
    DecalSetRow(*matrix, 1, up);
    // 5. The texture's group.
    const int32_t g = GetGroupIndex(textureCRC, args.F32(Args::kOffGroupFirst, 0.0f), args.F32(Args::kOffGroupSecond, 0.0f),
                                    args.U32(Args::kOffGroupFlag, 0) != 0);
    if (g < 0) return DecalRefused("no group for the texture");
    FXDecalGroup& group = mGroups[g];
    // 6. The instance.
    const float size = MathUtil::RandNbrf(args.F32(Args::kOffSizeMin, 0.0f), args.F32(Args::kOffSizeMax, 0.0f));
    const uint32_t instance = gpAPIGraphics->DecalInstanceCreateWithUp(group.uiGroup, far, position, up, size);
    if (instance == kDecalNone) {
        // A group made for this very request has no live decal yet. UpdateDecals passes over
        // groups with a live count of 0, so without this it would hold its entry until its texture
        // is used again or all groups are cleared.
        if (group.uiLiveCount == 0) FreeGroup(uint32_t(g));
        return DecalRefused("no instance left");
    }
    const float opacity = MathUtil::RandNbrf(args.F32(Args::kOffOpacityMin, 1.0f), args.F32(Args::kOffOpacityMax, 1.0f));
    gpAPIGraphics->DecalInstanceSetOpacity(group.uiGroup, instance, opacity);
    // 7. The next slot of the ring.
    const uint32_t slot = group.uiNextSlot;
    FXDecalData& decal = group.aDecals[slot];
    // Only a free slot adds to the count. After ten requests the ring is back at slot 0, and if
    // that decal is still live the new one takes over its entry with the count unchanged.
    if (decal.uiInstance == kDecalNone) ++group.uiLiveCount;
    decal.uiInstance = instance;
    decal.fDelay = MathUtil::RandNbrf(args.F32(Args::kOffDelayMin, 0.0f), args.F32(Args::kOffDelayMax, 0.0f));
    decal.fFadeDuration = args.F32(Args::kOffFade, 0.0f);
    decal.fFadeLeft = decal.fFadeDuration;
    decal.fStartOpacity = opacity;
    decal.vPosition = position;
    decal.ucRemoveOutOfView = args.U32(Args::kOffRemoveOutOfView, 0) != 0 ? 1 : 0;
    group.uiNextSlot = slot + 1 < kDecalsPerGroup ? slot + 1 : 0;
    VK_LOG("fx", "F%u decal %u group %d surface %u", fxlogic::Frame(), slot, g, surface);
    return true;
}

// Destroys the engine group as a whole and returns the entry to its empty state, decal slots
// included, so callers need not empty the slots first. Clearing hTexture is what lets
// GetGroupIndex give the entry to another texture.
void FXDecalManager::FreeGroup(uint32_t g) {
    FXDecalGroup& group = mGroups[g];
    if (group.uiGroup != kDecalNone && gpAPIGraphics != nullptr) gpAPIGraphics->DecalGroupDestroy(group.uiGroup);
    group = FXDecalGroup();
}

void FXDecalManager::UpdateDecals(float dt) {
    if (gpAPIGraphics == nullptr) return;
    for (uint32_t g = 0; g < kGroupCount; ++g) {
        FXDecalGroup& group = mGroups[g];
        if (group.uiLiveCount == 0) continue;
        for (FXDecalData& decal : group.aDecals) {
            if (decal.uiInstance == kDecalNone) continue;
            // The delay holds back both the fade and the visibility test. The step that brings it
            // to 0 or below does nothing else: with 0.05 left and dt 0.1 the fade begins at the
            // next update, and the overrun is not carried over.
            if (decal.fDelay > 0.0f) {
                decal.fDelay -= dt;
                continue;
            }
            bool destroy = false;
            // Such a decal is not faded: after its delay it keeps its opacity while it is in view
            // of the controlled universe's camera. Universe numbers of 2 and above have no player
            // camera here and pass invalid handles.
            if (decal.ucRemoveOutOfView != 0) {
                const uint32_t u = UniverseManager::smuiControlledUniverse;
                const GameObjHandle holder = u < 2 ? PlayerData::GetCameraHolderID(u) : kInvalidGameObjHandle;
                const GameObjHandle lens = u < 2 ? GameObjHandle(PlayerData::GetCameraLenseID(u)) : kInvalidGameObjHandle;
                destroy = !MathUtil::IsInFrustum(holder, lens, decal.vPosition);
            } else {
                decal.fFadeLeft -= dt;
                if (decal.fFadeLeft < 0.0f) {
                    destroy = true;
                } else {
                    // Falls in a straight line from the drawn opacity: start 0.8, duration 2 and
                    // 0.5 left give 0.2. A duration of 0 ends above at the first step with a
                    // positive dt; the test is for a dt of 0, which would divide 0 by 0.
                    const float o = decal.fFadeDuration > 0.0f ? decal.fFadeLeft / decal.fFadeDuration * decal.fStartOpacity : 0.0f;
                    gpAPIGraphics->DecalInstanceSetOpacity(group.uiGroup, decal.uiInstance, o);
                }
            }
            if (!destroy) continue;
            gpAPIGraphics->DecalInstanceDestroy(group.uiGroup, decal.uiInstance);
            decal = FXDecalData();
            if (group.uiLiveCount > 0) --group.uiLiveCount;
            if (group.uiLiveCount == 0) {
                FreeGroup(g);
                VK_LOG("fx", "F%u decal group %u freed", fxlogic::Frame(), g);
                // FreeGroup has just reset the slots being walked, so there is nothing left to
                // visit in this group.
                break;
            }
        }
    }
}

void FXDecalManager::HandleClearAllDecalGroup() {
    for (uint32_t g = 0; g < kGroupCount; ++g) {
        if (mGroups[g].hTexture != kInvalidResourceHandle || mGroups[g].uiGroup != kDecalNone) FreeGroup(g);
    }
}

// ---- FXLayeredDecalObj -----------------------------------------------------------------------

FXLayeredDecalObj::FXLayeredDecalObj(void* paramData)
    : BaseLogic(1, paramData), mpBlock(paramData), mpLayers(nullptr), muiCount(0) {}

FXLayeredDecalObj::~FXLayeredDecalObj() {
    // This needs the handle array, so FreeLayers has to come second; the other way round the
    // copies would get no message to stop.
    DeactivateCopies();
    FreeLayers();
}

void FXLayeredDecalObj::Init() {
    BaseLogic::Init();
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, 0x2000u);
}

void FXLayeredDecalObj::FreeLayers() {
    // Gives up the handles only and does not touch the copied objects. The null pointer lets Start
    // run again, and the count of 0 ends loops over the array.
    delete[] mpLayers;
    mpLayers = nullptr;
    muiCount = 0;
}

void FXLayeredDecalObj::DeactivateCopies() {
    if (mpLayers == nullptr || gpAPILogic == nullptr || gpAPIGameObj == nullptr) return;
    for (uint32_t i = 0; i < muiCount; ++i) {
        if (mpLayers[i] != kInvalidGameObjHandle && !gpAPIGameObj->IsKilled(mpLayers[i], nullptr)) {
            gpAPILogic->SendMessage(mpLayers[i], nullptr, kMsg_Deactivate, nullptr);
        }
    }
}

void FXLayeredDecalObj::Start() {
    // A non-null array means that a set of layers is out, so a second activation is ignored until
    // FreeLayers has run.
    if (gpAPIGameObj == nullptr || gpAPILogic == nullptr || mpLayers != nullptr) return;
    const camparams::Reader block(mpBlock);
    uint32_t count = 0;
    block.ArrayElement(kOffLayers, 0, kLayerBytes, &count);
    count = count < kMaxLayers ? count : kMaxLayers;
    if (count == 0) return;
    mpLayers = new (std::nothrow) GameObjHandle[count];
    if (mpLayers == nullptr) return;
    muiCount = count;
    BUVector3 x, y, z, pos;
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &x, &y, &z, &pos);
    const GameObjHandle self = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        // Written first, so that each skip below leaves an entry that reads as no layer.
        mpLayers[i] = kInvalidGameObjHandle;
        const uint32_t at = block.ArrayElement(kOffLayers, i, kLayerBytes, nullptr);
        if (at == 0) continue;
        const GameObjHandle source = gpAPIGameObj->FindGameObjFromCRC(kLayerType, block.U32(at + 12, fxlogic::kNone));
        if (source == kInvalidGameObjHandle) continue;
        const GameObjHandle copy = gpAPIGameObj->Copy(source, nullptr, nullptr, 0);
        if (copy == kInvalidGameObjHandle) continue;
        mpLayers[i] = copy;
        gpAPIGameObj->Activate(copy, nullptr, 1);
        gpAPIGameObj->SetPos(copy, nullptr, &y, &z, &pos);
        // The message follows Activate and SetPos, so the copy already stands at its place when it
        // starts. The payload carries this object's handle.
        GameObjHandle payload = self;
        gpAPILogic->SendMessage(copy, nullptr, kMsg_Activate, &payload);
    }
}

int32_t FXLayeredDecalObj::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_Activate:
        case kMsg_FXStart:
            Start();
            return 1;
        case kMsg_LayerDecalEnded: {
            if (data == nullptr || mpLayers == nullptr) return 1;
            GameObjHandle ended = kInvalidGameObjHandle;
            std::memcpy(&ended, data, sizeof ended);
            bool any = false;
            for (uint32_t i = 0; i < muiCount; ++i) {
                if (mpLayers[i] == ended) mpLayers[i] = kInvalidGameObjHandle;
                // The same pass that clears the ended handle looks for one still in use. Entries
                // that got no copy count as ended: with 3 layers and one failed copy, the second
                // report closes the set. Only a copy of this object then kills itself; a placed
                // one stays for another start.
                any = any || mpLayers[i] != kInvalidGameObjHandle;
            }
            if (!any) {
                FreeLayers();
                if (fxlogic::IsCopy(kGameObjHandle_Self) && gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
            }
            return 1;
        }
        case kMsg_Deactivate:
        case kMsg_LevelRespawned:
            // A copy leaves its layers to the destructor, which deactivates them. A placed object
            // stops them here and can be started again.
            if (fxlogic::IsCopy(kGameObjHandle_Self)) {
                if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
                return 1;
            }
            DeactivateCopies();
            FreeLayers();
            return 1;
        case kMsgForward:
            if (mpLayers != nullptr && gpAPILogic != nullptr && gpAPIGameObj != nullptr) {
                for (uint32_t i = 0; i < muiCount; ++i) {
                    if (mpLayers[i] != kInvalidGameObjHandle && !gpAPIGameObj->IsKilled(mpLayers[i], nullptr)) {
                        gpAPILogic->SendMessage(mpLayers[i], nullptr, kMsgForward, data);
                    }
                }
            }
            return 1;
        default:
            return BaseLogic::HandleMessage(message, data);
    }
}

// ---- FXDecalObj ------------------------------------------------------------------------------

FXDecalObj::FXDecalObj(void* paramData) : BaseLogic(2, paramData) {}

GL_LOGIC_FACTORY(FXDecalManager)
GL_LOGIC_FACTORY(FXLayeredDecalObj)
GL_LOGIC_FACTORY(FXDecalObj)
