// The scripted events.
#include "GameAssets/GameLogic/BaseGameplay/ScriptedEvents/SimpleScriptedEvents.h"

#include <cstring>

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/Animation/Utils/ANAnimParams.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLPostedMessage.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraManager.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/Helper/AnimTreeHelper.h"
#include "GameAssets/GameLogic/Main/Manager/ZoneManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// Plays a list of animations on the object's own cue, driven by messages. ReadArgs loads events
// and listeners; start requests go through StartAt, zone entries through HandleZoneEntered and
// animation ends through HandleAnimEnd, and these lead to StartEvent, which plays the animation
// and tells the listeners and the hero. miCurrent is the chain's position, from which NextEvent
// counts on, and mucProgress says whether an event is playing, idle, or playing with the next zone
// already entered. Camera events take their own path: posted back to the object, then applied to
// the camera manager.
constexpr uint32_t kSeNone = 0xFFFFFFFFu;
constexpr uint32_t kSeAnimResType = 23;
constexpr uint32_t kSeCameraType = 257;
constexpr uint32_t kSeZoneType = 262;
constexpr uint32_t kSeAnyType = 264;
constexpr uint32_t kSeNoState = 0xFFFF;
constexpr uint32_t kSeCameraLayer = 2;
// Byte offsets in the parameter block of the event array and of the listener list's header.
constexpr uint32_t kSeOffEvents = 12, kSeOffListeners = 16;
constexpr uint32_t kSeFlagsInterruptible = 1, kSeFlagsPlain = 24, kSeFlagsHold = 8;
constexpr uint8_t kSeBlendMode = 2;
constexpr float kSeBlendTime = 0.2f;
constexpr float kSeZoneInterval = 0.05f;
constexpr uint32_t kSeEndMsgModes = 3;
constexpr uint32_t kSeEventBlockMax = 64;
constexpr uint32_t kSeEventHeader = 12;
// The object's own animation tree.
constexpr uint32_t kSeMainTree = 0;

// One event as it lies in the parameter block. Field order and size must match the data, since
// GetElement fills the struct directly; the three header words are not used here.
struct ScriptedEventArgs {
    uint32_t auiHeader[3];
    uint32_t uiAnimCRC;
    uint32_t bInterruptible;
    uint32_t uiStartMode;
    uint32_t uiZoneCRC;
    uint32_t bHeroTimeLine;
};
// Three header words and five fields make 8 words of 4 bytes.
static_assert(sizeof(ScriptedEventArgs) == 32, "a scripted event element is 32 bytes");

// A CRC of -1 means "no object" in the data and gives the invalid handle without a search.
GameObjHandle SeFind(uint32_t type, uint32_t crc) {
    if (crc == kSeNone || gpAPIGameObj == nullptr) return kInvalidGameObjHandle;
    return gpAPIGameObj->FindGameObjFromCRC(type, crc);
}

