// Subtitle announcements: the receiver and message 59 for subtitled sounds and movies, with the
// timed sub-strings they name checked first.
#include <cmath>
#include <cstdio>

#include "Engine/Audio/ADAudioMgr.h"
#include "Engine/Audio/ADSubtitleInfos.h"
#include "Engine/Audio/RZAudioCue.h"
#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "Engine/Hud/HUDSubtitles.h"
#include "Engine/Hud/HUDTxtMgrBC.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"
#include "Engine/Package/PKStringTables.h"
#include "Platform/Os/Log.h"

namespace {

constexpr StringHandle kSubtitleStreamedLimit = 0xFFFFF;

// The receiver's logic instance, null when its object or logic went away.
GLLogicInstance* SubtitleReceiverLogic(GameObjHandle h) {
    if (h == kInvalidGameObjHandle) return nullptr;
    GOGameObj* o = GOGameObjMgrBC::GetObj(h, nullptr, nullptr, kGOType_Any);
    return o ? o->GetLogicInstance() : nullptr;
}

// The package of a package string when it is loaded, else null.
PKPackage* SubtitlePackage(StringHandle h) {
    PKPackage* p = gpPackageMgrPtr ? gpPackageMgrPtr->GetPackage(h >> 20) : nullptr;
    return p && (p->GetStateFlags() & kPackageState_Loaded) ? p : nullptr;
}

// Sub-string count and the times of sub-string sub from the string's package; false when
// that package is not loaded.
bool SubtitlePackageTimes(StringHandle h, uint32_t sub, uint32_t& count, float& start, float& end) {
    PKPackage* p = SubtitlePackage(h);
    if (!p) return false;
    const uint32_t table = (h >> 16) & 0xF, row = h & 0xFFFF;
    count = p->GetSubStringCount(table, row);
    p->GetSubStringTimes(table, row, sub, start, end);
    return true;
}

// Whether a string handle names a string that exists: a row of a table of its loaded package,
// or one of the audio manager's streaming string slots.
bool SubtitleStringExists(StringHandle h) {
    if (h <= kSubtitleStreamedLimit) return (h & 0xFFFF) < ADAudioMgrBC::kSubtitleSlots;
    const PKPackage* p = SubtitlePackage(h);
    const PKStringTables* t = p ? p->GetStringTables() : nullptr;
    const uint32_t table = (h >> 16) & 0xF, row = h & 0xFFFF;
    return t && table < t->GetTableCount() && row < t->GetTable(table).mRows.size();
}

// Why the timed sub-strings of a string cannot be announced (its count and every time come
// from level data), or null when they can: count receives the sub-string count, start and end
// the times of sub-string 0. An end time of -1 or below means "no end time".
const char* SubtitleProblem(StringHandle h, uint32_t& count, float& start, float& end) {
    count = 0;
    start = end = 0.0f;
    if (h > kSubtitleStreamedLimit && !SubtitlePackage(h)) return "package not loaded";
    if (!SubtitleStringExists(h)) return "no such string";
    HUDTxtMgrBC::GetSubtitleTimes(h, 0, count, start, end);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t n = 0;
        float s = 0.0f, e = 0.0f;
        if (!HUDTxtMgrBC::GetSubtitleTimes(h, i, n, s, e) || i >= n) return "a sub-string past its table";
        if (!std::isfinite(s) || !std::isfinite(e) || s < 0.0f) return "a sub-string time out of range";
        if (e > -1.0f && e < s) return "a sub-string ending before its start";
    }
    return nullptr;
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

void HUDTxtMgrBC::SendSubtitle(GLLogicInstance* receiver, AudioSubTitle_MsgData& m) const {
    if (receiver) receiver->SendMessage(kMsg_AudioSubTitle, &m);
    else mpfnSubtitle(m);
}

void HUDTxtMgrBC::CheckForSubtitle(ADSubtitleInfos& infos, ADCue* cue, uint32_t counter, uint32_t track,
                                   uint32_t cueCrc) {
    const bool toObject = mhSubtitleReceiver != kInvalidGameObjHandle;
    if (!toObject && !mpfnSubtitle) return;
    char name[16];
    const RZAudioCue* res = cue ? cue->GetCueResource() : nullptr;
    if (res) std::snprintf(name, sizeof name, "%08X", res->GetCRC());
    else if (cue) std::snprintf(name, sizeof name, "%08X", cue->GetResourceHandle());
    else if (cueCrc) std::snprintf(name, sizeof name, "%08X", cueCrc);
    else std::snprintf(name, sizeof name, "none");
    // Callers come here for sounds marked subtitled: one without a string is a data fault.
    if (infos.hString == kInvalidStringHandle) {
        VK_LOG("subtitle", "cue %s: no subtitle string", name);
        return;
    }
    GLLogicInstance* receiver = toObject ? SubtitleReceiverLogic(mhSubtitleReceiver) : nullptr;
    if (toObject && !receiver) {
        VK_LOG("subtitle", "receiver %08x is gone: cue %s string %08X not announced", mhSubtitleReceiver, name,
               infos.hString);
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
    if (const char* why = SubtitleProblem(infos.hString, m.uiSubStringCount, m.fStart, m.fEnd)) {
        VK_LOG("subtitle", "cue %s string %08X: %s, not announced", name, infos.hString, why);
        return;
    }
    VK_LOG("subtitle", "cue %s string %08X parts %u continue %u", name, m.hString, m.uiSubStringCount,
           counter ? 1u : 0u);
    SendSubtitle(receiver, m);
}

void HUDTxtMgrBC::CheckForSubtitleInMovie(StringHandle h, uint32_t flags, float duration, const char* name) {
    const bool toObject = mhSubtitleReceiver != kInvalidGameObjHandle;
    if ((!toObject && !mpfnSubtitle) || h == 0 || h == kInvalidStringHandle) return;
    if (!name) name = "-";
    GLLogicInstance* receiver = toObject ? SubtitleReceiverLogic(mhSubtitleReceiver) : nullptr;
    if (toObject && !receiver) {
        VK_LOG("subtitle", "receiver %08x is gone: movie %s string %08X not announced", mhSubtitleReceiver, name, h);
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
    // Movie subtitles always come from packages.
    const char* why = h <= kSubtitleStreamedLimit ? "not a package string"
                                                  : SubtitleProblem(h, m.uiSubStringCount, m.fStart, m.fEnd);
    if (why) {
        VK_LOG("subtitle", "movie %s string %08X: %s, not announced", name, h, why);
        return;
    }
    VK_LOG("subtitle", "movie %s string %08X parts %u", name, h, m.uiSubStringCount);
    SendSubtitle(receiver, m);
}
