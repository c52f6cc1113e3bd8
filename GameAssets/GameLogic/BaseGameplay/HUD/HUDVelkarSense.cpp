// The sense marks.
#include "GameAssets/GameLogic/BaseGameplay/HUD/HUDVelkarSense.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPICamera.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIGraphics.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"
#include "GameAssets/GameLogic/Main/Util/LogNames.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {
// Stands for "none" in several roles here: window and object handles, CRCs, the last alignment and
// an unknown message size.
constexpr uint32_t kVsNone = 0xFFFFFFFFu;
constexpr uint32_t kVsTextureType = 4;
// Objective types whose icon also takes the target's halo colour.
constexpr uint32_t kColoredObjectives = 1u << kObjective_Icon;

LogNames::Text VsName(GameObjHandle h) {
    return LogNames::Of(gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObjCRC(h, nullptr) : kVsNone);
}

float VsClamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
}  // namespace

// The address RegisterObjective and UnregisterObjective post to. It is valid from Init until the
// destructor, and requests made outside that time are dropped.
GameObjHandle HUDVelkarSense::smhMyHandle = kInvalidGameObjHandle;
HUDWndHandle HUDVelkarSense::smhHUDVelkarSenseBasedWnd = kInvalidHUDWndHandle;
HUDWndHandle HUDVelkarSense::smhHUDObjectiveWnd = kInvalidHUDWndHandle;
HUDWndHandle HUDVelkarSense::smhHUDObjectiveArrowWnd = kInvalidHUDWndHandle;
HUDWndHandle HUDVelkarSense::smhHUDObjectiveFXWnd = kInvalidHUDWndHandle;
bool HUDVelkarSense::smbIsLocalVelkarSense = false;
// Indexed by ucType. An entry of 0xFFFFFFFF means the type has no icon texture, so AddObjective
// leaves its icon flag off.
const uint32_t HUDVelkarSense::smuiHUDTex[2] = {kVsNone, 0xDE079379u};

// Keeping the windows lets a freed slot reuse its copies for the next objective. Only the low four
// flag bits are cleared, which is why new records set ucFlags to 0 before calling this. The
// padding is zeroed because records travel as raw bytes. kUnset in the first smoothed component
// marks the whole offset as not yet taken.
void ObjectiveArrow::Reset(bool keepWindows) {
    if (!keepWindows) hArrow = hIcon = hFX = kVsNone;
    hTarget = kVsNone;
    hFXObject = kVsNone;
    uiValue = 255;
    afOffset[0] = afOffset[1] = afOffset[2] = 0.0f;
    ucType = kObjective_None;
    std::memset(aucPad0, 0, sizeof aucPad0);
    std::memset(aucPad1, 0, sizeof aucPad1);
    ucFlags &= uint8_t(~0x0F);
    afSmoothed[0] = kUnset;
    afSmoothed[1] = afSmoothed[2] = 0.0f;
}

HUDVelkarSense::HUDVelkarSense(void* params)
    : BaseHUDElement(params, false),
      muiCount(0),
      mafArrowSize{0.0f, 0.0f},
      mafIconSize{0.0f, 0.0f},
      mafFXSize{0.0f, 0.0f},
      mfTanHalf(1.0f),
      mfCamAspect(1.0f),
      mfScreenAspect(1.0f) {
    for (uint32_t i = 0; i < kMaxObjectives; ++i) {
        maObjectives[i].ucFlags = 0;
        maObjectives[i].Reset(false);
        maLastAlign[i] = kVsNone;
    }
}

HUDVelkarSense::~HUDVelkarSense() {
    // Walks the whole array, not just the first muiCount entries, because slots freed by
    // RemoveObjective still own their window copies.
    for (ObjectiveArrow& o : maObjectives) {
        HUD::FromHandle(o.hArrow).Destroy();
        HUD::FromHandle(o.hIcon).Destroy();
        HUD::FromHandle(o.hFX).Destroy();
    }
    HUDManager::UnsetHUDElementID(kElementId);
    if (smhMyHandle == trigger::Self()) smhMyHandle = kInvalidGameObjHandle;
}

