// Subtitle announcements: the receiver and message 59 for subtitled sounds and movies.
#include "Engine/Audio/ADAudioMgr.h"
#include "Engine/Audio/ADSubtitleInfos.h"
#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "Engine/Hud/HUDSubtitles.h"
#include "Engine/Hud/HUDTxtMgrBC.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Platform/Os/Log.h"

namespace {

constexpr StringHandle kSubtitleStreamedLimit = 0xFFFFF;

// The receiver's logic instance, null when its object or logic went away.
GLLogicInstance* SubtitleReceiverLogic(GameObjHandle h) {
    if (h == kInvalidGameObjHandle) return nullptr;
    GOGameObj* o = GOGameObjMgrBC::GetObj(h, nullptr, nullptr, kGOType_Any);
    return o ? o->GetLogicInstance() : nullptr;
}

// Sub-string count and the times of sub-string sub from the string's package; false when
// that package is not loaded.
bool SubtitlePackageTimes(StringHandle h, uint32_t sub, uint32_t& count, float& start, float& end) {
    PKPackage* p = gpPackageMgrPtr ? gpPackageMgrPtr->GetPackage(h >> 20) : nullptr;
    if (!p || !(p->GetStateFlags() & kPackageState_Loaded)) return false;
    const uint32_t table = (h >> 16) & 0xF, row = h & 0xFFFF;
    count = p->GetSubStringCount(table, row);
    p->GetSubStringTimes(table, row, sub, start, end);
    return true;
}

void SubtitleSend(GLLogicInstance* receiver, AudioSubTitle_MsgData& m, GameObjHandle h) {
    VK_LOG("subtitle", "message 59 to %08x: string %08x, cue %08x, %u sub-strings, %g to %g of %g s, sequence %u, loops %u",
           h, m.hString, m.hCue, m.uiSubStringCount, double(m.fStart), double(m.fEnd), double(m.fDuration),
           m.uiSequence, m.uiLoops);
    receiver->SendMessage(kMsg_AudioSubTitle, &m);
}

}  // namespace

void HUDTxtMgrBC::SetSubtitleReceiver(GameObjHandle handle, GetObjParams* params) {
    GOGameObj* o = GOGameObjMgrBC::GetObj(handle, params, nullptr, kGOType_Any);
    if (!o) {
        VK_LOG("subtitle", "receiver %08x not found: kept %08x", handle, mhSubtitleReceiver);
        return;
    }
    mhSubtitleReceiver = o->GetHandle();
    VK_LOG("subtitle", "receiver %08x", mhSubtitleReceiver);
}

bool HUDTxtMgrBC::GetSubtitleTimes(StringHandle h, uint32_t sub, uint32_t& count, float& start, float& end) {
    count = 0;
    start = end = 0.0f;
    if (h > kSubtitleStreamedLimit) return SubtitlePackageTimes(h, sub, count, start, end);
    if (gpAudioMgrPtr) {
        count = gpAudioMgrPtr->GetStreamingSubStringCount(h & 0xFFFF);
        gpAudioMgrPtr->GetStreamingSubStringTimes(h & 0xFFFF, sub, start, end);
    }
    return true;
}

void HUDTxtMgrBC::CheckForSubtitle(ADSubtitleInfos& infos, ADCue* cue, uint32_t counter, uint32_t track) {
    if (mhSubtitleReceiver == kInvalidGameObjHandle || infos.hString == kInvalidStringHandle) return;
    GLLogicInstance* receiver = SubtitleReceiverLogic(mhSubtitleReceiver);
    if (!receiver) {
        VK_LOG("subtitle", "receiver %08x is gone: string %08x not announced", mhSubtitleReceiver, infos.hString);
        return;
    }
    AudioSubTitle_MsgData m;
    m.hCue = cue ? cue->GetHandle() : kInvalidAudioHandle;
    m.hCueResource = cue ? cue->GetResourceHandle() : kInvalidResourceHandle;
    m.hString = infos.hString;
    m.uiFlags = infos.uiFlags;
    m.fDuration = infos.fDuration;
    m.uiSequence = counter;
    m.uiLoops = cue ? cue->GetTotalLoops(track) : counter;
    if (!GetSubtitleTimes(infos.hString, 0, m.uiSubStringCount, m.fStart, m.fEnd)) {
        VK_LOG("subtitle", "string %08x: package not loaded, not announced", infos.hString);
        return;
    }
    SubtitleSend(receiver, m, mhSubtitleReceiver);
}

void HUDTxtMgrBC::CheckForSubtitleInMovie(StringHandle h, uint32_t flags, float duration) {
    if (mhSubtitleReceiver == kInvalidGameObjHandle || h == 0 || h == kInvalidStringHandle) return;
    GLLogicInstance* receiver = SubtitleReceiverLogic(mhSubtitleReceiver);
    if (!receiver) {
        VK_LOG("subtitle", "receiver %08x is gone: movie string %08x not announced", mhSubtitleReceiver, h);
        return;
    }
    AudioSubTitle_MsgData m;
    m.hCue = kInvalidAudioHandle;
    m.hCueResource = kInvalidResourceHandle;
    m.hString = h;
    m.uiFlags = flags;
    m.fDuration = duration;
    m.uiSequence = 0;
    m.uiLoops = 0;
    m.uiSubStringCount = 0;
    m.fStart = m.fEnd = 0.0f;
    // Movie subtitles always come from packages.
    if (!SubtitlePackageTimes(h, 0, m.uiSubStringCount, m.fStart, m.fEnd)) return;
    SubtitleSend(receiver, m, mhSubtitleReceiver);
}
