// The costume manager.
#include "GameAssets/GameLogic/BaseGameplay/CostumeManager.h"

#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLArgBlockArray.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Util/LogNames.h"
#include "GameAssets/GameLogic/Main/Util/TriggerUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// Keeps the hero's costume geometry loaded for two universes and hands it to the objects that wear
// it. Init finds three parameter-block tables; a universe's costume and damage level then select
// one item in them, and a change of item unloads the old geometry, loads the new and tells the
// costumed objects. An object asks for its geometry through ApplyCurrentCostume, which reaches the
// manager as a message and ends in Apply. The loaded slots and the manager's handle are static, so
// they outlive the instance unless the destructor clears them.
constexpr uint32_t kCmNone = 0xFFFFFFFFu;
constexpr uint32_t kCmParamBlockType = 21;
constexpr uint32_t kCmGeometryType = 3;
constexpr uint32_t kCmGroupMask = 0x4002;
constexpr uint32_t kCmCostumedGroup = 0x40;
constexpr uint32_t kCm3dObjList = 0x2;
// Offsets of a list: it follows the 12-byte header directly, or starts at 16 when a key word such
// as uiLevel or uiUniverse stands between.
constexpr uint32_t kCmOffList = 12, kCmOffInner = 16;

// An element of the damaged-costume table: its level and its items.
struct DamagedCostumeArgs {
    uint32_t auiHeader[3];
    uint32_t uiLevel;
    uint8_t aucItems[4];  // the items' list header
};
// An element of the damage-level table: its universe and its {checkpoint, level} entries.
struct DamageLevelArgs {
    uint32_t auiHeader[3];
    uint32_t uiUniverse;
    uint8_t aucEntries[4];
};
struct DamageLevelEntry {
    uint32_t auiHeader[3];
    int32_t iCheckpoint;
    uint32_t uiLevel;
};
// The payload of kMsg_ApplyCostume.
struct ApplyCostumeRecord {
    uint32_t uiUniverse;
    GameObjHandle hObject;
    uint8_t ucType;
    uint8_t aucPad[3];
};
static_assert(sizeof(ApplyCostumeRecord) == 12, "the apply record is 12 bytes");

uint32_t CmFrame() { return trigger::Frame(); }

// The array whose header lies at `at`, when it and every element lie inside [begin, end).
template <class T>
const GLArgBlockArray<T>* CmArray(const uint8_t* at, const uint8_t* begin, const uint8_t* end) {
    // Four bytes must remain in the block before the array header is looked at. Callers treat the
    // null given for a bad array as an empty list.
    if (at == nullptr || at < begin || end - at < 4) return nullptr;
    const auto* a = reinterpret_cast<const GLArgBlockArray<T>*>(at);
    return a->IsInside(begin, end) ? a : nullptr;
}

uint32_t CmWord(const uint8_t* p) {
    // Copying the bytes lets the word be read at any alignment.
    uint32_t w = 0;
    std::memcpy(&w, p, 4);
    return w;
}

}  // namespace

CostumeManager::CostumeManager(void* paramData)
    : BaseLogic(0, paramData),
      mpCostumes(nullptr),
      muiCostumesSize(0),
      mpDamaged(nullptr),
      muiDamagedSize(0),
      mpLevels(nullptr),
      muiLevelsSize(0),
      mauiDamageLevel{kLevelNotComputed, kLevelNotComputed} {
    // Both published copies of the handle are set as early as construction and again in Init; the
    // destructor has to withdraw both.
    smhCostumeManager = trigger::Self();
    PlayerData::smhCostumeManager = smhCostumeManager;
}

CostumeManager::~CostumeManager() {
    // The handle is withdrawn first, so ApplyCurrentCostume drops requests from here on. The
    // geometry slots are static and would keep their resources loaded after the instance is gone,
    // hence the two unloads.
    smhCostumeManager = kInvalidGameObjHandle;
    mauiDamageLevel[0] = mauiDamageLevel[1] = kLevelNotComputed;
    UnLoadGeo(0);
    UnLoadGeo(1);
    PlayerData::smhCostumeManager = kInvalidGameObjHandle;
}