void HUDVelkarSense::Init() {
    smhMyHandle = trigger::Self();
    smhHUDVelkarSenseBasedWnd = HUD(kBaseWndCRC).GetHandle();
    smhHUDObjectiveWnd = HUD(kObjectiveWndCRC).GetHandle();
    smhHUDObjectiveArrowWnd = HUD(kArrowWndCRC).GetHandle();
    smhHUDObjectiveFXWnd = HUD(kFXWndCRC).GetHandle();
    // The sizes are taken once from the template windows. PlaceWindows multiplies these each
    // frame, so scaling never builds on an already scaled size.
    const BUVector2 arrow = HUD::FromHandle(smhHUDObjectiveArrowWnd).GetSize();
    const BUVector2 icon = HUD(kIconWndCRC).GetSize();
    const BUVector2 fx = HUD::FromHandle(smhHUDObjectiveFXWnd).GetSize();
    mafArrowSize[0] = arrow.x, mafArrowSize[1] = arrow.y;
    mafIconSize[0] = icon.x, mafIconSize[1] = icon.y;
    mafFXSize[0] = fx.x, mafFXSize[1] = fx.y;
    mhBaseWindow = smhHUDVelkarSenseBasedWnd;
    BaseHUDElement::Init();
    mbUpdateWhileVisible = 1;
    HUDManager::SetHUDElementID(kElementId, smhMyHandle, kHUDLayer_Gameplay);
}

// Only builds a record and posts it; the list changes when AddObjective handles the message, so
// the target is not yet registered when this returns. The window handles in the record stay unset,
// as the receiving slot supplies its own.
void HUDVelkarSense::RegisterObjective(GameObjHandle object, ObjectiveType_e type, uint32_t value,
                                       const BXVector3& offset, bool alwaysShow) {
    ObjectiveArrow r;
    r.ucFlags = 0;
    r.Reset(false);
    r.hTarget = object;
    r.uiValue = value;
    r.afOffset[0] = offset.x, r.afOffset[1] = offset.y, r.afOffset[2] = offset.z;
    r.ucType = type;
    if (alwaysShow) r.ucFlags |= ObjectiveArrow::kFlag_AlwaysShow;
    if (gpAPILogic != nullptr && smhMyHandle != kInvalidGameObjHandle)
        gpAPILogic->PostMessage(smhMyHandle, nullptr, kMsg_VelkarSenseAddObjective, &r, sizeof r, kPostQueue_Auto);
}

void HUDVelkarSense::UnregisterObjective(GameObjHandle object) {
    if (gpAPILogic != nullptr && smhMyHandle != kInvalidGameObjHandle)
        gpAPILogic->PostMessage(smhMyHandle, nullptr, kMsg_VelkarSenseRemoveObjective, &object, sizeof object,
                                kPostQueue_Auto);
}

// Looks only at the first muiCount slots, since those behind them are spare. Returns -1 if the
// object is not listed.
int32_t HUDVelkarSense::Find(GameObjHandle object) const {
    for (uint32_t i = 0; i < muiCount; ++i)
        if (maObjectives[i].hTarget == object) return int32_t(i);
    return -1;
}

