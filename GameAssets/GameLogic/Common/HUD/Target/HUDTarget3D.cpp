// One target marker.
#include "GameAssets/GameLogic/Common/HUD/Target/HUDTarget3D.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPICamera.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIGraphics.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {
constexpr uint32_t kTargetAnyType = 264;
constexpr uint32_t kTargetPackage = 2;
constexpr uint32_t kTargetWnd3D = 3;
constexpr uint32_t kTargetWndFlags = 0x1000;
// Contains the bit of kTargetWndFlags as well, so choosing this value in InitTarget adds 0x100 to
// the normal flags and takes nothing away.
constexpr uint32_t kTargetWndFlagsExtra = 0x1100;

// Height over width of screen 0. Window rects are fractions of the screen, so a width must be its
// height times this ratio to look square: at 400 by 240 the ratio is 0.6, and a height of 0.5 (120
// pixels) needs a width of 0.3 (also 120 pixels). The fixed ratio is used without a graphics API
// or while the width reads zero.
float TargetScreenRatio() {
    if (gpAPIGraphics == nullptr) return 240.0f / 400.0f;
    const float w = float(gpAPIGraphics->GetScreenWidth(Screens_e(0)));
    const float h = float(gpAPIGraphics->GetScreenHeight(Screens_e(0)));
    return w > 0.0f ? h / w : 240.0f / 400.0f;
}
}  // namespace

// Parent window shared by all markers. It is looked up only while it is still invalid, first in
// Init and again in InitTarget.
HUDWndHandle HUDTarget3D::mhHUDTargetBase = kInvalidHUDWndHandle;
// One template object per marker type, shared by all markers. NewTarget copies these and never
// hands out the template itself.
GameObjHandle HUDTarget3D::mhHUDTargetSource[kHUDTarget3D_TypeCount] = {kInvalidGameObjHandle, kInvalidGameObjHandle};

HUDTarget3D::HUDTarget3D(void* paramData) : BaseLogic(1, paramData) {}

// The window belongs to the marker. kMsg_StopAndRemove destroys it earlier and invalidates the
// handle, so this does not destroy it a second time.
HUDTarget3D::~HUDTarget3D() {
    if (mhWindow != kInvalidHUDWndHandle && gpAPIHUD != nullptr) gpAPIHUD->DestroyWnd(mhWindow);
}

// Leaves the marker inactive and without a window. The window comes with kMsg_TargetMaterials, and
// kMsg_Activate switches the marker on.
void HUDTarget3D::Init() {
    BaseLogic::Init();
    mhWindow = kInvalidHUDWndHandle;
    if (gpAPIGameObj != nullptr) {
        mhSelf = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
        gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
        for (uint32_t t = 0; t < kHUDTarget3D_TypeCount; ++t) {
            mhHUDTargetSource[t] = gpAPIGameObj->FindGameObjFromCRC(kTargetAnyType, kTemplateCRC[t]);
        }
    }
    if (mhHUDTargetBase == kInvalidHUDWndHandle) mhHUDTargetBase = HUD(kParentWindowCRC).GetHandle();
    // Index 0 counts as the current material from the start, so a kMsg_TargetMaterialIndex for 0
    // does nothing until another index has been chosen.
    mucMaterial = 0;
}

// Copies the type's template and sets the copy up by messages. The order matters: the target data
// must arrive before the materials, because the materials message runs InitTarget, which reads
// mData.uiFlags to choose the window flags. Returns the invalid handle if the type is out of
// range, an API is missing, or the template or the copy cannot be had. The caller still has to
// activate the marker.
GameObjHandle HUDTarget3D::NewTarget(HUDTarget3DType_e type, const TargetData* data) {
    if (type >= kHUDTarget3D_TypeCount || gpAPIGameObj == nullptr || gpAPILogic == nullptr) return kInvalidGameObjHandle;
    if (mhHUDTargetSource[type] == kInvalidGameObjHandle) {
        mhHUDTargetSource[type] = gpAPIGameObj->FindGameObjFromCRC(kTargetAnyType, kTemplateCRC[type]);
    }
    if (mhHUDTargetSource[type] == kInvalidGameObjHandle) {
        VK_LOG("gamehud", "marker type %u: no template object", uint32_t(type));
        return kInvalidGameObjHandle;
    }
    const GameObjHandle marker = gpAPIGameObj->Copy(mhHUDTargetSource[type], nullptr, nullptr, 0);
    if (marker == kInvalidGameObjHandle) return kInvalidGameObjHandle;
    gpAPIGameObj->SetPackage(marker, nullptr, kTargetPackage);
    if (data != nullptr) {
        // SendMessage takes a non-const pointer, so the caller's const data goes through a local
        // copy.
        TargetData copy = *data;
        gpAPILogic->SendMessage(marker, nullptr, GameMessages::kMsg_TargetData, &copy);
    }
    uint32_t materials[3] = {0, 0, 0};
    if (type == kHUDTarget3D_Type1 && gpAPI3dObj != nullptr) {
        for (int i = 0; i < 3; ++i) {
            materials[i] = uint32_t(gpAPI3dObj->FindMaterialIndexFromCRC(marker, nullptr, kType1MaterialCRC[i]));
        }
    }
    // Sent for every type, even when the indices are all zero, since this message is what creates
    // the marker's window.
    gpAPILogic->SendMessage(marker, nullptr, GameMessages::kMsg_TargetMaterials, materials);
    return marker;
}

