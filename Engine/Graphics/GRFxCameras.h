// The render cameras the trails, webs and decals ask about: the render cameras of the camera
// manager's two render game cameras, each taken only while its game object is active.
#pragma once

#include "BaseUtils/Math/BUVector3.h"

class GOCamera;
class GRCamera;

struct GRFxCamera {
    GOCamera* pGame;
    GRCamera* pRender;  // may be null (a game camera without a render camera)
};

// Fills up to two cameras; returns how many. Main thread.
unsigned GRGetFxCameras(GRFxCamera out[2]);
// True when camera is the render camera of one of them.
bool GRIsFxRenderCamera(const GRCamera* camera);
