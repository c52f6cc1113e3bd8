// The render camera manager: slots and handles, release queue, per-frame update, sort, clip.
#include "Engine/Graphics/GRCameraMgr.h"

#include <cmath>
#include <new>

#include "Engine/GameObj/GOCamera.h"
#include "Engine/Graphics/3ds/GRMainCamera.h"
#include "Engine/Graphics/GRCamera.h"
#include "Engine/Graphics/GRClippingMgrBC.h"
#include "Platform/Os/Log.h"

// Holds the render cameras, links them to game cameras and prepares them for drawing each frame.
// SetRenderCam and SetTextureCam create cameras through AllocCam, which gives each a slot, a
// handle and a clip camera. FreeCam takes a camera out of use at once but only queues the object,
// and FreeCameras deletes it after a countdown. UpdateCameras runs the frame in a fixed order:
// release, update, sort into one draw list per screen, then clip. The clipping manager must exist
// whenever a camera is allocated or freed.
alignas(16) unsigned char guiCameraMgrBuf[sizeof(GRCameraMgr)];
GRCameraMgr* gpCameraMgrPtr = nullptr;
GRCameraMgr::ResetTransitionsFn GRCameraMgr::spfnResetTransitions = nullptr;

namespace {
bool GameCamActive(const GOCamera* g) { return g && g->IsRunning(); }
}  // namespace

GRCameraMgr::GRCameraMgr() {
    VK_LOG("engine", "construct GRCameraMgr");
    // Serials start at 1 and skip 0 when they wrap, so a handle of 0 never finds a camera.
    for (HandleSlot& h : maHandles) h = HandleSlot{1, nullptr};
    mppTextureGameCams = new (std::nothrow) GOCamera*[2];
    if (mppTextureGameCams) muiTextureCapacity = 2;
    // The entries start as null, which marks a free place in the queue.
    mppReleased = new (std::nothrow) GRCamera*[kReleaseSlots]();
    if (mppReleased) muiReleasedCapacity = kReleaseSlots;
}

GRCameraMgr::~GRCameraMgr() {
    VK_LOG("engine", "destroy GRCameraMgr");
    // Nothing is in flight any more: cameras still held or queued go now.
    for (GRCamera* c : mapCameras)
        if (c) FreeCam(c->muiHandle);
    // Comes after the loop above, because FreeCam only moves cameras into this queue.
    for (uint32_t i = 0; i < muiReleasedCapacity; ++i) delete mppReleased[i];
    delete[] mppTextureGameCams;
    delete[] mppReleased;
}

// Returns kNoHandle when no slot or handle is free or the factory fails. Nothing is reserved until
// the camera exists, so these exits have nothing to undo.
uint32_t GRCameraMgr::AllocCam(unsigned index, CameraTypes_e type, unsigned texture, const BURect* rect) {
    unsigned slot = kSlots;
    if (type == kCameraType_Main) {
        // A main camera never replaces a camera already in its slot.
        if (index < kSlots && !mapCameras[index]) slot = index;
    } else {
        // Types other than main and 1 try slot 1, then slot 0, then the slots from 2 up. Type 1
        // goes straight to slot 2 and up.
        if (type != 1 && !mapCameras[1]) slot = 1;
        else if (type != 1 && !mapCameras[0]) slot = 0;
        for (unsigned s = 2; s < kSlots && slot == kSlots; ++s)
            if (!mapCameras[s]) slot = s;
    }
    if (slot == kSlots || muiFreeHandles == 0) return kNoHandle;
    GRCamera* cam = static_cast<GRCamera*>(GRCameraFactory::CreateCamera(type, texture, rect));
    if (!cam) return kNoHandle;
    // A nonzero muiFreeHandles guarantees an empty entry, so the search that follows ends inside
    // the table.
    unsigned h = 0;
    while (maHandles[h].pCamera) ++h;
    maHandles[h].pCamera = cam;
    --muiFreeHandles;
    // Table index in the upper half, serial in the lower: index 2 with serial 3 makes 0x00020003.
    const uint32_t handle = maHandles[h].uiSerial | h << 16;
    cam->muiSlot = slot;
    // Main cameras and type 1 keep the index the caller asked for; the others use the slot they
    // were given.
    cam->muiRenderIdx = (type == kCameraType_Main || type == 1) ? index : slot;
    cam->muiHandle = handle;
    cam->muiClipCamHandle = gpClippingMgrPtr->AllocClipCam();
    // The flag set here is what Clip later collects into muiMainClipCamMask.
    if (GRClipCam* clip = gpClippingMgrPtr->GetClipCam(cam->muiClipCamHandle))
        clip->muiOcclusionFlags = (type == kCameraType_Main || type == kCameraType_Texture) ? 1u : 0u;
    mapCameras[slot] = cam;
    ++muiCameraCount;
    return handle;
}

