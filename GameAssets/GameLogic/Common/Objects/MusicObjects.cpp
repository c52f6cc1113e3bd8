// Music and ambiance objects.
#include "GameAssets/GameLogic/Common/Objects/MusicObjects.h"

#include <cstring>

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/Audio/ADCue.h"
#include "Engine/EngineMessages.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/GameLogic/GLAPIZone.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "GameAssets/GameLogic/Common/Manager/Audio/AudioManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/ZoneManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

// Decides which music and ambiance play by adding statuses to the audio manager and removing them
// again. A music object does so on zone entry and exit, activation, actions or autoplay, and its
// claim makes others of the same priority give way. An ambiance object registers its zone with the
// shared zones manager, which tests a listener's position against the registered zones at
// intervals and messages the winning object to start and the previous one to stop. Each music or
// ambiance object holds at most one status handle, and kNoStatus means it holds none.
GameObjHandle AmbianceZonesManager::smhAmbianceZonesManager = kInvalidGameObjHandle;

namespace {

constexpr uint32_t kMusicNone = 0xFFFFFFFFu;
constexpr uint32_t kZoneType = 262;
constexpr uint32_t kAnyType = 264;
constexpr uint32_t kSpawned = 2;
constexpr float kZoneListenInterval = 0.25f;

GameObjHandle SelfHandle() {
    return gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
}

// Reads one word from a parameter block whose first word is the block's size in bytes. The word
// must lie wholly inside: offset 16 needs a size of at least 20, otherwise the fallback is
// returned, as it is for a null block. Copying with memcpy avoids any demand on alignment.
uint32_t BlockWord(const uint8_t* block, size_t offset, uint32_t fallback) {
    if (block == nullptr) return fallback;
    uint32_t size;
    std::memcpy(&size, block, 4);
    if (size < offset + 4) return fallback;
    uint32_t v;
    std::memcpy(&v, block + offset, 4);
    return v;
}

// A missing value reads as 0.0, because the fallback bits are zero.
float BlockFloat(const uint8_t* block, size_t offset) {
    const uint32_t bits = BlockWord(block, offset, 0);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// The universe a "controlled universe" request means: the controlled one, or universe 0 while
// none is controlled yet.
uint32_t ControlledUniverse() {
    const uint32_t u = UniverseManager::smuiControlledUniverse;
    return u < 2 ? u : 0;
}

// An invalid handle, or no game object interface, counts as not alive, so callers can pass a
// handle without testing it first.
bool Alive(GameObjHandle h) { return h != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(h, nullptr); }

// The zone object a block names, or the object itself when it is a zone.
GameObjHandle ZoneOf(uint32_t crc) {
    if (gpAPIGameObj == nullptr) return kInvalidGameObjHandle;
    if (gpAPIGameObj->GetType(kGameObjHandle_Self, nullptr) == kZoneType) return SelfHandle();
    return crc != kMusicNone ? gpAPIGameObj->FindGameObjFromCRC(kZoneType, crc) : kInvalidGameObjHandle;
}

// The action's id is the second word of the action data. Callers must have checked both data and
// pAction for null.
uint32_t ActionOf(const DoActionData* data) {
    uint32_t action;
    std::memcpy(&action, static_cast<const uint8_t*>(data->pAction) + 4, 4);
    return action;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

SimpleMusicManager::SimpleMusicManager(void* paramData)
    : BaseLogic(0, paramData),
      muiMusicCRC(kMusicNone),
      muiZoneCRC(kMusicNone),
      muiPriority(0),
      muiAutoplay(0),
      mfRestartMin(0.0f),
      mfRestartMax(0.0f),
      mhZone(kInvalidGameObjHandle),
      mhRegisteredZone(kInvalidGameObjHandle),
      muiStatus(AudioManager::kNoStatus) {
    const uint8_t* block = static_cast<const uint8_t*>(paramData);
    muiMusicCRC = BlockWord(block, kOffMusic, kMusicNone);
    muiZoneCRC = BlockWord(block, kOffZone, kMusicNone);
    muiPriority = BlockWord(block, kOffPriority, 0);
    muiAutoplay = BlockWord(block, kOffAutoplay, 0);
    mfRestartMin = BlockFloat(block, kOffRestartMin);
    mfRestartMax = BlockFloat(block, kOffRestartMax);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kGroupMask);
    // Everything it asks of other objects is posted, so its update may run on any thread.
    if (gpAPILogic != nullptr) gpAPILogic->SetLogicMultithreadable(kGameObjHandle_Self, nullptr, true);
}

SimpleMusicManager::~SimpleMusicManager() {
    // The zone may have been killed before this object, so it is only released while still alive.
    // The status is removed in either case, or the music would outlast its owner.
    if (mhRegisteredZone != kInvalidGameObjHandle && Alive(mhRegisteredZone)) {
        ZoneManager::RemoveZoneListener(mhRegisteredZone, SelfHandle(), nullptr);
        ZoneManager::RemoveZone(mhRegisteredZone);
    }
    RemoveStatus();
}

void SimpleMusicManager::Init() {
    BaseLogic::Init();
    // An object that neither names a zone nor is one keeps an invalid mhZone. Register then does
    // nothing, and its music depends on autoplay, activation or actions.
    if (muiZoneCRC != kMusicNone || (gpAPIGameObj != nullptr && gpAPIGameObj->GetType(kGameObjHandle_Self, nullptr) == kZoneType)) {
        mhZone = ZoneOf(muiZoneCRC);
    }
}

void SimpleMusicManager::PostInit() {
    BaseLogic::PostInit();
    if (muiAutoplay != 0) PlayMusic();
}

void SimpleMusicManager::PlayMusic() {
    // Does nothing while a status is held, so zone entry, activation and autoplay may all call
    // this without adding a second status whose handle would overwrite the first.
    if (muiMusicCRC == kMusicNone || muiStatus != AudioManager::kNoStatus) return;
    AudioManagerMusicStatusData status;
    status.uiKind = AudioManagerMusicStatusData::kPlay;
    status.uiMusicCRC = muiMusicCRC;
    status.hOwner = SelfHandle();
    // The status is added before the claim goes out, so the new music is already in place when
    // others of the same priority drop theirs.
    muiStatus = AudioManager::AddMusicStatus(status, muiPriority);
    if (gpAPILogic == nullptr) return;
    // The receiving case in HandleMessage reads this layout by byte offset, priority at 0 and
    // sender at 4, so both must change together.
    struct {
        uint32_t uiPriority;
        GameObjHandle hSender;
    } claim{muiPriority, SelfHandle()};
    GetObjParams query;
    query.muiFlags = kGetObj_TypeMask | kGetObj_IdentifierMask;
    query.muiIdentifierMask = kClaimGroup;
    gpAPILogic->SendMessage(kGameObjHandle_NextAfter, &query, kMsg_MusicClaim, &claim);
}

void SimpleMusicManager::RemoveStatus() {
    // Safe to repeat: clearing the handle after removal turns a second call into a no-op and lets
    // PlayMusic add a status again.
    if (muiStatus == AudioManager::kNoStatus) return;
    AudioManager::RemoveMusicStatus(muiStatus);
    muiStatus = AudioManager::kNoStatus;
}

// Registers the zone for the controlled universe's player the first time and adds this object as
// its listener; later calls only reset the entry if asked. When registration fails the handle
// stays invalid, so a later call tries again.
void SimpleMusicManager::Register(bool resetEntry) {
    if (mhZone == kInvalidGameObjHandle) return;
    if (mhRegisteredZone == kInvalidGameObjHandle) {
        GameObjHandle hero = PlayerData::GetPlayerGameObj(ControlledUniverse());
        mhRegisteredZone = ZoneManager::RegisterZone(mhZone, hero, nullptr, true);
        if (mhRegisteredZone == kInvalidGameObjHandle) return;
        ZoneManager::AddZoneListener(mhRegisteredZone, SelfHandle(), nullptr, kZoneListenInterval);
    }
    if (resetEntry) ZoneManager::ResetZoneEntry(mhRegisteredZone);
}

void SimpleMusicManager::Activate() { Register(true); }

void SimpleMusicManager::StartRestartTimer() {
    if (gpAPIGameObj == nullptr) return;
    const uint32_t r = gpAPIUtil != nullptr ? gpAPIUtil->Rand() : 0u;
    // Picks a delay between the two limits, taking 32767 as the largest random value. With limits
    // of 10 and 30, a random value of 0 gives 10 s and 32767 gives 30 s. Without the utility
    // interface the delay is the minimum.
    const float delay = mfRestartMin + float(r) * (1.0f / 32767.0f) * (mfRestartMax - mfRestartMin);
    gpAPIGameObj->TimerSingleShot(kGameObjHandle_Self, nullptr, 0, delay, false);
}

void SimpleMusicManager::SendRestartIfTop() {
    if (gpAPILogic == nullptr || AudioManager::smhMyHandle == kInvalidGameObjHandle) return;
    // Sends the music and its priority along, leaving it to the audio manager to decide on the
    // restart.
    uint32_t payload[2] = {muiMusicCRC, muiPriority};
    gpAPILogic->SendMessage(AudioManager::smhMyHandle, nullptr, kMsg_RestartMusicIfTop, payload);
}

// Cases that return 1 end the message here, while those that break also pass it on to BaseLogic.
int32_t SimpleMusicManager::HandleMessage(uint32_t message, void* data) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    switch (message) {
    case EngineMessages_e::kMsg_Timer: {
        // Starts at 1 so that a message without data is not mistaken for the restart timer, which
        // is started with 0.
        uint32_t user = 1;
        if (p != nullptr) std::memcpy(&user, p + 4, 4);
        if (user == 0) SendRestartIfTop();
        return 1;
    }
    case kMsg_CueEnd: {
        // Only music of priority 0 or 1 is restarted after it ends.
        if (p == nullptr || muiPriority > 1) return 1;
        uint32_t cue;
        std::memcpy(&cue, p, 4);
        const uint8_t reason = p[8];
        // The restart timer runs only if the end reason is 0 and the ended cue is this object's
        // own music, compared by resource CRC.
        if (reason == 0 && gpAPIResource != nullptr && gpAPIResource->GetResourceCRC(cue) == muiMusicCRC) StartRestartTimer();
        return 1;
    }
    case kMsg_ZoneEntered:
        PlayMusic();
        break;
    case kMsg_ZoneExited:
        RemoveStatus();
        break;
    case kMsg_Activate:
        PlayMusic();
        break;
    case kMsg_Deactivate:
        RemoveStatus();
        break;
    case kMsg_Respawned:
        Activate();
        break;
    case kMsg_UniverseChanged:
        // The zone was registered with the hero of the universe controlled at that time. It has to
        // be released and registered again to follow the hero of the new one; an object that was
        // not registered stays so.
        if (mhRegisteredZone != kInvalidGameObjHandle) {
            ZoneManager::RemoveZoneListener(mhRegisteredZone, SelfHandle(), nullptr);
            ZoneManager::RemoveZone(mhRegisteredZone);
            mhRegisteredZone = kInvalidGameObjHandle;
            Register(true);
        }
        break;
    case kMsg_SectionReady:
        // Waits until the spawn status is kSpawned before registering, and leaves the zone entry
        // as it is. Once registered, further messages of this kind change nothing.
        if (mhRegisteredZone == kInvalidGameObjHandle && GameManager::smuiSpawnStatus == kSpawned) Register(false);
        return 1;
    case kMsg_RespawnReset:
        // Autoplay music plays on through a respawn; other music is dropped and has to be started
        // again.
        if (muiAutoplay == 0) RemoveStatus();
        return 1;
    case kMsg_MusicClaim: {
        if (p == nullptr) return 1;
        uint32_t priority;
        GameObjHandle sender;
        std::memcpy(&priority, p, 4);
        std::memcpy(&sender, p + 4, 4);
        // The sender is compared because the claim may reach the object that sent it, which would
        // otherwise stop its own music. Music of another priority is left alone.
        if (priority == muiPriority && sender != SelfHandle()) RemoveStatus();
        return 1;
    }
    default:
        break;
    }
    return BaseLogic::HandleMessage(message, data);
}

int32_t SimpleMusicManager::HandleAction(DoActionData* data) {
    if (data == nullptr || data->pAction == nullptr) return 0;
    switch (ActionOf(data)) {
    case kAction_MusicPlay:
        // Music of priority 0 can't be started by an action, yet the action still counts as
        // handled. Stopping has no such limit.
        if (muiPriority != 0) PlayMusic();
        return 1;
    case kAction_MusicStop:
        RemoveStatus();
        return 1;
    default:
        return 0;
    }
}

GL_LOGIC_FACTORY(SimpleMusicManager)

// ---------------------------------------------------------------------------------------------

SimpleAmbianceManager::SimpleAmbianceManager(void* paramData)
    : BaseLogic(0, paramData),
      muiCueCRC(kMusicNone),
      mfFadeIn(0.0f),
      mfFadeOut(0.0f),
      muiPriority(1),
      mhZone(kInvalidGameObjHandle),
      muiStatus(AudioManager::kNoStatus) {
    const uint8_t* block = static_cast<const uint8_t*>(paramData);
    muiCueCRC = BlockWord(block, kOffCue, kMusicNone);
    mfFadeIn = BlockFloat(block, kOffFadeIn);
    mfFadeOut = BlockFloat(block, kOffFadeOut);
    // A block without this word gives priority 0, not the 1 set in the initializer list.
    muiPriority = BlockWord(block, kOffPriority, 0);
    // The zone is looked up here because Init already sends it with the registration.
    mhZone = ZoneOf(BlockWord(block, kOffZone, kMusicNone));
}

SimpleAmbianceManager::~SimpleAmbianceManager() {
    RemoveStatus();
    PostUnregistration();
}

void SimpleAmbianceManager::Init() {
    BaseLogic::Init();
    if (gpAPILogic != nullptr) gpAPILogic->SetLogicMultithreadable(kGameObjHandle_Self, nullptr, true);
    PostRegistration();
}

void SimpleAmbianceManager::PostRegistration() {
    // Without a zones manager nothing is sent or remembered. A later kMsg_Activate sends the
    // registration again.
    if (gpAPILogic == nullptr || AmbianceZonesManager::smhAmbianceZonesManager == kInvalidGameObjHandle) return;
    const AmbianceZonesManager::Registration r{SelfHandle(), mhZone, muiPriority};
    gpAPILogic->PostMessage(AmbianceZonesManager::smhAmbianceZonesManager, nullptr, kMsg_AmbianceZoneRegister, &r, sizeof r,
                            kPostQueue_Auto);
}

void SimpleAmbianceManager::PostUnregistration() {
    if (gpAPILogic == nullptr || AmbianceZonesManager::smhAmbianceZonesManager == kInvalidGameObjHandle) return;
    // The zone alone identifies the entry, so the manager clears every slot holding that zone,
    // whichever object registered it.
    gpAPILogic->PostMessage(AmbianceZonesManager::smhAmbianceZonesManager, nullptr, kMsg_AmbianceZoneUnregister, &mhZone,
                            sizeof mhZone, kPostQueue_Auto);
}

void SimpleAmbianceManager::StartAmbiance() {
    // The zones manager sends its start message on each check while this zone wins, so repeats
    // must be ignored here or statuses would pile up.
    if (muiStatus != AudioManager::kNoStatus) return;
    AudioManagerMusicStatusData status;
    status.uiKind = AudioManagerMusicStatusData::kPlay;
    status.fFadeIn = mfFadeIn;
    status.fFadeOut = mfFadeOut;
    status.uiMusicCRC = muiCueCRC;
    status.hOwner = SelfHandle();
    muiStatus = AudioManager::AddAmbianceStatus(status, muiPriority);
}

void SimpleAmbianceManager::RemoveStatus() {
    if (muiStatus == AudioManager::kNoStatus) return;
    AudioManager::RemoveAmbianceStatus(muiStatus);
    muiStatus = AudioManager::kNoStatus;
}

int32_t SimpleAmbianceManager::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_AmbianceStart:
        StartAmbiance();
        return 1;
    case kMsg_AmbianceStop:
        RemoveStatus();
        return 1;
    case kMsg_Activate:
        PostRegistration();
        return 1;
    case kMsg_Deactivate:
        // Stops the sound directly as well as unregistering: once its slot is cleared, the manager
        // no longer has this object's handle to send a stop to.
        RemoveStatus();
        PostUnregistration();
        return 1;
    default:
        return BaseLogic::HandleMessage(message, data);
    }
}