// Fills the first spare slot. A full list ignores the request silently, while a target already
// listed is logged and keeps its existing entry.
void HUDVelkarSense::AddObjective(const ObjectiveArrow& record) {
    if (muiCount >= kMaxObjectives) return;
    const LogNames::Text name = VsName(record.hTarget);
    if (Find(record.hTarget) >= 0) {
        VK_LOG("sense",
               "F%u objective %s duplicate: HUDVelkarSense: Trying to register an object already registered. Handle = "
               "0x%08x ObjName = %s",
               trigger::Frame(), name.sz, record.hTarget, name.sz);
        return;
    }
    ObjectiveArrow& o = maObjectives[muiCount];
    // The slot's own windows are saved across the assignment, because the record would overwrite
    // them with unset handles. After three adds and one removal, slot 2 still has its copies and
    // the next objective takes them over; copies are made only for a slot without any.
    const uint32_t windows[3] = {o.hArrow, o.hIcon, o.hFX};
    o = record;
    o.hArrow = windows[0], o.hIcon = windows[1], o.hFX = windows[2];
    // Has to match the windows hidden below: with the flag left set, ShowTarget would take the
    // mark for shown and return early.
    o.ucFlags &= uint8_t(~ObjectiveArrow::kFlag_Shown);
    const HUD parent = HUD::FromHandle(smhHUDObjectiveWnd);
    if (o.hArrow == kVsNone) o.hArrow = HUDUtil::CopyWnd(smhHUDObjectiveArrowWnd, parent.GetHandle());
    if (o.hIcon == kVsNone && gpAPIHUD != nullptr)
        o.hIcon = HUDUtil::CopyWnd(gpAPIHUD->FindHUDWndFromCRC(kIconWndCRC), parent.GetHandle());
    if (o.hFX == kVsNone) o.hFX = HUDUtil::CopyWnd(smhHUDObjectiveFXWnd, parent.GetHandle());
    HUD::FromHandle(o.hArrow).SetVisible(false);
    HUD::FromHandle(o.hIcon).SetVisible(false);
    HUD::FromHandle(o.hFX).SetVisible(false);
    // Types beyond the table get no texture instead of reading past its end.
    const uint32_t tex = o.ucType < 2 ? smuiHUDTex[o.ucType] : kVsNone;
    const ResourceHandle texture =
        tex != kVsNone && gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(kVsTextureType, tex) : kVsNone;
    if (tex != kVsNone) {
        HUD::FromHandle(o.hIcon).SetTexture(texture);
        o.ucFlags |= ObjectiveArrow::kFlag_Icon;
    } else {
        o.ucFlags &= uint8_t(~ObjectiveArrow::kFlag_Icon);
    }
    o.ucFlags &= uint8_t(~ObjectiveArrow::kFlag_FX);
    // No alignment yet, so the first placement counts as a change and is logged.
    maLastAlign[muiCount] = kVsNone;
    ++muiCount;
    VK_LOG("sense", "F%u objective %s add: HUDVelkarSense: Registering handle 0x%08x named %s", trigger::Frame(),
           name.sz, record.hTarget, name.sz);
}

void HUDVelkarSense::RemoveObjective(GameObjHandle object) {
    const int32_t i = Find(object);
    const LogNames::Text name = VsName(object);
    if (i < 0) {
        if (gpAPIGameObj == nullptr || gpAPIGameObj->IsKilled(object, nullptr))
            VK_LOG("sense",
                   "F%u objective %s unknown: HUDVelkarSense: Trying to unregister an non-registered and invalid "
                   "object. Handle = 0x%08x",
                   trigger::Frame(), name.sz, object);
        else
            VK_LOG("sense",
                   "F%u objective %s unknown: HUDVelkarSense: Trying to unregister an non-registered object. Handle = "
                   "0x%08x ObjName = %s",
                   trigger::Frame(), name.sz, object, name.sz);
        return;
    }
    // Hides the windows first, because they go with the record into the spare slot.
    ShowTarget(maObjectives[i], false);
    const uint32_t last = muiCount - 1;
    // Swaps with the last entry so the active ones stay contiguous. With 4 entries, removing index
    // 1 moves entry 3 to index 1, parks the removed one at index 3 and leaves a count of 3.
    // Swapping rather than overwriting keeps each window copy in exactly one slot. The order of
    // objectives is not preserved, so an index must not be held across a removal.
    const ObjectiveArrow removed = maObjectives[i];
    maObjectives[i] = maObjectives[last];
    maLastAlign[i] = maLastAlign[last];
    maObjectives[last] = removed;
    maObjectives[last].Reset(true);
    maLastAlign[last] = kVsNone;
    --muiCount;
    // Uses the copy taken before the swap, as Reset has already cleared the handle in the slot.
    if (removed.hFXObject != kVsNone && gpAPIGameObj != nullptr) gpAPIGameObj->Kill(removed.hFXObject, nullptr);
    VK_LOG("sense", "F%u objective %s remove", trigger::Frame(), name.sz);
}

