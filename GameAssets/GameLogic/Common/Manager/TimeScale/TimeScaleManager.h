// Slow motion and freeze frames: the time-scale manager resolves up to 16 requests, sorted by
// priority, into the engine's time scale once per frame after all logic has run. The first
// request rules; each blends in, holds and blends out, and the player's character may get a
// time scale of its own. Requests may lower the pitch of sound effects while they run.
// TimeScaleRequest is an inert level object carrying a default request record.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

using ResourceHandle = uint32_t;

// The payload of kMsg_TimeScaleStart and the element of the request list (48 bytes).
struct TimeScaleRequestData {
    GameObjHandle hIdentifier;
    GameObjHandle hManager;
    float fScale;
    int32_t iPriority;  // ascending: the lowest value rules
    float fBlendIn;
    float fHold;
    float fBlendOut;
    uint32_t uiFlags;
    GameObjHandle hNotify;
    float fHeroScale;
    float fElapsed;
    uint8_t bAffectHero;
    uint8_t bHeroChildren;
    uint8_t ucSenderTag;  // always 3, not read
    uint8_t ucPad;
};
static_assert(sizeof(TimeScaleRequestData) == 48);

// The payload of kMsg_TimeScaleStop (12 bytes).
struct StopTimeScaleData {
    GameObjHandle hIdentifier;
    float fBlendOut;
    uint32_t uiZero;
};
static_assert(sizeof(StopTimeScaleData) == 12);

// The payload of kMsg_TimeScaleSetScale.
struct SetTimeScaleScaleData {
    GameObjHandle hIdentifier;
    float fScale;
};

namespace Enums {
enum TimeScalePriority_e : int32_t {
    kTimeScalePriority_Highest = 0,
    kTimeScalePriority_Default = 5,
};
}

enum TimeScaleFlags_e : uint32_t {
    kTimeScale_BlendInPerUnit = 0x1,
    kTimeScale_AffectHero = 0x2,
    kTimeScale_HeroChildren = 0x4,
    kTimeScale_LowerPitch = 0x8,
    kTimeScale_PitchFollowsScale = 0x10,
    kTimeScale_MusicStatus = 0x20,
};

// A fixed-capacity list with inline storage.
template <class T, uint32_t N>
struct StaticArray {
    uint32_t uiCapacity = N;
    uint32_t uiCount = 0;
    T* pData = aStorage;
    T aStorage[N];
};

class TimeScaleManager : public BaseLogic {
public:
    static constexpr uint32_t kMaxRequests = 16;
    static constexpr uint32_t kAudioCategoryCount = 8;
    static constexpr float kMinScale = 0.0001f;
    static constexpr float kMinTime = 0.000001f;
    static constexpr float kFixedPitchDrop = -0.8f;
    static constexpr float kPitchPerLog = 3.3219392f;  // semitone-like pitch units per ln of the scale
    static constexpr float kPitchSlew = 8.0f;           // pitch units per second

    explicit TimeScaleManager(void* paramData);
    ~TimeScaleManager() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    static void StartTimeScale(float scale, GameObjHandle identifier, Enums::TimeScalePriority_e priority,
                               uint32_t flags, float blendIn, float hold, float blendOut,
                               GameObjHandle notify = kInvalidGameObjHandle, float heroScale = 1.0f);
    static void StopTimeScale(GameObjHandle identifier, float blendOut);

    static GameObjHandle smhTimeScaleManager;
    static ResourceHandle smhAudioCategoriesNotAffectedByPitch[kAudioCategoryCount];
    static StaticArray<TimeScaleRequestData, kMaxRequests> smTimeScaleRequestList;

    // For tests and tools.
    float GetCurrentPitch() const { return mfCurrentPitch; }
    float GetNormalPitch() const { return mfNormalPitch; }
    float GetBaseScale() const { return mfBaseScale; }

private:
    void UpdateActive(float dt);
    void UpdateActiveAfterLogic(float dt);
    // The scale of the request at `index` (engine scale, or the hero's with `hero`).
    float ComputeScale(uint32_t index, bool hero) const;
    void Start(const TimeScaleRequestData& request);
    void Stop(GameObjHandle identifier);
    void Remove(uint32_t index);
    void CancelAll();
    void SetBase(float base);
    void Pause(bool pause);
    void TakeStartScales();
    void ApplyAudioSettings(bool starting);
    void RemoveAudioStatuses();
    void UpdateAudio(float dt);
    void LogFrame(float scale) const;

    float mfEngineStartScale;
    float mfHeroStartScale;
    uint8_t mbPaused;
    float mfBaseScale;
    uint32_t muiMusicStatus;
    uint32_t muiAmbianceStatus;
    float mfNormalPitch;
    float mfAudioTimer;
    float mfCurrentPitch;
    float mfTargetPitch;
    uint8_t mucAudioFlags;
};

// An inert level object holding a default request record; its parameter block is not read.
class TimeScaleRequest : public BaseObject {
public:
    explicit TimeScaleRequest(void* paramData);
    void UpdateActive(float) {}
    TimeScaleRequestData mData;
};
