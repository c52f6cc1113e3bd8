// Impact marks on the environment. FXDecalManager (one per level, name CRC 0x2657BB02) takes a
// decal description and a placement matrix from a projectile or weapon that hit something,
// casts a short ray for the surface kind, draws a texture for that surface and projects a decal
// through the engine's decal groups: three textures at a time, ten decals each, each decal
// waiting, then fading out (or going when the camera no longer sees it). FXLayeredDecalObj
// spawns copies of several layer objects at its place; FXDecalObj is a plain placeable decal.
// Main thread. Log (`fx`): "F<frame> decal <slot> group <g> surface <k>", "decal group <g> freed".
#pragma once

#include <cstddef>
#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Math/BXMatrix4.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

using ResourceHandle = uint32_t;

// The decal description a caller keeps in its own parameter block (read with bounds; the
// block starts with its size word).
namespace ParamDescBlocks {
struct FXDecalInfoArgs {
    static constexpr uint32_t kOffDelayMin = 12;
    static constexpr uint32_t kOffGroupSecond = 16;
    static constexpr uint32_t kOffGroupFirst = 20;
    static constexpr uint32_t kOffSizeMin = 24;
    static constexpr uint32_t kOffDepth = 28;
    static constexpr uint32_t kOffTextureSets = 32;
    static constexpr uint32_t kOffGroupFlag = 36;
    static constexpr uint32_t kOffRotationMin = 40;
    static constexpr uint32_t kOffRotationMax = 44;
    static constexpr uint32_t kOffSizeMax = 48;
    static constexpr uint32_t kOffFade = 52;
    static constexpr uint32_t kOffRemoveOutOfView = 56;
    static constexpr uint32_t kOffDelayMax = 60;
    static constexpr uint32_t kOffOpacityMin = 64;
    static constexpr uint32_t kOffOpacityMax = 68;
    static constexpr uint32_t kSize = 72;
    // A texture set: surface kind at +12, the list of texture name CRCs (one per 16-byte
    // element, at +12) at +16.
    static constexpr uint32_t kSetBytes = 20;
    static constexpr uint32_t kTextureBytes = 16;
};
}  // namespace ParamDescBlocks

// Payload of kMsg_RequestDecal. It carries pointers, so it is sent, never posted. The manager
// reads the description and writes the new up row and the position moved back by 0.5 along the
// front row into the caller's matrix (rows: right, up, front, position); it keeps neither
// pointer past the call. A payload with a null pointer is refused (result 0).
struct FXDecalRequestData {
    const void* pArgs;
    BXMatrix4* pMatrix;
};

struct FXDecalData {
    uint32_t uiInstance = 0xFFFFFFFFu;  // -1 free
    float fDelay = 0.0f;
    float fFadeDuration = 0.0f;
    float fFadeLeft = 0.0f;
    float fStartOpacity = 0.0f;
    BXVector3 vPosition;
    uint8_t ucRemoveOutOfView = 0;
};

class FXDecalManager : public BaseLogic {
public:
    static constexpr uint32_t kNameCRC = 0x2657BB02u;
    static constexpr uint32_t kGroupCount = 3;
    static constexpr uint32_t kDecalsPerGroup = 10;
    static constexpr uint32_t kTextureType = 4;
    // Surface kinds: 13 takes no decal; kinds above 15 count as the default kind 0; 16 is the
    // answer for no decal.
    static constexpr uint32_t kNoDecalSurface = 13;
    static constexpr uint32_t kNoSurface = 16;

    struct FXDecalGroup {
        ResourceHandle hTexture = 0xFFFFFFFFu;
        uint32_t uiGroup = 0xFFFFFFFFu;
        uint32_t uiLiveCount = 0;
        uint32_t uiNextSlot = 0;
        FXDecalData aDecals[kDecalsPerGroup];
    };

    explicit FXDecalManager(void* paramData);
    ~FXDecalManager() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    // Projects one decal; false when none was made.
    bool DecalCalculation(const void* args, BXMatrix4* matrix);
    // The surface kind under the matrix's position (kNoSurface: no decal there).
    uint32_t GetSurfaceEnv(const BXMatrix4* matrix);
    // The group of a texture, made when missing; -1 when the texture is unknown or every group
    // is busy with other textures.
    int32_t GetGroupIndex(uint32_t textureCRC, float first, float second, bool flag);
    void UpdateDecals(float dt);
    void HandleClearAllDecalGroup();

    const FXDecalGroup& Group(uint32_t i) const { return mGroups[i < kGroupCount ? i : 0]; }

    // -1 while the level has none.
    static GameObjHandle smhFXDecalManager;
    // Sends kMsg_ClearDecals to the decal manager, when there is one.
    static void ClearAllDecals();

private:
    void FreeGroup(uint32_t g);
    FXDecalGroup mGroups[kGroupCount];
};

class FXLayeredDecalObj : public BaseLogic {
public:
    static constexpr uint32_t kOffLayers = 12;
    static constexpr uint32_t kLayerBytes = 16;
    static constexpr uint32_t kLayerType = 257;
    static constexpr uint32_t kMsgForward = 0x1514A24Bu;
    static constexpr uint32_t kMaxLayers = 64;

    explicit FXLayeredDecalObj(void* paramData);
    ~FXLayeredDecalObj() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    uint32_t LayerCount() const { return muiCount; }
    GameObjHandle Layer(uint32_t i) const { return i < muiCount && mpLayers != nullptr ? mpLayers[i] : kInvalidGameObjHandle; }

private:
    void Start();
    void DeactivateCopies();
    void FreeLayers();

    void* mpBlock;
    GameObjHandle* mpLayers;
    uint32_t muiCount;
};

// A placeable decal with no behaviour of its own.
class FXDecalObj : public BaseLogic {
public:
    explicit FXDecalObj(void* paramData);
};
