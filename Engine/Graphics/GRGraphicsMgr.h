// The graphics manager: per-frame graphics update and the render pass.
#pragma once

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
    // Render pass of every frame.
    void Render();
    // Stops rendering at engine termination.
    void StopRendering();
    // While true, the engine lowers its load factor whatever the frame's work time.
    bool IsLoadReliefRequested() const { return mbLoadRelief != 0; }

private:
    unsigned char mbLoadRelief = 0;
};

// Static storage of the graphics manager and its published pointer.
extern unsigned char guiGraphicsMgrBuf[];
extern GRGraphicsMgr* gpGraphicsMgrPtr;
