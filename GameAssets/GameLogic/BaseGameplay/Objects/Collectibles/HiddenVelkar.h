// A hidden golden collectible: known by its object CRC, remembered per game session once found,
// announced to the hidden-collectible HUD while registered with the pickable manager, and
// releasing essence orbs when found. The one object whose CRC is the template's stays invisible
// and lends its model to the others. Writes "collect" hidden-collected lines.
#pragma once

#include <cstdint>

#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"

class HiddenVelkar : public BaseLogic {
public:
    static constexpr uint32_t kTemplateCRC = 0x69724254u;
    static constexpr uint32_t kSettingsCRC = 0x5C02AD80u;
    static constexpr uint32_t kOffActions = 12;
    // The settings block's fields.
    static constexpr uint32_t kOffIdleFx = 12, kOffCollectFx = 16, kOffIdleCue = 24, kOffCollectCue = 28;
    static constexpr uint32_t kState_TravelToHero = 1, kState_PickUp = 2, kStateCount = 3;
    static constexpr uint32_t kGroupId = 63;
    static constexpr uint32_t kTemplateGroupMask = 0x80, kGroupMask = 0x8008;
    static constexpr uint32_t kPickableKind = 6;
    static constexpr uint32_t kHudElement = 25, kBannerElement = 32;
    static constexpr uint32_t kMaxSessionIndex = 10;
    static constexpr uint32_t kSound3dMode = 2;
    static constexpr float kTravelDelay = 3.0f, kTravelRate = 0.2f;
    static constexpr uint8_t kFlag_Template = 0x1, kFlag_Collected = 0x2, kFlag_Registered = 0x4;

    explicit HiddenVelkar(void* paramData);
    ~HiddenVelkar() override;
    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    // Records a found collectible: the key into the collected set and its session's bit when
    // the tables list it at an index below 10. True when the set's count grew.
    static bool Record(uint32_t key, int32_t& session, int32_t& index);
    uint8_t GetFlags() const { return mucFlags; }

private:
    void EnterTravelToHero(uint32_t);
    void UpdateTravelToHero(float dt);
    void EnterPickUp(uint32_t);
    void Unregister();
    bool Collected() const;
    GameObjHandle Self() const;
    GameObjHandle Template() const;
    GameObjHandle IdleFx() const;

    FXResultSlot mIdleFx;
    AudioHandle mhIdleSound = kInvalidAudioHandle;
    float mfTravelDelay = 0.0f;
    float mfTravelStep = 0.0f;
    uint8_t mucFlags = 0;
    const void* mpSettings = nullptr;
};
