// One target marker: a copy of a template 3D object shown in a HUD 3D window under the markers'
// root window, placed each update where a world point (a fixed position, an object or one of
// its bones) projects through the controlled hero's camera, brought back to the screen border
// when it is off screen; or switched to live in the world beside its target. Main thread.
#pragma once

#include <cstdint>

#include "Engine/Hud/HUDHandles.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Math/BXVector2.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

enum HUDTarget3DType_e : uint32_t { kHUDTarget3D_Type0 = 0, kHUDTarget3D_Type1 = 1, kHUDTarget3D_TypeCount = 2 };

// What a marker points at.
struct TargetData {
    enum Flags : uint32_t {
        kFlag_HideOnScreen = 0x1,    // hidden while the target is on screen
        kFlag_PointTowards = 0x2,    // the marker object turns towards an off-screen target
        kFlag_Frozen = 0x4,          // updates do nothing
        kFlag_ExtraWindowFlag = 0x8  // window flags 0x1100 instead of 0x1000
    };
    BXVector3 vPosition;
    GameObjHandle hObject = kInvalidGameObjHandle;  // -1: the position is used
    uint32_t uiBoneCRC = 0xFFFFFFFFu;               // -1: the object's own position
    uint32_t uiFlags = 0;
};

class HUDTarget3D : public BaseLogic {
public:
    static constexpr uint32_t kParentWindowCRC = 0xF3859DC3u;
    static constexpr uint32_t kTemplateCRC[kHUDTarget3D_TypeCount] = {0x0375046Fu, 0x177C474Du};
    static constexpr uint32_t kType1MaterialCRC[3] = {0x6CC61D05u, 0xED40A778u, 0xED40A778u};
    static constexpr uint32_t kWindowPriority = 10;

    explicit HUDTarget3D(void* paramData);
    ~HUDTarget3D() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    // Called when the materials arrive: creates the marker window.
    virtual void InitTarget();

    // Copies the type's template into package 2 and hands it `data` (when given) and its
    // materials; the new marker, -1 when the template is missing or the copy fails.
    static GameObjHandle NewTarget(HUDTarget3DType_e type, const TargetData* data);
    static void KillTarget(GameObjHandle marker);

    // Where a target at screen-centred (x, y) (-0.5..0.5 on screen) puts the marker, in window
    // coordinates (0..1): brought back to the border along the line from the centre, and each
    // coordinate below 0.075 replaced by 0.125, above 0.925 by 0.875. False when the marker sits
    // exactly where the target is (on screen, nothing replaced).
    static bool ScreenToMarker(float x, float y, BXVector2& marker);
    // Screen-centred coordinates of `target` through a camera; false when the target lies in
    // the camera's near plane (|depth| < 1e-6).
    static bool Project(const BXVector3& target, const BXVector3& right, const BXVector3& up, const BXVector3& forward,
                        const BXVector3& position, float nearClip, float fov, float aspect, float& x, float& y);

    void Activate(bool on);
    void Update();
    void SetInHUDMode();
    void SetIn3DMode();

    HUDWndHandle GetWindow() const { return mhWindow; }
    const TargetData& GetTargetData() const { return mData; }
    uint8_t GetMaterialIndex() const { return mucMaterial; }

    static HUDWndHandle mhHUDTargetBase;
    static GameObjHandle mhHUDTargetSource[kHUDTarget3D_TypeCount];

private:
    // The controlled hero (-1 when the controlled universe is neither 0 nor 1).
    static GameObjHandle ControlledHero();
    // The controlled hero's camera (its lens), -1 when none.
    static GameObjHandle ControlledCamera();
    void TellHero(uint32_t message);
    void MoveWindow(float x, float y) const;

    HUDWndHandle mhWindow = kInvalidHUDWndHandle;
    TargetData mData;
    uint8_t mucMaterial = 0;
    uint32_t mauiMaterials[3] = {0, 0, 0};
    GameObjHandle mhSelf = kInvalidGameObjHandle;
};
