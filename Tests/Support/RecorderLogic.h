// A logic class for tests of engine services: it records every message its objects receive,
// with a copy of the payload the engine documents for the engine's own message numbers, and
// answers with a reply the test chooses.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "API/BaseObject.h"
#include "Engine/GameObj/GOGameObjHandle.h"

namespace test {

class RecorderLogic : public BaseObject {
public:
    // One received message.
    struct Received {
        GameObjHandle hTarget;         // the receiving object's handle
        uint32_t uiMessage;
        std::vector<uint8_t> payload;  // copied for messages 5, 8, 9, 10, 11, 13, 23, 26, 59, 85, 108, 119, 126, 127, 132
    };

    // Registers the class under "RecorderLogic" (once per process) and clears the records.
    static void Register();
    static std::vector<Received>& Log();
    // Count of recorded messages with this number.
    static int Count(uint32_t message);
    // The answer HandleMessage gives to a message number (0 by default).
    static std::map<uint32_t, int32_t>& Replies();
    // The value message 11's handler writes into logic input 0 (as a game's input manager
    // fills its logic inputs during the call).
    static float& InputValue();

    explicit RecorderLogic(void* paramData);
    int32_t HandleMessage(uint32_t message, void* data) override;
};

}  // namespace test
