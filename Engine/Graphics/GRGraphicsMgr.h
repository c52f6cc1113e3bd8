// The graphics manager: per-frame graphics update and the render pass.
#pragma once

#include <atomic>
#include <cstdint>

#include "BaseUtils/BUCriticalSection.h"

class GOZone;

// The graphics manager singleton. Constructed, initialised, updated and destroyed by the
// engine manager on the main thread. Draws nothing until the renderer exists.
class GRGraphicsMgr {
public:
    GRGraphicsMgr();
    ~GRGraphicsMgr();
    GRGraphicsMgr(const GRGraphicsMgr&) = delete;
    GRGraphicsMgr& operator=(const GRGraphicsMgr&) = delete;

    // Prepares the renderer (the result is not tested by the engine).
    bool Init();
    // Graphics pass of a frame with a positive time step.
    void Update(float dt);
    // Render pass of every frame; advances the frame counter and draws nothing while the quit
    // countdown runs. Its flip runs the HOME menu (KNEngineMgrImp::ProcessHomeButton) one frame
    // after a press was accepted.
    void Render();
    // The package is loaded as far as graphics is concerned: it and every package still listed
    // get state 0x200 (loaded) and lose 0x2000 (post-load requested). Any thread.
    void PostLoadPackage(unsigned package);
    // Frames rendered so far (resources stamp their release with it). Any thread.
    uint32_t GetFrameCounter() const { return muiFrameCounter.load(std::memory_order_acquire); }
    // Stops rendering at engine termination.
    void StopRendering();
    // Cube-map zones: the zone takes the first empty of the 16 slots (1), or nothing when all
    // are taken (0); unregistering clears every slot that holds it. Main thread.
    int RegisterCubeMapZones(GOZone* zone);
    void UnregisterCubeMapZones(GOZone* zone);
    GOZone* GetCubeMapZone(unsigned slot) const { return slot < kCubeMapZoneSlots ? mpCubeMapZones[slot] : nullptr; }
    static constexpr unsigned kCubeMapZoneSlots = 16;
    // While true, the engine lowers its load factor whatever the frame's work time.
    bool IsLoadReliefRequested() const { return mbLoadRelief != 0; }

private:
    unsigned char mbLoadRelief = 0;
    unsigned char mbHomeFlipPending = 0;  // an accepted HOME press waits for the next flip
    GOZone* mpCubeMapZones[kCubeMapZoneSlots] = {};
    std::atomic<uint32_t> muiFrameCounter{0};
    BUCriticalSection mPostLoadCS;
    unsigned muiPostLoadCount = 0;
    unsigned muiPostLoad[16] = {};
};

// Static storage of the graphics manager and its published pointer.
extern unsigned char guiGraphicsMgrBuf[];
extern GRGraphicsMgr* gpGraphicsMgrPtr;
