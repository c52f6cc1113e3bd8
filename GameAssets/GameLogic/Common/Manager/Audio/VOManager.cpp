// Voice-over lines and their speakers' queues.
#include "GameAssets/GameLogic/Common/Manager/Audio/VOManager.h"

#include <algorithm>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/GameLogic/GLArgBlockArray.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Util/LogNames.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Runs spoken lines through one priority queue per speaker. AddVO screens a request, settles its
// class and type and posts it to the manager object; the message handler then puts it into the
// speaker's player, which keeps its lines sorted by priority. Each frame UpdateActive drops
// expired lines and starts the head of a queue, and the end-of-cue message comes back through
// HandleCueEnd, which removes the line so that the next can start. Playing counts, cooldowns and
// contexts are statics shared by all speakers. Init must have published the manager's handle
// before AddVO can post anything, and PostInit empties every queue.
VOPriority VOManager::smVOPriorities[kClasses * kTypes];
// For each type, the word that a cue's parameter block must carry for AddVO to give the cue that
// type. 0xFFFFFFFF stands for a type without a marker.
uint32_t VOManager::smuiVOTypesBlockCRC[kTypes] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                                   0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
// Lines per type, over all speakers, that got an audio handle. UpdateActive raises it;
// HandleCueEnd, kMsg_RemoveVO and DestroyPlayer lower it, each with a check against zero because
// the count is unsigned. UpdateActive compares it with the limits of the top context.
uint32_t VOManager::smuiTypePlayingCount[kTypes] = {};
// Time left, per class, in which no type 4 line may be added or started. Counted down by
// UpdateActive, so it is shared by all speakers of a class.
float VOManager::smfWildlineCooldown[kClasses] = {};
// Time left in which type 4 lines of every class are dropped at their start. HandleCueEnd sets it
// when a type 2 line ends.
float VOManager::smfSEWildlineCooldown = 0.0f;
// Handles of parameter blocks that list a limit per type. The entry of highest priority is the one
// UpdateActive reads.
PriorityHelper<uint32_t, VOManager::kMaxContexts> VOManager::smhCurrentContexts;
bool VOManager::smbVOPaused = false;
uint32_t VOManager::smuiStopVOAutoplayRef = 0;
GameObjHandle VOManager::smhMyHandle = kInvalidGameObjHandle;

