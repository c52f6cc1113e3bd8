// A level logic that keeps an area alive with short effects: at random intervals it starts a
// copy of one emitter, picked by percentage weights (the share left to 100 spawns nothing), at a
// random point of a box, a sphere (optionally flat) or a spline around its offset centre. At
// most 16 of its emitters live at once: the oldest is deactivated when a 17th starts. An
// activation object gates it by distance (Active / Waiting); a spawn limit ends it.
// Log (`fx`): "F<frame> spawner <name> spawn <emitter>|nothing|off".
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

class FXSimpleInZoneSpawner : public BaseLogic {
public:
    enum State_e : uint32_t { kState_Active = 0, kState_Waiting = 1 };
    static constexpr size_t kOffLimit = 16;
    static constexpr size_t kOffIntervalMin = 20;
    static constexpr size_t kOffIntervalMax = 24;
    static constexpr size_t kOffBoxDepth = 28;
    static constexpr size_t kOffBoxWidth = 32;
    static constexpr size_t kOffSphereRadius = 36;
    static constexpr size_t kOffSphereShape = 40;
    static constexpr size_t kOffBoxHeight = 44;
    static constexpr size_t kOffSphereFlat = 48;
    static constexpr size_t kOffBoxShape = 52;
    static constexpr size_t kOffSplineShape = 56;
    static constexpr size_t kOffSpline = 60;
    static constexpr size_t kOffGroupKind = 64;
    static constexpr size_t kOffEmitters = 68;
    static constexpr size_t kOffActivation = 72;
    static constexpr size_t kOffActivationDistance = 76;
    static constexpr size_t kOffOffsetSide = 80;
    static constexpr size_t kOffOffsetUp = 84;
    static constexpr size_t kOffOffsetAt = 88;
    static constexpr size_t kBlockSize = 92;
    // An emitter entry: name CRC at 12, weight (percent) at 16.
    static constexpr uint32_t kEntryBytes = 20;
    static constexpr uint32_t kRing = 16;

    explicit FXSimpleInZoneSpawner(void* paramData);
    ~FXSimpleInZoneSpawner() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    uint32_t SpawnCount() const { return muiSpawnCount; }
    uint32_t EntryCount() const { return uint32_t(mEmitters.size()); }
    GameObjHandle Live(uint32_t slot) const { return slot < kRing ? mahLive[slot] : kInvalidGameObjHandle; }
    uint32_t NextSlot() const { return muiNext; }
    // Where the last spawn was placed (whether or not an emitter was picked).
    const BXVector3& LastPoint() const { return mvLastPoint; }

private:
    void InitArgs();
    void FreeArgs();
    void EnterActive(uint32_t from);
    void UpdateActive(float dt);
    void ExitActive(uint32_t to);
    void UpdateWaiting(float dt);
    void SpawnEmitter();
    BXVector3 GetNewEmitSpawnPos(const BXVector3& side, const BXVector3& up, const BXVector3& at, const BXVector3& centre) const;
    bool TooFar() const;
    float Countdown() const;
    void DeactivateLive();
    void Log(const char* what) const;

    void* mpBlock;
    GameObjHandle mhActivation;
    float mfActivationDistance;
    std::vector<GameObjHandle> mEmitters;
    std::vector<float> mWeights;
    GameObjHandle mahLive[kRing];
    uint32_t muiNext;
    GameObjHandle mhSpline;
    uint32_t muiSpawnCount;
    float mfCountdown;
    bool mbActiveAtInit;
    BXVector3 mvLastPoint;
};
