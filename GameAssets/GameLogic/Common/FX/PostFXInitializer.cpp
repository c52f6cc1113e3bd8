// A level's post effects, lens overrides and shadow-map settings pushed onto a camera.
#include "GameAssets/GameLogic/Common/FX/PostFXInitializer.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "BaseUtils/Math/BUBox.h"
#include "BaseUtils/Math/BUVector4.h"
#include "Engine/GameLogic/GLAPICamera.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIGraphics.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Common/Misc/PostFXManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/CamPropertiesManager.h"
#include "GameAssets/GameLogic/Main/Util/DataUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Copies a level object's parameter block onto a camera: one logic class sets post effects, lens
// overrides and the light-shaft colour, the other the shadow map and its scene box. Both remember
// the camera they were given by message or trigger action, so a later parameter change can be
// reapplied to it. The steps read the block again by byte offset on every apply, so no parameter
// is cached. A zero switch clears fog, bloom, halo, the shadow map or the scene box, while the
// light shaft is then left as it was.
GameObjHandle ShadowMapInitializer::smhCurrentInitializer = kInvalidGameObjHandle;

namespace {

constexpr uint32_t kMsgParamsChanged = 18;
constexpr uint32_t kCameraObjType = 261;
constexpr float kDegrees = 0.017453292f;
constexpr float kTimeEpsilon = 0.000001f;

uint32_t InitFrame() { return gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0; }

// Copies the 32-bit word out bytewise, so the record needs no particular alignment. Word 1 is the
// action id and word 3 the camera name CRC; index 3 reads bytes 12 to 15. Callers test pAction for
// null first.
uint32_t ActionWordAt(const DoActionData* data, uint32_t index) {
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(data->pAction) + 4 * index, 4);
    return v;
}

GameObjHandle FindCamera(uint32_t crc) {
    return gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(kCameraObjType, crc) : kInvalidGameObjHandle;
}

// A lens override: a positive, finite value is set at the priority; anything else removes it.
void OverrideOrClear(GameObjHandle lens, CamProperties_e property, float value) {
    // The finite test is needed besides the sign test because positive infinity would pass the
    // latter.
    if (std::isfinite(value) && value > 0.0f) {
        CamPropertiesManager::SetPropertyValue(lens, property, value, PostFXInitializer::kCameraPriority, 0.0f, 0.0f, FLT_MAX);
    } else {
        CamPropertiesManager::ClearPropertyValue(lens, property, PostFXInitializer::kCameraPriority);
    }
}

}  // namespace

// ---- PostFXInitializer -----------------------------------------------------------------------

PostFXInitializer::PostFXInitializer(void* paramData) : BaseLogic(0, paramData), mhLens(kInvalidGameObjHandle) {}

// Ends by switching the object off. The class registers no state functions (0 states go to
// BaseLogic) and does its work from HandleMessage and HandleAction.
void PostFXInitializer::Init() {
    BaseLogic::Init();
    mhLens = kInvalidGameObjHandle;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
}

// Master switch of the block. It also holds the null check of gpAPILogic, which the Init steps
// dereference unchecked, so they must run only after this returned true.
bool PostFXInitializer::Enabled() const {
    return ParamFields(gpAPILogic != nullptr ? gpAPILogic->GetLogicInitArgs(kGameObjHandle_Self, nullptr) : nullptr).U32(268) != 0;
}

void PostFXInitializer::InitAllPostFx(GameObjHandle lens, const float* time) {
    // Stored before the Enabled test, so a disabled object still knows its lens when a later
    // message enables or refreshes it.
    mhLens = lens;
    if (!Enabled()) return;
    const ParamFields block(gpAPILogic->GetLogicInitArgs(kGameObjHandle_Self, nullptr));
    // Only fog, bloom and halo blend over this time; the three steps after them take none.
    const float t = time != nullptr ? *time : block.F32(308);
    InitFOG(t);
    InitBloom(t);
    InitHalo(t);
    InitFarClipDistance();
    InitFOV();
    InitLightShaft();
}

// Refreshes one effect without touching the field of view, which only InitAllPostFx sets. A type
// that matches none of the three still renews the far clip and the light shaft.
void PostFXInitializer::InitPostFx(uint32_t type, GameObjHandle lens, const float* time) {
    mhLens = lens;
    if (!Enabled()) return;
    const ParamFields block(gpAPILogic->GetLogicInitArgs(kGameObjHandle_Self, nullptr));
    const float t = time != nullptr ? *time : block.F32(308);
    if (type == PostFXManager::kFX_Fog) InitFOG(t);
    if (type == PostFXManager::kFX_HDR) InitBloom(t);
    if (type == PostFXManager::kFX_Halo) InitHalo(t);
    InitFarClipDistance();
    InitLightShaft();
}