void HUDTarget3D::KillTarget(GameObjHandle marker) {
    if (gpAPILogic != nullptr) gpAPILogic->SendMessage(marker, nullptr, GameMessages::kMsg_StopAndRemove, nullptr);
}

void HUDTarget3D::InitTarget() {
    if (gpAPIHUD == nullptr) return;
    // A marker copied before the root's package came has no parent yet: look again.
    if (mhHUDTargetBase == kInvalidHUDWndHandle) mhHUDTargetBase = HUD(kParentWindowCRC).GetHandle();
    mhWindow = gpAPIHUD->CreateWnd(kTargetWnd3D, mhHUDTargetBase, kWindowPriority);
    if (mhWindow == kInvalidHUDWndHandle) {
        VK_LOG("gamehud", "marker: no window");
        return;
    }
    gpAPIHUD->Wnd3DSetScaling(mhWindow, 1.0f);
    const BUVector3 zero(0.0f, 0.0f, 0.0f);
    // The marker's place on screen comes from its window rect, so the object itself sits at the
    // origin when it is attached.
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &zero);
    gpAPIHUD->Wnd3DSetObj(mhWindow, mhSelf, nullptr);
    // Starts centred at half the screen height, with the width corrected by the screen ratio.
    // Later moves change only x and y, and kMsg_TargetSetSize changes only the size.
    const BURect rect(0.5f, 0.5f, 0.5f * TargetScreenRatio(), 0.5f);
    gpAPIHUD->WndSetPos(mhWindow, rect);
    gpAPIHUD->WndAddFlags(mhWindow,
                          (mData.uiFlags & TargetData::kFlag_ExtraWindowFlag) != 0 ? kTargetWndFlagsExtra : kTargetWndFlags);
}

GameObjHandle HUDTarget3D::ControlledHero() {
    const uint32_t u = UniverseManager::smuiControlledUniverse;
    // Only universes 0 and 1 are accepted as an index into the player data; a larger value means
    // there is no controlled hero.
    if (u > 1) return kInvalidGameObjHandle;
    return PlayerData::smPlayerSpecificData[u].hHero;
}

GameObjHandle HUDTarget3D::ControlledCamera() {
    const uint32_t u = UniverseManager::smuiControlledUniverse;
    if (u > 1) return kInvalidGameObjHandle;
    return PlayerData::smPlayerSpecificData[u].uiCameraLense;
}

