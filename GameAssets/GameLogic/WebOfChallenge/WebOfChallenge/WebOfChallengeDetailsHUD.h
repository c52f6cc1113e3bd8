// The node map's details panel on the lower screen: half a second after a node is selected it
// fades in with the node's texts (a package's two texts; a challenge's subtitle, type name,
// title, best value or "no record", the medal icons lit up to the best medal and the target).
// Main thread.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector4.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"

class WebOfChallengeDetailsHUD : public BaseLogic {
public:
    enum State : uint32_t { kDisabled = 0, kTransitionIn = 1, kEnabled = 3 };
    static constexpr float kDelay = 0.5f;
    static constexpr float kFade = 0.2f;
    static constexpr uint32_t kTypeNameCount = 6;
    static constexpr uint32_t kTypeNameCRCs[kTypeNameCount] = {0x098FF423u, 0x1316FFD8u, 0x92D4F5D1u,
                                                              0x8765D3C0u, 0x46D00B71u, 0x3D8B2869u};
    static constexpr uint32_t kNoRecordCRC = 0x7CA84EA7u;

    explicit WebOfChallengeDetailsHUD(void* paramData);
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    // The type name's string CRC for a challenge type; 0 (no text) past the six known types.
    static uint32_t TypeNameCRC(uint32_t type) { return type < kTypeNameCount ? kTypeNameCRCs[type] : 0; }
    // A medal icon's alpha: lit when the best earns at least that medal.
    static float MedalAlpha(uint32_t bestMedal, uint32_t medal) { return bestMedal >= medal ? 1.0f : 0.3f; }

private:
    void EnterDisabled(uint32_t);
    void UpdateDisabled(float dt);
    void EnterTransitionIn(uint32_t);
    void UpdateTransitionIn(float dt);
    void EnterEnabled(uint32_t);
    void Fill();
    void SetAlphas(float f) const;

    HUD mBase, mTitle, mType, mBody, mBest;
    HUD maMedals[3];
    HUD maMedalTexts[2];
    HUD mTargetText, mTargetIcon;
    uint32_t muiNode = 255;
    uint32_t muiKind = 0;
    uint8_t mucChallenge = 0;
    float mfTimer = 0.0f;
    BUVector4 mvColour{1.0f, 1.0f, 1.0f, 1.0f};
};