int32_t SimpleAmbianceManager::HandleAction(DoActionData* data) {
    if (data == nullptr || data->pAction == nullptr) return 0;
    switch (ActionOf(data)) {
    case kAction_AmbianceStart:
        StartAmbiance();
        return 1;
    case kAction_AmbianceStop:
        RemoveStatus();
        return 1;
    case kAction_Activate:
        // The two activation actions go through the message cases, so both routes register and
        // unregister in the same way.
        return HandleMessage(kMsg_Activate, nullptr);
    case kAction_Deactivate:
        return HandleMessage(kMsg_Deactivate, nullptr);
    default:
        return BaseLogic::HandleAction(data);
    }
}

GL_LOGIC_FACTORY(SimpleAmbianceManager)

// ---------------------------------------------------------------------------------------------

AmbianceZonesManager::AmbianceZonesManager(void* paramData)
    : BaseLogic(1, paramData), maZones{}, muiCurrent(kMusicNone), mfTimer(0.0f), mhListener(kInvalidGameObjHandle),
      mbRetryPending(false), mbNoHolderLogged(false) {
    SetStateFn(0, UpdateFn(&AmbianceZonesManager::UpdateActive), nullptr, nullptr);
    // An invalid hZone marks a slot as free. The priority of 1 in a free slot has no effect,
    // because the inside test rejects the slot.
    for (AmbianceZoneData& z : maZones) z = {kInvalidGameObjHandle, kInvalidGameObjHandle, 1};
    // The shared handle is only filled while invalid, so a second manager does not replace the
    // first.
    if (smhAmbianceZonesManager == kInvalidGameObjHandle && gpAPIGameObj != nullptr) {
        smhAmbianceZonesManager = gpAPIGameObj->FindGameObjFromCRC(kAnyType, kNameCRC);
    }
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kGroupMask);
}