// Finds a parameter block by name CRC and returns its first byte, or null with a size of 0 when it
// is absent or of another type. CmArray checks each list against the end of the block, so the
// pointer and its size must be kept together.
const uint8_t* CostumeManager::Table(uint32_t crc, uint32_t type, uint32_t* size) const {
    *size = 0;
    if (gpAPIResource == nullptr) return nullptr;
    const uint32_t res = gpAPIResource->FindResourceFromCRC(kCmParamBlockType, crc);
    const GLParamBlock* block = res != kCmNone ? gpAPIResource->GetParamBlock(res) : nullptr;
    const trigger::Block b(block != nullptr ? block->GetData() : nullptr);
    // Used only when its type word matches.
    if (!b.Present() || b.U32(4, kCmNone) != type) return nullptr;
    *size = b.Size();
    return b.Begin();
}

void CostumeManager::Init() {
    BaseLogic::Init();
    smhCostumeManager = trigger::Self();
    PlayerData::smhCostumeManager = smhCostumeManager;
    mpCostumes = Table(kCostumeTableCRC, kCostumeTableType, &muiCostumesSize);
    mpDamaged = Table(kDamagedTableCRC, kDamagedTableType, &muiDamagedSize);
    mpLevels = Table(kLevelTableCRC, kLevelTableType, &muiLevelsSize);
    // All three tables are needed. Clearing the ones that were found makes FindCostume return null
    // and LevelByCheckpoint 0 while the killed object still exists, and returning here keeps it
    // out of the groups.
    if (mpCostumes == nullptr || mpDamaged == nullptr || mpLevels == nullptr) {
        VK_LOG("costume", "F%u costume tables missing: the manager removes itself", CmFrame());
        mpCostumes = mpDamaged = mpLevels = nullptr;
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
        return;
    }
    // No geometry is loaded yet: the not-computed level makes the next RecomputeDamageLevels load
    // whatever item it finds instead of comparing it with an earlier one.
    mauiDamageLevel[0] = mauiDamageLevel[1] = kLevelNotComputed;
    trigger::AddGroups(kCmGroupMask);
}

// The returned pointer lies inside a table and doubles as the item's identity: callers compare two
// results to learn whether the geometry has to change.
const uint8_t* CostumeManager::FindCostume(uint32_t costume, uint32_t level) const {
    if (mpCostumes == nullptr || mpDamaged == nullptr) return nullptr;
    // Level 0 is the undamaged costume and skips the damaged table. At other levels a costume
    // without a damaged item falls through to the undamaged list.
    if (level > 0) {
        const uint8_t* item = GetDamagedCostumeItem(costume, level);
        if (item != nullptr) return item;
    }
    const uint8_t* end = mpCostumes + muiCostumesSize;
    const auto* items = CmArray<CostumeItemArgs>(mpCostumes + kCmOffList, mpCostumes, end);
    for (uint32_t i = 0; items != nullptr && i < items->GetCount(); ++i) {
        const uint8_t* e = items->GetElementData(i);
        if (CmWord(e + offsetof(CostumeItemArgs, uiCostume)) == costume) return e;
    }
    return nullptr;
}

// The damaged item at the highest level from 1 to `level` whose element (the first of its level)
// holds the costume: the level-by-level fallback, in one pass over the table whatever the level.
const uint8_t* CostumeManager::GetDamagedCostumeItem(uint32_t costume, uint32_t level) const {
    const uint8_t* end = mpDamaged + muiDamagedSize;
    const auto* levels = CmArray<DamagedCostumeArgs>(mpDamaged + kCmOffList, mpDamaged, end);
    const uint8_t* best = nullptr;
    uint32_t bestLevel = 0;
    for (uint32_t i = 0; levels != nullptr && i < levels->GetCount(); ++i) {
        const uint8_t* e = levels->GetElementData(i);
        const uint32_t at = CmWord(e + offsetof(DamagedCostumeArgs, uiLevel));
        // Level 0 is no damaged level, and a level not above the best one cannot improve on it.
        // Asked for level 3 with elements at 1, 2 and 4 that all hold the costume, the pass ends
        // with 2 and skips 4 as too high, whatever order they stand in.
        if (at == 0 || at > level || at <= bestLevel) continue;
        bool first = true;
        // When two elements carry the same level the earlier one alone counts, even if it lacks
        // the costume and the later one has it.
        for (uint32_t k = 0; k < i && first; ++k) {
            first = CmWord(levels->GetElementData(k) + offsetof(DamagedCostumeArgs, uiLevel)) != at;
        }
        if (!first) continue;
        const auto* items = CmArray<CostumeItemArgs>(e + kCmOffInner, mpDamaged, end);
        for (uint32_t k = 0; items != nullptr && k < items->GetCount(); ++k) {
            const uint8_t* item = items->GetElementData(k);
            if (CmWord(item + offsetof(CostumeItemArgs, uiCostume)) != costume) continue;
            best = item;
            bestLevel = at;
            break;
        }
    }
    return best;
}

