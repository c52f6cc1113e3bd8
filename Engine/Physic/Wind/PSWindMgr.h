// PSWindMgr: the winds that blow on soft bodies. One global wind and a flat array of further
// winds known by identifiers that are never reused; every wind's strength wanders between a
// minimum and a maximum and its direction swings around a base direction, both driven by sums
// of three sine waves of the wind's running time.
#pragma once

#include <cstdint>

#include "BaseUtils/Containers/BUArray.h"
#include "BaseUtils/Math/BUVector3.h"

// The description of a wind game code gives (nine floats).
struct PSWindParams {
    float fMinStrength = 1.0f;
    float fMaxStrength = 10.0f;  // 0 becomes 1.0 when applied
    float fStrengthRate = 10.0f;
    BUVector3 vDirection{1.0f, 0.0f, 0.0f};  // normalised when applied; zero becomes +x
    float fYawSwing = 3.14159f;
    float fPitchSwing = 1.5f;
    float fDirectionRate = 10.0f;
};

class PSWind {
public:
    PSWind();

    // Applies parameters: false (nothing changes) when a value is not finite.
    bool SetWindParams(PSWindParams p);
    // Advances the wind by dt seconds (nothing while paused).
    void Update(float dt);

    const PSWindParams& GetParams() const { return mParams; }
    const BUVector3& GetWindVector() const { return mvWind; }
    float GetStrength() const { return mfStrength; }
    float GetYaw() const { return mfYaw; }
    float GetTime() const { return mfTime; }
    float GetAmplitude() const { return mfAmplitude; }
    float GetMeanStrength() const { return mfMean; }
    float GetBasePitch() const { return mfBasePitch; }
    float GetBaseYaw() const { return mfBaseYaw; }
    bool IsPaused() const { return mucPaused != 0; }
    void SetPaused(bool p) { mucPaused = p ? 1 : 0; }
    uint32_t GetId() const { return muiId; }
    void SetId(uint32_t id) { muiId = id; }

private:
    PSWindParams mParams;
    BUVector3 mvWind{0, 0, 0};
    float mfStrength = 0.0f;
    float mfYaw = 0.0f;
    float mfTime = 0.0f;
    float mfAmplitude = 0.0f;
    float mfMean = 0.0f;
    float mfBasePitch = 0.0f;
    float mfBaseYaw = 0.0f;
    uint8_t mucPaused = 0;
    uint32_t muiId = 0xFFFFFFFFu;
};

// Owned by the physics manager. Main thread.
class PSWindMgr {
public:
    PSWindMgr();
    PSWindMgr(const PSWindMgr&) = delete;
    PSWindMgr& operator=(const PSWindMgr&) = delete;

    // A new wind's identifier, 0xFFFFFFFF when the parameters are refused.
    uint32_t CreateWind(const PSWindParams* p);
    // Swaps the wind with the last one and drops it; an unknown identifier does nothing.
    void RemoveWind(uint32_t id);
    // The wind of an identifier, null when none.
    PSWind* GetWind(uint32_t id);
    const PSWind* GetWind(uint32_t id) const;
    PSWind& GetGlobalWind() { return mGlobal; }
    uint32_t GetWindCount() const { return mWinds.GetCount(); }
    PSWind& GetWindAt(uint32_t i) { return mWinds[i]; }

    // Advances the global wind, then every wind, by the scaled frame time.
    void UpdateWinds(float dt);
    // Frees the winds' storage.
    void Release();

    uint32_t GetUpdateCount() const { return muiUpdates; }
    float GetTime() const { return mfTime; }

private:
    PSWind mGlobal;
    BUArray<PSWind> mWinds;
    uint32_t muiNextId = 0;
    uint32_t muiUpdates = 0;
    float mfTime = 0.0f;
};
