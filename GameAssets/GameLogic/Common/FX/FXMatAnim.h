// Level objects that animate or exchange materials.
// EnvironmentMatAnim plays an in, a loop and an out animation of one environment material in
// turn, sending trigger actions on entering and leaving each; a stop request lets the running
// loop cycle finish first. FXMatAnimWorld starts and stops a set of environment material
// animations together with a skeletal animation of its own object. FXMatSwapper swaps materials
// of listed 3D objects and plays their material animations while it is active, and undoes it
// when it stops. Every resolved handle stays in the object: the parameter block stays as loaded.
// Log (`fx`): "F<frame> matanim <name> In|Loop|Out|idle", "matswap <name> apply|undo".
#pragma once

#include <cstdint>
#include <memory>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

using ResourceHandle = uint32_t;
using EnvironmentHandle = uint32_t;
using MaterialAnimHandle = uint32_t;

class EnvironmentMatAnim : public BaseLogic {
public:
    enum State_e : uint32_t { kState_In = 0, kState_Loop = 1, kState_Out = 2, kState_Idle = 3 };
    static constexpr uint32_t kOffEnvironment = 12;
    static constexpr uint32_t kOffMaterial = 16;
    static constexpr uint32_t kOffIn = 20;
    static constexpr uint32_t kOffLoop = 24;
    static constexpr uint32_t kOffOut = 28;
    static constexpr uint32_t kOffInEnter = 32;  // then in-leave, loop enter and leave, out enter and leave
    static constexpr uint32_t kBlockSize = 56;
    static constexpr uint32_t kAction_Start = 0xBC8A5257u;
    static constexpr uint32_t kAction_Stop = 0x4E3025BBu;
    static constexpr uint32_t kMsg_Start = 0x480E86C7u;
    static constexpr uint32_t kMsg_Stop = 0x3218E163u;
    static constexpr uint32_t kMsg_AnimEnded = 35;

    explicit EnvironmentMatAnim(void* paramData);
    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    void Start();
    void RequestStop() { mucStopRequested = 1; }
    void HandleNext();
    uint32_t State() const { return muiState; }
    bool StopRequested() const { return mucStopRequested != 0; }

private:
    void EnterIn(uint32_t from);
    void ExitIn(uint32_t to);
    void EnterLoop(uint32_t from);
    void UpdateLoop(float dt);
    void ExitLoop(uint32_t to);
    void EnterOut(uint32_t from);
    void ExitOut(uint32_t to);
    void EnterIdle(uint32_t from);
    void GoTo(uint32_t state);
    void SendList(uint32_t index);
    void Play(MaterialAnimHandle anim, uint32_t flags);

    void* mpBlock;
    EnvironmentHandle mhEnvironment;
    uint32_t muiMaterial;
    MaterialAnimHandle mhIn, mhLoop, mhOut;
    uint8_t mucStopRequested;
    float mfLoopDuration;
    float mfLoopTime;
    uint32_t muiState;  // the state last asked for (states change at the next logic pass)
};

class FXMatAnimWorld : public BaseLogic {
public:
    static constexpr uint32_t kOffAnimation = 12;
    static constexpr uint32_t kOffEntries = 16;
    static constexpr uint32_t kEntryBytes = 32;
    static constexpr uint32_t kMaxEntries = 64;
    static constexpr uint32_t kAnimationType = 23;
    static constexpr uint32_t kTreeType = 24;
    static constexpr uint32_t kTreeCRC = 0xAC0AE35Eu;
    static constexpr uint32_t kCueCRC = 0x8A289DE7u;
    static constexpr uint32_t kAction_Start = 0x6F9D377Du;
    static constexpr uint32_t kAction_Stop = 0xEF13622Au;
    static constexpr uint32_t kMsg_Restart = 0xD2D0808Fu;

    struct Entry {
        EnvironmentHandle hEnvironment;
        uint32_t uiMaterial;
        MaterialAnimHandle hAnim;
    };

    explicit FXMatAnimWorld(void* paramData);
    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    void AnimStart();
    void AnimStop();
    uint32_t EntryCount() const { return muiCount; }
    const Entry& EntryAt(uint32_t i) const { return mpEntries[i]; }

private:
    void* mpBlock;
    ResourceHandle mhAnimation;
    uint32_t muiCount;
    uint32_t muiWasActive;
    std::unique_ptr<Entry[]> mpEntries;
};

class FXMatSwapper : public BaseLogic {
public:
    static constexpr uint32_t kOffEntries = 12;
    static constexpr uint32_t kEntryBytes = 36;
    static constexpr uint32_t kAnimBytes = 24;
    static constexpr uint32_t kMaxEntries = 64;
    static constexpr uint32_t kAction_Do = 0x0A6BCE9Fu;
    static constexpr uint32_t kAction_Undo = 0x2FBD4E26u;
    static constexpr uint32_t kMsg_BlockChanged = 18;
    static constexpr uint8_t kFlag_ActiveAtConstruction = 0x01;
    static constexpr uint8_t kFlag_Applied = 0x02;
    enum Mode_e : uint32_t { kMode_Swap = 0, kMode_Anims = 1, kMode_Both = 2 };

    explicit FXMatSwapper(void* paramData);
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    void ConstructArgs();
    void DoMatAction();
    void UndoMatAction();
    bool Applied() const { return (mucFlags & kFlag_Applied) != 0; }
    uint32_t EntryCount() const { return muiCount; }
    GameObjHandle Object(uint32_t i) const { return i < muiCount ? mpObjects[i] : kInvalidGameObjHandle; }

private:
    void EnterActive(uint32_t from);
    void ExitActive(uint32_t to);
    void Reset(bool refetch);
    void Log(const char* what) const;

    void* mpBlock;
    uint32_t muiCount;
    uint8_t mucFlags;
    std::unique_ptr<GameObjHandle[]> mpObjects;
};
