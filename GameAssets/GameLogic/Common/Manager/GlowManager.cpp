// Glowing objects: a blinking or pulsing material colour for a limited time.
#include "GameAssets/GameLogic/Common/Manager/GlowManager.h"

#include <cmath>
#include <cstring>

#include "BaseUtils/Math/BUVector4.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Runs timed colour effects on 3D objects from a fixed table owned by one manager object. The
// static StartGlow calls turn a request into a posted message addressed to smhGlowManagerHandle,
// which Init fills in, so requests made before that are dropped. HandleMessage checks the request,
// adds it to the table and switches to the glowing state, whose update function advances every
// entry and posts its colour back to the manager. When the table is empty the manager returns to
// idle.
GameObjHandle GlowManager::smhGlowManagerHandle = kInvalidGameObjHandle;

namespace {

bool GlowAlive(GameObjHandle h) { return h != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(h, nullptr); }

void PostGlowRequest(const GlowManagerData& record) {
    // A dead target or an absent manager drops the request silently, so callers need no checks of
    // their own.
    if (!GlowAlive(record.hObject) || gpAPILogic == nullptr) return;
    if (GlowManager::smhGlowManagerHandle == kInvalidGameObjHandle) return;
    gpAPILogic->PostMessage(GlowManager::smhGlowManagerHandle, nullptr, kMsg_StartGlow, &record, sizeof record, kPostQueue_Auto);
}

// A time of a request: one that is not finite keeps the default, with one line.
float GlowTime(float v, float fallback, const char* what) {
    // A NaN duration would make the expiry test false for good and the glow would hold its table
    // slot; with the fallback it lasts the default 0.1.
    if (std::isfinite(v)) return v;
    VK_LOG("fx", "F%u glow refuses a %s that is not finite", fxlogic::Frame(), what);
    return fallback;
}

}  // namespace

GlowManager::GlowManager(void* paramData) : BaseLogic(2, paramData), muiCount(0) {
    SetStateFn(kState_Idle, nullptr, nullptr, nullptr);
    SetStateFn(kState_Glowing, UpdateFn(&GlowManager::UpdateGlow), nullptr, nullptr);
}

GlowManager::~GlowManager() {
    // The handle is cleared only if it still names this object, so a manager that registered
    // itself in the meantime keeps its place.
    if (gpAPIGameObj != nullptr && smhGlowManagerHandle == gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr)) {
        smhGlowManagerHandle = kInvalidGameObjHandle;
    }
}

void GlowManager::Init() {
    BaseLogic::Init();
    if (gpAPIGameObj != nullptr) smhGlowManagerHandle = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    muiCount = 0;
    SetNextState(kState_Idle);
}

void GlowManager::StartGlow(const GlowManagerData* data) {
    GlowManagerData record;
    if (data != nullptr) {
        record = *data;
    } else if (gpAPIGameObj != nullptr) {
        record.hObject = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    }
    PostGlowRequest(record);
}

void GlowManager::StartGlow(GameObjHandle object, GetObjParams* query, const GlowManagerData* data) {
    GlowManagerData record;
    if (data != nullptr) record = *data;
    if (gpAPIGameObj == nullptr) return;
    // kGameObjHandle_NextAfter works here as a marker for "all matches": the query is walked from
    // First through Next until an invalid handle comes back, with one request for each object.
    // Without a query it is treated as an ordinary handle.
    if (object == kGameObjHandle_NextAfter && query != nullptr) {
        for (GameObjHandle h = gpAPIGameObj->GetGameObj(kGameObjHandle_First, query); h != kInvalidGameObjHandle;
             h = gpAPIGameObj->GetGameObj(kGameObjHandle_Next, query)) {
            record.hObject = h;
            PostGlowRequest(record);
        }
        return;
    }
    record.hObject = gpAPIGameObj->GetGameObj(object, query);
    PostGlowRequest(record);
}

void GlowManager::PostColour(GameObjHandle object, const float colour[4]) {
    GlowColorData d;
    d.hObject = object;
    std::memcpy(d.afColour, colour, sizeof d.afColour);
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_SetGlowColor, &d, sizeof d, kPostQueue_Auto);
}

void GlowManager::Remove(uint32_t index) {
    if (index >= muiCount) return;
    // The last entry fills the gap, so the order of entries is not kept and the same index now
    // holds another glow. Loops must look at that index again before moving on.
    maEntries[index] = maEntries[muiCount - 1];
    --muiCount;
    if (muiCount == 0) SetNextState(kState_Idle);
}

void GlowManager::StopGlowObj(uint32_t index) {
    if (index >= muiCount) return;
    const float none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    PostColour(maEntries[index].hObject, none);
    VK_LOG("fx", "F%u glow %s stop", fxlogic::Frame(), fxlogic::NameOf(maEntries[index].hObject).sz);
    Remove(index);
}

