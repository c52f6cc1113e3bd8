// The graphics manager: per-frame graphics update and the render pass.
#pragma once

#include <cstdint>

#include "Engine/Graphics/3ds/GRGraphicsMgrImp.h"

class GOZone;

// The graphics manager singleton. Constructed, initialised, updated and destroyed by the
// engine manager on the main thread. No virtual operations.
class GRGraphicsMgr : public GRGraphicsMgrImp {
public:
    static constexpr unsigned kCubeMapZoneSlots = 16;

    GRGraphicsMgr();
    ~GRGraphicsMgr();
    GRGraphicsMgr(const GRGraphicsMgr&) = delete;
    GRGraphicsMgr& operator=(const GRGraphicsMgr&) = delete;

    // Screens, the GPU library, the display buffers and render targets. Returns 1.
    int Init();
    // Graphics pass of a frame with a positive time step.
    void Update(float dt);
    // Render pass of every frame: lights and cameras; then, unless the quit countdown runs,
    // the flip, the render frame counter, stereo, both screens and the frame list.
    void Render();
    // Stops rendering at engine termination: the device terminated.
    void StopRendering();

    // Cube-map zones: the zone takes the first empty of the 16 slots (1), or nothing when all
    // are taken (0); unregistering clears every slot that holds it.
    int RegisterCubeMapZones(GOZone* zone);
    void UnregisterCubeMapZones(GOZone* zone);
    GOZone* GetCubeMapZone(unsigned slot) const { return slot < kCubeMapZoneSlots ? mpCubeMapZones[slot] : nullptr; }

private:
    GOZone* mpCubeMapZones[kCubeMapZoneSlots] = {};
};

// Static storage of the graphics manager and its published pointer.
extern unsigned char guiGraphicsMgrBuf[];
extern GRGraphicsMgr* gpGraphicsMgrPtr;
