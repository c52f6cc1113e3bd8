// ANMaterialAnim: the player of one key-framed material animation on one material of a 3D
// object or environment mesh. Each update advances every channel's own clock, finds its keys
// and writes the animated values (colours, texture matrices, parameters) with their change
// flags into the result block that material rendering reads. When every channel has ended it
// tells the owner (engine message 35) and starts a queued play, if any.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "Engine/Graphics/ANMaterialAnimResult.h"
#include "Engine/Graphics/GRMaterialAnimation.h"

struct GetObjParams;

// (material index << 16) | index of the animation in that material's animation list.
using MaterialAnimHandle = uint32_t;

// Payload of engine message 35: a material animation played with an owner has ended.
struct MaterialAnimEnd_MsgData {
    MaterialAnimHandle hAnim;     // the animation that ended
    uint32_t uiMaterial;          // the material it played on
    GameObjHandle hObject;        // the object (or mesh owner) it played on
    MaterialAnimHandle hQueued;   // the animation queued after it, -1 when none
};

enum : uint32_t { kMsg_MaterialAnimEnded = 35 };

// Main thread (the owner's update).
class ANMaterialAnim {
public:
    enum Flags_e : uint32_t {
        kFlag_Playing = 0x1,
        kFlag_Paused = 0x2,
        kFlag_Loop = 0x4,
        kFlag_TimeChanged = 0x8,   // first update pending: a paused player still applies its time once
        kFlag_ClearValues = 0x10,  // the next update clears the animated values first
        kFlag_SendingEnd = 0x80000000u,
    };
    // Play flags.
    enum : uint32_t {
        kPlay_Loop = 0x1,
        kPlay_Queue = 0x2,        // wait for the playing animation's last key
        kPlay_NotifyOwner = 0x4,  // send message 35 to the owner at the end
        kPlay_OwnMaterial = 0x8,  // ignored while an animation is set
    };

    // Resolution of the end-message owner and delivery of message 35. The engine's defaults go
    // through the game object manager and the object's logic instance; tests replace them.
    struct Hooks {
        // The object's own handle, or -1 when the handle resolves to nothing.
        GameObjHandle (*pfnResolve)(GameObjHandle owner, GetObjParams* params);
        // Sends the message to the owner's logic; false when it has none.
        bool (*pfnSend)(GameObjHandle owner, MaterialAnimEnd_MsgData& data);
    };
    static Hooks sHooks;
    static const Hooks kEngineHooks;

    ANMaterialAnim() = default;

    void Play(GRMaterialAnimation* animation, unsigned flags, GameObjHandle owner, GetObjParams* params,
              MaterialAnimHandle handle);
    // Advances the player by dt; -1 when a queued animation was started, else 0.
    int Update(float dt, unsigned materialIndex, GameObjHandle object);
    // State word = state (0 or 1); animation, owner, handle, channel clocks and keys cleared;
    // the queue too unless keepQueue.
    void Stop(bool keepQueue, bool state);

    // Finds the keys around time for one channel (forward for a positive speed, else backward);
    // wraps a looping channel. 1 while the channel goes on, 0 once it has ended.
    int UpdateKeyFrameData(const MaterialAnimChannel* channel, bool loop, float& time,
                           const MaterialKeyFrameData** current, const MaterialKeyFrameData** next) const;
    // Writes the value of kind (1 to 6) interpolated from a to b at fraction and its change flag.
    void InterpolateKF(unsigned slot, CMMaterialAnimationTypes_e kind, float fraction, const MaterialKeyFrameData* a,
                       const MaterialKeyFrameData* b);

    uint32_t GetFlags() const { return muiState; }
    void SetFlags(uint32_t flags) { muiState = flags; }
    // The largest channel clock (at least 0); SetTime sets every clock and marks the time changed.
    float GetTime() const;
    void SetTime(float t);
    float GetDuration() const { return mpAnimation ? mpAnimation->GetDuration() : 0.0f; }
    float GetSpeedScale() const { return mfSpeed; }
    void SetSpeedScale(float s) { mfSpeed = s; }
    GRMaterialAnimation* GetAnimation() const { return mpAnimation; }
    MaterialAnimHandle GetHandle() const { return muiHandle; }
    MaterialAnimHandle GetQueuedHandle() const { return mQueued.uiHandle; }
    GameObjHandle GetOwner() const { return muiOwner; }
    const ANMaterialAnimResult& GetResult() const { return mResult; }

private:
    // Channel clocks and current keys: six texture slots, four colour slots, five parameters.
    static constexpr unsigned kTexTargets = 6, kColourTargets = 4, kParamTargets = 5;
    static constexpr unsigned kTargets = kTexTargets + kColourTargets + kParamTargets;
    // The clock index of a channel, or -1 when its kind or target is out of range.
    static int TargetOf(const MaterialAnimChannel& c);
    void ClearValues();
    void BuildTexMatrix(unsigned slot, const MaterialAnimChannel& c, float turns, float su, float sv, float u,
                        float v);

    struct Queued {
        GRMaterialAnimation* pAnimation = nullptr;
        uint32_t uiState = 1;
        GameObjHandle uiOwner = kInvalidGameObjHandle;
        MaterialAnimHandle uiHandle = 0xFFFFFFFFu;
    };

    GRMaterialAnimation* mpAnimation = nullptr;
    ANMaterialAnimResult mResult;  // values and change flags
    uint32_t muiState = 0;
    float mfSpeed = 1.0f;
    GameObjHandle muiOwner = kInvalidGameObjHandle;
    MaterialAnimHandle muiHandle = 0xFFFFFFFFu;
    Queued mQueued;
    float mafTimes[kTargets] = {};
    const MaterialKeyFrameData* mapKeys[kTargets] = {};
};