// Acts only on a change, so it can be called every frame. Showing respects the icon flag, but
// hiding covers the icon in either case.
void HUDVelkarSense::ShowTarget(ObjectiveArrow& o, bool show) {
    const bool shown = (o.ucFlags & ObjectiveArrow::kFlag_Shown) != 0;
    if (show == shown) return;
    HUD::FromHandle(o.hArrow).SetVisible(show);
    if ((o.ucFlags & ObjectiveArrow::kFlag_Icon) != 0 || !show) HUD::FromHandle(o.hIcon).SetVisible(show);
    if (show) o.ucFlags |= ObjectiveArrow::kFlag_Shown;
    else o.ucFlags &= uint8_t(~ObjectiveArrow::kFlag_Shown);
}

// Falls linearly with distance: 1 at 20 units, 0.5 at 80 and 0 at 140, before the limits are
// applied.
float HUDVelkarSense::ScaleForDistance(float distance) {
    return VsClamp(1.0f - (distance - 20.0f) * (1.0f / 120.0f), skfMinScale, skfMaxScale);
}

// Moves the stored offset toward the wanted one. The first call after a reset takes the wanted
// value at once, so a new mark does not drift in from zero.
void HUDVelkarSense::SmoothBSphereOffset(float dt, const BXVector3& wanted, float smoothed[3]) {
    if (smoothed[0] == ObjectiveArrow::kUnset) {
        smoothed[0] = wanted.x, smoothed[1] = wanted.y, smoothed[2] = wanted.z;
        return;
    }
    const BXVector3 diff = wanted - BXVector3(smoothed[0], smoothed[1], smoothed[2]);
    const float d2 = diff.SquaredLength();
    // Closer than 0.001 units counts as arrived, which also keeps the division by distance below
    // away from zero.
    if (d2 < 0.000001f) return;
    const float distance = std::sqrt(d2);
    // Picks the fast rate when closing the gap within this frame would need more than 1 unit per
    // second. With dt 0.02, a gap of 0.05 gives 2.5 and rate 5, while a gap of 0.01 gives 0.5 and
    // rate 0.2. A dt of 0 takes the slow rate without dividing.
    const float rate = dt > 0.0f && distance / dt > 1.0f ? 5.0f : 0.2f;
    const float step = MathUtil::DoProportionalInterpolation(rate, 0.0f, distance, dt) / distance;
    smoothed[0] += diff.x * step, smoothed[1] += diff.y * step, smoothed[2] += diff.z * step;
}

// Maps a camera-relative point to screen fractions around the centre, with y growing downward and
// 0.5 at the screen's border. With tanHalf and cameraAspect 1, a point 2 right, 1 up and 4 ahead
// gives x 0.25 and y -0.125. Returns false when the mark should not be drawn.
bool HUDVelkarSense::Project(const BXVector3& rel, const BXVector3 axes[3], float tanHalf, float cameraAspect,
                             float screenAspect, uint8_t type, Placement& out) {
    float depth = rel * axes[2];
    // The absolute value keeps left and right unmirrored for points behind the camera, where depth
    // is negative.
    const float span = std::fabs(tanHalf * depth);
    float x = span > 0.0f ? (rel * axes[0]) / (cameraAspect * span) * 0.5f : 0.0f;
    float y = span > 0.0f ? (rel * axes[1]) / span * -0.5f : 0.0f;
    // 0.16 is 0.4 squared: points behind the camera or more than 0.4 from the centre become edge
    // marks. The example above has a squared length of about 0.078 and stays inside.
    if (depth < 0.0f || x * x + y * y > 0.16f) {
        if (depth < 0.0f) {
            depth = 0.0f;
            if (y != 0.0f && screenAspect > std::fabs(x / y)) {
                x = x < 0.0f ? -screenAspect : screenAspect;
                y = y < 0.0f ? -1.0f : 1.0f;
            }
        }
        const float length = std::sqrt(x * x + y * y);
        float angle = 0.0f;
        if (length > 0.0f) {
            // Keeps the direction but puts the mark on the circle of radius 0.4. With zero length
            // there is no direction, so the mark stays at the centre with angle 0.
            x *= 0.4f / length;
            y *= 0.4f / length;
            // Multiplying by 2.5 undoes the 0.4 radius and leaves the cosine of the angle from
            // straight down. The clamp stops rounding from pushing acos out of its domain. A mark
            // at the bottom gets 0, one at the top pi, and one at the right minus pi/2.
            angle = std::acos(VsClamp(2.5f * y, -1.0f, 1.0f));
            if (x > 0.0f) angle = -angle;
        }
        out = {x, y, angle, kAlign_Edge};
        return true;
    }
    // Inside the circle only this type gets a mark; for other types the false result makes
    // UpdateVisual hide them.
    if (type != kObjective_Icon) return false;
    out = {x, y, 0.0f, kAlign_Above};
    return true;
}

