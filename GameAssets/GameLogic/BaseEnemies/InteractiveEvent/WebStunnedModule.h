// The module that dresses an enemy in the hero's web while it is blinded or impaled: it runs on
// the enemy's module layer 4. This first cut holds its members and the face-only choice; the web
// object it copies, the glued bones, the sound and the fade come with the web reactions.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseModule.h"

class WebStunnedModule : public BaseModule {
public:
    static constexpr uint32_t kBonePairs = 10;
    static constexpr uint16_t kNoBone = 255;

    WebStunnedModule();
    ~WebStunnedModule() override = default;

    // Only the face (a blinding) instead of the whole body (an impale).
    void SetWebFaceOnly(bool faceOnly) { mbWebFaceOnly = faceOnly ? 1 : 0; }
    bool IsWebFaceOnly() const { return (mbWebFaceOnly & 1) != 0; }

    uint32_t muiOwnerNextState = 0xFFFF;
    // Each pair: the web object's bone, then the owner's (255 not found).
    uint16_t mBonePairs[kBonePairs][2];
    GameObjHandle mhWebObject = kInvalidGameObjHandle;
    uint32_t muiWebMaterial = 0xFFFFFFFFu;
    uint8_t mbWebFaceOnly = 0;
};
