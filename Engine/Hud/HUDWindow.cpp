// HUD windows of package libraries: parameter records, parts and referenced resources.
#include "Engine/Hud/HUDWindow.h"

#include <new>

#include "Engine/Resources/RZRefResourceArray.h"
#include "Platform/Os/Log.h"

namespace {
// The two screens: 400 x 240 above, 320 x 240 below.
constexpr float kUpperAspect = 400.0f / 240.0f;
constexpr float kLowerAspect = 320.0f / 240.0f;

template <class T>
bool SetPart(T*& part, const T& p) {
    if (!part) part = new (std::nothrow) T;
    if (!part) return false;
    *part = p;
    return true;
}
}  // namespace

float HUDScreenAspectRatio(uint32_t screen) { return screen == 0 ? kUpperAspect : kLowerAspect; }

HUDWindow::HUDWindow(const HUDWndParam& params) : mParams(params), uiFlags(params.uiFlags) {}

HUDWindow::~HUDWindow() {
    if (pRefResources && bRequestedByFlag) {
        RZRefResource r = RZRefResource::ForObjectArray(pRefResources);
        RZRefResourceArray::RequestUnloadImmediate(r);
    }
    if (pRefResources) pRefResources->ReleaseRef();
    delete pText;
    delete p2D;
    delete p3D;
}

void HUDWindow::SetWndParams(const HUDWndParam& params) {
    mParams = params;
    uiFlags = (uiFlags & ~0xFFFFu) | (params.uiFlags & 0xFFFFu);
}

bool HUDWindow::SetText(const HUDTextWndParam& p) { return SetPart(pText, p); }
bool HUDWindow::Set2D(const HUD2dWndParam& p) { return SetPart(p2D, p); }

bool HUDWindow::Set3D(const HUD3dWndLoadParam& p) {
    // Parameters given to an existing part drop the object's CRC.
    const bool existed = p3D != nullptr;
    if (!SetPart(p3D, p)) return false;
    if (existed) p3D->uiObjectCRC = 0xFFFFFFFFu;
    return true;
}

bool HUDWindow::LoadRefResourceArray(LDChunk& chunk, BUStream& stream) {
    if (pRefResources) pRefResources->ReleaseRef();
    pRefResources = new (std::nothrow) RZRefResourceArrayRef;
    if (!pRefResources) return false;
    if (!pRefResources->GetArray().Load(chunk, stream, RZRefResource::kType_Object, uiCRC)) {
        pRefResources->ReleaseRef();
        pRefResources = nullptr;
        return false;
    }
    return true;
}

void HUDWindow::ResolveCRC() {
    if (pRefResources) pRefResources->GetArray().ResolveCRC();
}

void HUDWindow::LoadUsedResourcesDiscardableData(bool byFlag) {
    if (!pRefResources || (byFlag && bRequestedByFlag)) return;
    if (byFlag) bRequestedByFlag = true;
    RZRefResource r = RZRefResource::ForObjectArray(pRefResources);
    RZRefResourceArray::RequestLoadImmediate(r, kResPriority_Normal);
}