namespace {

constexpr uint32_t kVONone = 0xFFFFFFFFu;
constexpr uint32_t kVOParamBlockType = 21;
constexpr uint32_t kVOAnyObjType = 264;
constexpr uint32_t kVOMsgCueEnd = 12;
constexpr uint32_t kStopPreempted = 3;
// The line type that is held back by the class cooldown and by smfSEWildlineCooldown.
constexpr uint32_t kWildline = 4;
constexpr uint32_t kPostQueue2 = 2;

// The speakers' players: a pool of 50 and their insertion order.
VOPlayer gPlayers[VOManager::kMaxPlayers];
bool gUsed[VOManager::kMaxPlayers] = {};
// Pool indices, of which the first gPlayerCount entries are valid. Code that walks the players
// goes through this array, not through the pool itself.
uint32_t gOrder[VOManager::kMaxPlayers] = {};
uint32_t gPlayerCount = 0;
// Starts at 1 because a player's uiPlaying of 0 means that no line is playing.
uint32_t gNextSerial = 1;
// The manager's own parameter block.
const uint8_t* gVOOwnBlock = nullptr;
uint32_t gVOOwnBlockSize = 0;

uint32_t VOFrame() { return gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0; }

// The returned pointer points into `t`, so it lives as long as the caller's Text, and two names in
// one log call need two Text objects.
const char* CueName(uint32_t cue, LogNames::Text& t) {
    t = LogNames::Of(gpAPIResource != nullptr && cue != kVONone ? gpAPIResource->GetResourceCRC(cue) : kVONone);
    return t.sz;
}

const char* ObjName(GameObjHandle h, LogNames::Text& t) {
    t = LogNames::Of(gpAPIGameObj != nullptr && h != kInvalidGameObjHandle ? gpAPIGameObj->GetGameObjCRC(h, nullptr) : kVONone);
    return t.sz;
}

void LogRefused(uint32_t cue, const char* why) {
    // Checked first so that no resource lookup is made for a name nobody will log.
    if (!platform::LogEnabled("vo")) return;
    LogNames::Text t;
    platform::Log("vo", "F%u refused %s (%s)", VOFrame(), CueName(cue, t), why);
}

// A parameter block of a resource: its bytes and size; false when none.
bool VOBlockOf(uint32_t resource, const uint8_t*& begin, uint32_t& size) {
    // On success the block has at least 12 bytes, which is why callers may read its word at offset
    // 4 without a check of their own. On failure the output arguments are left as they were.
    if (gpAPIResource == nullptr || resource == kVONone) return false;
    GLParamBlock* pb = gpAPIResource->GetParamBlock(resource);
    if (pb == nullptr || pb->GetData() == nullptr || pb->GetSize() < 12) return false;
    begin = static_cast<const uint8_t*>(pb->GetData());
    size = pb->GetSize();
    return true;
}

uint32_t VOWord(const uint8_t* p) {
    // Copied bytewise, so the source needs no alignment and may hold any type.
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The list at `offset` of a block when it lies inside it; null otherwise.
template <class T>
const GLArgBlockArray<T>* VOListOf(const uint8_t* begin, uint32_t size, size_t offset) {
    // The four bytes at the offset must exist before IsInside may be called on them.
    if (size < offset + 4) return nullptr;
    const auto* list = reinterpret_cast<const GLArgBlockArray<T>*>(begin + offset);
    return list->IsInside(begin, begin + size) ? list : nullptr;
}

// A per-class value of the manager's own block (0 when the list does not hold it).
float OwnClassValue(size_t listOffset, uint32_t priorityClass) {
    if (gVOOwnBlock == nullptr) return 0.0f;
    const auto* list = VOListOf<VOManager::WordEntry>(gVOOwnBlock, gVOOwnBlockSize, listOffset);
    VOManager::WordEntry e;
    if (list == nullptr || !list->GetElement(priorityClass, e)) return 0.0f;
    float v;
    // The list stores the float's bit pattern in an integer word, so the bits are copied and not
    // converted.
    std::memcpy(&v, &e.uiValue, sizeof v);
    return v;
}

// Points into the shared table instead of copying, so a reload of the priorities also changes
// lines that are already queued. An index outside the table gives null.
const VOPriority* PriorityOf(const BaseVOData& vo) {
    return vo.uiPriority < VOManager::kClasses * VOManager::kTypes ? &VOManager::smVOPriorities[vo.uiPriority] : nullptr;
}

void VONotify(GameObjHandle target, uint32_t message, void* payload) {
    if (target == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    gpAPILogic->SendMessage(target, nullptr, message, payload);
}

// The request's cue, type, speaker and bone, as a refused line's kMsg_VOStopped carries them.
struct StoppedRequest {
    // AddVO fills this with the type as the caller gave it, which can still be kTypeFromCue.
    // DestroyPlayer sends the same message with a pointer to a line's hCue, so the cue must stay
    // the first field here.
    uint32_t hCue;
    uint32_t uiType;
    GameObjHandle hSpeaker;
    uint32_t uiBone;
};

// Returns an index into the pool, not a position in gOrder. Lines without a speaker are filed
// under the manager's own handle.
uint32_t FindPlayer(GameObjHandle key) {
    for (uint32_t i = 0; i < gPlayerCount; ++i) {
        if (gPlayers[gOrder[i]].hSpeaker == key) return gOrder[i];
    }
    return kVONone;
}

// Stops and forgets every line of a player; the pool takes it back.
void DestroyPlayer(uint32_t index, bool notifyStopped) {
    VOPlayer& p = gPlayers[index];
    for (uint32_t i = 0; i < p.uiCount; ++i) {
        BaseVOData& vo = p.aLines[i].vo;
        if (notifyStopped && vo.hNotify != kInvalidGameObjHandle) VONotify(vo.hNotify, kMsg_VOStopped, &vo.hCue);
        // A line is included in the type's playing count only once it has a handle, so waiting
        // lines leave the count alone.
        if (vo.hAudio != kVONone) {
            if (gpAPIAudio != nullptr) gpAPIAudio->StopHandle(vo.hAudio, 0);
            if (vo.uiType < VOManager::kTypes && VOManager::smuiTypePlayingCount[vo.uiType] > 0) {
                --VOManager::smuiTypePlayingCount[vo.uiType];
            }
        }
    }
    p = VOPlayer{};
    gUsed[index] = false;
    // Closes the gap and keeps the order: with {4, 7, 9}, destroying 7 leaves {4, 9}. A caller
    // walking gOrder must therefore look at the same position again after a destroy.
    for (uint32_t i = 0; i < gPlayerCount; ++i) {
        if (gOrder[i] != index) continue;
        std::memmove(&gOrder[i], &gOrder[i + 1], (gPlayerCount - i - 1) * sizeof gOrder[0]);
        --gPlayerCount;
        break;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// A speaker's queue.

void VOPlayer::Setup(GameObjHandle speaker, uint32_t priorityClass) {
    *this = VOPlayer{};
    hSpeaker = speaker;
    // Class of the line that created the player. Later lines of another class do not change it,
    // and UpdateActive takes the cooldowns from here.
    uiClass = priorityClass;
}

float VOPlayer::Remaining(const BaseVOData& vo) const {
    // A line that has not started counts as 0, so the wait sums in AddVO and UpdateExpiry are made
    // up of audio already under way.
    if (vo.hAudio == kVONone || gpAPIAudio == nullptr) return 0.0f;
    float current = 0.0f, total = 0.0f, remaining = 0.0f;
    if (!gpAPIAudio->GetHandleTimeInfos(vo.hAudio, 0, &current, &total, &remaining)) return 0.0f;
    return std::max(total - current, 0.0f);
}

// Needs a free place and `at` no larger than uiCount; AddVO sees to both. Lines move between array
// places here, so the playing line is remembered by its serial and not by its index.
void VOPlayer::Insert(uint32_t at, const BaseVOData& vo) {
    for (uint32_t i = uiCount; i > at; --i) aLines[i] = aLines[i - 1];
    aLines[at] = {vo, gNextSerial++};
    ++uiCount;
}

bool VOPlayer::AddVO(const BaseVOData& vo, const char** why) {
    const VOPriority* priority = PriorityOf(vo);
    if (priority == nullptr) {
        *why = "no priority";
        return false;
    }
    // The line goes behind all lines of equal or higher priority, so equals play in order of
    // arrival. With priorities 5, 3, 1 queued, a new 3 gets `at` = 2, and `wait` is the playing
    // time left of the first two.
    uint32_t at = 0;
    float wait = 0.0f;
    for (; at < uiCount; ++at) {
        const VOPriority* other = PriorityOf(aLines[at].vo);
        if (other != nullptr && other->fPriority < priority->fPriority) break;
        wait += Remaining(aLines[at].vo);
    }
    // With fMaxWait 2 and 2.5 left ahead, the line is refused. The test on `at` lets a line with a
    // maximum wait of 0 in when it goes straight to the head.
    if (priority->bExpires && priority->fMaxWait <= wait && at != 0) {
        *why = "would wait too long";
        return false;
    }
    // Both blocked-until times are on the player's own clock, fTime, so this cooldown applies to
    // one speaker.
    if (vo.uiType == 3 && fType3BlockedUntil - fTime > 0.0f) {
        *why = "type 3 cooldown";
        return false;
    }
    if (vo.uiType == 5 && fType5BlockedUntil - fTime > 0.0f) {
        *why = "type 5 cooldown";
        return false;
    }
    BaseVOData line = vo;
    // Stamped on the player's clock, which UpdateExpiry later subtracts it from.
    line.fQueueTime = fTime;
    // A full queue first sheds its expired lines. If it is still full, a line that would go last
    // is refused, and any other pushes out the line at the end of the priority order.
    if (uiCount >= kMaxLines) {
        UpdateExpiry(fTime);
        if (uiCount >= kMaxLines) {
            if (at >= uiCount) {
                *why = "queue full";
                return false;
            }
            RemoveAt(uiCount - 1);
        }
        // Expiry may have left fewer lines than `at`; inserting past the end would leave a hole in
        // the array.
        at = std::min(at, uiCount);
    }
    Insert(at, line);
    return true;
}

void VOPlayer::RemoveAt(uint32_t index) {
    if (index >= uiCount) return;
    // Changes the queue and uiPlaying and nothing else: the cue is not stopped and
    // smuiTypePlayingCount is not lowered here.
    if (aLines[index].uiSerial == uiPlaying) uiPlaying = 0;
    for (uint32_t i = index; i + 1 < uiCount; ++i) aLines[i] = aLines[i + 1];
    --uiCount;
}

// Drops each expiring line whose time waited so far plus the playing time left ahead of it exceeds
// its maximum. Queued at 10 with fMaxWait 3, at time 12 behind a line with 1.5 left, it makes 2 +
// 1.5 = 3.5 and goes. The playing line is exempt and adds its remainder to the sum.
bool VOPlayer::UpdateExpiry(float now) {
    bool removed = false;
    float sum = 0.0f;
    for (uint32_t i = 0; i < uiCount;) {
        const BaseVOData& vo = aLines[i].vo;
        if (aLines[i].uiSerial == uiPlaying && vo.hAudio != kVONone) {
            sum += Remaining(vo);
            ++i;
            continue;
        }
        const VOPriority* p = PriorityOf(vo);
        if (p != nullptr && p->bExpires && p->fMaxWait < now - vo.fQueueTime + sum) {
            // The next line moves into place `i`, so the index stays where it is.
            RemoveAt(i);
            removed = true;
            continue;
        }
        ++i;
    }
    return removed;
}

// Advances the player's clock and returns the head line when it is due to start, or null when
// there is nothing to start. The caller starts the cue; the pointer is into aLines and holds until
// the queue changes.
VOPlayer::Line* VOPlayer::UpdateVOPlayer(float dt) {
    const float old = fTime;
    fTime += dt;
    // Skips one update; the clock has already moved on and the flag clears itself.
    if (bDeletingWait) {
        bDeletingWait = false;
        return nullptr;
    }
    if (uiCount == 0 || aLines[0].vo.hAudio != kVONone) return nullptr;
    // Uses the time before this frame's step. A line queued since the last update has then waited
    // 0, so even one with fMaxWait 0 survives to its first chance to start; with the new time it
    // would have waited `dt` and been dropped.
    UpdateExpiry(old);
    if (uiCount == 0) return nullptr;
    fIdleTime = 0.0f;
    if (uiPlaying == aLines[0].uiSerial) return &aLines[0];
    // Reached when the head is not the line recorded as playing, as after a line of higher
    // priority was inserted in front. The recorded line is told to stop, and the new head is
    // returned in the same update.
    for (uint32_t i = 0; i < uiCount; ++i) {
        if (aLines[i].uiSerial == uiPlaying && aLines[i].vo.hAudio != kVONone && gpAPIAudio != nullptr) {
            // Pre-empted: its cue's end removes it later.
            gpAPIAudio->StopHandle(aLines[i].vo.hAudio, kStopPreempted);
        }
    }
    return &aLines[0];
}

// Adds `dt` on each call while the queue is empty, so it must be called once a frame. The player
// outlives its last line for a while because the type 3 and type 5 cooldowns are stored in it and
// vanish with it.
bool VOPlayer::IsOver(float dt) {
    if (uiCount != 0) return false;
    fIdleTime += dt;
    return fIdleTime > VOManager::kPlayerIdleLife;
}

bool VOPlayer::IsValid() const {
    if (hSpeaker == kInvalidGameObjHandle) return false;
    return gpAPIGameObj == nullptr || !gpAPIGameObj->IsKilled(hSpeaker, nullptr);
}

// `blockedUntil` is a time on the player's clock. It is read for types 3 and 5 and ignored for the
// others.
void VOPlayer::SetPlayingVO(Line* line, float blockedUntil) {
    uiPlaying = line->uiSerial;
    fIdleTime = 0.0f;
    if (line->vo.uiType == 3) fType3BlockedUntil = blockedUntil;
    if (line->vo.uiType == 5) fType5BlockedUntil = blockedUntil;
}

void VOPlayer::RemoveVO(uint32_t serial) {
    for (uint32_t i = 0; i < uiCount; ++i) {
        if (aLines[i].uiSerial != serial) continue;
        RemoveAt(i);
        break;
    }
    UpdateExpiry(fTime);
    // With no line left, no queue time refers to the clock, so it can restart at 0, which keeps
    // the float small and precise. The cooldowns shift by the same amount: at time 50, a block
    // until 58 becomes a block until 8.
    if (uiCount == 0) {
        fType3BlockedUntil -= fTime;
        fType5BlockedUntil -= fTime;
        fTime = 0.0f;
    }
}

void VOPlayer::PauseVO(bool paused, float fade) {
    // Stops at the first line that has audio; waiting lines have nothing to pause.
    for (uint32_t i = 0; i < uiCount; ++i) {
        if (aLines[i].vo.hAudio == kVONone) continue;
        if (gpAPIAudio != nullptr) gpAPIAudio->PauseHandle(aLines[i].vo.hAudio, paused, fade);
        return;
    }
}

uint32_t VOPlayer::FindLine(uint32_t audio, uint32_t cue) const {
    for (uint32_t i = 0; i < uiCount; ++i) {
        const BaseVOData& vo = aLines[i].vo;
        // A started line is matched by its audio handle alone, so the end of another instance of
        // the same cue does not remove it. A line without a handle can be matched only by cue.
        if (vo.hAudio != kVONone ? vo.hAudio == audio : vo.hCue == cue) return i;
    }
    return kVONone;
}

// ---------------------------------------------------------------------------------------------
// The manager.

VOManager::VOManager(void* paramData) : BaseLogic(1, paramData) {
    SetStateFn(0, UpdateFn(&VOManager::UpdateActive), nullptr, nullptr);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kGroupMask);
    const uint8_t* block = static_cast<const uint8_t*>(paramData);
    // The block's first word is its size. The pointer is kept and not copied, so the block must
    // live as long as the manager; the cooldown values are read from it during play.
    if (block != nullptr && VOWord(block) >= 12) {
        gVOOwnBlock = block;
        gVOOwnBlockSize = VOWord(block);
    }
    SetupVOPriorities();
    SetupVOTypesBlockCRC();
}

VOManager::~VOManager() {
    // An object whose handle is not the published one leaves the handle and the block alone, so
    // its end does not cut off the manager in use.
    if (gpAPIGameObj != nullptr && smhMyHandle == gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr)) {
        smhMyHandle = kInvalidGameObjHandle;
        gVOOwnBlock = nullptr;
        gVOOwnBlockSize = 0;
    }
}

void VOManager::Init() {
    BaseLogic::Init();
    // From here on AddVO has a target to post to; a request made earlier is dropped there.
    smhMyHandle = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
    SetNextState(0);
}

void VOManager::PostInit() {
    BaseLogic::PostInit();
    Reset();
}

void VOManager::SetupVOPriorities() {
    // Cleared first, so a pair of class and type missing from the table gets the default record
    // and not a value from an earlier load.
    for (VOPriority& p : smVOPriorities) p = VOPriority{};
    const uint8_t* block = nullptr;
    uint32_t size = 0;
    const uint32_t table = gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(kVOParamBlockType, kPriorityTableCRC) : kVONone;
    if (!VOBlockOf(table, block, size)) return;
    const auto* list = VOListOf<PriorityEntry>(block, size, kOffList);
    if (list == nullptr) return;
    for (uint32_t i = 0; i < list->GetCount(); ++i) {
        PriorityEntry e;
        list->GetElement(i, e);
        if (e.uiType >= kTypes || e.uiClass >= kClasses) {
            VK_LOG("vo", "F%u priority entry %u skipped: type %u class %u", VOFrame(), i, e.uiType, e.uiClass);
            continue;
        }
        // The same index formula is used for uiPriority in AddVO and must stay in step with it.
        // With six types, class 2 and type 3 give entry 2 * 6 + 3 = 15. A later entry for the same
        // pair overwrites an earlier one.
        smVOPriorities[e.uiClass * kTypes + e.uiType] = {e.fPriority, e.fMaxWait, e.uiExpires != 0};
    }
}

void VOManager::SetupVOTypesBlockCRC() {
    for (uint32_t& crc : smuiVOTypesBlockCRC) crc = kVONone;
    const uint8_t* block = nullptr;
    uint32_t size = 0;
    const uint32_t types = gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(kVOParamBlockType, kTypesBlockCRC) : kVONone;
    if (!VOBlockOf(types, block, size)) return;
    const auto* list = VOListOf<TypeEntry>(block, size, kOffList);
    if (list == nullptr) return;
    for (uint32_t i = 0; i < list->GetCount(); ++i) {
        TypeEntry e;
        list->GetElement(i, e);
        if (e.uiType >= kTypes) {
            VK_LOG("vo", "F%u type entry %u skipped: type %u", VOFrame(), i, e.uiType);
            continue;
        }
        const uint8_t* marker = nullptr;
        uint32_t markerSize = 0;
        // The entry names a block by CRC, and the word at offset 4 of that block is what gets
        // stored. AddVO compares it with the word at the same offset in a cue's block. A type
        // whose block cannot be read keeps 0xFFFFFFFF.
        if (VOBlockOf(gpAPIResource->FindResourceFromCRC(kVOParamBlockType, e.uiMarkerBlockCRC), marker, markerSize)) {
            smuiVOTypesBlockCRC[e.uiType] = VOWord(marker + 4);
        }
    }
}

// Returns nothing about the outcome. An empty cue or a busy game is reported to `notify` with
// kMsg_VOStopped; a failed chance, a cooldown or a value out of range ends the request without a
// message.
void VOManager::AddVO(uint32_t cue, uint32_t type, GameObjHandle speaker, uint32_t bone, GameObjHandle notify,
                      float chance, bool flag, uint32_t priorityClass) {
    if (cue == kVONone) return;
    LogNames::Text cueName;
    if (gpAPIAudio == nullptr || gpAPIAudio->IsCueResourceEmpty(cue) ||
        GameStateManager::GetBusyFlagCount(BusyFlag_e(kBusyKind)) != 0) {
        LogRefused(cue, gpAPIAudio == nullptr || gpAPIAudio->IsCueResourceEmpty(cue) ? "empty cue" : "busy");
        StoppedRequest stopped{cue, type, speaker, bone};
        VONotify(notify, kMsg_VOStopped, &stopped);
        return;
    }
    if (chance <= 0.0f) return;
    if (chance < 1.0f) {
        // Scales a random number of 0 to 32767 to the range 0 to 1. With a chance of 0.25, a draw
        // of 8191 passes and 8192 is refused. Without the utility interface the roll is 0 and the
        // line passes.
        const float roll = float(gpAPIUtil != nullptr ? gpAPIUtil->Rand() : 0u) * (1.0f / 32767.0f);
        if (roll > chance) {
            VK_LOG("vo", "F%u refused %s (chance of %f failed)", VOFrame(), CueName(cue, cueName), double(chance));
            return;
        }
    }
    BaseVOData vo;
    vo.hCue = cue;
    vo.hSpeaker = speaker;
    vo.hNotify = notify;
    vo.uiBone = bone;
    vo.ucFlags = flag ? 2 : 0;
    uint32_t cls = priorityClass;
    // The speaker writes its class into `cls`. Without a speaker, or when the speaker leaves the
    // payload alone, class 0 stands.
    if (cls == kAskSpeakerClass) {
        cls = 0;
        if (speaker != kInvalidGameObjHandle && gpAPILogic != nullptr) {
            gpAPILogic->SendMessage(speaker, nullptr, kMsg_GetVOSpeakerClass, &cls);
        }
    }
    uint32_t t = type;
    if (t == kTypeFromCue) {
        // The cue's block names its type by its marker; no block, or a marker no type has, is
        // a plain line (type 0).
        t = 0;
        const uint8_t* block = nullptr;
        uint32_t size = 0;
        if (VOBlockOf(cue, block, size)) {
            const uint32_t marker = VOWord(block + 4);
            for (uint32_t i = 0; i < kTypes; ++i) {
                if (smuiVOTypesBlockCRC[i] == marker) {
                    t = i;
                    break;
                }
            }
        }
    }
    // Must come before the cooldown lookup and the priority index, which use both numbers
    // unchecked.
    if (cls >= kClasses || t >= kTypes) {
        LogRefused(cue, "type or class out of range");
        return;
    }
    // An early refusal. UpdateActive tests the cooldown again because it can begin while the line
    // is waiting.
    if (t == kWildline && smfWildlineCooldown[cls] > 0.0f) {
        LogRefused(cue, "wildline cooldown");
        return;
    }
    vo.uiType = t;
    vo.uiClass = cls;
    vo.uiPriority = cls * kTypes + t;
    if (platform::LogEnabled("vo")) {
        LogNames::Text speakerName;
        platform::Log("vo", "F%u add %s speaker %s type %u", VOFrame(), CueName(cue, cueName), ObjName(speaker, speakerName),
                      t);
    }
    // Posted instead of queued on the spot: a listener may call this while UpdateActive is walking
    // the players, and an insertion then would shift the lines it holds a reference to.
    if (gpAPILogic != nullptr && smhMyHandle != kInvalidGameObjHandle) {
        gpAPILogic->PostMessage(smhMyHandle, nullptr, kMsg_AddVO, &vo, sizeof vo, EngineStates_e(kPostQueue2));
    }
}

void VOManager::HandlePostStartNormalVO(const BaseVOData& vo) {
    // The line arrives as raw message bytes, so its indices are checked again, including that
    // uiPriority agrees with the class and type.
    if (vo.uiType >= kTypes || vo.uiClass >= kClasses || vo.uiPriority != vo.uiClass * kTypes + vo.uiType) {
        LogRefused(vo.hCue, "line out of range");
        return;
    }
    // Lines without a speaker all share one queue, that of the manager's own handle, so they wait
    // for one another.
    const GameObjHandle key = vo.hSpeaker != kInvalidGameObjHandle ? vo.hSpeaker : smhMyHandle;
    uint32_t index = FindPlayer(key);
    if (index == kVONone) {
        // When the pool is full, the oldest player with an empty queue gives up its place before
        // its idle time is over, and its type 3 and type 5 cooldowns go with it.
        if (gPlayerCount >= kMaxPlayers) {
            for (uint32_t i = 0; i < gPlayerCount; ++i) {
                if (gPlayers[gOrder[i]].uiCount == 0) {
                    DestroyPlayer(gOrder[i], false);
                    break;
                }
            }
        }
        if (gPlayerCount >= kMaxPlayers) {
            LogRefused(vo.hCue, "all 50 speakers busy");
            return;
        }
        // Takes the lowest free place. One exists because gPlayerCount, just found to be below the
        // maximum, equals the number of places marked used.
        for (uint32_t i = 0; i < kMaxPlayers && index == kVONone; ++i) {
            if (!gUsed[i]) index = i;
        }
        gUsed[index] = true;
        gPlayers[index].Setup(key, vo.uiClass);
        gOrder[gPlayerCount++] = index;
    }
    const char* why = nullptr;
    // A new player whose first line is refused stays in the pool with an empty queue until IsOver
    // reports it.
    if (!gPlayers[index].AddVO(vo, &why)) LogRefused(vo.hCue, why);
}

void VOManager::UpdateActive(float dt) {
    for (float& c : smfWildlineCooldown) {
        if (c > 0.0f) c -= dt;
    }
    if (smfSEWildlineCooldown > 0.0f) smfSEWildlineCooldown -= dt;
    // The top context's limits per type.
    uint32_t limits[kTypes];
    // kVONone means no limit. It stays in force for every type when there is no readable context
    // block, and for types beyond the end of a shorter list.
    for (uint32_t& l : limits) l = kVONone;
    uint32_t context = kVONone;
    if (smhCurrentContexts.GetHighestPriorityElement(context)) {
        const uint8_t* block = nullptr;
        uint32_t size = 0;
        if (VOBlockOf(context, block, size)) {
            const auto* list = VOListOf<WordEntry>(block, size, kOffList);
            // The position in the list is the type: element `i` is the limit for type `i`.
            for (uint32_t i = 0; list != nullptr && i < kTypes && i < list->GetCount(); ++i) {
                WordEntry e;
                list->GetElement(i, e);
                limits[i] = e.uiValue;
            }
        }
    }
    for (uint32_t k = 0; k < gPlayerCount;) {
        const uint32_t index = gOrder[k];
        VOPlayer& player = gPlayers[index];
        if (player.IsOver(dt) || !player.IsValid()) {
            // `k` is not advanced, since DestroyPlayer moves the next player into this position.
            // The owners of lines still queued are told that they stopped.
            DestroyPlayer(index, true);
            continue;
        }
        ++k;
        VOPlayer::Line* line = player.UpdateVOPlayer(dt);
        if (line == nullptr) continue;
        BaseVOData& vo = line->vo;
        if (vo.uiType == kWildline && (smfWildlineCooldown[player.uiClass % kClasses] > 0.0f || smfSEWildlineCooldown > 0.0f)) {
            LogRefused(vo.hCue, "wildline cooldown");
            player.RemoveAt(0);
            continue;
        }
        // The line stays at the head and is tried again next frame, unless it expires first. With
        // a limit of 1 and one such line playing anywhere, 1 >= 1 holds it back; a limit of 0
        // blocks the type.
        if (limits[vo.uiType] != kVONone && smuiTypePlayingCount[vo.uiType] >= limits[vo.uiType]) continue;
        const bool twoD = vo.hSpeaker == kInvalidGameObjHandle;
        // Bone 255 stands for no bone, so the cue is then not attached to one.
        vo.hAudio = twoD ? PlayVO(kInvalidGameObjHandle, vo.hCue, 0, false, 255, true)
                         : PlayVO(vo.hSpeaker, vo.hCue, 2, vo.uiBone != 255, vo.uiBone, true);
        float blockedUntil = 0.0f;
        const uint32_t cls = player.uiClass % kClasses;
        // The type 4 cooldown goes into the class array and counts down for all speakers of the
        // class. Types 3 and 5 instead get an end time on this player's clock: at 4.0 with a
        // cooldown of 10, the player is blocked until 14.0.
        if (vo.uiType == kWildline) smfWildlineCooldown[cls] = OwnClassValue(kOffWildlineCooldowns, cls);
        if (vo.uiType == 3) blockedUntil = player.fTime + OwnClassValue(kOffType3Cooldowns, cls);
        if (vo.uiType == 5) blockedUntil = player.fTime + OwnClassValue(kOffType5Cooldowns, cls);
        player.SetPlayingVO(line, blockedUntil);
        if (vo.hAudio == kVONone) {
            // No cue came of it: the line is dropped rather than counted and tried each frame.
            LogRefused(vo.hCue, "no cue handle");
            // Also clears uiPlaying, which SetPlayingVO has just set to this line. The type count
            // has not been raised yet and needs no correction.
            player.RemoveAt(0);
            continue;
        }
        if (platform::LogEnabled("vo")) {
            LogNames::Text cueName, speakerName;
            platform::Log("vo", "F%u start %s speaker %s", VOFrame(), CueName(vo.hCue, cueName),
                          ObjName(vo.hSpeaker, speakerName));
        }
        if (vo.hNotify != kInvalidGameObjHandle) VONotify(vo.hNotify, kMsg_VOStarted, &vo.hCue);
        ++smuiTypePlayingCount[vo.uiType];
    }
}

uint32_t VOManager::PlayVO(GameObjHandle speaker, uint32_t cue, uint32_t mode, bool attachToBone, uint32_t bone,
                           bool voice) {
    if (gpAPIAudio == nullptr) return kVONone;
    // A line without a speaker is played on the manager object. This must match the key chosen in
    // HandlePostStartNormalVO, because HandleCueEnd finds the player by the owner the message
    // names.
    const GameObjHandle object = speaker != kInvalidGameObjHandle ? speaker : smhMyHandle;
    PlayCueExParams p;
    p.hObject = object;
    p.hCue = cue;
    p.uiBone = bone;
    // Mode 0 asks for 2D and mode 1 for 3D; any other value, such as the 2 used for lines with a
    // speaker, sets neither flag.
    p.uiFlags = (mode == 0 ? PlayCueExParams::kFlag_Mode2D : mode == 1 ? PlayCueExParams::kFlag_Mode3D : 0u) |
                (attachToBone ? PlayCueExParams::kFlag_Bone : 0u) | (voice ? PlayCueExParams::kFlag_NeverSilent : 0u);
    // Makes the manager the receiver of the cue's notifications, on which the removal of finished
    // lines depends.
    p.hNotify = smhMyHandle;
    if (mode == 0 && gpAPILogic != nullptr && speaker != kInvalidGameObjHandle) {
        uint32_t universe = kVONone;
        gpAPILogic->SendMessage(speaker, nullptr, kMsg_GetUniverse, &universe);
        p.uiListener = universe;
    }
    const uint32_t handle = gpAPIAudio->PlayCueEx(p);
    // A new cue takes on the current pause state, so a line started during a pause is held until
    // the resume.
    if (handle != kVONone) gpAPIAudio->PauseHandle(handle, IsPaused(), 0.0f);
    return handle;
}

// Takes a finished line out of its player. The message is read as words: the cue at offset 0, the
// audio handle at 4 and the owning object at 12. A message that fits no player or no line is
// ignored.
void VOManager::HandleCueEnd(const void* msg) {
    if (msg == nullptr) return;
    const uint8_t* m = static_cast<const uint8_t*>(msg);
    const uint32_t cue = VOWord(m);
    const uint32_t audio = VOWord(m + 4);
    const GameObjHandle owner = VOWord(m + 12);
    const uint32_t index = FindPlayer(owner);
    if (index == kVONone) return;
    VOPlayer& player = gPlayers[index];
    const uint32_t at = player.FindLine(audio, cue);
    if (at == kVONone) return;
    // A copy, because RemoveVO shifts the array and the fields are still needed afterwards.
    const BaseVOData vo = player.aLines[at].vo;
    if (vo.hAudio != kVONone && vo.uiType < kTypes && smuiTypePlayingCount[vo.uiType] > 0) --smuiTypePlayingCount[vo.uiType];
    // The end of a type 2 line opens a pause for type 4 lines of all classes. Without a complete
    // parameter block the pause is 0.
    if (vo.uiType == 2) {
        float pause = 0.0f;
        if (gVOOwnBlock != nullptr && gVOOwnBlockSize >= kOwnBlockSize) std::memcpy(&pause, gVOOwnBlock + kOffGlobalPause, 4);
        smfSEWildlineCooldown = pause;
    }
    if (platform::LogEnabled("vo")) {
        LogNames::Text cueName, speakerName;
        platform::Log("vo", "F%u end %s speaker %s", VOFrame(), CueName(vo.hCue, cueName), ObjName(vo.hSpeaker, speakerName));
    }
    player.RemoveVO(player.aLines[at].uiSerial);
    // Passed on after the line has left the queue. The manager itself is left out because it
    // handles kMsg_VOCueEnd as a cue end too and would process the same message twice.
    if (vo.hNotify != kInvalidGameObjHandle && vo.hNotify != smhMyHandle && gpAPILogic != nullptr) {
        gpAPILogic->SendMessage(vo.hNotify, nullptr, kMsg_VOCueEnd, const_cast<void*>(msg));
    }
}

// Looks up the line by serial, since its index changes with insertions and removals. The pointer
// holds until the queue changes next.
const BaseVOData* VOPlayer::PlayingVO() const {
    if (uiPlaying == 0) return nullptr;
    for (uint32_t i = 0; i < uiCount; ++i) {
        if (aLines[i].uiSerial == uiPlaying) return &aLines[i].vo;
    }
    return nullptr;
}

// For lines without a speaker, pass the manager's own handle. The result points into the pool,
// where the place is wiped and reused once the player is destroyed.
VOPlayer* VOManager::FindVOPlayer(GameObjHandle speaker) {
    const uint32_t index = FindPlayer(speaker);
    return index != kVONone ? &gPlayers[index] : nullptr;
}

void VOManager::PauseVO(bool paused, float) {
    smbVOPaused = paused;
    // The players are given IsPaused() and not the argument, so the flag has to be stored first.
    // The fade argument is unused and the change is immediate.
    for (uint32_t i = 0; i < gPlayerCount; ++i) gPlayers[gOrder[i]].PauseVO(IsPaused(), 0.0f);
}

void VOManager::ResumeVOAutoplay() {
    // A call without a matching stop is ignored; decrementing the unsigned 0 would wrap to a huge
    // count. Of several nested stops, the last resume alone passes the pause state on to the
    // players: from 2 to 1 nothing happens.
    if (smuiStopVOAutoplayRef == 0) return;
    if (--smuiStopVOAutoplayRef != 0) return;
    for (uint32_t i = 0; i < gPlayerCount; ++i) gPlayers[gOrder[i]].PauseVO(IsPaused(), 0.0f);
}

// The flag has no effect: this is the full reset, cooldowns and contexts included.
void VOManager::ClearAllVOs(bool) { Reset(); }

void VOManager::Reset() {
    while (gPlayerCount > 0) DestroyPlayer(gOrder[0], false);
    // By now all players are gone, and the owners of their lines were not notified.
    smbVOPaused = false;
    smuiStopVOAutoplayRef = 0;
    for (float& c : smfWildlineCooldown) c = 0.0f;
    smfSEWildlineCooldown = 0.0f;
    for (uint32_t& c : smuiTypePlayingCount) c = 0;
    smhCurrentContexts.Clear();
    const uint32_t context = gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(kVOParamBlockType, kDefaultContextCRC) : kVONone;
    // Priority 0 puts the default below the context of kAction_VOSetContext, which uses 1. A
    // default that was not found is entered as kVONone, which VOBlockOf rejects, so no limits
    // apply.
    smhCurrentContexts.AddOverwrite(context, 0);
}

int32_t VOManager::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_AddVO: {
        if (data == nullptr) return 1;
        BaseVOData vo;
        // The line travels as plain bytes, so BaseVOData must stay a type that can be copied with
        // memcpy.
        std::memcpy(&vo, data, sizeof vo);
        HandlePostStartNormalVO(vo);
        return 1;
    }
    case kVOMsgCueEnd:
    case kMsg_VOCueEnd:
        HandleCueEnd(data);
        return 1;
    case 18:
        // Reloads the priority table but not the type markers. Lines already queued follow the new
        // values.
        SetupVOPriorities();
        SetNextState(0);
        return 1;
    case kMsg_RespawnReset:
        Reset();
        // Leaves the switch instead of returning, so the base class handles this message as well.
        break;
    case kMsg_AddVOContext:
        if (data != nullptr) {
            const uint8_t* p = static_cast<const uint8_t*>(data);
            // The payload is the context's block handle followed by its priority.
            smhCurrentContexts.AddOverwrite(VOWord(p), VOWord(p + 4));
        }
        return 1;
    case kMsg_RemoveVOContext:
        if (data != nullptr) {
            const uint32_t priority = VOWord(static_cast<const uint8_t*>(data));
            // Removes every context of the given priority. The walk goes from last to first so
            // that entries closing up after a removal are not skipped.
            for (uint32_t i = smhCurrentContexts.GetCount(); i-- > 0;) {
                if (smhCurrentContexts.GetEntry(i).uiPriority == priority) smhCurrentContexts.Remove(smhCurrentContexts.GetEntry(i).uiHandle);
            }
        }
        return 1;
    case kMsg_RemoveVO:
        if (data != nullptr) {
            const uint8_t* p = static_cast<const uint8_t*>(data);
            // The payload is the speaker followed by the cue. The first line with that cue is
            // removed and later ones stay queued.
            const uint32_t index = FindPlayer(VOWord(p));
            if (index != kVONone) {
                VOPlayer& player = gPlayers[index];
                for (uint32_t i = 0; i < player.uiCount; ++i) {
                    if (player.aLines[i].vo.hCue != VOWord(p + 4)) continue;
                    // Copied before RemoveAt, which moves the next line into this place.
                    const BaseVOData vo = player.aLines[i].vo;
                    player.RemoveAt(i);
                    if (vo.hAudio != kVONone && vo.uiType < kTypes && smuiTypePlayingCount[vo.uiType] > 0) {
                        --smuiTypePlayingCount[vo.uiType];
                    }
                    break;
                }
            }
        }
        return 1;
    default:
        break;
    }
    return BaseLogic::HandleMessage(message, data);
}

int32_t VOManager::HandleAction(DoActionData* data) {
    if (data == nullptr || data->pAction == nullptr) return 0;
    const uint8_t* record = static_cast<const uint8_t*>(data->pAction);
    // In the action record the action's id is at byte 4 and its parameters begin at byte 12. A
    // return of 0 means that the action was not handled here.
    const uint32_t action = VOWord(record + 4);
    const uint8_t* params = record + 12;
    switch (action) {
    case kAction_VOSetContext: {
        const uint32_t block = gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(kVOParamBlockType, VOWord(params)) : kVONone;
        // Priority 1 is reserved for the context set by this action, which is how
        // kAction_VOClearContext finds it again.
        smhCurrentContexts.AddOverwrite(block, 1);
        return 1;
    }
    case kAction_VOClearContext:
        for (uint32_t i = smhCurrentContexts.GetCount(); i-- > 0;) {
            if (smhCurrentContexts.GetEntry(i).uiPriority == 1) smhCurrentContexts.Remove(smhCurrentContexts.GetEntry(i).uiHandle);
        }
        return 1;
    case kAction_VOPlayRandom: {
        // cue A, an unread word, cue B, weights A, B and none, speaker, bone.
        const uint32_t cueA = VOWord(params), cueB = VOWord(params + 8);
        const int32_t wA = int32_t(VOWord(params + 12)), wB = int32_t(VOWord(params + 16)), wNone = int32_t(VOWord(params + 20));
        const uint32_t speakerCRC = VOWord(params + 24), boneCRC = VOWord(params + 28);
        const int32_t total = wA + wB + wNone;
        int32_t r = 0;
        // Draws `r` within the total weight. With weights 50, 30 and 20, `r` runs from 0 to 99:
        // below 50 gives cue A, 50 to 79 cue B, and 80 to 99 no line. A total of 0 skips the draw,
        // which would divide by zero; with all weights 0 nothing is played.
        if (total != 0 && gpAPIUtil != nullptr) {
            // A negative total is turned into a range from `total` up to 0, which keeps the
            // divisor positive.
            const int32_t lo = std::min(0, total), hi = std::max(0, total);
            r = lo + int32_t(gpAPIUtil->Rand() % uint32_t(hi - lo));
        }
        uint32_t cueCRC = kVONone;
        if (r < wA) {
            cueCRC = cueA;
        } else if (r < wA + wB) {
            cueCRC = cueB;
        }
        if (cueCRC == kVONone || gpAPIResource == nullptr || gpAPIGameObj == nullptr) return 1;
        const uint32_t cue = gpAPIResource->FindResourceFromCRC(12, cueCRC);
        const GameObjHandle speaker = gpAPIGameObj->FindGameObjFromCRC(kVOAnyObjType, speakerCRC);
        const uint32_t bone = gpAPI3dObj != nullptr && speaker != kInvalidGameObjHandle
                                  ? gpAPI3dObj->FindBoneIndexFromCRC(speaker, nullptr, boneCRC)
                                  : 255;
        // The type comes from the cue's own block and the class from the speaker. With an invalid
        // speaker the line gets class 0 and plays in 2D from the manager's queue.
        AddVO(cue, kTypeFromCue, speaker, bone, kInvalidGameObjHandle, 1.0f, true, kAskSpeakerClass);
        return 1;
    }
    default:
        return 0;
    }
}

GL_LOGIC_FACTORY(VOManager)
