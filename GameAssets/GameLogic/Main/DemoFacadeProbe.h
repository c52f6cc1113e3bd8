// A demo logic class that drives the level only through the game object and logic facade
// tables: it finds the lanterns with a radius query walked by a continuing handle, turns a
// model by the engine frame count, posts a delayed message to itself and kills a spare object at
// engine frame 40.
#pragma once

#include <cstdint>

#include "API/BaseObject.h"

// Parameter data (the object's parameter block):
//   0  u32 block size
//   4  u32 CRC of the name of the 3D object to turn
//   8  u32 CRC of the name of the object to kill
//  12  f32 radius around the origin outside which the lanterns stand
class DemoFacadeProbe : public BaseObject {
public:
    static constexpr uint32_t kParamSize = 16;
    // The message the probe posts to itself.
    static constexpr uint32_t kMsg_ProbeNote = 0x70B3A001u;
    // Engine frames of the lantern search (with the delayed note) and of the kill.
    static constexpr uint32_t kSearchFrame = 20;
    static constexpr uint32_t kKillFrame = 40;
    static constexpr uint32_t kNoteDelayFrames = 10;

    explicit DemoFacadeProbe(void* paramData);
    ~DemoFacadeProbe() override = default;
    int32_t HandleMessage(uint32_t message, void* data) override;

private:
    void Update(float dt);
    uint32_t CountLanterns();

    uint32_t muiTurnCRC = 0xFFFFFFFFu;
    uint32_t muiSpareCRC = 0xFFFFFFFFu;
    float mfLanternRadius = 1.0f;
    uint32_t muiUpdates = 0;
    uint32_t muiNotes = 0;
    bool mbSearched = false;
    bool mbKilled = false;
};