// Returns false without moving the windows when Project finds nothing to draw.
bool HUDVelkarSense::ComputeIconPosition(ObjectiveArrow& o, const BXVector3& hero, const BXVector3& target, float dt) {
    BXVector3 p = target + BXVector3(o.afOffset[0], o.afOffset[1], o.afOffset[2]);
    if (gpAPI3dObj != nullptr) {
        BUVector3 centre{};
        float radius = 0.0f;
        gpAPI3dObj->GetBSphere(o.hTarget, nullptr, &centre, &radius);
        // Aims near the top of the bounding sphere: a radius of 2 raises the point 1.8 above its
        // centre. Smoothing the offset from the target's position, not the world point, evens out
        // changes in the sphere without making the mark lag behind a moving target.
        const BXVector3 wanted = BXVector3(centre) + BXVector3(0.0f, 0.9f * radius, 0.0f) - target;
        SmoothBSphereOffset(dt, wanted, o.afSmoothed);
        p += BXVector3(o.afSmoothed[0], o.afSmoothed[1], o.afSmoothed[2]);
    }
    Placement at{};
    if (!Project(p - mCamPos, mCamAxes, mfTanHalf, mfCamAspect, mfScreenAspect, o.ucType, at)) return false;
    // Measured from the hero, so moving the camera alone does not resize the mark.
    const float scale = ScaleForDistance((target - hero).Length());
    // Shifts the origin from the screen's centre to its corner, as the windows are placed in 0 to
    // 1 coordinates.
    const float sx = at.x + 0.5f, sy = at.y + 0.5f;
    PlaceWindows(o, sx, sy, scale, at.angle, at.alignment);
    // Pointer arithmetic, so `o` must be an element of maObjectives and not a copy.
    const uint32_t index = uint32_t(&o - maObjectives);
    if (maLastAlign[index] != at.alignment) {
        maLastAlign[index] = at.alignment;
        VK_LOG("sense", "F%u objective %s at %.3f %.3f %s scale %.3f", trigger::Frame(), VsName(o.hTarget).sz, sx, sy,
               at.alignment == kAlign_Edge ? "edge" : "above", scale);
    }
    return true;
}

void HUDVelkarSense::PlaceWindows(const ObjectiveArrow& o, float x, float y, float scale, float angle, uint32_t alignment) {
    const HUD arrow = HUD::FromHandle(o.hArrow), icon = HUD::FromHandle(o.hIcon), fx = HUD::FromHandle(o.hFX);
    const float aw = mafArrowSize[0] * scale, ah = mafArrowSize[1] * scale;
    const float iw = mafIconSize[0] * scale, ih = mafIconSize[1] * scale;
    const float fw = mafFXSize[0] * scale, fh = mafFXSize[1] * scale;
    if (alignment == kAlign_Edge) {
        // The arrow's top edge sits on the point and is centred across it, while the icon is
        // centred on the point itself.
        arrow.SetSizeAndPos(BURect(x - aw * 0.5f, y, aw, ah));
        arrow.SetRotation(angle);
        icon.SetSizeAndPos(BURect(x - iw * 0.5f, y - ih * 0.5f, iw, ih));
        fx.SetSizeAndPos(BURect(x - fw * 0.5f, y - ih * 0.5f, fw, fh));
    } else {
        // The arrow's bottom edge rests on the point and the icon is centred on the arrow's top
        // edge: with y 0.5 and a height of 0.1, the arrow spans 0.4 to 0.5 and the icon is centred
        // at 0.4. The rotation is set back to 0 because the mark may have been at the edge before.
        arrow.SetSizeAndPos(BURect(x - aw * 0.5f, y - ah, aw, ah));
        arrow.SetRotation(0.0f);
        const float top = y - ah;
        icon.SetSizeAndPos(BURect(x - iw * 0.5f, top - ih * 0.5f, iw, ih));
        fx.SetSizeAndPos(BURect(x - fw * 0.5f, top - fh * 0.5f, fw, fh));
    }
}

