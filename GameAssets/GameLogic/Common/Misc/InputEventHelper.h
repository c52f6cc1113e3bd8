// InputEventHelper: menu screens register with the one placed helper object (name CRC
// 0x3D88AD7E) and receive each press of the fourteen menu inputs as kMsg_InputEvent, the two
// menu axes repeating while held (0.3 s after the press, then every 0.15 s beyond |0.65|). A
// screen that clears the event's pass-on byte receives nothing more in that frame. Events read
// the inputs under mask 2, so while the input mask in force lacks bit 0x02 none are produced.
// JoystickHelper: the record of a button-mash check. Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

// Payload of kMsg_InputEvent.
struct InputEvent {
    uint32_t uiLogicInput;
    float fValue;
    uint8_t ucPassOn;  // 1 on delivery; a listener that sets 0 consumes the event
};

class InputEventHelper : public BaseLogic {
public:
    static constexpr uint32_t kObjectCRC = 0x3D88AD7Eu;
    static constexpr uint32_t kListenerCount = 10;
    static constexpr uint32_t kInputCount = 14;
    static constexpr uint32_t kInputMask = 2;
    static constexpr float kPressRepeatTime = 0.3f;
    static constexpr float kRepeatTime = 0.15f;
    static constexpr float kRepeatThreshold = 0.65f;
    static const uint32_t suiInputsToListen[kInputCount];
    static const uint32_t suiRepeatableInputs[2];

    explicit InputEventHelper(void* paramData);
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    // Called by a screen: registers (or unregisters) the calling object with the helper.
    static void Register();
    static void Unregister();

    // The listener slots in use (tests).
    uint32_t ListenerCount() const;

private:
    struct InputRecord {
        uint32_t uiLogicInput;
        float fTimer;
        uint8_t ucRepeatable;
    };
    void UnregisterInternal(GameObjHandle handle);
    void UpdateActive(float dt);
    void Deliver(uint32_t logicInput);

    GameObjHandle mahListeners[kListenerCount];
    InputRecord maInputs[kInputCount];
    uint16_t muiPassOnMask;
};

class JoystickHelper {
public:
    void Init(uint32_t logicInput, uint32_t count, uint32_t context);

    uint32_t muiLogicInput = 0;
    uint32_t muiLogicInputCount = 0;
    uint32_t muiContextMask = 0;
    uint32_t muiUnset = 0;
    uint32_t mauiCounters[5] = {};
};
