// 3D attribute of a HUD window: the game object shown inside the window, its scaling and
// projection, where a point of the object appears in the window, and the view matrix that keeps
// the object in place when the window is drawn through its clip rectangle. Main thread.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BURect.h"
#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameObj/GOGameObjHandle.h"

class BUMatrix_BC;
class GOGameObj;
class HUDWindow;
struct GetObjParams;
struct HUD3dWndLoadParam;

class HUD3DWindow {
public:
    // Copies object, scaling, centre, factor and field of view; the object is not marked. With
    // a load record the object's name CRC waits for ResolveCRC.
    HUD3DWindow(const HUD3dWndLoadParam& p, HUDWindow* owner, bool keepCRC);
    ~HUD3DWindow() = default;
    HUD3DWindow(const HUD3DWindow&) = delete;
    HUD3DWindow& operator=(const HUD3DWindow&) = delete;

    // The record of a new attribute: no object, scaling 1, centre (0.5, 0.5), factor 1.
    static HUD3dWndLoadParam DefaultParams();

    // Shows an object: the object shown before is taken back first, the new one is marked as
    // shown in a HUD window. A handle resolving to nothing leaves the attribute empty (-1).
    void SetObj(GameObjHandle h, GetObjParams* params);
    // Stops showing the object and removes its mark.
    void RemoveObj();
    // Shows the object named by the pending CRC (once the package's objects exist).
    void ResolveCRC();
    // Drops the pending CRC; copies the record and shows its object. 0 for null, else 1.
    int SetWndParams(const HUD3dWndLoadParam* p);
    int GetWndParams(HUD3dWndLoadParam* p) const;

    // Where a point of the object's space appears in the window: flags 0x1 adds the window's
    // screen position, without 0x2 the result is in fractions of the window.
    void Wnd3DGetScreenCoordFrom3d(uint32_t flags, const BUVector3& point, float* outX, float* outY) const;
    // View matrix and eye of a window drawn through its clip rectangle (projection[0][0] is the
    // projection's x scale).
    static void GenerateViewMat(BUMatrix_BC& view, BUVector3& eye, const BUMatrix_BC& projection, float aspect,
                                const BUVector3& scaling, const BURect& position, const BURect& clip);
    // The window's own aspect ratio (screen aspect and window shape).
    float GetAspect() const;
    // The object a handle shows now (the running logic's object for 0x80000001); null for none.
    static GOGameObj* ResolveObject(GameObjHandle h, bool includeDying);

    HUDWindow* GetOwner() const { return mpOwner; }
    GameObjHandle GetObj() const { return mhObject; }
    uint32_t GetPendingCRC() const { return muiPendingCRC; }

    HUDWindow* mpOwner;
    GameObjHandle mhObject = kInvalidGameObjHandle;
    float mafScaling[3] = {1, 1, 1};
    float mafCentre[2] = {0.5f, 0.5f};
    float mfFactor = 1.0f;
    float mfFieldOfView = 0.0f;

private:
    void Mark(GOGameObj* o, bool on);
    uint32_t muiPendingCRC = 0xFFFFFFFFu;
};
