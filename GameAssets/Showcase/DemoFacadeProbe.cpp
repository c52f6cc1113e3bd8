// The demo facade probe: game code that reaches the engine through the facade tables only.
#include "GameAssets/Showcase/DemoFacadeProbe.h"

#include <cstdio>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPICamera.h"
#include "Engine/GameLogic/GLAPICutscene.h"
#include "Engine/GameLogic/GLAPIDebug.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGraphics.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLAPISoftBody.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "Engine/Resources/CMResourceTypes.h"
#include "GameAssets/Showcase/MainLogicClasses.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

GL_LOGIC_FACTORY(DemoFacadeProbe)

namespace {

// Turn per engine frame: one degree.
constexpr float kTurnStep = 6.2831853f / 360.0f;
// Group-mask bit the probe gives the lanterns it found.
constexpr uint32_t kLanternBit = 0x00010000u;
// The HUD windows: the text line at the bottom of the upper screen, the marker a small window
// standing on the projected point above the head (fractions of the screen).
constexpr float kMarkerWidth = 0.05f, kMarkerHeight = 0.08f;
constexpr float kAboveHead = 0.15f;  // world units above the head bone
constexpr uint32_t kNoBone = 255;
constexpr GameLogicTargets_e kDevelopmentTarget = GameLogicTargets_e(0);
// The throw: up and across the courtyard, away from the camera, per unit of the crate's mass.
const BUVector3 kThrowVelocity(-2.5f, 5.0f, 1.0f);
// The ground ray goes straight down from the crate's centre (the crate is no environment, so the
// ray meets the ground under it): its fraction times this length is the centre's height.
constexpr float kRayLength = 4.0f;
// The faded object's opacity at the end of the fade: gone.
constexpr float kFadedOpacity = 0.0f;
// The lower screen's clear colour and the recoloured material's colour.
const BUVector4 kLowerClear(0.10f, 0.30f, 0.45f, 1.0f);
const BUVector4 kMaterialTint(1.0f, 0.3f, 0.3f, 1.0f);
// The rope: its length when hung level, the most particles read back, and its web line.
constexpr float kRopeLength = 1.5f;
constexpr uint32_t kRopeMaxParticles = 16;
constexpr float kRopeWidth = 0.06f;
// Where the rope hangs beside the lamp: clear of the score panel in the view.
const BUVector3 kRopeHook(1.0f, 0.0f, 0.0f);
const BUVector4 kRopeColour(1.0f, 0.85f, 0.3f, 1.0f);

}  // namespace

DemoFacadeProbe::DemoFacadeProbe(void* paramData) : BaseObject(1, paramData, false) {
    if (paramData != nullptr) {
        const auto* bytes = static_cast<const uint8_t*>(paramData);
        uint32_t size;
        std::memcpy(&size, bytes, 4);
        if (size >= kParamSize) {
            std::memcpy(&muiTurnCRC, bytes + 4, 4);
            std::memcpy(&muiSpareCRC, bytes + 8, 4);
            std::memcpy(&mfLanternRadius, bytes + 12, 4);
        }
        if (size >= kParamSizeHud) {
            std::memcpy(&muiWalkerCRC, bytes + 16, 4);
            std::memcpy(&muiHeadCRC, bytes + 20, 4);
            std::memcpy(&muiStyleCRC, bytes + 24, 4);
        }
        if (size >= kParamSizeScene) {
            std::memcpy(&muiCrateCRC, bytes + 28, 4);
            std::memcpy(&muiFadeCRC, bytes + 32, 4);
            std::memcpy(&muiColourCRC, bytes + 36, 4);
            std::memcpy(&muiShadowCRC, bytes + 40, 4);
        }
        if (size >= kParamSizeRope) std::memcpy(&muiRopeAnchorCRC, bytes + 44, 4);
    }
    SetStateFn(0, UpdateFn(&DemoFacadeProbe::Update), nullptr, nullptr);
    SetNextState(0);
}

