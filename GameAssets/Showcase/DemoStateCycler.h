// A demo logic class: cycles through three states, staying a number of updates in each, and
// logs every enter, update and exit on the "logic" channel.
#pragma once

#include <cstdint>

#include "API/BaseObject.h"

// Parameter data (the object's parameter block):
//   0  u32 block size
//   4  u32 updates per state (0: 10)
//   8  char[24] label, zero-terminated
class DemoStateCycler : public BaseObject {
public:
    enum States_e : uint32_t { kState_Red, kState_Green, kState_Blue, kState_Count };
    static constexpr uint32_t kParamSize = 32;

    explicit DemoStateCycler(void* paramData);
    ~DemoStateCycler() override;
    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    static const char* StateName(uint32_t state);

private:
    void Enter(uint32_t previous);
    void Exit(uint32_t next);
    void Update(float dt);

    uint32_t muiUpdatesPerState;
    uint32_t muiUpdates;
    char mszLabel[24];
};
