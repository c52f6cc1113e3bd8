// Level objects that push a level's look onto a camera lens when told which lens (by message or
// trigger action) and again when their parameter block changes (engine message 18):
// - PostFXInitializer: base fog, bloom and halo at post-effect priority 0, far clip and field of
//   view at camera priority 2 (removed when 0 or less), the light-shaft colour.
// - ShadowMapInitializer: the camera's shadow-map settings and the shadow scene box.
// Main thread. Log channel postfx.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class PostFXInitializer : public BaseLogic {
public:
    static constexpr uint32_t kMsg_InitAllOnLens = 0x6207B796u;   // {lens, f32 time (< 0: default)}
    static constexpr uint32_t kMsg_InitAllWithTime = 0xF5EEB3E4u;  // {f32 time}
    static constexpr uint32_t kMsg_InitOne = 0x6D375619u;          // InitOneMsg
    static constexpr uint32_t kAction_InitOnCamera = 0x9CA3FB0Au;  // {camera name CRC}
    static constexpr uint32_t kAction_ClearFov = 0xC8BAA1ECu;      // {camera name CRC}
    static constexpr uint32_t kCameraPriority = 2;

    // The effect to refresh, and the time carried by value (present 0: the default time).
    struct InitOneMsg {
        uint8_t ucType;
        uint8_t ucHasTime;
        uint8_t aucPad[2];
        float fTime;
    };

    explicit PostFXInitializer(void* paramData);
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    // Stores the lens; then fog, bloom, halo, far clip, field of view and light shaft. A null
    // time takes the block's default blend time.
    void InitAllPostFx(GameObjHandle lens, const float* time);
    // Stores the lens; one effect (1 fog, 2 bloom, 9 halo), then far clip and light shaft.
    void InitPostFx(uint32_t type, GameObjHandle lens, const float* time);
    GameObjHandle GetLens() const { return mhLens; }

private:
    void InitFOG(float time);
    void InitBloom(float time);
    void InitHalo(float time);
    void InitFarClipDistance();
    void InitFOV();
    void InitLightShaft();
    bool Enabled() const;

    GameObjHandle mhLens;
};

class ShadowMapInitializer : public BaseLogic {
public:
    static constexpr uint32_t kMsg_ApplyOnCamera = 0x40E4E38Bu;  // {camera}
    static constexpr uint32_t kAction_Apply = 0x60E589E8u;       // {camera name CRC}

    explicit ShadowMapInitializer(void* paramData);
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    void ApplyShadowMap(GameObjHandle camera);

    // The initializer that applied its settings last.
    static GameObjHandle smhCurrentInitializer;

private:
    void InitShadowMap();
    void InitShadowMapSceneBox();

    GameObjHandle mhCamera;
};