// Reads the camera and hero once into members that ComputeIconPosition uses for each objective,
// then shows, places and colours the marks or hides them.
void HUDVelkarSense::UpdateVisual(float dt) {
    if (gpAPIGameObj == nullptr) return;
    BUVector3 hx{}, hy{}, hz{}, hero{};
    gpAPIGameObj->GetPos(PlayerData::GetObjControlled(), nullptr, &hx, &hy, &hz, &hero);
    const GameObjHandle lens = PlayerData::GetCameraLenseID(PlayerData::kControlledHero);
    BUVector3 cx{1, 0, 0}, cy{0, 1, 0}, cz{0, 0, 1}, cp{};
    float fov = 1.0f, near = 0.0f;
    mfCamAspect = 1.0f;
    if (lens != kInvalidGameObjHandle) {
        gpAPIGameObj->GetPos(lens, nullptr, &cx, &cy, &cz, &cp);
        if (gpAPICamera != nullptr) {
            fov = gpAPICamera->GetFOVAngle(lens, nullptr);
            mfCamAspect = gpAPICamera->GetAspectRatio(lens, nullptr);
            near = gpAPICamera->GetNearClipping(lens, nullptr);
        }
    }
    // Also catches NaN; Project divides by this value.
    if (!(mfCamAspect > 0.0f)) mfCamAspect = 1.0f;
    mfScreenAspect = gpAPIGraphics != nullptr ? gpAPIGraphics->GetAspectRatio(kScreen_Upper) : 1.0f;
    mfTanHalf = std::tan(fov * 0.5f);
    mCamAxes[0] = BXVector3(cx), mCamAxes[1] = BXVector3(cy), mCamAxes[2] = BXVector3(cz);
    // Moves the viewpoint forward to the near plane, so points between the camera and that plane
    // get a negative depth and are treated as behind it.
    mCamPos = BXVector3(cp) + mCamAxes[2] * (near > 0.0f ? near : 0.0f);
    const uint32_t sectionPkg = GameManager::smhSectionLevelControl != kInvalidGameObjHandle
                                    ? gpAPIGameObj->GetPackage(GameManager::smhSectionLevelControl, nullptr)
                                    : kVsNone;
    const uint32_t mainPkg = GameManager::smhMainLevelControl != kInvalidGameObjHandle
                                 ? gpAPIGameObj->GetPackage(GameManager::smhMainLevelControl, nullptr)
                                 : kVsNone;
    for (uint32_t i = 0; i < muiCount; ++i) {
        ObjectiveArrow& o = maObjectives[i];
        // The tests narrow step by step, and the halo and position are only fetched for a target
        // that is still a candidate.
        bool visible = !gpAPIGameObj->IsKilled(o.hTarget, nullptr) && gpAPIGameObj->IsActive(o.hTarget, nullptr);
        HaloParams halo;
        if (visible && gpAPI3dObj != nullptr) gpAPI3dObj->HaloParamsGet(o.hTarget, nullptr, halo);
        // The halo value also becomes the fourth colour component below; at 0 or less the mark is
        // hidden outright.
        if (visible && halo.fValue <= 0.0f) visible = false;
        // In local mode a target has to belong to the package of the section or main level control
        // object, unless it was registered with alwaysShow.
        if (visible && smbIsLocalVelkarSense && (o.ucFlags & ObjectiveArrow::kFlag_AlwaysShow) == 0) {
            const uint32_t pkg = gpAPIGameObj->GetPackage(o.hTarget, nullptr);
            visible = pkg == sectionPkg || pkg == mainPkg;
        }
        BUVector3 tx{}, ty{}, tz{}, target{};
        if (visible) gpAPIGameObj->GetPos(o.hTarget, nullptr, &tx, &ty, &tz, &target);
        if (visible && ComputeIconPosition(o, BXVector3(hero), BXVector3(target), dt)) {
            ShowTarget(o, true);
            const BUVector4 colour(halo.afColour[0], halo.afColour[1], halo.afColour[2], halo.fValue);
            const BUVector4 colours[4] = {colour, colour, colour, colour};
            HUD::FromHandle(o.hArrow).SetColors(colours);
            if ((kColoredObjectives & (1u << o.ucType)) != 0) HUD::FromHandle(o.hIcon).SetColors(colours);
        } else {
            // Logs the change only: both conditions are cleared just below, so a target that stays
            // hidden is not logged each frame.
            if ((o.ucFlags & ObjectiveArrow::kFlag_Shown) != 0 || maLastAlign[i] != kVsNone)
                VK_LOG("sense", "F%u objective %s hidden", trigger::Frame(), VsName(o.hTarget).sz);
            ShowTarget(o, false);
            maLastAlign[i] = kVsNone;
        }
    }
}

