// The time-scale manager.
#include "GameAssets/GameLogic/Common/Manager/TimeScale/TimeScaleManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "GameAssets/GameLogic/Common/Manager/Audio/AudioManager.h"
#include "GameAssets/GameLogic/Common/Manager/TimeScale/TimeScaleUtil.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Turns requests from gameplay code into the engine's time scale. The static start and stop calls
// post messages to the manager's handle, which is valid only between Init and destruction;
// HandleMessage copies each payload and edits the shared static list. UpdateActive defers the real
// work to UpdateActiveAfterLogic, which moves the sound pitch, writes the scale of entry 0 to the
// engine and perhaps the hero, then ages and removes requests. Whenever entry 0 changes through
// Start or Remove, the scales in force are sampled again, so the new leader blends from there.
GameObjHandle TimeScaleManager::smhTimeScaleManager = kInvalidGameObjHandle;
// Filled by Init; an entry still 0xFFFFFFFF was not resolved and UpdateAudio skips it.
ResourceHandle TimeScaleManager::smhAudioCategoriesNotAffectedByPitch[kAudioCategoryCount] = {
    0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
StaticArray<TimeScaleRequestData, TimeScaleManager::kMaxRequests> TimeScaleManager::smTimeScaleRequestList;

namespace {

constexpr uint32_t kNoStatus = 0xFFFFFFFFu;
constexpr uint32_t kAudioCategoryType = 15;
constexpr uint32_t kAudioCategoryCRCs[TimeScaleManager::kAudioCategoryCount] = {
    0xB4FEA8C0u, 0x6D9A398Bu, 0xB8EF3FF5u, 0xC117FD10u, 0xA8038FADu, 0xB99D9312u, 0x403C7926u, 0xFDE29793u};

enum AudioFlags_e : uint8_t {
    // Set while the leading request lowers the pitch; tells ApplyAudioSettings that there are
    // statuses to take back.
    kAudio_StatusesApplied = 0x1,
    // UpdateAudio steers towards the leading request's pitch; without this or the restoring flag
    // it leaves the pitch alone.
    kAudio_FollowRequest = 0x2,
    // Chooses the target: the logarithm of the engine scale when set, otherwise the fixed drop.
    kAudio_FollowScale = 0x4,
    // Steers back to the normal pitch and takes precedence over the two follow flags in
    // UpdateAudio. Remove sets it when entry 0 goes, and Start clears it when a request takes the
    // lead.
    kAudio_Restoring = 0x8,
};

const EngineStates_e kDefaultQueue = static_cast<EngineStates_e>(0xFFFFFFFFu);

float EngineTimeScale() { return gpAPIEngine != nullptr ? gpAPIEngine->GetTimeScale() : 1.0f; }
void SetEngineTimeScale(float scale) {
    if (gpAPIEngine != nullptr) gpAPIEngine->SetTimeScale(scale);
}

GameObjHandle Hero() { return PlayerData::GetObjControlled(); }

auto& List() { return TimeScaleManager::smTimeScaleRequestList; }

}  // namespace

TimeScaleManager::TimeScaleManager(void* paramData) : BaseLogic(1, paramData) {
    SetStateFn(0, UpdateFn(&TimeScaleManager::UpdateActive), nullptr, nullptr);
    mfEngineStartScale = 1.0f;
    mfHeroStartScale = 1.0f;
    mbPaused = 0;
    mfBaseScale = 1.0f;
    muiMusicStatus = kNoStatus;
    muiAmbianceStatus = kNoStatus;
    mfNormalPitch = 0.0f;
    mfAudioTimer = 0.0f;
    mfCurrentPitch = 0.0f;
    mfTargetPitch = 0.0f;
    mucAudioFlags = 0;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, 0x47);
}

TimeScaleManager::~TimeScaleManager() {
    // Cleared before anything else, so that static start and stop calls return without posting to
    // an object that is going away.
    smhTimeScaleManager = kInvalidGameObjHandle;
    CancelAll();
    SetEngineTimeScale(mfBaseScale);
    RemoveAudioStatuses();
}