// The run's summary goes to the debug drive; closing pads it with spaces to whole words.
DemoFacadeProbe::~DemoFacadeProbe() {
    if (mbMasked && gpAPIInput != nullptr) gpAPIInput->RemoveInputMask(kCutsceneMaskBit);
    if (gpAPISoftBody != nullptr) gpAPISoftBody->SpringSysDestroy(mhRope);
    if (gpAPIGraphics != nullptr) gpAPIGraphics->WebRemove(miRopeWeb);
    if (gpAPIHUD != nullptr) {
        gpAPIHUD->DestroyWnd(mhMarker);
        gpAPIHUD->DestroyWnd(mhText);
    }
    if (gpAPIDebug == nullptr || gpAPIEngine == nullptr) return;
    // The debug files work only outside the default game-logic target: the probe switches to a
    // development target for the write and back.
    gpAPIEngine->SetGameLogicTarget(kDevelopmentTarget);
    const uint32_t file = gpAPIDebug->OpenBinFile("T:/facade.bin", kGLBinFile_Write);
    if (file == 0) {
        gpAPIEngine->SetGameLogicTarget(kGameLogicTarget_Default);
        return;
    }
    char line[128];
    const int n = std::snprintf(line, sizeof(line), "facade probe: %u updates, %u notes, marker on %u frames, %u rays",
                                muiUpdates, muiNotes, muiMarkedFrames, muiRayAnswers);
    if (n > 0) GLAPIDebugWriteBinFile(file, line, uint32_t(n) < sizeof(line) ? uint32_t(n) : uint32_t(sizeof(line) - 1));
    gpAPIDebug->CloseBinFile(file);
    gpAPIEngine->SetGameLogicTarget(kGameLogicTarget_Default);
}

int32_t DemoFacadeProbe::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_DelayedRaycastResult) {
        OnRayAnswer(data);
        return 1;
    }
    if (message != kMsg_ProbeNote) return 0;
    ++muiNotes;
    VK_LOG("logic", "DemoFacadeProbe: delayed note %u", muiNotes);
    return 1;
}

// Plain objects of the probe's package outside the radius around the origin: the lanterns (the
// package's other plain objects stand at the origin). The first match, then every further one through the handle
// that continues after the record's held object.
uint32_t DemoFacadeProbe::CountLanterns() {
    GetObjParams query;
    query.muiFlags = 0x01 | kGetObj_OutsideRadius | kGetObj_Package;
    query.mfRadius = mfLanternRadius;
    query.muiPackageIndex = gpAPIGameObj->GetPackage(kGameObjHandle_Self, nullptr);
    // Mark them all with one call walking every match.
    gpAPIGameObj->AddGroupMask(kGameObjHandle_NextAfter, &query, kLanternBit);
    GetObjParams marked;
    marked.muiFlags = 0x01 | kGetObj_IdentifierMask | kGetObj_Package;
    marked.muiPackageIndex = query.muiPackageIndex;
    marked.muiIdentifierMask = kLanternBit;
    uint32_t count = 0;
    if (gpAPIGameObj->GetGameObj(kGameObjHandle_First, &marked) != kInvalidGameObjHandle) {
        ++count;
        if (muiRopeAnchorCRC == 0xFFFFFFFFu) HangRope(marked);
        while (gpAPIGameObj->GetGameObj(kGameObjHandle_Next, &marked) != kInvalidGameObjHandle) ++count;
    }
    return count;
}

// A rope of eight particles hangs sideways from the lantern the record holds.
void DemoFacadeProbe::HangRope(GetObjParams& lanterns) {
    HangRopeFrom(kGameObjHandle_Held, &lanterns, BUVector3(0.0f, 0.0f, 0.0f));
}

