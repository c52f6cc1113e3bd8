// Portable part of the logic manager: posted and delayed messages and post-logic updates.
#pragma once

#include <cstdint>

class GLLogicInstance;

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

    // Marks a game object's logic as joining (leaving) the update list; with defer the exits
    // of its states wait. Called by the game object when it starts (stops) running.
    void Register(GLLogicInstance* instance);
    void Unregister(GLLogicInstance* instance, bool defer);

    // The calling thread's stack of running logic instances (32 deep; a push onto a full stack
    // is not recorded, a pop lowers a nonzero count). Any thread.
    static void PushLogicInstance(GLLogicInstance* instance);
    static void PopLogicInstance();
    // The innermost (outermost) running instance; null when none.
    static GLLogicInstance* GetCurrentLogicInstance();
    static GLLogicInstance* GetFirstLogicInstance();
};
