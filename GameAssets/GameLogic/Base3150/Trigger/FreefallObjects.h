// The free-fall level objects, each reading its own block (offsets from the block's start):
// - StartFreefall: kAction_StartFreefall sends the controlled hero kMsg_StartFreefall once until
//   re-armed (kMsg_ResetTrigger, or the hero's kMsg_FreefallEnded); at the fall's end it
//   respawns the hero at its respawn object (CRC at 0x14) or sends its actions (0x44), unless
//   the game is busy (flags 13, 9 or 17). Block: spline 0x0C, mode 0x10, cameras 0x18 / 0x48,
//   grid override 0x1C and values 0x20..0x2C, reference vector 0x30, pass-through 0x3C, 0x40,
//   intro 0x4C.
// - FreefallCamTarget: a camera target that runs the block's distance (0x10) ahead of the hero
//   along its spline (CRC at 0x0C); 0x14 not 0 keeps the hero's height.
// - FlyingCarSpawner: fills its spline (0x10) with copies of up to three car templates (0x0C,
//   0x14, 0x18), spaced by the gap range (0x24, 0x28), scrolled (0x2C m/s) and swayed
//   (0x30 amplitude, 0x34 frequency); a block whose smaller gap is not positive is refused.
// - FlyingCar: answers kMsg_GetSurfaceInfo with the word at 0x30 of its block.
// Lines on "heroobj": "StartFreefall <name> start|ended|respawn|busy", "FlyingCarSpawner <name>
// cars <n>|refused|no spline", "FlyingCar <name> at x y z". Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

class StartFreefall : public BaseLogic {
public:
    static constexpr uint32_t kSplineType = 263;
    static constexpr uint32_t kCameraType = 257;
    explicit StartFreefall(void* paramData);
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;
    void Begin();
    bool Started() const { return mbStarted; }
    // The start flags of a mode (0..3: 0, 0x04, 0x20, 0x24; others 0).
    static uint32_t ModeFlags(uint32_t mode);

private:
    void FallEnded();
    bool mbStarted = false;
};

class FreefallCamTarget : public BaseLogic {
public:
    explicit FreefallCamTarget(void* paramData);
    int32_t HandleMessage(uint32_t message, void* data) override;
    void Place();

private:
    GameObjHandle mhSpline = kInvalidGameObjHandle;
};

class FlyingCarSpawner : public BaseLogic {
public:
    static constexpr uint32_t kMaxTemplates = 3;
    static constexpr uint32_t kMaxCars = 256;
    explicit FlyingCarSpawner(void* paramData);
    ~FlyingCarSpawner() override;
    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;
    void HandleActivation(bool on);
    void UpdateActive(float dt);
    uint32_t CarCount() const { return muiCarCount; }
    GameObjHandle Car(uint32_t i) const { return i < muiCarCount ? mpCars[i].hCar : kInvalidGameObjHandle; }
    float CarDistance(uint32_t i) const { return i < muiCarCount ? mpCars[i].fDistance : 0.0f; }

    struct FlyingCarData {
        GameObjHandle hCar = kInvalidGameObjHandle;
        const void* pArgs = nullptr;
        uint32_t uiFlags = 0;
        float fPrevDistance = 0.0f, fDistance = 0.0f;
        float fNextSample = 0.0f;
        BXVector3 vPrevPos, vPos, vPrevTangent, vTangent;
        float fArgsValue = 0.0f;
        float fBaseDistance = 0.0f;
        float fShownDistance = 0.0f;
        float fSideOffset = 0.0f;
        uint32_t uiMaterials[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
        float fLastSample = 0.0f, fLastInterpolation = 0.0f;
    };

private:
    void SpawnCar(GameObjHandle tmpl, float distance, FlyingCarData& car, const void* args, bool active);
    void Spread(bool place);
    void FullUpdatePos(FlyingCarData& car, float t, float next);
    void InterpolatePos(FlyingCarData& car, float t);
    void PlaceCar(const FlyingCarData& car, const BXVector3& pos, const BXVector3& tangent);
    float Time() const;

    GameObjHandle mhSpline = kInvalidGameObjHandle;
    GameObjHandle mahTemplates[kMaxTemplates] = {kInvalidGameObjHandle, kInvalidGameObjHandle, kInvalidGameObjHandle};
    const void* mapTemplateArgs[kMaxTemplates] = {nullptr, nullptr, nullptr};
    uint32_t muiTemplateCount = 0;
    uint32_t muiTimer = 0;
    float mfLength = 0.0f;
    float mfMinGap = 0.0f, mfMaxGap = 0.0f;
    float mfScroll = 0.0f;
    FlyingCarData* mpCars = nullptr;
    uint32_t muiCarCount = 0;
    uint32_t muiCarCapacity = 0;
    BXVector3 mvEndPoint, mvEndTangent;
    bool mbActive = false;
    bool mbReady = false;
};

class FlyingCar : public BaseLogic {
public:
    explicit FlyingCar(void* paramData);
    int32_t HandleMessage(uint32_t message, void* data) override;
};
