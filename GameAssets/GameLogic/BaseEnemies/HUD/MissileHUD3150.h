// HUD element 27: the warning marker of incoming rockets. While at least one rocket is on its
// way it shows a pulsing ring over the rockets' target (the controlled hero by default), at the
// screen point of the target's aim bone. Rockets report themselves active, removed and their
// target; the list holds six. Writes channel gamehud: "F<frame> missile <count> target <name>
// at x y" (upper-screen pixels) on each change of the list or target. Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "Engine/Hud/HUDHandles.h"
#include "GameAssets/GameLogic/Main/HUD/BaseHUDElement.h"
#include "GameAssets/GameLogic/Main/Util/AnimatedHUD.h"

class MissileHUD3150 : public BaseHUDElement {
public:
    static constexpr uint32_t kElementId = 27;
    static constexpr uint32_t kMaxRockets = 6;
    static constexpr uint32_t kWindowBase = 0xAEADE144u, kWindowMarker = 0xAA731F27u, kWindowAnimated = 0xF4B946D7u;
    static constexpr uint32_t kAppearObjectCRC = 0x86F6AB25u, kAppearObjectType = 258;
    static constexpr float kTransitSeconds = 0.5f, kPulseSeconds = 1.0f;
    static constexpr float kScreenWidth = 400.0f, kScreenHeight = 240.0f;

    explicit MissileHUD3150(void* params);
    ~MissileHUD3150() override;

    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    void EndDisappear() override {}
    void EnterCustomIn() override;
    void UpdateCustomIn(float dt) override;
    void ExitCustomIn() override {}
    void OnVisible() override;
    void Update(float dt) override;

    // The marker placed over the target's aim bone through the controlled universe's camera.
    void UpdateTargetPosition();
    // The list's rules: an append (false when full) and the swap-remove of the first equal
    // entry (false when absent).
    static bool AddRocket(GameObjHandle (&list)[kMaxRockets], int32_t* count, GameObjHandle rocket);
    static bool RemoveRocket(GameObjHandle (&list)[kMaxRockets], int32_t* count, GameObjHandle rocket);

    GameObjHandle mhAppearObject = kInvalidGameObjHandle;
    AnimatedHUD mAnimatedHUD;
    GameObjHandle mhTarget = kInvalidGameObjHandle;
    GameObjHandle mahRockets[kMaxRockets] = {};
    HUDWndHandle mhMarkerWnd = kInvalidHUDWndHandle;
    int32_t miRocketCount = 0;
    float mfTimer = 0.0f;
    uint32_t muiTargetBone = 0;
    float mfScreenX = 0.0f, mfScreenY = 0.0f;  // the marker's last place, 0..1

private:
    void SetTarget(GameObjHandle target);
    void Log() const;
};
