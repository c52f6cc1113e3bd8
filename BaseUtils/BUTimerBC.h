// Portable part of the engine timer: the tick frequency shared by every timer.
#pragma once

// Holds the platform tick frequency and its inverse, used to turn tick counts into seconds.
class BUTimerBC {
public:
    // Ticks per second of the platform counter (268,111,856.0). Set by the timer file's static
    // initialiser and again by the engine manager's constructor; read by any thread.
    static float sfFrequency;
    // 1 / sfFrequency.
    static float sfInvFrequency;

    // Sets both statics from the platform's tick rate. Main thread, at start-up.
    static void InitFrequency();
};