// Overwrites the universe's three slots, so what they held must have been unloaded before; Reload
// keeps that order.
void CostumeManager::LoadGeo(uint32_t universe, const uint8_t* item) {
    if (item == nullptr || universe >= kUniverseCount) return;
    CostumeItemArgs a;
    std::memcpy(&a, item, sizeof a);
    // The two arrays must match position by position: universe 0 has its main geometry in slot 0
    // and its extras in 4 and 5, while universe 1 uses 1, 2 and 3. UnLoadGeo repeats the slot
    // array and must be changed with it.
    const uint32_t slots[2][3] = {{0, 4, 5}, {1, 2, 3}};
    const uint32_t crcs[2][3] = {{a.uiUniverse0Geo, a.auiUniverse0Extra[0], a.auiUniverse0Extra[1]},
                                 {a.auiUniverse1Geo[0], a.auiUniverse1Geo[1], a.auiUniverse1Geo[2]}};
    for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t crc = crcs[universe][k];
        uint32_t& slot = smhCurrentLoadedGeo[slots[universe][k]];
        // A CRC of 0xFFFFFFFF means the item names no geometry here, and the slot is left empty. A
        // filled slot implies that gpAPIResource is present, so the load below needs no further
        // test.
        slot = crc != kCmNone && gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(kCmGeometryType, crc) : kCmNone;
        // This requests the data; whether it has arrived is what kMsg_CostumesReady reports.
        if (slot != kCmNone) gpAPIResource->LoadDiscardableData(slot);
    }
    VK_LOG("costume", "F%u universe %u costume %u level %u slots %d %d %d", CmFrame(), universe, a.uiCostume,
           mauiDamageLevel[universe], int32_t(smhCurrentLoadedGeo[slots[universe][0]]),
           int32_t(smhCurrentLoadedGeo[slots[universe][1]]), int32_t(smhCurrentLoadedGeo[slots[universe][2]]));
}

void CostumeManager::UnLoadGeo(uint32_t universe) {
    if (universe >= kUniverseCount) return;
    const uint32_t slots[2][3] = {{0, 4, 5}, {1, 2, 3}};
    if (smhCurrentLoadedGeo[slots[universe][0]] == kCmNone) return;
    for (uint32_t slot : slots[universe]) {
        if (smhCurrentLoadedGeo[slot] != kCmNone && gpAPIResource != nullptr) {
            gpAPIResource->UnloadDiscardableData(smhCurrentLoadedGeo[slot]);
        }
        // Emptying the slot keeps a later unload, such as the destructor's, from releasing the
        // same resource again.
        smhCurrentLoadedGeo[slot] = kCmNone;
    }
}

void CostumeManager::Reload(uint32_t universe, const uint8_t* item) {
    // With no item to change to, the geometry already loaded stays in place.
    if (item == nullptr) return;
    UnLoadGeo(universe);
    LoadGeo(universe, item);
}

void CostumeManager::NotifyCostumeChange(uint32_t universe) {
    if (gpAPILogic == nullptr) return;
    GetObjParams query;
    // The query picks the receivers by group, and the message carries just the universe. Callers
    // update the slots first, since a receiver may react at once by asking for its geometry.
    query.muiFlags = kCm3dObjList | kGetObj_IdentifierMask;
    query.muiIdentifierMask = kCmCostumedGroup;
    uint32_t word = universe;
    gpAPILogic->SendMessage(kGameObjHandle_NextAfter, &query, kMsg_CostumeChanged, &word);
}

