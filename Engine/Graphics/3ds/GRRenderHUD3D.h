// HUD 3D window drawing: the object a window's 3D attribute shows, drawn through the HUD camera
// into the window's visible part with a slice of the depth range of its own. Main thread.
#pragma once

#include <cstdint>

class BUMatrix_BC;
class HUD3DWindow;

class GRRenderHUD3D {
public:
    // Draws the attribute's object; num3DDone counts the 3D windows handled in this tree.
    // True when the HUD camera's matrices were set (the caller restores its own projection).
    static bool Render(HUD3DWindow* attribute, unsigned numHUD3D, unsigned* num3DDone);
    // Depth slice, viewport and the HUD camera's matrices of the window.
    static void Begin(HUD3DWindow* attribute, unsigned numHUD3D, unsigned* num3DDone);
    // The depth slice of the i-th of n 3D windows (the first the farthest).
    static void DepthSlice(unsigned i, unsigned n, float& nearDepth, float& farDepth);
    // The projection of a window: perspective for a field of view, else orthographic, with the
    // projection centre in its offset terms (row-vector form).
    static void Projection(BUMatrix_BC& p, float fov, float aspect, float centreX, float centreY);
};