AmbianceZonesManager::~AmbianceZonesManager() {
    // Only the manager that the shared handle refers to clears it, so destroying another one
    // leaves registration working.
    if (smhAmbianceZonesManager == SelfHandle()) smhAmbianceZonesManager = kInvalidGameObjHandle;
}

void AmbianceZonesManager::Init() {
    BaseLogic::Init();
    SetNextState(0);
}

int32_t AmbianceZonesManager::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_AmbianceZoneRegister: {
        if (data == nullptr || gpAPIGameObj == nullptr) return 1;
        Registration r;
        std::memcpy(&r, data, sizeof r);
        // Objects without a real zone are turned away here, so they are never started by position,
        // only by messages or actions.
        if (r.hZone == kInvalidGameObjHandle || gpAPIGameObj->GetType(r.hZone, nullptr) != kZoneType) return 1;
        // Takes the first free slot; when all are in use the registration is dropped. There is no
        // search for an existing entry, so a zone registered twice fills two slots, and
        // unregistering it clears both.
        for (AmbianceZoneData& z : maZones) {
            if (z.hZone != kInvalidGameObjHandle) continue;
            z = {r.hObject, r.hZone, r.uiPriority};
            break;
        }
        return 1;
    }
    case kMsg_AmbianceZoneUnregister: {
        if (data == nullptr) return 1;
        GameObjHandle zone;
        std::memcpy(&zone, data, sizeof zone);
        for (AmbianceZoneData& z : maZones) {
            if (z.hZone == zone) z = {kInvalidGameObjHandle, kInvalidGameObjHandle, 1};
        }
        return 1;
    }
    case kMsg_AmbianceListenerRetry:
        // Cleared before the call so that UpdateListener can post another retry if there is still
        // no camera holder.
        mbRetryPending = false;
        UpdateListener(2);
        return 1;
    case kMsg_UniverseChanged: {
        // The value 2 stands for whichever universe is controlled; it is used when the message
        // brings no data.
        uint32_t universe = 2;
        if (data != nullptr) std::memcpy(&universe, data, sizeof universe);
        UpdateListener(universe);
        break;
    }
    case kMsg_Respawned:
        UpdateListener(2);
        break;
    default:
        break;
    }
    return BaseLogic::HandleMessage(message, data);
}