void PostFXInitializer::InitFOG(float time) {
    const ParamFields block(gpAPILogic->GetLogicInitArgs(kGameObjHandle_Self, nullptr));
    if (block.U32(56) == 0) {
        PostFXManager::ClearFog(mhLens, 0, false, 0.0f);
        return;
    }
    // The values follow the member order of PostFx_Fog, not the order in the block, so offset 96
    // comes first. The gamma is a constant of PostFXManager and not a level parameter.
    PostFx_Fog fog{{block.F32(96), block.F32(20), block.F32(76), block.F32(80), block.F32(84), block.F32(88)},
                   block.U32(36) != 0, PostFXManager::kFogGamma};
    PostFXManager::SetupFog(mhLens, fog, 0, time);
}

void PostFXInitializer::InitBloom(float time) {
    const ParamFields block(gpAPILogic->GetLogicInitArgs(kGameObjHandle_Self, nullptr));
    if (block.U32(240) == 0) {
        PostFXManager::ClearHDR(mhLens, 0, false, 0.0f);
        return;
    }
    PostFXManager::SetupHDR(mhLens, {block.F32(68)}, 0, time);
}

void PostFXInitializer::InitHalo(float time) {
    const ParamFields block(gpAPILogic->GetLogicInitArgs(kGameObjHandle_Self, nullptr));
    if (block.U32(248) == 0) {
        PostFXManager::ClearHalo(mhLens, 0, false, 0.0f);
        return;
    }
    // The cast keeps the low 8 bits of the word, so a block value of 256 would arrive as 0.
    PostFXManager::SetupHalo(mhLens, {block.F32(252), block.F32(256), uint8_t(block.U32(356))}, 0, time);
}

void PostFXInitializer::InitFarClipDistance() {
    const ParamFields block(gpAPILogic->GetLogicInitArgs(kGameObjHandle_Self, nullptr));
    OverrideOrClear(mhLens, kCamProperty_Far, block.F32(324));
}

void PostFXInitializer::InitFOV() {
    const ParamFields block(gpAPILogic->GetLogicInitArgs(kGameObjHandle_Self, nullptr));
    // The block holds degrees and the property takes radians: 60 becomes about 1.047. Zero stays
    // zero, so it still removes the override.
    OverrideOrClear(mhLens, kCamProperty_FOV, block.F32(360) * kDegrees);
}

void PostFXInitializer::InitLightShaft() {
    const ParamFields block(gpAPILogic->GetLogicInitArgs(kGameObjHandle_Self, nullptr));
    // A zero switch returns without a call, so a colour set earlier stays. The setter takes no
    // lens, so the colour is not tied to mhLens.
    if (block.U32(348) == 0 || gpAPIGraphics == nullptr) return;
    gpAPIGraphics->SetLightShaftColor(BUVector4(block.F32(332), block.F32(336), block.F32(340), block.F32(344)));
}

int32_t PostFXInitializer::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_InitAllOnLens && data != nullptr) {
        GameObjHandle lens;
        float time;
        std::memcpy(&lens, data, 4);
        std::memcpy(&time, static_cast<const uint8_t*>(data) + 4, 4);
        // A null time selects the block's default. -1 or NaN does so, while -0.0000005 lies within
        // the epsilon and is still passed on as a given time.
        InitAllPostFx(lens, time < -kTimeEpsilon || !std::isfinite(time) ? nullptr : &time);
    } else if (message == kMsg_InitAllWithTime && data != nullptr) {
        float time;
        std::memcpy(&time, data, 4);
        InitAllPostFx(mhLens, &time);
    } else if (message == kMsg_InitOne && data != nullptr) {
        InitOneMsg m;
        std::memcpy(&m, data, sizeof m);
        // fTime counts only when ucHasTime is set. The pointer refers to the local copy, which
        // outlives the call.
        InitPostFx(m.ucType, mhLens, m.ucHasTime != 0 ? &m.fTime : nullptr);
    } else if (message == kMsgParamsChanged) {
        InitAllPostFx(mhLens, nullptr);
    }
    // Handled messages go on to the base class too, and its result is what the sender gets.
    return BaseLogic::HandleMessage(message, data);
}

int32_t PostFXInitializer::HandleAction(DoActionData* data) {
    if (data == nullptr || data->pAction == nullptr) return 0;
    const uint32_t action = ActionWordAt(data, 1);
    if (action == kAction_InitOnCamera) {
        const GameObjHandle camera = FindCamera(ActionWordAt(data, 3));
        if (camera != kInvalidGameObjHandle) InitAllPostFx(camera, nullptr);
        // The action counts as handled even when no camera has that name; the stored lens then
        // stays unchanged.
        return 1;
    }
    if (action == kAction_ClearFov) {
        if (FindCamera(ActionWordAt(data, 3)) != kInvalidGameObjHandle) {
            CamPropertiesManager::ClearPropertyValue(mhLens, kCamProperty_FOV, kCameraPriority);
        }
        return 1;
    }
    return 0;
}

GL_LOGIC_FACTORY(PostFXInitializer)

// ---- ShadowMapInitializer --------------------------------------------------------------------