GRCamera* GRCameraMgr::GetCamera(uint32_t handle) const {
    const uint32_t h = handle >> 16;
    // FreeCam changes the serial, so a handle kept after its camera was freed gives null even when
    // the entry is in use again.
    if (h >= kSlots || maHandles[h].uiSerial != (handle & 0xFFFF)) return nullptr;
    return maHandles[h].pCamera;
}

void GRCameraMgr::Release(GRCamera* camera) {
    // The clip camera is given back right away; only the render camera itself has to wait.
    gpClippingMgrPtr->FreeClipCam(camera->muiClipCamHandle);
    camera->muiClipCamHandle = 0;
    // Grows only when no entry is null. FreeCameras leaves gaps, so the array is not packed.
    if (muiReleasedCount == muiReleasedCapacity) {
        const uint32_t cap = muiReleasedCapacity + kReleaseSlots;
        GRCamera** grown = new (std::nothrow) GRCamera*[cap]();
        if (!grown) {
            // No room to wait: deleted now rather than lost.
            VK_LOG("render", "cameras: release queue full, camera deleted at once");
            delete camera;
            return;
        }
        for (uint32_t i = 0; i < muiReleasedCapacity; ++i) grown[i] = mppReleased[i];
        delete[] mppReleased;
        mppReleased = grown;
        muiReleasedCapacity = cap;
    }
    // Takes the first gap; the check above made sure there is one.
    for (uint32_t i = 0; i < muiReleasedCapacity; ++i) {
        if (mppReleased[i]) continue;
        mppReleased[i] = camera;
        ++muiReleasedCount;
        return;
    }
}

void GRCameraMgr::FreeCam(uint32_t handle) {
    GRCamera* cam = GetCamera(handle);
    if (!cam) return;
    for (GRCameraBC* child = cam->mpFirstChild; child;) {
        // Read before the child is freed, since Release deletes a camera at once when the queue
        // cannot grow.
        GRCameraBC* next = child->mpNextSibling;
        // Children go with their parent, deepest first.
        FreeCam(child->muiHandle);
        child = next;
    }
    HandleSlot& h = maHandles[handle >> 16];
    // Makes existing copies of the handle invalid. 0xFFFF is followed by 1, not 0.
    h.uiSerial = h.uiSerial >= 0xFFFF ? 1 : h.uiSerial + 1;
    h.pCamera = nullptr;
    ++muiFreeHandles;
    // Emptying the slot here lets a new camera take it while the old one still waits in the queue.
    if (cam->muiSlot < kSlots && mapCameras[cam->muiSlot] == cam) mapCameras[cam->muiSlot] = nullptr;
    --muiCameraCount;
    Release(cam);
}

void GRCameraMgr::FreeCameras(bool force) {
    if (force) VK_LOG("engine", "GRCameraMgr::FreeCameras %d", 1);
    uint32_t seen = 0;
    // Copied because muiReleasedCount drops as cameras are deleted, which would end the loop
    // before the later entries were seen.
    const uint32_t count = muiReleasedCount;
    for (uint32_t i = 0; i < muiReleasedCapacity && seen < count; ++i) {
        GRCamera* cam = mppReleased[i];
        if (!cam) continue;
        ++seen;
        // A countdown of 5 lasts five calls, and the sixth deletes the camera. With force the
        // countdown is ignored.
        if (cam->muiReleaseCountdown > 0 && !force) {
            --cam->muiReleaseCountdown;
            continue;
        }
        // A list the sort leaves alone (no camera left) must not keep the deleted one.
        for (unsigned screen = 0; screen < 2; ++screen) {
            // Packs the list in place and keeps its order: A, cam, B becomes A, B.
            unsigned kept = 0;
            for (unsigned d = 0; d < muiDrawCount[screen]; ++d) {
                if (mpDrawList[screen][d] != cam) mpDrawList[screen][kept++] = mpDrawList[screen][d];
            }
            muiDrawCount[screen] = kept;
        }
        delete cam;
        mppReleased[i] = nullptr;
        --muiReleasedCount;
    }
}