void CostumeManager::ChangeCostumeImp(uint32_t universe, uint32_t costume) {
    if (universe >= kUniverseCount || costume == GameManager::smPreferredCostume[universe]) return;
    // The choice is stored before the notice goes out, so receivers already see the new costume.
    GameManager::smPreferredCostume[universe] = costume;
    Reload(universe, FindCostume(costume, mauiDamageLevel[universe]));
    NotifyCostumeChange(universe);
}

void CostumeManager::SetDamageLevelImp(uint32_t universe, uint32_t level) {
    if (universe >= kUniverseCount) return;
    const uint32_t costume = GameManager::smPreferredCostume[universe];
    // The old item is looked up while the stored level is still the old one. If the costume has a
    // damaged item at level 1 only, going from 1 to 3 finds that same item twice, so the level is
    // stored and nothing is reloaded.
    const uint8_t* before = FindCostume(costume, mauiDamageLevel[universe]);
    const uint8_t* after = FindCostume(costume, level);
    mauiDamageLevel[universe] = level;
    if (before == after) return;
    Reload(universe, after);
    NotifyCostumeChange(universe);
}

uint32_t CostumeManager::LevelByCheckpoint(uint32_t universe) const {
    if (mpLevels == nullptr) return 0;
    const uint8_t* end = mpLevels + muiLevelsSize;
    const auto* universes = CmArray<DamageLevelArgs>(mpLevels + kCmOffList, mpLevels, end);
    for (uint32_t i = 0; universes != nullptr && i < universes->GetCount(); ++i) {
        const uint8_t* e = universes->GetElementData(i);
        if (CmWord(e + offsetof(DamageLevelArgs, uiUniverse)) != universe) continue;
        // The level for the time before a checkpoint is given only to a universe listed in the
        // table; an unlisted one gets 0.
        if (GameManager::smuiCheckpointIndex == -1) return kLevelBeforeCheckpoint;
        uint32_t level = 0;
        const auto* entries = CmArray<DamageLevelEntry>(e + kCmOffInner, mpLevels, end);
        for (uint32_t k = 0; entries != nullptr && k < entries->GetCount(); ++k) {
            DamageLevelEntry entry{};
            entries->GetElement(k, entry);
            // Entries must stand in rising checkpoint order, since the first one beyond the
            // current checkpoint ends the search. With entries {2, 1} and {5, 2}, checkpoint 4
            // gives level 1, checkpoint 5 gives 2 and checkpoint 1 keeps the initial 0.
            if (entry.iCheckpoint > GameManager::smuiCheckpointIndex) break;
            level = entry.uiLevel;
        }
        return level;
    }
    return 0;
}

void CostumeManager::RecomputeDamageLevels() {
    for (uint32_t universe = 0; universe < kUniverseCount; ++universe) {
        const uint32_t level = LevelByCheckpoint(universe);
        const uint32_t old = mauiDamageLevel[universe];
        mauiDamageLevel[universe] = level;
        const uint32_t costume = GameManager::smPreferredCostume[universe];
        const uint8_t* after = FindCostume(costume, level);
        // kLevelNotComputed is 5, which FindCostume would take for a real damage level and could
        // resolve to the same item. Testing for it first ensures that the first computation is not
        // skipped.
        if (old != kLevelNotComputed && after == FindCostume(costume, old)) continue;
        Reload(universe, after);
        NotifyCostumeChange(universe);
    }
}

