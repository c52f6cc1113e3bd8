// Portable part of the logic manager: posted and delayed messages and post-logic updates.
#pragma once

#include <cstdint>

// Base of the logic manager. Main thread.
class GLLogicMgrBC {
public:
    GLLogicMgrBC() = default;
    ~GLLogicMgrBC() = default;
    GLLogicMgrBC(const GLLogicMgrBC&) = delete;
    GLLogicMgrBC& operator=(const GLLogicMgrBC&) = delete;

    // Runs the post-logic updates registered during the logic pass.
    void ProcessPostLogicUpdates();
    // Delivers the posted messages of queue 0, 1 or 2.
    void ProcessPostedMessages(unsigned queue);
    // Delivers the delayed messages that fell due, given the frame's time step, measured frame
    // time, time scale and frame counter.
    void ProcessPostedDelayedMessages(float step, float measured, float timeScale, uint32_t frame);
};