void TimeScaleManager::Init() {
    BaseLogic::Init();
    // Until this handle is stored, StartTimeScale and StopTimeScale silently drop their requests.
    smhTimeScaleManager = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr)
                                                  : kInvalidGameObjHandle;
    // The list is static and outlives the manager object, so entries from an earlier one have to
    // be discarded here.
    List().uiCount = 0;
    mbPaused = 0;
    mfBaseScale = 1.0f;
    mucAudioFlags = 0;
    muiMusicStatus = kNoStatus;
    muiAmbianceStatus = kNoStatus;
    mfNormalPitch = 0.0f;
    for (uint32_t i = 0; i < kAudioCategoryCount; ++i) {
        smhAudioCategoriesNotAffectedByPitch[i] =
            gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(kAudioCategoryType, kAudioCategoryCRCs[i])
                                     : 0xFFFFFFFFu;
    }
    SetNextState(0);
}

// Builds a complete record and posts it; nothing changes until HandleMessage receives it. Scales
// and blend times are raised to small positive minimums: a scale of 0 becomes 0.0001, which keeps
// the logarithm in UpdateAudio finite, and a blend-out of 0 cannot cause a division by zero in
// ComputeScale. The hold is taken as given.
void TimeScaleManager::StartTimeScale(float scale, GameObjHandle identifier, Enums::TimeScalePriority_e priority,
                                      uint32_t flags, float blendIn, float hold, float blendOut,
                                      GameObjHandle notify, float heroScale) {
    TimeScaleRequestData r{};
    r.hIdentifier = identifier;
    r.hManager = smhTimeScaleManager;
    r.fScale = std::max(scale, kMinScale);
    r.fHeroScale = std::max(heroScale, kMinScale);
    r.iPriority = priority;
    r.fBlendIn = std::max(blendIn, kMinTime);
    r.fHold = hold;
    r.fBlendOut = std::max(blendOut, kMinTime);
    // Here the blend-in is seconds per unit of scale change, measured against the engine scale at
    // the time of the call. With 0.5 given, the engine at 1.0 and a target of 0.2, it becomes 0.5
    // * 0.8 = 0.4 s.
    if ((flags & kTimeScale_BlendInPerUnit) != 0) {
        r.fBlendIn = std::max(r.fBlendIn * std::fabs(EngineTimeScale() - r.fScale), kMinTime);
    }
    // A request at normal speed or faster never lowers the pitch, whatever the caller asked.
    if ((flags & kTimeScale_LowerPitch) != 0 && r.fScale >= 1.0f) flags &= ~uint32_t(kTimeScale_LowerPitch);
    r.uiFlags = flags;
    r.hNotify = notify;
    r.fElapsed = 0.0f;
    r.bAffectHero = (flags & kTimeScale_AffectHero) != 0 ? 1 : 0;
    r.bHeroChildren = (flags & kTimeScale_HeroChildren) != 0 ? 1 : 0;
    r.ucSenderTag = 3;
    if (gpAPILogic == nullptr || smhTimeScaleManager == kInvalidGameObjHandle) return;
    gpAPILogic->PostMessage(smhTimeScaleManager, nullptr, kMsg_TimeScaleStart, &r, sizeof r, kDefaultQueue);
}

void TimeScaleManager::StopTimeScale(GameObjHandle identifier, float blendOut) {
    StopTimeScaleData s{identifier, std::max(blendOut, kMinTime), 0};
    if (gpAPILogic == nullptr || smhTimeScaleManager == kInvalidGameObjHandle) return;
    gpAPILogic->PostMessage(smhTimeScaleManager, nullptr, kMsg_TimeScaleStop, &s, sizeof s, kDefaultQueue);
}