void CostumeManager::Apply(uint32_t universe, GameObjHandle object, uint8_t type) {
    uint32_t slot = kCmNone;
    // Types 0 to 5 name a slot directly and 7 stands for the main one, slot 1 in universe 1 and
    // slot 0 otherwise. Type 6 and those above 7 name no slot and are ignored.
    if (type < kLoadedGeoCount) slot = type;
    else if (type == kType_Main) slot = universe == 1 ? 1 : 0;
    if (slot == kCmNone) return;
    uint32_t geometry = smhCurrentLoadedGeo[slot];
    if (gpAPI3dObj != nullptr) gpAPI3dObj->SetGeometry(object, nullptr, geometry);
    if (gpAPILogic != nullptr && object != kInvalidGameObjHandle) {
        gpAPILogic->SendMessage(object, nullptr, kMsg_CostumeGeometryApplied, &geometry);
    }
    const uint32_t crc = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObjCRC(object, nullptr) : kCmNone;
    VK_LOG("costume", "F%u apply %s slot %u", CmFrame(), LogNames::Of(crc).sz, slot);
}

void CostumeManager::ApplyCurrentCostume(uint32_t universe, GameObjHandle object, uint8_t type) {
    if (gpAPILogic == nullptr || smhCostumeManager == kInvalidGameObjHandle) return;
    ApplyCostumeRecord r{};
    r.uiUniverse = universe;
    // Self must become a real handle here, because the manager handles the record and there Self
    // would mean the manager.
    r.hObject = object == kGameObjHandle_Self ? trigger::Self() : object;
    r.ucType = type;
    // Sent at once, the request has been handled when this returns; posted, it is handled later,
    // so a caller cannot count on the geometry being set yet.
    if (TriggerUtil::SendsAtOnce()) {
        gpAPILogic->SendMessage(smhCostumeManager, nullptr, kMsg_ApplyCostume, &r);
    } else {
        gpAPILogic->PostMessage(smhCostumeManager, nullptr, kMsg_ApplyCostume, &r, sizeof r, EngineStates_e(0xFFFFFFFFu));
    }
}

int32_t CostumeManager::HandleMessage(uint32_t message, void* data) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    switch (message) {
    case kMsg_ApplyCostume:
        if (bytes != nullptr) {
            ApplyCostumeRecord r;
            std::memcpy(&r, bytes, sizeof r);
            Apply(r.uiUniverse, r.hObject, r.ucType);
        }
        return 1;
    case kMsg_ChangeCostume:
    case kMsg_CostumeChanged:
        // The payload is two words, the universe and then the costume; kMsg_SetCostumeDamageLevel
        // also has the universe first.
        if (bytes != nullptr) ChangeCostumeImp(CmWord(bytes), CmWord(bytes + 4));
        return 1;
    case kMsg_SetCostumeDamageLevel:
        if (bytes != nullptr) SetDamageLevelImp(CmWord(bytes), CmWord(bytes + 4));
        return 1;
    case kMsg_CostumesReady: {
        // The answer is 1 until a filled slot turns out to be still loading. Empty slots do not
        // count, so with nothing loaded it stays 1.
        uint8_t ready = 1;
        for (uint32_t slot : smhCurrentLoadedGeo) {
            if (slot != kCmNone && gpAPIResource != nullptr && !gpAPIResource->IsDiscardableDataLoaded(slot)) ready = 0;
        }
        if (data != nullptr) *static_cast<uint8_t*>(data) = ready;
        return 1;
    }
    case kMsg_RespawnReset:
    case kMsg_LevelReload:
    case kMsg_CostumeRefresh:
        // The level is taken from the checkpoint again, which replaces one set earlier by message
        // or action.
        RecomputeDamageLevels();
        return 1;
    default:
        return BaseLogic::HandleMessage(message, data);
    }
}

int32_t CostumeManager::HandleAction(DoActionData* data) {
    trigger::Action a;
    if (!trigger::ReadAction(data, a)) return BaseLogic::HandleAction(data);
    if (a.uiAction != kAction_ChangeCostume && a.uiAction != kAction_SetCostumeDamageLevel) return BaseLogic::HandleAction(data);
    uint32_t value = 0, universe = 0;
    // The action's words come the other way round from the messages: the value first, then the
    // universe. If either is missing nothing changes and 0 is returned.
    if (!a.Word(0, value) || !a.Word(1, universe)) return 0;
    if (a.uiAction == kAction_ChangeCostume) ChangeCostumeImp(universe, value);
    else SetDamageLevelImp(universe, value);
    return 1;
}

GL_LOGIC_FACTORY(CostumeManager)