// Moves the listener object under the camera holder of the given universe, so that the zone test
// follows the camera. Without a holder, it leaves the listener where it is and posts one retry.
void AmbianceZonesManager::UpdateListener(uint32_t universe) {
    if (universe == 2) universe = ControlledUniverse();
    const GameObjHandle holder = universe < 2 ? PlayerData::GetCameraHolderID(universe) : kInvalidGameObjHandle;
    if (holder == kInvalidGameObjHandle) {
        // The holder may come later (not yet registered, or the universe changes): try again next
        // frame, never within this one, and once at a time.
        if (!mbNoHolderLogged) {
            VK_LOG("gameaudio", "ambiance listener: no camera holder for universe %u, retrying each frame", universe);
            mbNoHolderLogged = true;
        }
        if (gpAPILogic != nullptr && !mbRetryPending) {
            // Set before posting, so several calls within one frame still leave only one retry
            // under way.
            mbRetryPending = true;
            gpAPILogic->PostDelayedMessage(kGameObjHandle_Self, nullptr, kMsg_AmbianceListenerRetry, nullptr, 0, 1,
                                           kMsgTimeDelay_None, 0.0f, 0);
        }
        return;
    }
    if (mbNoHolderLogged) VK_LOG("gameaudio", "ambiance listener: camera holder found for universe %u", universe);
    mbNoHolderLogged = false;
    if (gpAPIGameObj == nullptr) return;
    mhListener = gpAPIGameObj->FindGameObjFromCRC(kAnyType, kListenerCRC);
    if (mhListener == kInvalidGameObjHandle) return;
    // The listener leaves its old parent first, then gets its position, and only then joins the
    // new holder.
    gpAPIGameObj->LeaveParent(mhListener, nullptr);
    const BUVector3 pos(0.0f, 0.0f, 1.0f);
    gpAPIGameObj->SetPos(mhListener, nullptr, nullptr, nullptr, &pos);
    gpAPIGameObj->AddChild(holder, nullptr, mhListener, nullptr);
}