// Payloads are copied out with memcpy before use. A null payload is ignored, yet the message still
// counts as handled and returns 1.
int32_t TimeScaleManager::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_TimeScaleStart:
            if (data != nullptr) {
                TimeScaleRequestData r;
                std::memcpy(&r, data, sizeof r);
                Start(r);
            }
            return 1;
        case kMsg_TimeScaleStop:
            if (data != nullptr) {
                StopTimeScaleData s;
                std::memcpy(&s, data, sizeof s);
                Stop(s.hIdentifier);
            }
            return 1;
        case kMsg_TimeScaleReset:
            CancelAll();
            return 1;
        case kMsg_TimeScaleRemove:
            if (data != nullptr) {
                GameObjHandle id;
                std::memcpy(&id, data, sizeof id);
                // One match is enough, because Start keeps identifiers unique in the list.
                for (uint32_t i = 0; i < List().uiCount; ++i) {
                    if (List().pData[i].hIdentifier == id) {
                        Remove(i);
                        break;
                    }
                }
            }
            return 1;
        case kMsg_TimeScaleSetScale:
            if (data != nullptr) {
                SetTimeScaleScaleData s;
                std::memcpy(&s, data, sizeof s);
                for (uint32_t i = 0; i < List().uiCount; ++i) {
                    // Changes the engine target only; the hero's scale, the elapsed time and the
                    // phase stay. A request already holding jumps to the new value at the next
                    // update.
                    if (List().pData[i].hIdentifier == s.hIdentifier) List().pData[i].fScale = std::max(s.fScale, kMinScale);
                }
            }
            return 1;
        case kMsg_Pause:
            if (data != nullptr) Pause(*static_cast<const uint8_t*>(data) != 0);
            return 1;
        case kMsg_TimeScaleGetBase:
            // The sender's buffer is the output here: it must have room for a float.
            if (data != nullptr) std::memcpy(data, &mfBaseScale, sizeof mfBaseScale);
            return 1;
        case kMsg_TimeScaleSetBase:
            if (data != nullptr) {
                float base;
                std::memcpy(&base, data, sizeof base);
                SetBase(base);
            }
            return 1;
        default:
            return BaseLogic::HandleMessage(message, data);
    }
}

void TimeScaleManager::UpdateActive(float) {
    CallPostUpdate<&TimeScaleManager::UpdateActiveAfterLogic>(kEngineState_None);
}

void TimeScaleManager::UpdateActiveAfterLogic(float) {
    // Unscaled time, because the requests would otherwise slow themselves down: at scale 0.1 a
    // hold of 0.5 s would last 5 s.
    const float dt = gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_Unscaled) : 0.0f;
    // Runs before the early return below, so the pitch can still glide back when the list is empty
    // or the game is paused.
    UpdateAudio(dt);
    // While paused, requests neither apply nor age; they resume at the point they had reached.
    if (mbPaused != 0 || List().uiCount == 0) return;
    const float scale = ComputeScale(0, false);
    SetEngineTimeScale(scale);
    LogFrame(scale);
    const TimeScaleRequestData& first = List().pData[0];
    if (first.bAffectHero != 0 && gpAPIGameObj != nullptr) {
        const GameObjHandle hero = Hero();
        if (hero != kInvalidGameObjHandle) {
            const float heroScale = ComputeScale(0, true);
            gpAPIGameObj->SetTimeScale(hero, nullptr, heroScale);
            if (gpAPIPhysic != nullptr && gpAPIGameObj->HasPhysic(hero, nullptr)) {
                gpAPIPhysic->SetPhysicTimeScale(hero, nullptr, heroScale);
            }
            if (first.bHeroChildren != 0) {
                // Walks the hero's direct children through the sibling chain and gives them the
                // hero's scale, not the engine's.
                for (GameObjHandle c = gpAPIGameObj->GetChild(hero, nullptr); c != kInvalidGameObjHandle;
                     c = gpAPIGameObj->GetSibling(c, nullptr)) {
                    TimeScaleUtil::SetTimeScaleOneObj(c, heroScale, false);
                }
            }
        }
    }
    // Every request ages, not only the ruling one.
    for (uint32_t i = 0; i < List().uiCount;) {
        TimeScaleRequestData& r = List().pData[i];
        r.fElapsed += dt;
        // With blend-in 0.1, hold 0.5 and blend-out 0.2, the request goes once its age exceeds 0.8
        // s. Remove shifts the next entry into this index, so the index must not advance.
        if (r.fElapsed > r.fBlendIn + r.fHold + r.fBlendOut) {
            Remove(i);
            continue;
        }
        ++i;
    }
}

