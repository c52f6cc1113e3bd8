// The module that dresses an enemy in the hero's web while it is blinded or impaled, on the
// enemy's module layer 4: a copy of the web mesh whose ten bones follow ten bones of the enemy
// every frame, a sound when the web shows and a fade on request. Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseModule.h"

class WebStunnedModule : public BaseModule {
public:
    static constexpr uint32_t kBonePairs = 10;
    static constexpr uint16_t kNoBone = 255;
    static constexpr uint32_t kWebTemplateCRC = 0xF0FE55E8u, kFaceGeometryCRC = 0x78B7BA73u, kWebCueCRC = 0xFD02DDC5u;
    static constexpr uint32_t kFaceMaterialCRC = 0x3AAD0752u, kFaceFadeCRC = 0xA9E9B8C0u, kBodyMaterialCRC = 0x15D22699u,
                              kBodyFadeCRC = 0xFD200490u;
    // The enemy's bones and the web's, pair by pair.
    static const uint32_t kOwnerBones[kBonePairs];
    static const uint32_t kWebBones[kBonePairs];
    enum State_e : uint32_t { kState_Webbed = 0, kStateCount = 1 };

    WebStunnedModule();
    ~WebStunnedModule() override;

    void Activate() override;
    void Deactivate() override;
    int32_t HandleMessageWhenActive(uint32_t message, void* data) override { return BaseModule::HandleMessageWhenActive(message, data); }

    // Only the face (a blinding) instead of the whole body (an impale); rewinds the fade.
    void SetWebFaceOnly(bool faceOnly);
    bool IsWebFaceOnly() const { return (mbWebFaceOnly & 1) != 0; }
    // The fade played and held at its first frame: the web fully shown.
    void ResetWeb();
    void StartFadeOut();

    uint32_t muiOwnerNextState = 0xFFFF;
    // Each pair: the web object's bone, then the owner's (255 not found).
    uint16_t mBonePairs[kBonePairs][2];
    GameObjHandle mhWebObject = kInvalidGameObjHandle;
    uint32_t muiWebMaterial = 0xFFFFFFFFu;
    uint32_t mhWebMaterialAnim = 0xFFFFFFFFu;
    uint8_t mbWebFaceOnly = 0;

private:
    bool WebAlive() const;
    void EnterWebbed(uint32_t from);
    void UpdateWebbed(float dt);
    void ExitWebbed(uint32_t to);
};
