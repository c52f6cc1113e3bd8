// The HUD renderer as the frame calls it: one screen's HUD tree into the active buffer.
#pragma once

// Main thread.
class GRRenderHUD {
public:
    // Whether the upper screen's HUD is drawn per eye (true) or recorded once for both (false).
    static bool msbUpperHUDStereo;
    // Draws the HUD root of a screen (0 upper, 1 lower) into the active buffer; leftEye tells
    // the upper screen's eye.
    static void Render(unsigned screen, bool leftEye);
};