// Gives the request's scale at its current age, multiplied by the base. An index past the end
// yields 1.0, which ends the recursion and makes a last request ease towards normal speed. With
// base 1, a start of 0.4 and no request behind it, halfway through the blend-out gives 0.4 + 0.5 *
// (1.0 - 0.4) = 0.7.
float TimeScaleManager::ComputeScale(uint32_t index, bool hero) const {
    if (index >= List().uiCount) return 1.0f;
    const TimeScaleRequestData& r = List().pData[index];
    const float target = hero ? r.fHeroScale : r.fScale;
    const float start = hero ? mfHeroStartScale : mfEngineStartScale;
    float value;
    if (r.fElapsed < r.fBlendIn) {
        value = start + std::clamp(r.fElapsed / r.fBlendIn, 0.0f, 1.0f) * (target - start);
    } else if (r.fElapsed < r.fBlendIn + r.fHold) {
        value = target;
    } else {
        // Deliberate: the blend-out starts from the start value, not from the held target, so
        // the scale steps back the moment the hold ends and then eases towards what the next
        // request asks for. Gameplay timing (freeze frames on hits) is tuned on this step.
        const float t = std::clamp((r.fElapsed - r.fBlendIn - r.fHold) / r.fBlendOut, 0.0f, 1.0f);
        value = start + t * (ComputeScale(index + 1, hero) - start);
    }
    return std::max(mfBaseScale * value, kMinScale);
}

// Samples the scales now in force as the starting point for blends. The base is divided out
// because ComputeScale multiplies it back in: an engine scale of 0.5 with base 0.5 is stored as
// 1.0. A base of zero or less counts as 1.
void TimeScaleManager::TakeStartScales() {
    const float base = mfBaseScale > 0.0f ? mfBaseScale : 1.0f;
    mfEngineStartScale = EngineTimeScale() / base;
    const GameObjHandle hero = Hero();
    const float heroScale =
        (gpAPIGameObj != nullptr && hero != kInvalidGameObjHandle) ? gpAPIGameObj->GetTimeScale(hero, nullptr) : 1.0f;
    mfHeroStartScale = heroScale / base;
}

void TimeScaleManager::Start(const TimeScaleRequestData& request) {
    auto& list = List();
    // The count serves as the "not found" mark; a match below overwrites it with the entry's
    // index.
    uint32_t at = list.uiCount;
    for (uint32_t i = 0; i < list.uiCount; ++i) {
        if (list.pData[i].hIdentifier != request.hIdentifier) continue;
        // A running request cannot change its priority: a restart under the same identifier with
        // another priority is ignored. With the same priority the record is replaced in place and
        // its age starts over.
        if (list.pData[i].iPriority != request.iPriority) return;
        list.pData[i] = request;
        at = i;
        break;
    }
    if (at == list.uiCount) {
        // A full list drops the new request without telling its notify object.
        if (list.uiCount >= list.uiCapacity) return;
        at = 0;
        while (at < list.uiCount && list.pData[at].iPriority < request.iPriority) ++at;
        for (uint32_t i = list.uiCount; i > at; --i) list.pData[i] = list.pData[i - 1];
        list.pData[at] = request;
        ++list.uiCount;
    }
    // A request behind the leader has no effect on hero or sound until it moves up to entry 0.
    if (at != 0) return;
    // Must come before the hero is detached from the engine scale, so that the sample is the
    // hero's scale before this request touches it.
    TakeStartScales();
    if (request.bAffectHero != 0) TimeScaleUtil::SetUnaffectedByEngineTimeScale(Hero(), request.bHeroChildren != 0);
    mucAudioFlags &= ~kAudio_Restoring;
    ApplyAudioSettings(true);
}

void TimeScaleManager::Stop(GameObjHandle identifier) {
    for (uint32_t i = 0; i < List().uiCount; ++i) {
        TimeScaleRequestData& r = List().pData[i];
        if (r.hIdentifier != identifier) continue;
        // Skips to the blend-out while keeping any progress already made in it. With blend-in 0.1
        // and hold 0.5, an age of 0.3 becomes 0 and an age of 0.7 becomes 0.1. The entry stays in
        // the list until the update finds it expired.
        r.fElapsed = std::max(0.0f, r.fElapsed - r.fBlendIn - r.fHold);
        r.fBlendIn = 0.0f;
        r.fHold = 0.0f;
        return;
    }
}

