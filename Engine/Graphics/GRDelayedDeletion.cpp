// Delayed deletion hand-over and the screenshot texture's destructor.
#include "Engine/Graphics/GRDelayedDeletion.h"

#include "Engine/Graphics/GRGraphicsMgr.h"
#include "Engine/Graphics/GRScreenshotTexture.h"
#include "Engine/Graphics/GRTextureImp.h"

// Deletes the object at once without a graphics manager, otherwise hands it to the manager's
// delayed-deletion list.
void GRDelayedDeletion::RequestDelayedDeletion() {
    if (!gpGraphicsMgrPtr) {
        delete this;
        return;
    }
    RequestDelayedDeletion(*gpGraphicsMgrPtr);
}

void GRDelayedDeletion::RequestDelayedDeletion(GRGraphicsMgrBase& mgr) {
    // Stamped before the hand-over, because the list owns the object afterwards.
    muiFrameStamp = mgr.GetRenderFrameCounter();
    mgr.DelayedDelete(this);
}

GRScreenshotTextureBC::~GRScreenshotTextureBC() {
    delete mpTexture;
    mpTexture = nullptr;
}
