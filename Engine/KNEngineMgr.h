// The engine manager: constructs, initialises, runs and terminates every manager of the engine.
#pragma once

#include <cstdint>

#include "Engine/3ds/KNEngineMgrImp.h"

// The singleton engine manager, built in static storage by Run. Everything here runs on the
// main thread. It is never destroyed: Terminate destroys the other managers and clears
// gpEngineMgrPtr, and a later Run builds a fresh one in the same storage.
class KNEngineMgr : public KNEngineMgrImp {
public:
    // Constructs the engine manager, initialises it, runs the main loop when Init succeeded,
    // terminates in every case. False when Init failed or the main package could not be loaded
    // (GetStartUpError tells which).
    static bool Run();
    // Why the last Run returned false ("" after a successful one).
    static const char* GetStartUpError();
    // Ends the run for good: the quit flag is set and Run returns false with this reason (the
    // first reason given wins). A running engine is needed; without one only the reason is kept.
    static void FailRun(const char* reason);

    // Reads the console language and builds the 21 managers in their fixed order, each in its
    // static storage and published through its pointer right after its construction.
    KNEngineMgr();

    // Initialises the managers that need it; false (after which only Terminate may follow) when
    // the quit flag is set or streaming, resources, input, audio or movies fail.
    bool Init();
    // Requests the main package and waits (10 ms steps) until it is loaded, then activates it;
    // sets the quit flag when it fails to load.
    void LoadMainPackage();
    // Runs frames until the quit flag is seen at the end of one.
    void MainLoop();
    // Stops the services and destroys the managers in their fixed order; clears gpProfileMgr
    // and gpEngineMgrPtr.
    void Terminate();

    // The main loop in three steps, for drivers that run frames one at a time (MainLoop is
    // BeginMainLoop, RunFrame until it answers false, then EndMainLoop).
    // Before the first frame: loads the main package, starts the timers, measures the first
    // time step. False when the quit flag is set (no frame must run then).
    bool BeginMainLoop();
    // One frame: every pass in order, the frame timing. False when the quit flag ends the loop.
    bool RunFrame();
    // After the last frame: one forced package update.
    void EndMainLoop();

    // Thread-context tests of the facade. They read only the calling thread's logic stack and
    // the package flags; caller names and flags serve the report only. Any thread.
    // True when the outermost running logic belongs to an object of a package other than the
    // main package that is still loading (code run by that package's loading thread).
    static bool IsInLoadingThread();
    // Both the negation of IsInLoadingThread: worker threads that run no logic count as main.
    static bool IsOnMainThread(const char* caller, bool flag);
    static bool IsOnMainThreadAndNoWorker(const char* caller, bool flag);
    // Whether a run-time copy of obj (may be null) is allowed now: false from a logic not yet
    // constructed; from inside a loading package, only objects of the current logic's own
    // package, of none, or not fully active; true otherwise.
    static bool IsObjCopyAllowed(GOGameObj* obj, bool flag);

    // The time step the next frame will use (seconds).
    float GetTimeStep() const { return mfTimeStep; }

private:
    void RequestPass(bool firstPass);
    void MessagePass(unsigned queue);
    void HandOverLanguageRequest();
    // Sends message 88 (no payload) to the language listener's logic; nothing without one.
    void NotifyLanguageListener();
    void LogFrame(float dt, float measured) const;

    float mfTimeStep = 0.0f;
};

class BUThreadDataMgrImp;
// The thread-data manager (no state; its services are static), published by Init.
extern BUThreadDataMgrImp* gpThreadDataMgr;

// Static storage of the engine manager and its published pointer (null while it does not run).
extern unsigned char guiEngineMgrBuf[];
extern KNEngineMgr* gpEngineMgrPtr;
// Frames rendered so far (incremented after every render pass).
extern uint32_t uiRenderCount;
// Platform id of the main thread, recorded by Init.
extern uint32_t guiMainThreadID;