void TimeScaleManager::Remove(uint32_t index) {
    auto& list = List();
    if (index >= list.uiCount) return;
    // Copied because the shift below overwrites the entry, while the message and the log still
    // need it.
    TimeScaleRequestData removed = list.pData[index];
    if (removed.hNotify != kInvalidGameObjHandle && gpAPIGameObj != nullptr && gpAPILogic != nullptr &&
        !gpAPIGameObj->IsKilled(removed.hNotify, nullptr)) {
        gpAPILogic->SendMessage(removed.hNotify, nullptr, kMsg_TimeScaleRequestEnded, &removed);
    }
    for (uint32_t i = index; i + 1 < list.uiCount; ++i) list.pData[i] = list.pData[i + 1];
    --list.uiCount;
    VK_LOG("timescale", "request 0x%08X removed (%u left)", removed.hIdentifier, list.uiCount);
    // Removing a waiting request leaves engine scale, hero and sound as they are, since only entry
    // 0 drives them.
    if (index != 0) return;
    mucAudioFlags |= kAudio_Restoring;
    ApplyAudioSettings(false);
    if (list.uiCount == 0) {
        SetEngineTimeScale(mfBaseScale);
        TimeScaleUtil::ResetTimeScaledObj(Hero(), true);
    } else if (list.pData[0].bAffectHero != 0) {
        // The next request now leads and wants its own hero scale, so the hero stays detached from
        // the engine's.
        TimeScaleUtil::SetUnaffectedByEngineTimeScale(Hero(), list.pData[0].bHeroChildren != 0);
    } else {
        TimeScaleUtil::ResetTimeScaledObj(Hero(), true);
    }
    // Last, so that the new leader starts from the scales as the reset above left them.
    TakeStartScales();
}

// Drops everything at once without sending the ended message to any notify object. The count goes
// to zero first because ApplyAudioSettings looks at the list and takes the statuses back only when
// no pitch-lowering request leads.
void TimeScaleManager::CancelAll() {
    List().uiCount = 0;
    ApplyAudioSettings(false);
    TimeScaleUtil::ResetTimeScaledObj(Hero(), true);
    SetEngineTimeScale(mfBaseScale);
}

void TimeScaleManager::SetBase(float base) {
    // Keeps the engine's relation to the base: with engine and base both at 1.0, a new base of 0.5
    // gives 0.5. While requests exist only the base is stored, and ComputeScale brings it in at
    // the next update.
    const float ratio = mfBaseScale != 0.0f ? EngineTimeScale() / mfBaseScale : 1.0f;
    mfBaseScale = base;
    if (List().uiCount == 0 && base * ratio > 0.0f) SetEngineTimeScale(base * ratio);
}

void TimeScaleManager::Pause(bool pause) {
    const uint8_t value = pause ? 1 : 0;
    if (value == mbPaused) return;
    mbPaused = value;
    if (pause) {
        // Pausing puts the engine at the base scale, not at zero, which suspends the effect of the
        // requests. On resuming with requests in the list, the next update writes the scale again.
        SetEngineTimeScale(mfBaseScale);
    } else if (List().uiCount == 0 && mfBaseScale > 0.0f) {
        SetEngineTimeScale(mfBaseScale);
    }
}

void TimeScaleManager::RemoveAudioStatuses() {
    if (muiMusicStatus != kNoStatus) AudioManager::RemoveMusicStatus(muiMusicStatus);
    if (muiAmbianceStatus != kNoStatus) AudioManager::RemoveAmbianceStatus(muiAmbianceStatus);
    muiMusicStatus = kNoStatus;
    muiAmbianceStatus = kNoStatus;
}