// Sends the marker's own handle to the hero controlled at this moment, so the receiver can tell
// which marker is meant. Without such a hero nothing is sent.
void HUDTarget3D::TellHero(uint32_t message) {
    const GameObjHandle hero = ControlledHero();
    if (hero == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    GameObjHandle self = mhSelf;
    gpAPILogic->SendMessage(hero, nullptr, message, &self);
}

// Acts only on a real change of state, so repeated calls with the same value do not send the hero
// a second added or removed message. Object activity and window visibility are switched together
// here.
void HUDTarget3D::Activate(bool on) {
    if (gpAPIGameObj == nullptr) return;
    const bool active = gpAPIGameObj->IsActive(kGameObjHandle_Self, nullptr);
    if (on && !active) {
        gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
        if (gpAPIHUD != nullptr) gpAPIHUD->WndAddFlags(mhWindow, kHUDWndFlag_Visible);
        TellHero(GameMessages::kMsg_TargetAdded);
    } else if (!on && active) {
        gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
        if (gpAPIHUD != nullptr) gpAPIHUD->WndRemoveFlags(mhWindow, kHUDWndFlag_Visible);
        TellHero(GameMessages::kMsg_TargetRemoved);
    }
}

// Projects a world position to offsets from the screen centre, where -0.5 and 0.5 are the screen
// edges and y grows downwards. The product of two vectors is their dot product. With a field of
// view of 90 degrees, depth 10 and aspect 5/3, the half extents are 10 high and 16.67 wide, so a
// target 5 to the right and 5 up gives x 0.15 and y -0.25. Returns false, leaving x and y
// untouched, when there is no usable depth.
bool HUDTarget3D::Project(const BXVector3& target, const BXVector3& right, const BXVector3& up,
                          const BXVector3& forward, const BXVector3& position, float nearClip, float fov, float aspect,
                          float& x, float& y) {
    // Depth counts from the near clipping plane and not from the camera, so a target lying on that
    // plane has depth zero and is rejected below.
    const BXVector3 eye = position + forward * nearClip;
    const BXVector3 d = target - eye;
    const float depth = d * forward;
    if (std::fabs(depth) < 0.000001f) return false;
    // The absolute value keeps the divisor positive for a target behind the camera, so the signs
    // of x and y still tell on which side it lies.
    const float halfHeight = std::fabs(std::tan(fov * 0.5f) * depth);
    const float halfWidth = halfHeight * aspect;
    if (halfHeight == 0.0f || halfWidth == 0.0f) return false;
    x = 0.5f * (d * right) / halfWidth;
    y = -0.5f * (d * up) / halfHeight;
    return true;
}

// Turns centre offsets into a window position from 0 to 1, kept off the screen edges. Returns true
// when the marker had to be moved away from the projected point, and false when it sits exactly on
// it.
bool HUDTarget3D::ScreenToMarker(float x, float y, BXVector2& marker) {
    float cx = x, cy = y;
    if (std::fabs(x) > 0.5f || std::fabs(y) > 0.5f) {
        // The axis that lies further out is cut to the edge and the other is scaled by the same
        // factor, which keeps the point on the line from the centre. For x 1.0 and y 0.4 this
        // gives 0.5 and 0.2, so the position is 1.0 and 0.7, and the edge rule makes it 0.875 and
        // 0.7. The divisor is beyond 0.5 in either branch, so it cannot be zero.
        if (std::fabs(x) - 0.5f > std::fabs(y) - 0.5f) {
            cx = x > 0.0f ? 0.5f : -0.5f;
            cy = y / x * cx;
        } else {
            cy = y > 0.0f ? 0.5f : -0.5f;
            cx = x / y * cy;
        }
    }
    const float X = cx + 0.5f;
    const float Y = cy + 0.5f;
    // Replacement, not a clamp: 0.075..0.125 and 0.875..0.925 stay as they are.
    auto edge = [](float v) { return v < 0.075f ? 0.125f : (v > 0.925f ? 0.875f : v); };
    marker = BXVector2(edge(X), edge(Y));
    const bool onScreen = cx == x && cy == y;
    // Exact float comparison works here because values that need no correction are passed through
    // unchanged.
    return !(onScreen && marker.x == X && marker.y == Y);
}

// Reads the rect back first so that the window keeps its current size.
void HUDTarget3D::MoveWindow(float x, float y) const {
    if (gpAPIHUD == nullptr || mhWindow == kInvalidHUDWndHandle) return;
    BURect rect;
    gpAPIHUD->WndGetPos(mhWindow, rect);
    rect.x = x;
    rect.y = y;
    gpAPIHUD->WndSetPos(mhWindow, rect);
}

// Refreshes the target position, projects it through the controlled camera and places the window.
// A frozen marker skips all of it. If there is no camera or the projection fails, the window keeps
// its last place and visibility.
void HUDTarget3D::Update() {
    if ((mData.uiFlags & TargetData::kFlag_Frozen) != 0 || gpAPIGameObj == nullptr) return;
    if (mData.hObject != kInvalidGameObjHandle) {
        BXVector3 side, up, at, p;
        // 255 stands for no bone, both when none is asked for and when the lookup returns it; the
        // object's own position is used then.
        uint32_t bone = 255;
        if (mData.uiBoneCRC != 0xFFFFFFFFu && gpAPI3dObj != nullptr) {
            bone = gpAPI3dObj->FindBoneIndexFromCRC(mData.hObject, nullptr, mData.uiBoneCRC);
        }
        if (bone != 255 && gpAPI3dObj != nullptr) {
            gpAPI3dObj->BoneGetWorldPos(mData.hObject, nullptr, bone, nullptr, nullptr, nullptr, &p);
        } else {
            gpAPIGameObj->GetPos(mData.hObject, nullptr, &side, &up, &at, &p);
        }
        // Stored in mData so that SetIn3DMode works with the same position. Without an object to
        // follow, the position from the target data stays in force.
        mData.vPosition = p;
    }
    const GameObjHandle camera = ControlledCamera();
    if (camera == kInvalidGameObjHandle || gpAPICamera == nullptr) return;
    BXVector3 right, up, forward, position;
    gpAPIGameObj->GetPos(camera, nullptr, &right, &up, &forward, &position);
    float x = 0.0f, y = 0.0f;
    if (!Project(mData.vPosition, right, up, forward, position, gpAPICamera->GetNearClipping(camera, nullptr),
                 gpAPICamera->GetFOVAngle(camera, nullptr), gpAPICamera->GetAspectRatio(camera, nullptr), x, y)) {
        return;
    }
    BXVector2 marker;
    const bool shown = ScreenToMarker(x, y, marker);
    // Hides only the window. The object stays active and the hero is not told, so a later update
    // can show the marker again once the target leaves the inner screen area.
    if ((mData.uiFlags & TargetData::kFlag_HideOnScreen) != 0 && !shown) {
        if (gpAPIHUD != nullptr) gpAPIHUD->WndRemoveFlags(mhWindow, kHUDWndFlag_Visible);
        return;
    }
    if ((mData.uiFlags & TargetData::kFlag_PointTowards) != 0) {
        // Points from the marker to the true projected position, with y reversed because screen y
        // runs downwards. For x 1.0, y 0.4 and a marker at 0.875, 0.7 the axis is 0.625, -0.2:
        // right and slightly down.
        const BUVector3 upAxis(x + 0.5f - marker.x, marker.y - (y + 0.5f), 0.0f);
        gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &upAxis, &BXVector3::sUnitZ, nullptr);
    }
    if (gpAPIHUD != nullptr) gpAPIHUD->WndAddFlags(mhWindow, kHUDWndFlag_Visible);
    MoveWindow(marker.x, marker.y);
}

