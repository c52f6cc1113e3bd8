// The glow manager: tints the material colour of 3D objects with a colour whose alpha blinks or
// pulses for a limited time, then clears it. Requests arrive as posted messages (the static
// StartGlow helpers); the colour is applied through a message the manager posts to itself.
// Log (`fx`): "F<frame> glow <object> start|stop".
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

struct GetObjParams;

// A glow request and table entry alike.
struct GlowManagerData {
    static constexpr uint32_t kFlag_Pulse = 0x1;
    static constexpr uint32_t kFlag_RealTime = 0x2;  // the engine's delta time of type 3
    GameObjHandle hObject = kInvalidGameObjHandle;
    uint32_t uiFlags = 0;
    float fRise = 0.1f;
    float fFall = 0.0f;
    float fDuration = 0.1f;
    float fElapsed = 0.0f;
    float fPhase = 0.0f;
    uint8_t aucColour[4] = {200, 240, 255, 255};
};
static_assert(sizeof(GlowManagerData) == 32, "glow record is 32 bytes");

// kMsg_SetGlowColor's payload.
struct GlowColorData {
    GameObjHandle hObject;
    float afColour[4];
};
static_assert(sizeof(GlowColorData) == 20, "glow colour record is 20 bytes");

class GlowManager : public BaseLogic {
public:
    static constexpr uint32_t kMaxEntries = 24;
    static constexpr uint32_t kState_Idle = 0;
    static constexpr uint32_t kState_Glowing = 1;

    explicit GlowManager(void* paramData);
    ~GlowManager() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    // A default glow on the caller's own object when `data` is null; a record whose object is -1
    // or killed is ignored. Posts the request to the manager.
    static void StartGlow(const GlowManagerData* data);
    // One request (the given record or the defaults) for the object the handle names, or with
    // kGameObjHandle_NextAfter for every object the query matches.
    static void StartGlow(GameObjHandle object, GetObjParams* query, const GlowManagerData* data);

    uint32_t Count() const { return muiCount; }
    const GlowManagerData& Entry(uint32_t i) const { return maEntries[i]; }

    static GameObjHandle smhGlowManagerHandle;

private:
    void UpdateGlow(float dt);
    void StopGlowObj(uint32_t index);
    void Remove(uint32_t index);
    void PostColour(GameObjHandle object, const float colour[4]);

    uint32_t muiCount;
    GlowManagerData maEntries[kMaxEntries];
};