// A rope of eight particles starts level from the anchor object: its first particle is fixed and
// follows the anchor, the rest fall and swing under gravity. It collides with no body, so the
// scene's objects move as before. A web line through its particles shows it.
void DemoFacadeProbe::HangRopeFrom(GameObjHandle anchor, GetObjParams* query, const BUVector3& offset) {
    if (gpAPISoftBody == nullptr || mhRope != 0xFFFFFFFFu) return;
    BUVector3 pos(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(anchor, query, nullptr, nullptr, nullptr, &pos);
    pos += offset;
    SBRopeParams rope{pos, pos + BUVector3(kRopeLength, 0.0f, 0.0f), 1u, 6u};
    mhRope = gpAPISoftBody->SpringSysCreate(kSBSpringSystem_Rope, &rope, 0);
    if (mhRope == 0xFFFFFFFFu) return;
    gpAPISoftBody->SpringSysRemoveCollisionObjFlags(mhRope, 0xFFFFFFFFu);
    SBParticleChildParams child{anchor, query, 0u, 0u, 255u, offset};
    gpAPISoftBody->ParticleAddChild(mhRope, child);
    BUVector3 points[kRopeMaxParticles];
    const uint32_t count = gpAPISoftBody->SpringSysGetNbParticles(mhRope);
    if (count >= 2 && count <= kRopeMaxParticles && gpAPISoftBody->GetParticlePositions(mhRope, points) == count) {
        miRopeWeb = gpAPIGraphics->WebAdd(int32_t(count), points, kRopeWidth, 0);
        gpAPIGraphics->WebSetColor(miRopeWeb, kRopeColour);
    }
    VK_LOG("logic", "DemoFacadeProbe: rope of %u particles hung at (%.2f, %.2f, %.2f)%s", count, double(pos.x),
           double(pos.y), double(pos.z), miRopeWeb >= 0 ? ", drawn as a web" : "");
}

// The web follows the rope's particles every frame.
void DemoFacadeProbe::RefreshRopeWeb() {
    if (mhRope == 0xFFFFFFFFu || miRopeWeb < 0) return;
    BUVector3 points[kRopeMaxParticles];
    const uint32_t count = gpAPISoftBody->SpringSysGetNbParticles(mhRope);
    if (count < 2 || count > kRopeMaxParticles) return;
    gpAPIGraphics->WebRefresh(miRopeWeb, int32_t(gpAPISoftBody->GetParticlePositions(mhRope, points)), points);
}

// Every 25 frames: where the rope's free end is.
void DemoFacadeProbe::ReportRope(uint32_t frame) {
    if (mhRope == 0xFFFFFFFFu || frame % 25u != 0) return;
    BUVector3 ends[kRopeMaxParticles];
    const uint32_t count = gpAPISoftBody->SpringSysGetNbParticles(mhRope);
    if (count == 0 || count > kRopeMaxParticles) return;
    const uint32_t n = gpAPISoftBody->GetParticlePositions(mhRope, ends);
    VK_LOG("logic", "DemoFacadeProbe: frame %u rope end at (%.2f, %.2f, %.2f)", frame, double(ends[n - 1].x),
           double(ends[n - 1].y), double(ends[n - 1].z));
}

// The windows are made once the text style is in (the HUD package loads later than the level);
// then each frame the line is formatted again and the marker put over the walker's head.
void DemoFacadeProbe::UpdateHud(uint32_t frame) {
    if (muiStyleCRC == 0xFFFFFFFFu) return;
    if (mhText == 0xFFFFFFFFu) {
        const ResourceHandle style = gpAPIResource->FindResourceFromCRC(kRes_TextStyle, muiStyleCRC);
        if (style == 0xFFFFFFFFu) return;
        mhText = gpAPIHUD->CreateWnd(kHUDWnd_Text, kHUDWnd_UpperRoot, 40);
        mhMarker = gpAPIHUD->CreateWnd(kHUDWnd_Text, kHUDWnd_UpperRoot, 41);
        gpAPIHUD->WndSetPos(mhText, BURect(0.02f, 0.86f, 0.6f, 0.12f));
        gpAPIHUD->WndSetPos(mhMarker, BURect(0.0f, 0.0f, kMarkerWidth, kMarkerHeight));
        const BUVector4 red(1.0f, 0.2f, 0.2f, 1.0f);
        gpAPIHUD->WndSetColors(mhMarker, red, red, red, red);
        for (const uint32_t w : {mhText, mhMarker}) {
            gpAPIHUD->TextWndSetStyle(w, style);
            gpAPIHUD->Activate(w, true);
        }
        gpAPIHUD->TextWndSetString(mhMarker, "V");
        VK_LOG("hud", "DemoFacadeProbe: HUD windows %08x and %08x at frame %u", mhText, mhMarker, frame);
    }
    gpAPIHUD->TextWndSetString(mhText, "FACADE %03u", frame);
    // The head: its bone when the walker has one, else the walker's origin.
    const GameObjHandle walker = gpAPIGameObj->FindGameObjFromCRC(kGOType_3dObj, muiWalkerCRC);
    if (walker == kInvalidGameObjHandle) return;
    BUVector3 head(0.0f, 0.0f, 0.0f);
    const uint32_t bone = gpAPI3dObj->FindBoneIndexFromCRC(walker, nullptr, muiHeadCRC);
    if (bone != kNoBone) gpAPI3dObj->BoneGetWorldPos(walker, nullptr, bone, nullptr, nullptr, nullptr, &head);
    else gpAPIGameObj->GetPos(walker, nullptr, nullptr, nullptr, nullptr, &head);
    head.y += kAboveHead;
    BUVector3 screen(0.0f, 0.0f, -1.0f);
    gpAPICamera->WorldToScreen(gpAPICamera->GetRenderCam(0), nullptr, head, 0, screen);
    if (screen.z < 0.0f) return;
    gpAPIHUD->WndSetPos(mhMarker, BURect(screen.x - 0.5f * kMarkerWidth, screen.y - kMarkerHeight, kMarkerWidth, kMarkerHeight));
    ++muiMarkedFrames;
}

void DemoFacadeProbe::Update(float) {
    ++muiUpdates;
    // Everything follows the engine's frame counter, not this object's updates: the level's
    // package may become active a few frames earlier or later depending on its loading thread.
    const uint32_t frame = gpAPIEngine->GetFrameCount();
    if (!mbSearched && frame >= kSearchFrame) {
        mbSearched = true;
        VK_LOG("logic", "DemoFacadeProbe: %u lanterns", CountLanterns());
        if (muiRopeAnchorCRC != 0xFFFFFFFFu)
            HangRopeFrom(gpAPIGameObj->FindGameObjFromCRC(kGOType_Light, muiRopeAnchorCRC), nullptr, kRopeHook);
        gpAPILogic->PostDelayedMessage(kGameObjHandle_Self, nullptr, kMsg_ProbeNote, nullptr, 0, kNoteDelayFrames,
                                       kMsgTimeDelay_None, 0.0f, 0);
    }
    UpdateHud(frame);
    ReportRope(frame);
    RefreshRopeWeb();
    UpdateScene(frame);
    WatchCutscene(frame);
    PrintRayAnswer(frame);
    CastGroundRay(frame);
    const GameObjHandle turned = gpAPIGameObj->FindGameObjFromCRC(kGOType_3dObj, muiTurnCRC);
    gpAPIGameObj->SetYawPitchRoll(turned, nullptr, 0.0f, 0.0f, 0.0f);
    gpAPIGameObj->Rotate(turned, nullptr, BUVector3(0.0f, 1.0f, 0.0f), kTurnStep * float(frame % 360u));
    if (!mbKilled && frame >= kKillFrame) {
        mbKilled = true;
        const GameObjHandle spare = gpAPIGameObj->FindGameObjFromCRC(kGOType_Any, muiSpareCRC);
        gpAPIGameObj->Kill(spare, nullptr);
        VK_LOG("logic", "DemoFacadeProbe: spare killed at frame %u: %s", frame,
               gpAPIGameObj->IsKilled(spare, nullptr) ? "yes" : "no");
    }
}

// The scene changes, each by one facade call: the throw at kThrowFrame, the fade every frame of
// its span, and once each the lower screen's clear colour, the material colour and the walker's
// shadow (the shadow record of the source object is read, its casting byte set, and written to
// the walker).
void DemoFacadeProbe::UpdateScene(uint32_t frame) {
    if (muiCrateCRC == 0xFFFFFFFFu) return;
    if (!mbSceneSet) {
        mbSceneSet = true;
        gpAPIGraphics->ClearScreen(kLowerClear, kScreen_Lower);
        const GameObjHandle tinted = gpAPIGameObj->FindGameObjFromCRC(kGOType_3dObj, muiColourCRC);
        gpAPI3dObj->SetMaterialColor(tinted, nullptr, kMaterialTint);
        VK_LOG("logic", "DemoFacadeProbe: lower clear colour and material colour set at frame %u", frame);
    }
    if (!mbShadowOn) {
        const GameObjHandle walker = gpAPIGameObj->FindGameObjFromCRC(kGOType_3dObj, muiWalkerCRC);
        const GameObjHandle source = gpAPIGameObj->FindGameObjFromCRC(kGOType_3dObj, muiShadowCRC);
        if (walker != kInvalidGameObjHandle && source != kInvalidGameObjHandle) {
            Shadow3dObjParams shadow;
            gpAPI3dObj->Shadow3dObjParamsGet(source, nullptr, shadow);
            shadow.bCasts = 1;
            gpAPI3dObj->Shadow3dObjParamsSet(walker, nullptr, shadow);
            Shadow3dObjParams check;
            gpAPI3dObj->Shadow3dObjParamsGet(walker, nullptr, check);
            mbShadowOn = true;
            VK_LOG("logic", "DemoFacadeProbe: walker's shadow %s at frame %u", check.bCasts ? "on" : "refused", frame);
        }
    }
    if (frame >= kFadeStart && frame <= kFadeEnd) {
        const float k = float(frame - kFadeStart) / float(kFadeEnd - kFadeStart);
        const GameObjHandle faded = gpAPIGameObj->FindGameObjFromCRC(kGOType_3dObj, muiFadeCRC);
        gpAPI3dObj->SetObjectOpacity(faded, nullptr, 1.0f + (kFadedOpacity - 1.0f) * k);
    }
    if (!mbThrown && frame >= kThrowFrame) {
        mbThrown = true;
        const GameObjHandle crate = gpAPIGameObj->FindGameObjFromCRC(kGOType_3dObj, muiCrateCRC);
        const float mass = gpAPIPhysic->GetMass(crate, nullptr);
        gpAPIPhysic->ApplyImpulse(crate, nullptr, kThrowVelocity * mass, 0u, nullptr, 0u);
        VK_LOG("logic", "DemoFacadeProbe: crate of mass %.2f thrown at frame %u", double(mass), frame);
    }
}

// One queued ray a frame, straight down from the crate's centre: the queue is run at the end of
// the frame, which answers with message 127; the probe prints the answer at its next update.
void DemoFacadeProbe::CastGroundRay(uint32_t frame) {
    if (muiCrateCRC == 0xFFFFFFFFu) return;
    const GameObjHandle crate = gpAPIGameObj->FindGameObjFromCRC(kGOType_3dObj, muiCrateCRC);
    if (crate == kInvalidGameObjHandle) return;
    BUVector3 at(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->GetPos(crate, nullptr, nullptr, nullptr, nullptr, &at);
    PSRayIntersectionIn ray;
    ray.vOrigin = at;
    ray.vDelta = BUVector3(0.0f, -kRayLength, 0.0f);
    ray.uiEnvMask = 0xFFFFFFFFu;
    ray.uiUser = frame;
    const uint32_t number = gpAPIPhysic->RayIntersectRequest(ray);
    if (number == 0) return;
    muiRayFrame = frame;
}

void DemoFacadeProbe::OnRayAnswer(const void* data) {
    if (data == nullptr) return;
    PSRayIntersectionOut hit;
    std::memcpy(&hit, data, sizeof(hit));
    ++muiRayAnswers;
    mbRayAnswered = true;
    miRayResult = hit.iResult;
    mfRayFraction = hit.fFraction;
    muiAnsweredRequest = hit.uiRequest;
}

void DemoFacadeProbe::PrintRayAnswer(uint32_t frame) {
    if (!mbRayAnswered) return;
    mbRayAnswered = false;
    VK_LOG("api", "message 127 hit=%d t=%.3f (ray %u cast at frame %u, read at frame %u)", miRayResult,
           double(mfRayFraction), muiAnsweredRequest, muiRayFrame, frame);
}

// While a cutscene plays on the walker the probe holds an input mask bit of its own; it lets it
// go when the walker is handed back.
void DemoFacadeProbe::WatchCutscene(uint32_t frame) {
    const GameObjHandle walker = gpAPIGameObj->FindGameObjFromCRC(kGOType_3dObj, muiWalkerCRC);
    const bool playing = walker != kInvalidGameObjHandle &&
                         gpAPICutscene->GetPlayingOnObj(walker, nullptr) != kInvalidResourceHandle;
    if (playing == mbMasked) return;
    mbMasked = playing;
    if (playing) gpAPIInput->AddInputMask(kCutsceneMaskBit);
    else gpAPIInput->RemoveInputMask(kCutsceneMaskBit);
    VK_LOG("logic", "DemoFacadeProbe: input mask 0x%X %s at frame %u (mask now 0x%X)", kCutsceneMaskBit,
           playing ? "set while the cutscene plays" : "removed after the cutscene", frame, gpAPIInput->GetInputMask());
}