void AmbianceZonesManager::UpdateActive(float dt) {
    mfTimer += dt;
    // Zones are tested once per interval rather than every frame. The timer restarts from zero, so
    // any time beyond the interval is discarded.
    if (mfTimer < kInterval) return;
    mfTimer = 0.0f;
    // Until a listener has been found, the test uses the origin.
    BUVector3 pos(0.0f, 0.0f, 0.0f);
    if (mhListener != kInvalidGameObjHandle && gpAPIGameObj != nullptr) {
        gpAPIGameObj->GetPos(mhListener, nullptr, nullptr, nullptr, nullptr, &pos);
    }
    auto inside = [&](const AmbianceZoneData& z) {
        return z.hZone != kInvalidGameObjHandle && Alive(z.hZone) && gpAPIZone != nullptr &&
               gpAPIZone->IsPointInZone(z.hZone, nullptr, pos);
    };
    uint32_t best = kMusicNone;
    uint32_t bar = 0;
    if (muiCurrent < kMaxZones && inside(maZones[muiCurrent])) {
        best = muiCurrent;
        bar = maZones[muiCurrent].uiPriority;
    }
    for (uint32_t i = 0; i < kMaxZones; ++i) {
        // The highest priority wins, and among equals the highest slot, because the comparison
        // lets a later one replace an earlier one. If the listener is inside slot 0 and slot 3,
        // both of priority 1, slot 3 is chosen; inside slot 5 of priority 2 as well, slot 5 is.
        if (maZones[i].uiPriority >= bar && inside(maZones[i])) {
            best = i;
            bar = maZones[i].uiPriority;
        }
    }
    if (best != kMusicNone && gpAPILogic != nullptr) {
        // Sent on every check, not just on a change. An object whose status was removed in the
        // meantime therefore starts again while its zone still wins.
        gpAPILogic->SendMessage(maZones[best].hObject, nullptr, kMsg_AmbianceStart, nullptr);
    }
    // The old ambiance is stopped after the new one has started, so the two overlap rather than
    // leave a gap. A slot cleared by unregistering has an invalid object handle, which Alive
    // rejects.
    if (best != muiCurrent && muiCurrent < kMaxZones && Alive(maZones[muiCurrent].hObject) && gpAPILogic != nullptr) {
        gpAPILogic->SendMessage(maZones[muiCurrent].hObject, nullptr, kMsg_AmbianceStop, nullptr);
    }
    // Becomes kMusicNone when the listener is in no zone; the previous object has then been sent
    // its stop above.
    muiCurrent = best;
}

GL_LOGIC_FACTORY(AmbianceZonesManager)