void HUDVelkarSense::OnVisible() { HUD::FromHandle(smhHUDObjectiveWnd).SetFlag(kHUDWndFlag_Visible); }

// Clears the visible flag on the parent of the copies and also resets each mark, so that the Shown
// flags agree with the windows and the next placement is logged again.
void HUDVelkarSense::EndDisappear() {
    HUD::FromHandle(smhHUDObjectiveWnd).ClearFlag(kHUDWndFlag_Visible);
    for (uint32_t i = 0; i < muiCount; ++i) {
        ShowTarget(maObjectives[i], false);
        maLastAlign[i] = kVsNone;
    }
}

// Posts a message to itself instead of doing the work here, so the marks are placed when the queue
// delivers it. The frame time is not passed along; the handler reads the unscaled delta itself.
void HUDVelkarSense::Update(float) {
    if (gpAPILogic != nullptr) gpAPILogic->PostMessageLight(trigger::Self(), nullptr, kMsg_VelkarSenseUpdate, nullptr, kPostQueue_Auto);
}

int32_t HUDVelkarSense::HandleMessage(uint32_t message, void* data) {
    // Without a logic interface the size is unknown and the checks below accept the payload if it
    // isn't null.
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : kVsNone;
    switch (message) {
    case kMsg_VelkarSenseAddObjective:
        if (data != nullptr && (size == kVsNone || size >= sizeof(ObjectiveArrow))) {
            ObjectiveArrow r;
            std::memcpy(&r, data, sizeof r);
            AddObjective(r);
        }
        break;
    case kMsg_VelkarSenseRemoveObjective:
        if (data != nullptr && (size == kVsNone || size >= 4)) {
            GameObjHandle h;
            std::memcpy(&h, data, sizeof h);
            RemoveObjective(h);
        }
        break;
    case kMsg_VelkarSenseUpdate:
        UpdateVisual(gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_Unscaled) : 0.0f);
        break;
    case kMsg_VelkarSenseResetOffset:
        if (data != nullptr && (size == kVsNone || size >= 4)) {
            GameObjHandle h;
            std::memcpy(&h, data, sizeof h);
            const int32_t i = Find(h);
            // Makes the next frame take the wanted offset at once instead of gliding to it. An
            // unlisted object is ignored.
            if (i >= 0) maObjectives[i].afSmoothed[0] = ObjectiveArrow::kUnset;
        }
        break;
    default:
        break;
    }
    // Messages handled above are passed on as well, so the result is always the base class's
    // answer.
    return BaseHUDElement::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(HUDVelkarSense)