// Undoes SetIn3DMode: orientation, scale and origin are reset before the object is attached to its
// window again.
void HUDTarget3D::SetInHUDMode() {
    if (gpAPIGameObj == nullptr) return;
    const BUVector3 zero(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &BXVector3::sUnitY, &BXVector3::sUnitZ, &zero);
    gpAPIGameObj->Scale(kGameObjHandle_Self, nullptr, BXVector3::sOne);
    if (gpAPIHUD != nullptr) gpAPIHUD->Wnd3DSetObj(mhWindow, mhSelf, nullptr);
}

// Takes the object out of its window and places it in the world, just in front of the target as
// seen from the controlled camera.
void HUDTarget3D::SetIn3DMode() {
    if (gpAPIGameObj == nullptr) return;
    if (gpAPIHUD != nullptr) gpAPIHUD->Wnd3DRemoveObj(mhWindow, mhSelf, nullptr);
    const GameObjHandle camera = ControlledCamera();
    if (camera == kInvalidGameObjHandle) return;
    BXVector3 side, up, forward, c;
    gpAPIGameObj->GetPos(camera, nullptr, &side, &up, &forward, &c);
    BXVector3 f = forward;
    if (f.SquaredLength() == 0.0f) f = BXVector3::sUnitZ; else f.Normalize();
    // The scale grows with the target's depth along the view direction, which offsets perspective
    // so the marker keeps about the same size on screen. A depth of 10 gives 5.71.
    const float s = (f * (mData.vPosition - c)) * 0.5714286f;
    gpAPIGameObj->Scale(kGameObjHandle_Self, nullptr, BUVector3(s, s, s));
    BXVector3 n = mData.vPosition - c;
    if (n.SquaredLength() == 0.0f) n = BXVector3::sUnitZ; else n.Normalize();
    // Pulls the marker from the target towards the camera, further for a larger scale: at 5.71 the
    // distance is 0.5 + 0.114, about 0.61.
    const BUVector3 at = mData.vPosition - n * (0.5f + s * 0.02f);
    gpAPIGameObj->SetPosAt(kGameObjHandle_Self, nullptr, &BXVector3::sUnitY, &forward, &at);
}

