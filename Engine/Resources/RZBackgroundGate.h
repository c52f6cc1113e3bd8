// The gate of the resource threads in a run whose clock follows the frames: the reference
// request thread and the discardable data loader take work only while the main thread holds the
// gate open, at fixed points of the frame where it waits for them (the frame's start, a package
// load). So nothing they do lands in the middle of a frame, and what a frame sees of their work
// never follows the host's speed. With any other clock the gate is always open.
#pragma once

#include <atomic>

namespace RZBackgroundGate {

// Worker: waits while the gate is closed (or until quit is set), then holds the gate's lock so
// that the main thread cannot close it while the worker takes its work; returns whether it holds
// the lock (false with any other clock, or on quit). Pair a true result with WorkerLeave once
// the work is taken (and counted as in progress).
bool WorkerEnter(const std::atomic<bool>& quit);
void WorkerLeave();

// Main thread: opens the gate.
void Open();
// Main thread: closes the gate when settled() answers true, under the gate's lock (no worker
// takes work meanwhile); returns settled()'s answer.
bool CloseIf(bool (*settled)(void*), void* context);

}  // namespace RZBackgroundGate
