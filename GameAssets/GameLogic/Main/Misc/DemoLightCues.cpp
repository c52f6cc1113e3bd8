// The relay of the demo's light and glow cues.
#include "GameAssets/GameLogic/Main/Misc/DemoLightCues.h"

#include <cstring>

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Common/FX/FXEmitterCompanions.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Common/Manager/GlowManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

namespace {

// The action record's words from byte 12 (trigger actions are level data of at least these words).
void CueWords(const DoActionData* data, uint32_t* words, uint32_t count) {
    // The copy starts at byte 12 of the action record and its size is not checked here, so the
    // record must reach at least byte 12 + count * 4: 36 for the six glow words, 68 for the
    // fourteen emitter words.
    std::memcpy(words, static_cast<const uint8_t*>(data->pAction) + 12, count * 4);
}

// Reinterprets the word's bits instead of converting its value: 0x3F800000 gives 1.0, not
// 1065353216.0.
float CueFloat(uint32_t w) {
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

GameObjHandle CueObject(uint32_t crc) {
    return gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(fxlogic::kAnyType, crc) : kInvalidGameObjHandle;
}

}  // namespace

DemoLightCues::DemoLightCues(void* paramData) : BaseLogic(0, paramData) {}

// Returns 1 for the two cues handled here, and anything else falls through to BaseLogic, whose
// result is passed back.
int32_t DemoLightCues::HandleAction(DoActionData* data) {
    const uint32_t action = fxlogic::ActionOf(data);
    if (action == BUCRCGenerate("DemoStartGlow")) {
        uint32_t w[6];
        CueWords(data, w, 6);
        GlowManagerData glow;
        glow.hObject = CueObject(w[0]);
        glow.uiFlags = w[1];
        glow.fRise = CueFloat(w[2]);
        glow.fFall = CueFloat(w[3]);
        glow.fDuration = CueFloat(w[4]);
        // The colour word is copied byte for byte, so its four bytes keep the order they have in
        // the level data.
        std::memcpy(glow.aucColour, &w[5], 4);
        GlowManager::StartGlow(&glow);
        return 1;
    }
    if (action == BUCRCGenerate("DemoEmitterLight")) {
        uint32_t w[14];
        CueWords(data, w, 14);
        FXEmitterLightSetup s;
        s.hLight = CueObject(w[1]);
        s.fFadeIn = CueFloat(w[2]);
        s.fFadeOut = CueFloat(w[3]);
        s.fIntensityMin = CueFloat(w[4]);
        s.fIntensityMax = CueFloat(w[5]);
        s.uiOnMin = w[6], s.uiOnMax = w[7], s.uiOffMin = w[8], s.uiOffMax = w[9];
        s.fInnerMin = CueFloat(w[10]), s.fInnerMax = CueFloat(w[11]), s.fOuterMin = CueFloat(w[12]), s.fOuterMax = CueFloat(w[13]);
        const GameObjHandle light = CueObject(w[0]);
        // A cue whose emitter light cannot be found still counts as handled, so it does not reach
        // BaseLogic.
        if (light == kInvalidGameObjHandle || gpAPILogic == nullptr) return 1;
        // The set-up has to go out before the start message, so that the emitter light starts with
        // these values. The record lives on this stack frame.
        gpAPILogic->SendMessage(light, nullptr, kMsg_EmitterLightSetup, &s);
        gpAPILogic->SendMessage(light, nullptr, FXEmitterLight::kMsgStart, nullptr);
        return 1;
    }
    return BaseLogic::HandleAction(data);
}

GL_LOGIC_FACTORY(DemoLightCues)