// Cases that break are also passed on to BaseLogic, while those that return 1 end here. The
// payload is untyped, so the sender must supply as many bytes as the case copies.
int32_t HUDTarget3D::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case GameMessages::kMsg_TargetData:
            if (data != nullptr) std::memcpy(static_cast<void*>(&mData), data, sizeof mData);
            break;
        case GameMessages::kMsg_TargetMaterials:
            if (data != nullptr) std::memcpy(mauiMaterials, data, sizeof mauiMaterials);
            InitTarget();
            break;
        case GameMessages::kMsg_TargetUpdate:
            Update();
            break;
        case GameMessages::kMsg_Activate: {
            uint8_t on = 0;
            // Without a payload the value stays 0, so the message deactivates the marker.
            if (data != nullptr) std::memcpy(&on, data, 1);
            Activate(on != 0);
            break;
        }
        case GameMessages::kMsg_TargetMaterialIndex: {
            uint8_t index = 0;
            if (data != nullptr) std::memcpy(&index, data, 1);
            // The index must stay below 3, the number of material indices received at set-up.
            // Asking for the current one again causes no swap.
            if (index != mucMaterial && index < 3) {
                if (gpAPI3dObj != nullptr) gpAPI3dObj->MaterialSwap(kGameObjHandle_Self, nullptr, 0, mauiMaterials[index]);
                mucMaterial = index;
            }
            break;
        }
        case GameMessages::kMsg_TargetSetScreenPos: {
            float xy[2] = {0.0f, 0.0f};
            if (data != nullptr) std::memcpy(xy, data, sizeof xy);
            MoveWindow(xy[0], xy[1]);
            break;
        }
        case GameMessages::kMsg_TargetSetSize: {
            // The first value is the height and the second the 3D scaling. The width follows from
            // the height: 0.25 gives 0.15 on a 400 by 240 screen. The position is kept.
            float v[2] = {0.0f, 1.0f};
            if (data != nullptr) std::memcpy(v, data, sizeof v);
            if (gpAPIHUD != nullptr && mhWindow != kInvalidHUDWndHandle) {
                BURect rect;
                gpAPIHUD->WndGetPos(mhWindow, rect);
                rect.height = v[0];
                rect.width = v[0] * TargetScreenRatio();
                gpAPIHUD->WndSetPos(mhWindow, rect);
                gpAPIHUD->Wnd3DSetScaling(mhWindow, v[1]);
            }
            break;
        }
        case GameMessages::kMsg_TargetGetScreenPos:
            // Here the payload is the output: the sender's buffer must hold two floats, and it is
            // left untouched when there is no HUD.
            if (data != nullptr && gpAPIHUD != nullptr) {
                BURect rect;
                gpAPIHUD->WndGetPos(mhWindow, rect);
                const float xy[2] = {rect.x, rect.y};
                std::memcpy(data, xy, sizeof xy);
            }
            break;
        case GameMessages::kMsg_TargetIsVisible:
            if (data != nullptr) {
                // Reports the window's visible flag and not the object's activity, so an active
                // marker hidden by Update answers 0.
                const uint8_t v = gpAPIHUD != nullptr && (gpAPIHUD->WndGetFlags(mhWindow) & kHUDWndFlag_Visible) != 0;
                std::memcpy(data, &v, 1);
            }
            return 1;
        case GameMessages::kMsg_TargetGetWindow:
            if (data != nullptr) std::memcpy(data, &mhWindow, sizeof mhWindow);
            return 1;
        case GameMessages::kMsg_TargetToHUDMode:
            SetInHUDMode();
            return 1;
        case GameMessages::kMsg_TargetTo3DMode:
            SetIn3DMode();
            return 1;
        case GameMessages::kMsg_StopAndRemove:
            if (mhWindow != 0) {
                // The hero is told while the marker still exists; the window goes next and the
                // object is killed last.
                TellHero(GameMessages::kMsg_TargetRemoved);
                if (mhWindow != kInvalidHUDWndHandle && gpAPIHUD != nullptr) gpAPIHUD->DestroyWnd(mhWindow);
                mhWindow = kInvalidHUDWndHandle;
                if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
            }
            break;
        default:
            break;
    }
    return BaseLogic::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(HUDTarget3D)