LogNames::Text SeName(GameObjHandle h) {
    if (h == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return LogNames::Of(kSeNone);
    return LogNames::Of(gpAPIGameObj->GetGameObjCRC(h, nullptr));
}

void SeSend(GameObjHandle to, uint32_t message, void* data) {
    if (to != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(to, nullptr, message, data);
}

void SePost(GameObjHandle to, uint32_t message, const void* data, uint32_t size) {
    if (to != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->PostMessage(to, nullptr, message, data, size, kPostQueue_Auto);
}

// The camera manager of the controlled universe (universes 0 and 1 have one).
GameObjHandle SeCameraManager() {
    const uint32_t u = UniverseManager::smuiControlledUniverse;
    return u > 1 ? kInvalidGameObjHandle : PlayerData::GetCameraManager(u);
}

AnimCueGetParams SeCue() {
    AnimCueGetParams cue;
    cue.hTree = kSeMainTree;
    cue.uiId = SimpleScriptedEvents::kCueCRC;
    return cue;
}

}  // namespace

SimpleScriptedEvents::SimpleScriptedEvents(void* paramData)
    : BaseLogic(1, paramData),
      muiEventCount(0),
      muiListenerCount(0),
      miCurrent(-1),
      maEvents{},
      mahListeners{},
      mhZoneRegistration(kInvalidGameObjHandle),
      mhRegisteredZone(kInvalidGameObjHandle),
      mucProgress(kProgress_Idle),
      mhCamera(kInvalidGameObjHandle),
      muiCameraPriority(kNoPriority),
      mhSelf(kInvalidGameObjHandle) {
    ReadArgs();
    trigger::AddGroups(trigger::kGroup_RespawnReset);
    // The object waits inactive and without a state until StartEvent or StartAt switches it on.
    SetNextState(kSeNoState);
    trigger::ActivateSelf(false);
    if (gpAPI3dObj != nullptr) gpAPI3dObj->SetAccurateBSphereComputation(kGameObjHandle_Self, nullptr, true);
}

// The registration names this object as its listener, so it is withdrawn before the object goes
// away.
SimpleScriptedEvents::~SimpleScriptedEvents() { RemoveZoneRegistration(); }

void SimpleScriptedEvents::Init() {
    BaseLogic::Init();
    // Posts to the object itself and the zone listener use this handle. Until Init has run it is
    // invalid, and SePost drops messages addressed to it.
    mhSelf = trigger::Self();
}

void SimpleScriptedEvents::ReadArgs() {
    const trigger::Block block(GetParamData());
    // Both lists are rebuilt from empty, because a reload message runs this again on a live
    // object. The chain's position and the registered zone are left as they are.
    for (ScriptedEventInfo& e : maEvents) e = ScriptedEventInfo{kSeNone, kInvalidGameObjHandle, kStart_OnRequest, 0, 0};
    for (GameObjHandle& h : mahListeners) h = kInvalidGameObjHandle;
    muiEventCount = 0;
    muiListenerCount = 0;
    const auto* events = block.Array<ScriptedEventArgs>(kSeOffEvents);
    const uint32_t count = events != nullptr ? events->GetCount() : 0;
    if (count > kMaxEvents) {
        VK_LOG("scripted", "F%u %s %u events: the first %u kept", trigger::Frame(), trigger::SelfName().sz, count, kMaxEvents);
    }
    for (uint32_t i = 0; i < count && i < kMaxEvents; ++i) {
        ScriptedEventArgs a{};
        // Stopping at the first unreadable element keeps the indices in maEvents equal to those in
        // the data, which start requests and listener messages refer to.
        if (!events->GetElement(i, a)) break;
        ScriptedEventInfo& e = maEvents[muiEventCount++];
        if (a.uiAnimCRC != kSeNone && gpAPIResource != nullptr) e.hAnim = gpAPIResource->FindResourceFromCRC(kSeAnimResType, a.uiAnimCRC);
        e.hZone = SeFind(kSeZoneType, a.uiZoneCRC);
        e.uiStartMode = a.uiStartMode;
        e.bInterruptible = a.bInterruptible != 0 ? 1 : 0;
        e.bHeroFlag = a.bHeroTimeLine != 0 ? 1 : 0;
    }
    // The listeners: a u16 offset from the list's header, a u16 count, then one CRC each.
    if (!block.Has(kSeOffListeners)) return;
    uint16_t rel = 0, listeners = 0;
    std::memcpy(&rel, block.Begin() + kSeOffListeners, 2);
    std::memcpy(&listeners, block.Begin() + kSeOffListeners + 2, 2);
    if (listeners > kMaxListeners) {
        VK_LOG("scripted", "F%u %s %u listeners: the first %u kept", trigger::Frame(), trigger::SelfName().sz, listeners,
               kMaxListeners);
    }
    for (uint32_t i = 0; i < listeners && i < kMaxListeners; ++i) {
        // With rel 4, the third CRC (i = 2) lies at 16 + 4 + 8 = 28.
        const uint64_t at = uint64_t(kSeOffListeners) + rel + 4ull * i;
        // A CRC that would run past the block ends the list; those read before it stay.
        if (at + 4 > block.Size()) break;
        // A listener whose object is not found still takes its slot, as an invalid handle that
        // SeSend skips.
        mahListeners[muiListenerCount++] = SeFind(kSeAnyType, block.U32(uint32_t(at), kSeNone));
    }
}

void SimpleScriptedEvents::TellListeners(uint32_t message, uint32_t index) {
    for (uint32_t i = 0; i < muiListenerCount; ++i) {
        // A fresh copy for each listener, since the handler gets a writable pointer and could
        // change the word for the next one.
        uint32_t word = index;
        SeSend(mahListeners[i], message, &word);
    }
}

// Looks the controlled hero up at each call, so the word reaches whoever is controlled now.
// StartEvent passes the event's own flag; HandleAnimEnd passes 0 when the chain pauses or
// finishes.
void SimpleScriptedEvents::TellHero(uint32_t flag) {
    uint32_t word = flag;
    SeSend(PlayerData::GetObjControlled(), kMsg_ForceWalk, &word);
}

// A non-null record means the call comes from the end of the previous animation, and the new one
// is played through that record. Null means a start from a message, played through a helper on the
// object's cue.
void SimpleScriptedEvents::StartEvent(uint32_t index, AnimCueEnd_MsgData* record) {
    if (index >= muiEventCount) return;
    const ScriptedEventInfo& e = maEvents[index];
    mucProgress = kProgress_Playing;
    const uint32_t flags = e.bInterruptible != 0 ? kSeFlagsInterruptible : kSeFlagsPlain;
    // Blends when a message starts an event while the chain already has a position. The first
    // event (miCurrent -1) and a follow-up played from an end record start without a blend.
    // Cutting from event 0 to event 1 by a zone entry blends over 0.2 s.
    const bool blend = record == nullptr && miCurrent >= 0;
    const uint8_t blendMode = blend ? kSeBlendMode : 0;
    const float blendTime = blend ? kSeBlendTime : 0.0f;
    trigger::ActivateSelf(true);
    SetNextState(0);
    // The next event's zone is registered when this one starts, so the hero can reach it during
    // playback; HandleZoneEntered then decides whether to cut or to wait.
    if (index + 1 < muiEventCount && maEvents[index + 1].uiStartMode == kStart_Zone) {
        GameObjHandle zone = maEvents[index + 1].hZone;
        // While an animation end is being handled, the registration goes through the message queue
        // and comes back as kMsg_RegisterZone.
        if (record != nullptr) SePost(mhSelf, kMsg_RegisterZone, &zone, sizeof zone);
        else RegisterZone(zone);
    }
    if (record != nullptr) {
        // The animation system plays the follow-up at once, without a gap.
        AnimTreeHelper::Play(record, e.hAnim, flags, blendMode, blendTime, 0.0f, 1.0f, 1.0f, kSeEndMsgModes);
    } else {
        AnimTreeHelper helper(kSeMainTree, kGameObjHandle_Self);
        helper.Play(kCueCRC, e.hAnim, flags, blendMode, blendTime, 0.0f, 1.0f, 1.0f, kSeEndMsgModes);
    }
    // Set after the blend was chosen, because that choice looks at the old position. HandleAnimEnd
    // and NextEvent count from the new one.
    miCurrent = int32_t(index);
    VK_LOG("scripted", "F%u %s event %u start", trigger::Frame(), SeName(mhSelf).sz, index);
    TellListeners(kMsg_ScriptedEventStarted, index);
    TellHero(e.bHeroFlag);
}

void SimpleScriptedEvents::NextEvent(AnimCueEnd_MsgData* record) {
    // Position -1 leads to event 0, position 2 to event 3. After the last event the call does
    // nothing.
    const uint32_t index = miCurrent < 0 ? 0u : uint32_t(miCurrent) + 1;
    if (index >= muiEventCount) return;
    StartEvent(index, record);
}

void SimpleScriptedEvents::HandleAnimEnd(AnimCueEnd_MsgData* record) {
    // Only the end of an event's animation on the events' cue counts.
    if (mucProgress == kProgress_Idle || miCurrent < 0) return;
    // An end without a record or without a cue id is taken as the events' own; the end of another
    // cue is ignored.
    if (record != nullptr && record->uiCueId != kSeNone && record->uiCueId != kCueCRC) return;
    const uint32_t current = uint32_t(miCurrent);
    VK_LOG("scripted", "F%u %s event %u end", trigger::Frame(), SeName(mhSelf).sz, current);
    // Sent before the follow-up starts, so listeners hear the end of event 0 before the start of
    // event 1.
    TellListeners(kMsg_ScriptedEventEnded, current);
    const uint32_t next = current + 1;
    // The next event follows at once if it is set to run after its predecessor, or if its zone was
    // entered while this one played. Otherwise the chain waits for a zone entry or a request.
    const bool chained = next < muiEventCount && (maEvents[next].uiStartMode == kStart_AfterPrevious ||
                                                  mucProgress == kProgress_ZoneReached);
    // Cleared only after the test above has read it; StartEvent sets it to playing again for a
    // follow-up.
    mucProgress = kProgress_Idle;
    if (chained) {
        NextEvent(record);
        return;
    }
    // The object goes inactive, but miCurrent and the zone registration stay, so a later zone
    // entry carries on with the next event.
    trigger::ActivateSelf(false);
    SetNextState(kSeNoState);
    TellHero(0);
}

void SimpleScriptedEvents::RegisterZone(GameObjHandle zone) {
    // At most one zone is registered at a time. The old one goes first, even if the new handle is
    // invalid and nothing replaces it.
    RemoveZoneRegistration();
    mhRegisteredZone = zone;
    if (zone == kInvalidGameObjHandle) return;
    // The registration is made for the hero controlled at this moment.
    mhZoneRegistration = ZoneManager::RegisterZone(zone, PlayerData::GetObjControlled(), nullptr, true);
    if (mhZoneRegistration != kInvalidGameObjHandle) {
        ZoneManager::AddZoneListener(mhZoneRegistration, mhSelf, nullptr, kSeZoneInterval);
    }
    VK_LOG("scripted", "F%u %s zone %s registered", trigger::Frame(), SeName(mhSelf).sz, SeName(zone).sz);
}

// Both handles are cleared, so a second call does nothing and HandleZoneEntered rejects an entry
// that still arrives for the old zone.
void SimpleScriptedEvents::RemoveZoneRegistration() {
    if (mhZoneRegistration != kInvalidGameObjHandle) ZoneManager::RemoveZone(mhZoneRegistration);
    mhZoneRegistration = kInvalidGameObjHandle;
    mhRegisteredZone = kInvalidGameObjHandle;
}

void SimpleScriptedEvents::HandleZoneEntered(GameObjHandle zone) {
    // No zone registered: a payload of -1 matches nothing.
    if (mhRegisteredZone == kInvalidGameObjHandle || zone != mhRegisteredZone) return;
    VK_LOG("scripted", "F%u %s zone %s entered", trigger::Frame(), SeName(mhSelf).sz, SeName(zone).sz);
    // The index test comes first, since miCurrent is -1 before the first event.
    const bool interruptible = miCurrent >= 0 && maEvents[miCurrent].bInterruptible != 0;
    // An idle chain goes on at once, and an interruptible event is cut short for the next one.
    if (mucProgress == kProgress_Idle || (mucProgress == kProgress_Playing && interruptible)) {
        NextEvent(nullptr);
    } else {
        // An event that may not be cut plays to its end; HandleAnimEnd sees this value and starts
        // the next event there.
        mucProgress = kProgress_ZoneReached;
    }
}

// Jumps into the chain at an index. Events started on request or after their predecessor play now,
// while a zone event is merely armed and waits for the hero to enter.
void SimpleScriptedEvents::StartAt(uint32_t index) {
    if (index >= muiEventCount) return;
    const ScriptedEventInfo& e = maEvents[index];
    if (e.uiStartMode == kStart_OnRequest || e.uiStartMode == kStart_AfterPrevious) {
        // Applies to a chain not yet begun, when the wanted event is interruptible and the one
        // before it is not. For StartAt(3), event 2 is held at its end and miCurrent becomes 2;
        // the posted message then starts event 3, with a blend because the position is no longer
        // -1.
        if (index != 0 && miCurrent < 0 && e.bInterruptible != 0 && maEvents[index - 1].bInterruptible == 0) {
            // Show the predecessor's last frame first, so that this event starts from its pose.
            miCurrent = int32_t(index - 1);
            PlaceAtOrigin();
            trigger::ActivateSelf(true);
            AnimTreeHelper helper(kSeMainTree, kGameObjHandle_Self);
            helper.Play(kCueCRC, maEvents[index - 1].hAnim, kSeFlagsHold, 0, 0.0f, 0.0f, 1.0f, 1.0f, kSeEndMsgModes);
            if (gpAPIAnimation != nullptr) {
                const AnimCueGetParams cue = SeCue();
                const uint32_t playing = gpAPIAnimation->AnimCueGetPlayingAnim(kGameObjHandle_Self, nullptr, cue);
                // Setting the time to the playing animation's full duration is what moves the cue
                // to its last frame.
                gpAPIAnimation->AnimCueSetTime(kGameObjHandle_Self, nullptr, cue, gpAPIAnimation->AnimationGetDuration(playing));
            }
            // Posted instead of called, so the event starts from a later message and not within
            // this one. NextEvent counts from index - 1 and so lands on index.
            SePost(mhSelf, kMsg_ScriptedEventNext, nullptr, 0);
            return;
        }
        StartEvent(index, nullptr);
    } else if (e.uiStartMode == kStart_Zone) {
        RegisterZone(e.hZone);
        // Puts the chain just before the armed event, so the zone entry's NextEvent picks it:
        // index 4 stores 3, and index 0 stores -1.
        miCurrent = int32_t(index) - 1;
    }
}

void SimpleScriptedEvents::PlaceAtOrigin() {
    if (gpAPIGameObj == nullptr) return;
    const BUVector3 up(0.0f, 1.0f, 0.0f), front(0.0f, 0.0f, 1.0f), zero(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &front, &zero);
}

void SimpleScriptedEvents::ReleaseCamera() {
    if (mhCamera != kInvalidGameObjHandle) {
        CameraManager::UnregisterCamera(SeCameraManager(), mhCamera);
        VK_LOG("scripted", "F%u %s camera %s @%u off", trigger::Frame(), SeName(mhSelf).sz, SeName(mhCamera).sz,
               muiCameraPriority);
    }
    // Cleared as a pair, because HandleCameraEvent compares both to recognise a repeated
    // registration.
    mhCamera = kInvalidGameObjHandle;
    muiCameraPriority = kNoPriority;
}

void SimpleScriptedEvents::Reset() {
    mucProgress = kProgress_Idle;
    miCurrent = -1;
    trigger::ActivateSelf(false);
    SetNextState(kSeNoState);
    // With the chain back at -1 and idle, an entry into a zone still registered would start event
    // 0.
    RemoveZoneRegistration();
    ReleaseCamera();
    PlaceAtOrigin();
    // Bone 0 is put back as well as the object, as an offset left in it would still shift the
    // model.
    if (gpAPI3dObj != nullptr) {
        const BUVector3 up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), zero(0.0f, 0.0f, 0.0f);
        gpAPI3dObj->BoneSetLocalPos(kGameObjHandle_Self, nullptr, 0, &up, &at, &zero);
    }
    VK_LOG("scripted", "F%u %s reset: back at its origin", trigger::Frame(), SeName(mhSelf).sz);
}

// Picks out the three camera events and posts them to the object itself. They return as
// kMsg_PostAnimEvent, so the cameras change in a separate message and not while the animation
// event is being delivered.
void SimpleScriptedEvents::HandleAnimEvent(const AnimEvent_MsgData& event) {
    if (event.uiEventId != kAnimEvent_CameraRegister && event.uiEventId != kAnimEvent_CameraRelease &&
        event.uiEventId != kAnimEvent_CameraUnregister) {
        return;
    }
    SePost(mhSelf, kMsg_PostAnimEvent, &event, sizeof event);
}

void SimpleScriptedEvents::HandlePostAnimEvent(const AnimEvent_MsgData& event) {
    if (gpAPIAnimation == nullptr) return;
    uint8_t block[kSeEventBlockMax] = {};
    // The parameters are fetched from the animation by event id and time; the message itself
    // carries just this key.
    uint32_t size = gpAPIAnimation->AnimationGetEventParams(event.hAnim, event.uiEventId, event.fTime, block, kSeEventBlockMax);
    // Limits the size to the bytes that fit in block, since HandleCameraEvent checks its reads
    // against it.
    if (size > kSeEventBlockMax) size = kSeEventBlockMax;
    HandleCameraEvent(event.uiEventId, block, size);
}

void SimpleScriptedEvents::HandleCameraEvent(uint32_t eventId, const uint8_t* block, uint32_t size) {
    // Registering takes a camera CRC and a priority, so it needs 12 + 8 = 20 bytes; the other two
    // events take one word and need 16.
    const uint32_t words = eventId == kAnimEvent_CameraRegister ? 2u : 1u;
    if (block == nullptr || size < kSeEventHeader + 4 * words) return;
    uint32_t w3 = 0, w4 = 0;
    std::memcpy(&w3, block + kSeEventHeader, 4);
    if (words == 2) std::memcpy(&w4, block + kSeEventHeader + 4, 4);
    const GameObjHandle manager = SeCameraManager();
    if (eventId == kAnimEvent_CameraRegister) {
        const GameObjHandle camera = SeFind(kSeCameraType, w3);
        // The same camera at the same priority is already on, so a repeated event does not
        // register it twice.
        if (camera == mhCamera && w4 == muiCameraPriority) return;
        // A different camera replaces the old one. The same camera with a new priority is
        // registered again without being removed first.
        if (mhCamera != kInvalidGameObjHandle && mhCamera != camera) CameraManager::UnregisterCamera(manager, mhCamera);
        mhCamera = camera;
        muiCameraPriority = w4;
        RegisterCamData data;
        data.Set(camera, w4, kSeCameraLayer, 0, 0.0f, 0, 0.0f, 0, 0);
        const bool on = CameraManager::RegisterCamera(manager, data);
        VK_LOG("scripted", "F%u %s camera %s @%u %s", trigger::Frame(), SeName(mhSelf).sz, SeName(camera).sz, w4,
               on ? "on" : "refused");
    } else if (eventId == kAnimEvent_CameraRelease) {
        RegisterCamData data;
        // Here w3 is a priority, not a CRC: the request names no camera and goes by priority and
        // layer.
        data.Set(kInvalidGameObjHandle, w3, kSeCameraLayer, 0, 0.0f, 0, 0.0f, 0, 0);
        CameraManager::UnregisterCamera(manager, data);
        VK_LOG("scripted", "F%u %s camera %s @%u off", trigger::Frame(), SeName(mhSelf).sz,
               SeName(w3 == muiCameraPriority ? mhCamera : kInvalidGameObjHandle).sz, w3);
        // The own record is dropped only if it has that priority. With a camera held at 10, a
        // release of 12 leaves it in place.
        if (w3 == muiCameraPriority) {
            mhCamera = kInvalidGameObjHandle;
            muiCameraPriority = kNoPriority;
        }
    } else if (eventId == kAnimEvent_CameraUnregister) {
        const GameObjHandle camera = SeFind(kSeCameraType, w3);
        CameraManager::UnregisterCamera(manager, camera);
        VK_LOG("scripted", "F%u %s camera %s off", trigger::Frame(), SeName(mhSelf).sz, SeName(camera).sz);
        // Another camera may be named here; the own record then stays.
        if (camera == mhCamera) {
            mhCamera = kInvalidGameObjHandle;
            muiCameraPriority = kNoPriority;
        }
    }
}

int32_t SimpleScriptedEvents::HandleMessage(uint32_t message, void* data) {
    // The first word of a start, zone registration or zone entry; other messages may carry
    // less than a word, and a posted one shorter than a word is ignored.
    uint32_t word = kSeNone;
    auto readWord = [&word, data] {
        if (data == nullptr) return false;
        const uint32_t size = GLPostedMessage::DeliveringSize();
        // An unknown size is accepted as long enough; only a known size below four bytes is turned
        // down.
        if (size != GLPostedMessage::kUnknownSize && size < 4) return false;
        std::memcpy(&word, data, 4);
        return true;
    };
    switch (message) {
    case kMsg_AnimCueEnd:
        HandleAnimEnd(static_cast<AnimCueEnd_MsgData*>(data));
        break;
    // The two share the copy into a local struct. The first posts the event on, the second acts on
    // it.
    case kMsg_AnimEvent:
    case kMsg_PostAnimEvent:
        if (data != nullptr) {
            AnimEvent_MsgData event;
            std::memcpy(&event, data, sizeof event);
            if (message == kMsg_AnimEvent) HandleAnimEvent(event);
            else HandlePostAnimEvent(event);
        }
        break;
    case kMsg_ScriptedEventStart:
        if (readWord()) StartAt(word);
        break;
    case kMsg_RegisterZone:
        if (readWord()) RegisterZone(GameObjHandle(word));
        break;
    case kMsg_ZoneEntered:
        if (readWord()) HandleZoneEntered(GameObjHandle(word));
        break;
    case kMsg_ScriptedEventNext:
        NextEvent(nullptr);
        break;
    case kMsg_RespawnReset:
        Reset();
        break;
    case kMsg_ReloadParams:
        ReadArgs();
        break;
    default:
        break;
    }
    // The base class sees every message too, including those handled above.
    return BaseLogic::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(SimpleScriptedEvents)