ShadowMapInitializer::ShadowMapInitializer(void* paramData) : BaseLogic(0, paramData), mhCamera(kInvalidGameObjHandle) {}

void ShadowMapInitializer::Init() {
    BaseLogic::Init();
    mhCamera = kInvalidGameObjHandle;
}

// Applies the block to a camera and remembers it for parameter changes. The early return covers
// both helpers, which use gpAPILogic without a check. The object becomes the current initializer
// even if its block switches the shadow map off.
void ShadowMapInitializer::ApplyShadowMap(GameObjHandle camera) {
    mhCamera = camera;
    if (gpAPILogic == nullptr || gpAPILogic->GetLogicInitArgs(kGameObjHandle_Self, nullptr) == nullptr) return;
    if (gpAPIGameObj != nullptr) smhCurrentInitializer = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    InitShadowMap();
    InitShadowMapSceneBox();
}

void ShadowMapInitializer::InitShadowMap() {
    const ParamFields block(gpAPILogic->GetLogicInitArgs(kGameObjHandle_Self, nullptr));
    if (gpAPICamera == nullptr) return;
    if (block.U32(28) == 0) {
        // Null parameters stand for no shadow map on this camera.
        gpAPICamera->ShadowMapSetParams(mhCamera, nullptr, nullptr);
        platform::Log("postfx", "F%u shadow map off", InitFrame());
        return;
    }
    ShadowMapParams p;
    p.uiSplitCount = block.U32(48, p.uiSplitCount);
    // Zero splits leave the camera's present settings alone, unlike the switch above, which turns
    // them off.
    if (p.uiSplitCount < 1) return;
    p.fMaxDistance = block.F32(68, p.fMaxDistance);
    // Needs fMaxDistance read first, since the distance is held at least 0.1 below it: with a
    // maximum of 50, a block value of 80 becomes 49.9.
    p.fDistance = std::fmin(block.F32(40, p.fDistance), p.fMaxDistance - 0.1f);
    p.fBias = block.F32(32, p.fBias);
    p.fFilter = block.F32(24, p.fFilter);
    p.fFadeRange = block.F32(44, p.fFadeRange);
    p.ucEnabled = 1;
    // Block offsets of each split's end and start, paired by index; they are not in ascending
    // order, so split 0 uses 52 and 36.
    const uint32_t ends[4] = {52, 20, 12, 16};
    const uint32_t starts[4] = {36, 60, 56, 108};
    for (int i = 0; i < 4; ++i) {
        ShadowMapSplit& s = p.aSplits[i];
        s.fEnd = block.F32(ends[i], s.fEnd);
        // The end is read first because it limits the start: end 20 with start 25 gives 19.9. All
        // four splits are filled whatever the split count.
        s.fStart = std::fmin(block.F32(starts[i], s.fStart), s.fEnd - 0.1f);
    }
    p.ucFlag = block.U32(64) != 0 ? 1 : 0;
    p.fStrength = block.F32(72, p.fStrength);
    p.fBlend = block.F32(76, p.fBlend);
    gpAPICamera->ShadowMapSetParams(mhCamera, nullptr, &p);
    platform::Log("postfx", "F%u shadow map %u splits", InitFrame(), p.uiSplitCount);
}

// Runs after InitShadowMap whatever that did, under its own switch. The box goes to the graphics
// API without a camera, so it is not bound to mhCamera.
void ShadowMapInitializer::InitShadowMapSceneBox() {
    const ParamFields block(gpAPILogic->GetLogicInitArgs(kGameObjHandle_Self, nullptr));
    if (gpAPIGraphics == nullptr) return;
    if (block.U32(80) == 0) {
        gpAPIGraphics->SetShadowMapSceneBox(nullptr);
        return;
    }
    BUBox box;
    box.vCentre = BUVector3(block.F32(84), block.F32(88), block.F32(92));
    box.vHalf = BUVector3(block.F32(96), block.F32(100), block.F32(104));
    gpAPIGraphics->SetShadowMapSceneBox(&box);
}

int32_t ShadowMapInitializer::HandleMessage(uint32_t message, void* data) {
    if (message == kMsgParamsChanged) {
        ApplyShadowMap(mhCamera);
    } else if (message == kMsg_ApplyOnCamera && data != nullptr) {
        GameObjHandle camera;
        std::memcpy(&camera, data, 4);
        ApplyShadowMap(camera);
    }
    return BaseLogic::HandleMessage(message, data);
}

int32_t ShadowMapInitializer::HandleAction(DoActionData* data) {
    if (data == nullptr || data->pAction == nullptr) return 0;
    // Unlike PostFXInitializer, actions it does not know go to the base class.
    if (ActionWordAt(data, 1) != kAction_Apply) return BaseLogic::HandleAction(data);
    const GameObjHandle camera = FindCamera(ActionWordAt(data, 3));
    if (camera != kInvalidGameObjHandle) ApplyShadowMap(camera);
    return 1;
}

GL_LOGIC_FACTORY(ShadowMapInitializer)
