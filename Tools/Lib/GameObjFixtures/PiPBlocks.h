// Parameter blocks of the picture-in-picture views, written as level data lays them out: the
// view's block (with the timer view's steps), a motion data resource, a mix snapshot and a glitch
// record. Bytes() form (without the size word), as the logic sandbox and the pak writers take it.
#pragma once

#include <cstdint>
#include <vector>

#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"

namespace tools {

struct PiPViewBlock {
    uint32_t index = 1;
    uint32_t cameraNoticeCRC = 0xFFFFFFFFu;
    bool keepCameras = false;
    uint32_t introMotionCRC = 0xFFFFFFFFu;
    uint32_t universe = 1;
    uint32_t endMotionCRC = 0xFFFFFFFFu;
    bool handOver = false;
    uint32_t displayCRC = 0xFFFFFFFFu;
    bool stayVisible = false;
    // Actions at play (32), when stopped by a message or interrupted (44), when stopped any way (68).
    std::vector<ParamBlockBuilder::Action> playActions, stopActions, endActions;
    // The view kind's words from byte 76: the narrative cutscene or the TV's anchor, or the
    // timer's steps (below).
    uint32_t word76 = 0xFFFFFFFFu;
    struct Step {
        uint32_t cutsceneA = 0xFFFFFFFFu, cutsceneB = 0xFFFFFFFFu;
        float duration = 0.0f;
    };
    std::vector<Step> steps;  // a timer view's steps (at 76, replacing word76)
    uint32_t successCRC = 0xFFFFFFFFu, failureCRC = 0xFFFFFFFFu;
    bool kill = false;
};
std::vector<uint8_t> PiPViewBlockBytes(const PiPViewBlock& v);

struct PiPMotionBlock {
    uint32_t introAnimCRC = 0xFFFFFFFFu, loopAnimCRC = 0xFFFFFFFFu;
    float timeScale = 1.0f, timeScaleBlend = 1.0f;
    bool timeScaleFlag = false;
    uint32_t soundCRC = 0xFFFFFFFFu;
    float fogTime = 0.0f;
    bool fog = false;
    float fogValues[6] = {0.0f, 1000.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    uint32_t fogCurveCRC = 0xFFFFFFFFu;
    uint32_t snapshotCRC = 0xFFFFFFFFu;
    uint32_t cameraCRC = 0xFFFFFFFFu;
    uint32_t cameraPriority = 0;
    bool fogRelative = false;
};
std::vector<uint8_t> PiPMotionBlockBytes(const PiPMotionBlock& m);

// A glitch record: the tag, then steps of {time, actions, frames flag}.
std::vector<uint8_t> PiPGlitchBlockBytes(uint32_t tag, const std::vector<float>& times);

}  // namespace tools