void GlowManager::UpdateGlow(float dt) {
    uint32_t i = 0;
    while (i < muiCount) {
        GlowManagerData& e = maEntries[i];
        if (!GlowAlive(e.hObject)) {
            Remove(i);
            continue;
        }
        float step = dt;
        if ((e.uiFlags & GlowManagerData::kFlag_RealTime) != 0 && gpAPIEngine != nullptr) step = gpAPIEngine->GetDeltaTime(kDelta_Unscaled);
        // A bad step counts as zero, since one NaN added to fElapsed or fPhase would stay there.
        if (!std::isfinite(step) || step < 0.0f) step = 0.0f;
        e.fElapsed += step;
        if (e.fElapsed > e.fDuration) {
            StopGlowObj(i);
            continue;
        }
        const float cycle = e.fRise + e.fFall;
        e.fPhase += step;
        // Keeps the overshoot, even for a step longer than a cycle: with rise 0.1 and fall 0.2, a
        // phase of 0.35 becomes 0.05.
        if (cycle > 0.0f && e.fPhase >= cycle) e.fPhase = std::fmod(e.fPhase, cycle);
        float c[4];
        for (int k = 0; k < 4; ++k) c[k] = float(e.aucColour[k]) / 255.0f;
        const bool pulse = (e.uiFlags & GlowManagerData::kFlag_Pulse) != 0;
        if (cycle <= 0.0f) {
            // No cycle: the colour is shown as it is for the whole duration.
        } else if (e.fPhase < e.fRise) {
            // A pulse ramps alpha up over the rise and down over the fall. With full alpha, rise
            // 0.1 and fall 0.2, phase 0.05 gives 0.5 and phase 0.2 gives 0.5 again on the way
            // down. A blink shows the plain colour during the rise and all zeros during the fall.
            if (pulse) c[3] = e.fRise > 0.0f ? std::fmin(c[3] * e.fPhase / e.fRise, 1.0f) : std::fmin(c[3], 1.0f);
        } else if (!pulse) {
            c[0] = c[1] = c[2] = c[3] = 0.0f;
        } else if (e.fRise <= 0.0f) {
            c[3] = std::fmin(c[3], 1.0f);
        } else {
            c[3] = e.fFall > 0.0f ? std::fmin(c[3] * (1.0f - (e.fPhase - e.fRise) / e.fFall), 1.0f) : 0.0f;
        }
        PostColour(e.hObject, c);
        ++i;
    }
    if (muiCount == 0) SetNextState(kState_Idle);
}

int32_t GlowManager::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_StartGlow: {
        if (data == nullptr) return 0;
        GlowManagerData r;
        std::memcpy(&r, data, sizeof r);
        const GlowManagerData defaults;
        r.fRise = GlowTime(r.fRise, defaults.fRise, "rise time");
        r.fFall = GlowTime(r.fFall, defaults.fFall, "fall time");
        r.fDuration = GlowTime(r.fDuration, defaults.fDuration, "duration");
        r.fElapsed = GlowTime(r.fElapsed, 0.0f, "start time");
        r.fPhase = GlowTime(r.fPhase, 0.0f, "phase");
        bool known = false;
        for (uint32_t i = 0; i < muiCount && !known; ++i) known = maEntries[i].hObject == r.hObject;
        // A second request for a glowing object is ignored and the running glow keeps its times; a
        // full table drops the request too. The state is still set to glowing, and the next update
        // goes back to idle if there is nothing to do.
        if (!known && muiCount < kMaxEntries && GlowAlive(r.hObject)) {
            maEntries[muiCount++] = r;
            VK_LOG("fx", "F%u glow %s start", fxlogic::Frame(), fxlogic::NameOf(r.hObject).sz);
        }
        SetNextState(kState_Glowing);
        return 1;
    }
    case kMsg_SetGlowColor: {
        if (data == nullptr) return 0;
        GlowColorData d;
        std::memcpy(&d, data, sizeof d);
        // The colour arrives by message, so the object may have been killed since it was posted.
        if (GlowAlive(d.hObject) && gpAPI3dObj != nullptr) {
            gpAPI3dObj->SetMaterialColor(d.hObject, nullptr, BUVector4(d.afColour[0], d.afColour[1], d.afColour[2], d.afColour[3]));
        }
        return 1;
    }
    case kMsg_StopGlow: {
        if (data == nullptr) return 0;
        GameObjHandle h;
        std::memcpy(&h, data, sizeof h);
        for (uint32_t i = 0; i < muiCount; ++i) {
            if (maEntries[i].hObject == h) {
                StopGlowObj(i);
                break;
            }
        }
        return 1;
    }
    default:
        return BaseLogic::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(GlowManager)