GRCamera* GRCameraMgr::FirstLinked(const GOCamera* camera) const {
    for (GRCamera* c : mapCameras)
        if (c && c->mpGameCamera == camera) return c;
    return nullptr;
}

GRCamera* GRCameraMgr::FindGRCamera(const GOCamera* camera, CameraTypes_e type) const {
    for (GRCamera* c : mapCameras)
        if (c && c->mpGameCamera == camera && (type == kCameraType_Any || c->mucType == type)) return c;
    return nullptr;
}

bool GRCameraMgr::RemoveTextureGameCam(const GOCamera* camera) {
    for (uint32_t i = 0; i < muiTextureCount; ++i) {
        if (mppTextureGameCams[i] != camera) continue;
        // The last entry fills the gap, so the order changes: removing A from A, B, C leaves C, B.
        mppTextureGameCams[i] = mppTextureGameCams[--muiTextureCount];
        return true;
    }
    return false;
}

// Puts a game camera on render index 0 or 1, or clears that index when camera is null. Setting the
// same camera again does nothing.
void GRCameraMgr::SetRenderCam(GOCamera* camera, unsigned index) {
    if (index >= 2) return;
    GOCamera* old = mapRenderGameCams[index];
    if (old == camera) return;
    // Drops the use this game camera already has, as a texture camera or on the other index,
    // before it is linked here.
    if (camera && FindGRCamera(camera, kCameraType_Any)) RemoveRenderCam(camera);
    // Read again because RemoveRenderCam can clear entries of this array.
    old = mapRenderGameCams[index];
    GRCamera* cam = old ? FirstLinked(old) : nullptr;
    const bool reuse = old && camera && cam &&
                       old->GetViewRect().fRight - old->GetViewRect().fLeft ==
                           camera->GetViewRect().fRight - camera->GetViewRect().fLeft &&
                       old->GetViewRect().fBottom - old->GetViewRect().fTop ==
                           camera->GetViewRect().fBottom - camera->GetViewRect().fTop;
    if (reuse) {
        // With an equal view size the render camera is only relinked, keeping its slot, handle and
        // clip camera.
        cam->mpGameCamera = camera;
    } else {
        if (old) {
            // Must come before AllocCam, which gives a main camera its slot only when that slot is
            // empty.
            if (cam) FreeCam(cam->muiHandle);
            mapRenderGameCams[index] = nullptr;
        }
        if (!camera) return;
        const uint32_t handle = AllocCam(index, kCameraType_Main, 0, nullptr);
        cam = GetCamera(handle);
        // Covers a failed AllocCam too; the index was cleared above and stays empty.
        if (!cam) return;
        // Linked before Init, because GRCamera::Init reads mpGameCamera and not its argument.
        cam->mpGameCamera = camera;
        const GOCameraRect& r = camera->GetPixelViewport();
        cam->mViewport = BURect(r.fLeft, r.fTop, r.fRight - r.fLeft, r.fBottom - r.fTop);
        cam->Init(camera);
    }
    mapRenderGameCams[index] = camera;
    cam->mfLODResetDistanceSq = camera->GetLODResetDistanceSq();
    ResetTransitions(index);
    // UpdateCameras, SortCameras and Clip pass over cameras without this flag.
    cam->muiFlags |= GRCameraBC::kFlag_Active;
}

