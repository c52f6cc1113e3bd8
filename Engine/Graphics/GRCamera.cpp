// Render camera: the state every camera's recording starts from.
#include "Engine/Graphics/GRCamera.h"

#include "Engine/Graphics/GRGraphicsMgr.h"

void GRCamera::ViewBegin() {
    if (gpGraphicsMgrPtr && mpCmdBuffer) gpGraphicsMgrPtr->GetDevice().WriteRenderTargets(mpCmdBuffer);
}