// Brings the statuses and follow flags in line with entry 0. It runs when the leader changes and
// when everything is cancelled; `starting` is true only from Start.
void TimeScaleManager::ApplyAudioSettings(bool starting) {
    if (List().uiCount != 0 && (List().pData[0].uiFlags & kTimeScale_LowerPitch) != 0) {
        const TimeScaleRequestData& first = List().pData[0];
        if ((mucAudioFlags & kAudio_StatusesApplied) != 0) {
            RemoveAudioStatuses();
        } else if (starting && List().uiCount == 1 && mfCurrentPitch == mfNormalPitch && gpAPIAudio != nullptr) {
            mfNormalPitch = gpAPIAudio->GetSFXPitch();
        }
        mucAudioFlags |= kAudio_StatusesApplied;
        AudioManagerMusicStatusData status{};
        status.uiKind = AudioManagerMusicStatusData::kPause;
        status.fFadeIn = 0.0f;
        status.fFadeOut = 0.0f;
        status.bUseOwnFadeIn = 0;
        status.uiMusicCRC = 0xFFFFFFFFu;
        status.hOwner = kInvalidGameObjHandle;
        if ((first.uiFlags & kTimeScale_MusicStatus) != 0 && muiMusicStatus == kNoStatus) {
            muiMusicStatus = AudioManager::AddMusicStatus(status, 6);
        }
        if (muiAmbianceStatus == kNoStatus) muiAmbianceStatus = AudioManager::AddAmbianceStatus(status, 9);
        // Both flags are cleared first so that the previous leader's choice of target does not
        // carry over.
        mucAudioFlags &= ~(kAudio_FollowRequest | kAudio_FollowScale);
        mucAudioFlags |= kAudio_FollowRequest;
        if ((first.uiFlags & kTimeScale_PitchFollowsScale) != 0) mucAudioFlags |= kAudio_FollowScale;
        mfAudioTimer = 0.0f;
        return;
    }
    if ((mucAudioFlags & kAudio_StatusesApplied) != 0) {
        mucAudioFlags &= ~kAudio_StatusesApplied;
        RemoveAudioStatuses();
    }
    mucAudioFlags &= ~kAudio_FollowRequest;
}

void TimeScaleManager::UpdateAudio(float dt) {
    const bool restoring = (mucAudioFlags & kAudio_Restoring) != 0;
    if (restoring && mfCurrentPitch == mfNormalPitch) return;
    if (!restoring && (mucAudioFlags & kAudio_FollowRequest) == 0) return;
    mfAudioTimer -= dt;
    if (mfAudioTimer > 0.0f) return;
    mfAudioTimer = 0.0f;
    if (restoring) {
        mfTargetPitch = mfNormalPitch;
    } else if ((mucAudioFlags & kAudio_FollowScale) != 0) {
        // A scale of 0.5 gives ln(0.5) * 3.32, about -2.3. The engine scale read here is the one
        // in force before this frame's update writes a new one.
        mfTargetPitch = std::log(std::max(EngineTimeScale(), kMinScale)) * kPitchPerLog;
    } else {
        mfTargetPitch = kFixedPitchDrop;
    }
    // Limits the change to 8 units per second, so the fixed drop from 0 to -0.8 takes about 0.1 s.
    const float step = kPitchSlew * dt;
    const float diff = mfTargetPitch - mfCurrentPitch;
    mfCurrentPitch += std::clamp(diff, -step, step);
    if (gpAPIAudio == nullptr) return;
    gpAPIAudio->SetSFXPitch(mfCurrentPitch);
    for (ResourceHandle category : smhAudioCategoriesNotAffectedByPitch) {
        // These categories get the opposite shift: with normal 0 and current -0.8 they receive
        // +0.8.
        if (category != 0xFFFFFFFFu) gpAPIAudio->SetPitchByCategory(category, mfNormalPitch - mfCurrentPitch);
    }
}

void TimeScaleManager::LogFrame(float scale) const {
    // Reads entry 0 unchecked; the caller must make sure that the list is not empty.
    const TimeScaleRequestData& r = List().pData[0];
    const char* phase = r.fElapsed < r.fBlendIn ? "in" : r.fElapsed < r.fBlendIn + r.fHold ? "hold" : "out";
    VK_LOG("timescale", "%.3f (req %u %s)", double(scale), List().uiCount, phase);
}

TimeScaleRequest::TimeScaleRequest(void* paramData) : BaseObject(1, paramData, false, 1) {
    SetStateFn(0, UpdateFn(&TimeScaleRequest::UpdateActive), nullptr, nullptr);
    // Zeroes the record, then sets neutral values: both scales 1, default priority and no object
    // to notify.
    mData = TimeScaleRequestData{};
    mData.hIdentifier = kInvalidGameObjHandle;
    mData.fScale = 1.0f;
    mData.iPriority = Enums::kTimeScalePriority_Default;
    mData.hNotify = kInvalidGameObjHandle;
    mData.fHeroScale = 1.0f;
    mData.ucSenderTag = 3;
}

GL_LOGIC_FACTORY(TimeScaleManager)
GL_LOGIC_FACTORY(TimeScaleRequest)