// A texture of kNoHandle ends the game camera's texture rendering. Otherwise a camera is created
// and its slot is returned, not its handle; kNoHandle means failure.
uint32_t GRCameraMgr::SetTextureCam(GOCamera* camera, uint32_t texture, const BURect* rect) {
    if (texture == kNoHandle) {
        RemoveTextureGameCam(camera);
        if (GRCamera* t = FindGRCamera(camera, kCameraType_Texture)) {
            if (t->muiSlot < 2) mapRenderGameCams[t->muiSlot] = nullptr;
            FreeCam(t->muiHandle);
        }
        return kNoHandle;
    }
    const uint32_t handle = AllocCam(kNoHandle, kCameraType_Texture, texture, rect);
    GRCamera* cam = GetCamera(handle);
    if (!cam) return kNoHandle;
    // A camera without a texture has nothing to render into, so it is given up.
    if (!static_cast<GRTextureCamera*>(cam)->GetTexture()) {
        FreeCam(handle);
        return kNoHandle;
    }
    // Room is made before the camera is registered, so a failed allocation only has to free the
    // camera.
    if (muiTextureCount == muiTextureCapacity) {
        GOCamera** grown = new (std::nothrow) GOCamera*[muiTextureCapacity + 2];
        if (!grown) {
            FreeCam(handle);
            return kNoHandle;
        }
        for (uint32_t i = 0; i < muiTextureCount; ++i) grown[i] = mppTextureGameCams[i];
        delete[] mppTextureGameCams;
        mppTextureGameCams = grown;
        muiTextureCapacity += 2;
    }
    // Slots 0 and 1 double as render indices, so a texture camera placed there also occupies that
    // index.
    if (cam->muiSlot < 2) mapRenderGameCams[cam->muiSlot] = camera;
    cam->muiRenderIdx = cam->muiSlot;
    cam->Init(camera);
    cam->mpGameCamera = camera;
    mppTextureGameCams[muiTextureCount++] = camera;
    return cam->muiSlot;
}

void GRCameraMgr::RemoveRenderCam(const GOCamera* camera) {
    if (!camera) return;
    // A registered texture camera is handled here completely; the render indices below are then
    // not searched.
    if (RemoveTextureGameCam(camera)) {
        if (GRCamera* t = FindGRCamera(camera, kCameraType_Texture)) {
            if (t->muiSlot < 2) mapRenderGameCams[t->muiSlot] = nullptr;
            FreeCam(t->muiHandle);
        }
        return;
    }
    for (unsigned i = 0; i < 2; ++i) {
        if (mapRenderGameCams[i] != camera) continue;
        if (GRCamera* c = FirstLinked(camera)) {
            if (c->mucType == kCameraType_Texture) RemoveTextureGameCam(camera);
            FreeCam(c->muiHandle);
        }
        // Cleared even if no render camera was linked to the game camera.
        mapRenderGameCams[i] = nullptr;
    }
}

uint32_t GRCameraMgr::GetRenderCamIdx(uint32_t handle) const {
    for (unsigned i = 0; i < 2; ++i) {
        const GRCamera* c = mapRenderGameCams[i] ? FirstLinked(mapRenderGameCams[i]) : nullptr;
        if (c && c->muiHandle == handle) return i;
    }
    const GRCamera* c = GetCamera(handle);
    // A texture camera in slot 2 or above reports that slot, so callers that want a render index
    // must check for less than 2.
    return c && c->mucType == kCameraType_Texture ? c->muiRenderIdx : kNoHandle;
}

void GRCameraMgr::UpdateCameras() {
    FreeCameras(false);
    uint32_t updated = 0;
    // FreeCam lowers muiCameraCount during the loop, so the early exit still matches the cameras
    // that are left.
    for (unsigned s = 0; s < kSlots && updated < muiCameraCount; ++s) {
        GRCamera* c = mapCameras[s];
        if (!c || !(c->muiFlags & GRCameraBC::kFlag_Active)) continue;
        if (c->Update()) ++updated;
        else FreeCam(c->muiHandle);
    }
    // Follows the updates so that cameras freed there do not enter the new lists, and Clip sees
    // this frame's planes.
    SortCameras();
    Clip();
    VK_LOG("render", "cameras: upper %u, lower %u", muiDrawCount[0], muiDrawCount[1]);
}

void GRCameraMgr::Append(unsigned screen, GRCameraBC* camera, unsigned& count) {
    // Cameras beyond kMaxDrawCameras are left out without notice.
    if (count < kMaxDrawCameras) mpDrawList[screen][count++] = static_cast<GRCamera*>(camera);
}

void GRCameraMgr::SortCameraChildren(unsigned screen, GRCameraBC* camera, unsigned& count) {
    for (GRCameraBC* child = camera->mpFirstChild; child; child = child->mpNextSibling) {
        // Children come before their parent: a camera M with child C, which has child G, is listed
        // as G, C, M.
        SortCameraChildren(screen, child, count);
        Append(screen, child, count);
    }
}

void GRCameraMgr::SortCameras() {
    if (muiCameraCount == 0) return;  // lists of tools and tests stay as they were
    for (unsigned s = 0; s < 2; ++s) {
        unsigned n = 0;
        // Texture cameras go first, so their pictures are drawn before the main views that may
        // show them.
        for (uint8_t type : {uint8_t(kCameraType_Texture), uint8_t(kCameraType_Main)}) {
            if (type == kCameraType_Main && n == muiCameraCount) break;
            uint32_t seen = 0;
            for (unsigned i = 0; i < kSlots && seen < muiCameraCount; ++i) {
                GRCamera* c = mapCameras[i];
                if (!c) continue;
                ++seen;
                if (c->mucType != type || !(c->muiFlags & GRCameraBC::kFlag_Active)) continue;
                const GOCamera* g = c->mpGameCamera;
                // A camera without a game camera passes this test for both screens and appears in
                // both lists.
                if (g && (!GameCamActive(g) || g->GetScreen() != s)) continue;
                SortCameraChildren(s, c, n);
                Append(s, c, n);
            }
        }
        muiDrawCount[s] = n;
    }
}

void GRCameraMgr::Clip() {
    muiMainClipCamMask = 0;
    for (GRCamera* c : mapCameras) {
        if (!c || !(c->muiFlags & GRCameraBC::kFlag_Active)) continue;
        GRClipCam* clip = gpClippingMgrPtr->GetClipCam(c->muiClipCamHandle);
        if (!clip) continue;
        // The mask has 32 bits, and shifting by 32 or more is undefined. Index 3 sets 0x8.
        if ((clip->muiOcclusionFlags & 1u) && clip->muiIndex < 32) muiMainClipCamMask |= 1u << clip->muiIndex;
        FillClipCam(*c, *clip);
    }
    // Runs once, after the active cameras have handed over their planes and matrices.
    gpClippingMgrPtr->ClipObjs();
}

void GRCameraMgr::FillClipCam(const GRCameraBC& c, GRClipCam& clip) {
    // The render camera may hold more planes than a clip camera has room for; the extra ones are
    // dropped.
    clip.muiPlaneCount = c.muiPlaneCount < GRClipCam::kMaxPlanes ? c.muiPlaneCount : GRClipCam::kMaxPlanes;
    for (uint32_t p = 0; p < clip.muiPlaneCount; ++p) clip.maPlanes[p] = c.maPlanes[p];
    clip.mvEye = c.mCameraMatrix.GetPosition();
    clip.mvRefPoint = c.mvPosition;
    clip.mvViewDir = c.mCameraMatrix.GetRow(2);
    // Half the view's height at distance 1: a 90 degree field of view gives 1.
    clip.mfDistanceScale = std::tan(c.mfFov * 0.5f);
    BUMatrix inv;
    c.mCameraMatrix.Invert(inv);
    // World to clip space: the inverse camera matrix first, then the projection.
    inv.Multiply(clip.mViewProj, c.mProjection);
    clip.muiRenderCamMask = c.muiRenderCamMask;
}

bool GRCameraMgr::AddDrawCamera(unsigned screen, GRCamera* camera) {
    // Only the lowest bit of screen counts, which keeps the index inside the two lists: 3 means
    // list 1.
    unsigned& n = muiDrawCount[screen & 1];
    if (n >= kMaxDrawCameras) return false;
    mpDrawList[screen & 1][n++] = camera;
    return true;
}

// Only the counts are reset; the old pointers stay in the arrays but lie beyond the count.
void GRCameraMgr::ClearDrawLists() { muiDrawCount[0] = muiDrawCount[1] = 0; }
