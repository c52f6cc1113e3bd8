// The level streaming manager.
#include "GameAssets/GameLogic/Common/Manager/LevelStreamingManager.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "Engine/GameLogic/GLAPIDebug.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPackage.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "Engine/GameLogic/MsgTimeDelayTypes.h"
#include "GameAssets/GameLogic/Common/Manager/GameStateManagerVK3380.h"
#include "GameAssets/GameLogic/Common/Misc/DebugObjects.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/LevelManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Swaps the level packages of one registered section for those of the next, keeping the ones both
// need. Messages fill the section table and pick the current section; a change then runs through
// Deleting, Loading, Activating, Streaming and Idle, where enter functions issue requests and
// update functions poll package states until the step is done. Packages without the streamed flag
// gate Loading and Activating, and streamed ones are requested afterwards. Messages name sections
// by id, the code inside by array index, so a section must be added before it can become current.
// Unloading outranks the other states and ends by emptying the tables.
GameObjHandle LevelStreamingManager::smhLevelStreamingManager = kInvalidGameObjHandle;
GameObjHandle LevelStreamingManager::smhCurrentStreamedLevelControl = kInvalidGameObjHandle;
// Coarse loading progress, written by the state functions and by IsSectionReadyEx. InitAllValues
// leaves it alone, so a streaming reset does not change what it reports.
uint32_t LevelStreamingManager::smuiLoadingState = 0;

namespace {

// Marks a package slot with nothing assigned; GetPackageState answers it before LevelManager is
// asked.
constexpr uint32_t kLsmUnassignedPackage = 0xFFFF;
// Bounds the recursion of IsIntermediatePackageUnload, so that even a circular dependency chain
// ends.
constexpr uint32_t kLsmMaxDependencyDepth = 32;
constexpr const char* kLsmUnassignedMessage = "uiPackageState == kPackageState_Unasigned";

// Splits a section into two passes: packages without this flag hold up Loading and Activating,
// those with it wait for Streaming.
bool LsmStreamed(const StreamedSectionPackage& p) { return (p.ucFlags & StreamedSectionPackage::kFlag_Streamed) != 0; }
// A package without this flag is only ever loaded, and the checks then accept the loaded state as
// its goal.
bool LsmActivates(const StreamedSectionPackage& p) { return (p.ucFlags & StreamedSectionPackage::kFlag_Activate) != 0; }
// Becomes kFlag_Hidden on a new request, or a render camera mask of 0 on a package that is already
// active.
bool LsmHidden(const StreamedSectionPackage& p) { return (p.ucFlags & StreamedSectionPackage::kFlag_Hidden) != 0; }

// Without a package API everything counts as unloaded, so the waits in Deleting and Unloading end
// instead of lasting forever.
bool LsmIsUnloaded(uint32_t package) { return gpAPIPackage == nullptr || gpAPIPackage->IsUnloaded(package); }

void LsmReportUnassigned() {
    if (gpAPIDebug != nullptr) gpAPIDebug->HaltExecution(true, kLsmUnassignedMessage);
}

// The first dependency of `package` that is not one of the resident packages, or none.
bool LsmFirstTransientDependency(uint32_t package, uint32_t* out) {
    uint16_t deps[LevelManager::kMaxDependencies];
    const uint32_t count = LevelManager::GetDependencies(package, deps);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t d = deps[i];
        // Resident packages stay loaded, so an unload wait that included them would not end. With
        // dependencies 1, 5 and 40 the answer is 40.
        if (d == 1 || d == 2 || d == 5 || d == 6 || d == 8) continue;
        *out = d;
        return true;
    }
    return false;
}

std::string LsmSectionName(const StreamedSection* section) {
    return section != nullptr ? std::to_string(section->uiSectionId) : std::string("none");
}

}  // namespace

LevelStreamingManager::LevelStreamingManager(void* paramData)
    : BaseObject(kStateCount, paramData, false),
      mfLoadingTime(0.0f),
      maSections{},
      muiSectionCount(0),
      muiCurrentSection(kNoSection),
      muiPreviousSection(kNoSection),
      maPrerequisites{},
      muiPrerequisiteCount(0) {}

// The static handle must not outlive the object it names.
LevelStreamingManager::~LevelStreamingManager() { smhLevelStreamingManager = kInvalidGameObjHandle; }

// Enter functions start the work of a state once and update functions poll for its end. Idle has
// no update because only a message leaves it.
void LevelStreamingManager::Init() {
    SetStateFn(kState_Idle, nullptr, StateFn(&LevelStreamingManager::EnterIdle), nullptr);
    SetStateFn(kState_Deleting, UpdateFn(&LevelStreamingManager::UpdateDeleting),
               StateFn(&LevelStreamingManager::EnterDeleting), nullptr);
    SetStateFn(kState_Loading, UpdateFn(&LevelStreamingManager::UpdateLoading),
               StateFn(&LevelStreamingManager::EnterLoading), nullptr);
    SetStateFn(kState_Activating, UpdateFn(&LevelStreamingManager::UpdateActivating),
               StateFn(&LevelStreamingManager::EnterActivating), nullptr);
    SetStateFn(kState_Streaming, UpdateFn(&LevelStreamingManager::UpdateStreaming),
               StateFn(&LevelStreamingManager::EnterStreaming), nullptr);
    SetStateFn(kState_Unloading, UpdateFn(&LevelStreamingManager::UpdateUnloading),
               StateFn(&LevelStreamingManager::EnterUnloading), nullptr);
    if (gpAPIGameObj != nullptr) {
        smhLevelStreamingManager = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
        gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
        gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
    }
    // The state functions write the static smuiLoadingState and drive LevelManager through static
    // calls, without taking a lock.
    if (gpAPILogic != nullptr) gpAPILogic->SetLogicMultithreadable(kGameObjHandle_Self, nullptr, false);
    InitAllValues();
}

// Clears the sections together with the current and previous indices, which would otherwise point
// at emptied slots. Afterwards every section and prerequisite has to be sent again.
void LevelStreamingManager::InitAllValues() {
    for (StreamedSection& s : maSections) {
        s.uiSectionId = kNoSection;
        s.hSectionControl = kInvalidGameObjHandle;
        s.uiPackageCount = 0;
        for (StreamedSectionPackage& p : s.aPackages) p = StreamedSectionPackage();
        s.uiNonStreamedCount = 0;
    }
    muiSectionCount = 0;
    muiPrerequisiteCount = 0;
    muiCurrentSection = muiPreviousSection = kNoSection;
    // Set directly, not through GoTo, which would refuse to replace a pending Unloading and so
    // leave the manager unloading an empty table.
    SetNextState(kState_None);
}

// Ordinary transitions go through here so that an unload request wins. If Unloading is already the
// next state when UpdateLoading finds its section ready, the move to Activating is dropped.
void LevelStreamingManager::GoTo(uint32_t state) {
    if (GetNextState() == kState_Unloading) return;
    SetNextState(state);
}

// Reduces LevelManager's states to the four the section checks compare. A package LevelManager has
// no level for counts as unloaded.
uint32_t LevelStreamingManager::GetPackageState(uint32_t package) {
    if (package == kLsmUnassignedPackage) return kPackageState_Unasigned;
    const LevelManager::Level* level = LevelManager::FindLevel(package, false);
    if (level == nullptr) return kPackageState_Unloaded;
    if (level->uiState == LevelManager::kState_Activated) return kPackageState_Activated;
    // State 3 satisfies a wait for loading but not one for activation.
    if (level->uiState == LevelManager::kState_Loaded || level->uiState == 3) return kPackageState_Loaded;
    return kPackageState_Unloaded;
}

// Stores a copy of the section. Every refusal comes before the count is raised, so a rejected
// section leaves the table unchanged.
bool LevelStreamingManager::AddSection(const StreamedSection& section) {
    if (section.uiPackageCount == 0 || section.uiPackageCount > StreamedSection::kMaxPackages) {
        VK_LOG("level", "section %u refused: %u packages (1 to 7)", section.uiSectionId, section.uiPackageCount);
        return false;
    }
    // 0xFFFFFFFF has to stay free: QueriedSection uses it for a missing payload, and
    // kMsg_GetCurrentSection answers -1, the same bits, when no section is current.
    if (section.uiSectionId == 0xFFFFu || section.uiSectionId == 0xFFFFFFFFu) {
        VK_LOG("level", "section refused: invalid id 0x%X", section.uiSectionId);
        return false;
    }
    // The count stays below kMaxSections: with a maximum of 4, three sections are accepted and a
    // fourth is refused.
    if (muiSectionCount + 1 >= kMaxSections) {
        VK_LOG("level", "section %u refused: the table holds %u sections", section.uiSectionId, muiSectionCount);
        return false;
    }
    StreamedSection& s = maSections[muiSectionCount++];
    s = section;
    // Counted from the flags, whatever the sender put in the field, because IsSectionReadyEx
    // divides its progress by it. Seven packages of which two are streamed give 5.
    s.uiNonStreamedCount = 0;
    for (uint32_t i = 0; i < s.uiPackageCount; ++i) {
        if (!LsmStreamed(s.aPackages[i])) ++s.uiNonStreamedCount;
    }
    return true;
}

// Reads the section id at the start of a query payload by memcpy, so the payload needs no
// alignment. A null payload yields 0xFFFFFFFF and kNoSection, which callers can treat like an
// unknown section.
uint32_t LevelStreamingManager::QueriedSection(const void* data, uint32_t* id) const {
    *id = 0xFFFFFFFFu;
    if (data != nullptr) std::memcpy(id, data, sizeof *id);
    return data != nullptr ? FindSectionArrayIndex(*id) : kNoSection;
}

// The first match wins, so if an id was added twice the earlier entry is used. The index holds
// until InitAllValues empties the table.
uint32_t LevelStreamingManager::FindSectionArrayIndex(uint32_t id) const {
    for (uint32_t i = 0; i < muiSectionCount; ++i) {
        if (maSections[i].uiSectionId == id) return i;
    }
    return kNoSection;
}

// Records the change, tells the section's control object and starts the state machine at Deleting.
// A call in the middle of a transition starts over, with the unfinished section as the previous
// one.
void LevelStreamingManager::SetCurrentSection(uint32_t id) {
    const uint32_t index = FindSectionArrayIndex(id);
    // Asking for the current section again restarts nothing. An unknown id while no section is
    // current also ends here, since both sides are kNoSection.
    if (index == muiCurrentSection) return;
    const StreamedSection* previous = ValidIndex(muiCurrentSection) ? &maSections[muiCurrentSection] : nullptr;
    muiPreviousSection = muiCurrentSection;
    muiCurrentSection = index;
    // An unknown id leaves no current section and requests no state change, so no package is
    // killed or loaded on its account.
    if (!ValidIndex(index)) {
        VK_LOG("level", "section %u unknown: no current section", id);
        return;
    }
    const StreamedSection& current = maSections[index];
    // These lists serve the log only; EnterDeleting and LoadPackages do the work. Going from
    // packages 10 and 11 to 11 and 12, with no dependencies, logs "kill 10, load 12".
    std::string kills, loads;
    if (previous != nullptr) {
        for (uint32_t i = 0; i < previous->uiPackageCount; ++i) {
            const uint32_t p = previous->aPackages[i].uiPackage;
            if (!IsPackageOnSection(index, p)) kills += (kills.empty() ? "" : " ") + std::to_string(p);
        }
    }
    for (uint32_t i = 0; i < current.uiPackageCount; ++i) {
        const uint32_t p = current.aPackages[i].uiPackage;
        if (!ValidIndex(muiPreviousSection) || !IsPackageOnSection(muiPreviousSection, p)) {
            loads += (loads.empty() ? "" : " ") + std::to_string(p);
        }
    }
    std::string what;
    if (!kills.empty()) what += "kill " + kills;
    if (!loads.empty()) what += (what.empty() ? "" : ", ") + std::string("load ") + loads;
    VK_LOG("level", "section %s -> %u: %s", LsmSectionName(previous).c_str(), id, what.empty() ? "no change" : what.c_str());
    if (gpAPILogic != nullptr && current.hSectionControl != kInvalidGameObjHandle) {
        // The receiver gets a copy, so writing to the payload cannot alter the section table.
        StreamedSection copy = current;
        gpAPILogic->SendMessage(current.hSectionControl, nullptr, kMsg_SectionBecomesCurrent, &copy);
    }
    // Taken even when nothing has to be killed; Deleting then passes straight on to Loading.
    GoTo(kState_Deleting);
}

// Commands that break out of the switch are still handed to BaseObject, while queries and
// prerequisites return their own answer. Payloads are copied in and out by memcpy.
int32_t LevelStreamingManager::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_AddSection:
        if (data != nullptr) {
            StreamedSection section;
            std::memcpy(&section, data, sizeof section);
            AddSection(section);
        }
        break;
    case kMsg_SetCurrentSection:
        if (data != nullptr) {
            uint32_t id = 0;
            std::memcpy(&id, data, sizeof id);
            SetCurrentSection(id);
        }
        break;
    case kMsg_StreamingUnload:
        SetNextState(kState_Unloading);
        break;
    case kMsg_StreamingReset:
        InitAllValues();
        break;
    // Forgets the position but keeps the table and touches no package. The next section set
    // therefore has no previous one, and nothing is killed for it.
    case kMsg_ResetCurrentSection:
        muiCurrentSection = muiPreviousSection = kNoSection;
        break;
    // UpdateActivating posts this to the manager itself. It is relayed to the control of whichever
    // section is current on delivery, not the one current when it was posted.
    case kMsg_SectionActivated:
        if (ValidIndex(muiCurrentSection) && gpAPILogic != nullptr &&
            maSections[muiCurrentSection].hSectionControl != kInvalidGameObjHandle) {
            StreamedSection copy = maSections[muiCurrentSection];
            gpAPILogic->SendMessage(copy.hSectionControl, nullptr, kMsg_SectionActivatedNotify, &copy);
        }
        break;
    // Registers that one package needs another activated before its section counts as ready or
    // finished. Repeated pairs are ignored and a full table drops the pair with a log line; the
    // return value is 1 in each case.
    case kMsg_AddPackagePrerequisite: {
        if (data == nullptr) return 1;
        Prerequisite pair{};
        std::memcpy(&pair, data, sizeof pair);
        for (uint32_t i = 0; i < muiPrerequisiteCount; ++i) {
            if (maPrerequisites[i].uiPackage == pair.uiPackage &&
                maPrerequisites[i].uiRequiredPackage == pair.uiRequiredPackage)
                return 1;
        }
        if (muiPrerequisiteCount >= kMaxPrerequisites) {
            VK_LOG("level", "prerequisite %u needs %u dropped: %u held", pair.uiPackage, pair.uiRequiredPackage,
                   muiPrerequisiteCount);
            return 1;
        }
        maPrerequisites[muiPrerequisiteCount++] = pair;
        return 1;
    }
    // The payload starts with the 4-byte section id and byte 4 receives the answer, so it must
    // hold at least 5 bytes. The return value 1 means answered, not ready. Asking also updates
    // smuiLoadingState and uses up prerequisites already met.
    case kMsg_IsSectionReady: {
        uint32_t id = 0;
        const uint32_t index = QueriedSection(data, &id);
        if (data == nullptr) return 0;
        uint8_t ready = 0;
        if (ValidIndex(index)) ready = IsSectionReadyEx(index) ? 1 : 0;
        else VK_LOG("level", "section %u unknown: not ready", id);
        std::memcpy(static_cast<uint8_t*>(data) + 4, &ready, 1);
        return 1;
    }
    case kMsg_IsSectionStreamingFinished: {
        uint32_t id = 0;
        const uint32_t index = QueriedSection(data, &id);
        if (ValidIndex(index)) return IsSectionStreamingArrayIndexFinish(index) ? 1 : 0;
        VK_LOG("level", "section %u unknown: streaming not finished", id);
        return 0;
    }
    // The payload is two 32-bit values, the section id and then the package.
    case kMsg_IsPackageOnSection: {
        if (data == nullptr) return 0;
        uint32_t ids[2] = {};
        std::memcpy(ids, data, sizeof ids);
        const uint32_t index = FindSectionArrayIndex(ids[0]);
        if (ValidIndex(index)) return IsPackageOnSection(index, ids[1]) ? 1 : 0;
        VK_LOG("level", "section %u unknown: no package on it", ids[0]);
        return 0;
    }
    case kMsg_IsCurrentSectionActivated:
        return HandleIsCurrentSectionActivated() ? 1 : 0;
    case kMsg_GetCurrentSection:
        // No current section answers the invalid id.
        return ValidIndex(muiCurrentSection) ? int32_t(maSections[muiCurrentSection].uiSectionId) : -1;
    default:
        break;
    }
    return BaseObject::HandleMessage(message, data);
}

void LevelStreamingManager::ReportPhase(const char* phase) const {
    const std::string current = LsmSectionName(ValidIndex(muiCurrentSection) ? &maSections[muiCurrentSection] : nullptr);
    const std::string previous = LsmSectionName(ValidIndex(muiPreviousSection) ? &maSections[muiPreviousSection] : nullptr);
    DataMining::SetLevelSectionNames(phase, current.c_str(), previous.c_str(), "");
}

void LevelStreamingManager::EnterIdle(uint32_t) { ReportPhase(""); }

void LevelStreamingManager::EnterDeleting(uint32_t) {
    // With no previous section there is nothing to kill, so Loading follows at once.
    if (!ValidIndex(muiPreviousSection)) {
        GoTo(kState_Loading);
        return;
    }
    if (muiPreviousSection != muiCurrentSection) {
        const StreamedSection& previous = maSections[muiPreviousSection];
        for (uint32_t i = 0; i < previous.uiPackageCount; ++i) {
            const uint32_t p = previous.aPackages[i].uiPackage;
            // Packages the new section lists or depends on are spared, which keeps shared data
            // loaded across the change.
            if (!IsPackageOnSection(muiCurrentSection, p)) LevelManager::KillLevel(p);
        }
    }
    ReportPhase("Deleting");
}

// New packages are requested only once the dropped ones are gone.
void LevelStreamingManager::UpdateDeleting(float) {
    if (IsPreviousSectionUnloaded()) GoTo(kState_Loading);
}

// The timer restarts before the first readiness check because IsSectionReadyEx estimates progress
// from it when a section has a single package to wait for.
void LevelStreamingManager::EnterLoading(uint32_t) {
    smuiLoadingState = kLoading_FirstHalf;
    mfLoadingTime = 0.0f;
    LoadPackages(muiCurrentSection, false);
    ReportPhase("Loading");
}

void LevelStreamingManager::UpdateLoading(float dt) {
    mfLoadingTime += dt;
    if (IsSectionReadyEx(muiCurrentSection)) GoTo(kState_Activating);
}

// Also reaches packages kept from the previous section, whose visibility may have to change.
void LevelStreamingManager::EnterActivating(uint32_t) {
    smuiLoadingState = kLoading_Activating;
    ActivatePackages(muiCurrentSection, false);
    ReportPhase("Activating");
}

void LevelStreamingManager::UpdateActivating(float) {
    if (!IsSectionActivatedEx(muiCurrentSection, false)) return;
    // The notice goes through the message queue, and HandleMessage passes it on to the section's
    // control object.
    if (gpAPILogic != nullptr) {
        gpAPILogic->PostDelayedMessage(kGameObjHandle_Self, nullptr, kMsg_SectionActivated, nullptr, 0, 2,
                                       kMsgTimeDelay_None, 0.0f, 0);
    }
    GoTo(kState_Streaming);
}

// The two calls complement each other: LoadPackages takes the streamed packages that are only to
// be loaded, ActivatePackages those to be activated.
void LevelStreamingManager::EnterStreaming(uint32_t) {
    LoadPackages(muiCurrentSection, true);
    ActivatePackages(muiCurrentSection, true);
    ReportPhase("Streaming");
}

void LevelStreamingManager::UpdateStreaming(float) {
    if (IsSectionStreamingArrayIndexFinish(muiCurrentSection)) GoTo(kState_Idle);
}

// Kills every package of the current section, shared or not, since no section follows. With no
// current section it resets at once, and the guard in UpdateUnloading then has nothing to wait
// for.
void LevelStreamingManager::EnterUnloading(uint32_t) {
    if (!ValidIndex(muiCurrentSection)) {
        InitAllValues();
        smuiLoadingState = kLoading_Idle;
        return;
    }
    const StreamedSection& current = maSections[muiCurrentSection];
    for (uint32_t i = 0; i < current.uiPackageCount; ++i) LevelManager::KillLevel(current.aPackages[i].uiPackage);
}

void LevelStreamingManager::UpdateUnloading(float) {
    if (!ValidIndex(muiCurrentSection)) return;
    const StreamedSection& current = maSections[muiCurrentSection];
    for (uint32_t i = 0; i < current.uiPackageCount; ++i) {
        const uint32_t p = current.aPackages[i].uiPackage;
        if (!LsmIsUnloaded(p)) return;
        uint32_t dependency = 0;
        // The package being gone is not enough: if package 40 depends on 1 and 30, package 30 and
        // the chain below it must be unloaded too before the tables are cleared.
        if (LsmFirstTransientDependency(p, &dependency) && !IsIntermediatePackageUnload(dependency)) return;
    }
    InitAllValues();
    // Wanted levels 3 and 50 end with the progress at Idle; any other value leaves it waiting for
    // the next level.
    const uint32_t next = GameStateManagerVK3380::smuiNextLevelWanted;
    smuiLoadingState = (next == 3 || next == 50) ? kLoading_Idle : kLoading_WaitingNextLevel;
}

void LevelStreamingManager::LoadPackages(uint32_t index, bool streamed) {
    if (!ValidIndex(index)) return;
    const StreamedSection& s = maSections[index];
    for (uint32_t i = 0; i < s.uiPackageCount; ++i) {
        const StreamedSectionPackage& p = s.aPackages[i];
        // A streamed package with the activate flag is left to ActivatePackages, which requests it
        // in one step. Non-streamed ones are loaded here even when flagged, because Activating
        // begins only after all of them are loaded.
        if (LsmStreamed(p) != streamed || (streamed && LsmActivates(p))) continue;
        LevelActivationData data;
        data.hListener = kGameObjHandle_Self;
        data.uiFlags = LsmHidden(p) ? LevelManager::kFlag_Hidden : 0u;
        // Streamed loads are requested with 3 and section-gating ones with 2, the value
        // ActivatePackages uses in both passes.
        data.ucPriority = streamed ? 3 : 2;
        LevelManager::LoadLevel(p.uiPackage, &data);
    }
}

// Requests activation for the flagged packages of one pass. A package that is already active is
// not requested again; only its render camera mask is brought in line with the section's hidden
// flag.
void LevelStreamingManager::ActivatePackages(uint32_t index, bool streamed) {
    if (!ValidIndex(index)) return;
    const StreamedSection& s = maSections[index];
    for (uint32_t i = 0; i < s.uiPackageCount; ++i) {
        const StreamedSectionPackage& p = s.aPackages[i];
        if (!LsmActivates(p) || LsmStreamed(p) != streamed) continue;
        const LevelManager::Level* level = LevelManager::FindLevel(p.uiPackage, false);
        if (level != nullptr && level->uiState == LevelManager::kState_Activated) {
            if (gpAPIPackage == nullptr) continue;
            const uint32_t mask = gpAPIPackage->GetRenderCamMask(p.uiPackage);
            // A mask of exactly 0x10 is left alone, whatever the hidden flag says.
            if (mask == 0x10) continue;
            // A package shown in the old section with 0xF but hidden in the new one gets 0 here;
            // the reverse case restores 0xF.
            const uint32_t wanted = LsmHidden(p) ? 0u : 0xFu;
            if (mask == wanted) continue;
            gpAPIPackage->SetRenderCamMask(p.uiPackage, wanted);
            // Sent only after a real change of mask, with a query that narrows the receivers by
            // package and identifier bits.
            if (gpAPILogic != nullptr) {
                GetObjParams query;
                query.muiFlags = 0xE | kGetObj_IdentifierMask | kGetObj_Package;
                query.muiIdentifierMask = 0x80;
                query.muiPackageIndex = p.uiPackage;
                gpAPILogic->SendMessage(kGameObjHandle_NextAfter, &query, kMsg_RenderCamMaskChanged, nullptr);
            }
            continue;
        }
        LevelActivationData data;
        data.hListener = kGameObjHandle_Self;
        data.uiFlags = LsmHidden(p) ? LevelManager::kFlag_Hidden : 0u;
        data.ucPriority = 2;
        LevelManager::ActiveLevel(p.uiPackage, &data);
    }
}

// Tests the prerequisites of one pass and removes each one that is met, so it is not tested again.
// On the first unmet one it returns false, and a later call checks only what is left. The index
// must be valid; the callers check it.
bool LevelStreamingManager::CheckPrerequisites(uint32_t index, bool streamed) {
    const StreamedSection& s = maSections[index];
    for (uint32_t i = 0; i < s.uiPackageCount; ++i) {
        if (LsmStreamed(s.aPackages[i]) != streamed) continue;
        const uint32_t p = s.aPackages[i].uiPackage;
        for (uint32_t k = 0; k < muiPrerequisiteCount;) {
            if (maPrerequisites[k].uiPackage != p) {
                ++k;
                continue;
            }
            if (gpAPIPackage == nullptr || !gpAPIPackage->IsActivated(maPrerequisites[k].uiRequiredPackage)) return false;
            // The last entry fills the gap and k stays put so that it is examined too. Removing
            // the first of A, B, C leaves C, B with k still 0.
            maPrerequisites[k] = maPrerequisites[--muiPrerequisiteCount];
        }
    }
    return true;
}

// Passes three gates in order: non-streamed packages loaded, their prerequisites met, and the
// costume manager's consent if there is one. On the way it sets smuiLoadingState, so it is more
// than a query.
bool LevelStreamingManager::IsSectionReadyEx(uint32_t index) {
    if (!ValidIndex(index)) return false;
    const StreamedSection& s = maSections[index];
    for (uint32_t j = 0; j < s.uiPackageCount; ++j) {
        if (LsmStreamed(s.aPackages[j])) continue;
        const uint32_t state = GetPackageState(s.aPackages[j].uiPackage);
        // An unassigned slot is reported but does not hold the section back.
        if (state == kPackageState_Unasigned) {
            LsmReportUnassigned();
            continue;
        }
        if (state == kPackageState_Unloaded) {
            bool firstHalf = false;
            // A lone package gives no count to measure by, so time stands in: the first half lasts
            // until the accumulated dt reaches 3.0.
            if (s.uiNonStreamedCount <= 1) firstHalf = mfLoadingTime * 2.0f < 6.0f;
            else firstHalf = j * 2 < s.uiNonStreamedCount;
            smuiLoadingState = firstHalf ? kLoading_FirstHalf : kLoading_SecondHalf;
            return false;
        }
    }
    // Set before the remaining gates, so the progress can read Loaded while a prerequisite or the
    // costumes are still awaited.
    smuiLoadingState = kLoading_Loaded;
    if (!CheckPrerequisites(index, false)) return false;
    const GameObjHandle costumes = PlayerData::smhCostumeManager;
    if (costumes != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(costumes, nullptr) &&
        gpAPILogic != nullptr) {
        // Starts at 1 so that a costume manager that writes no answer does not block the section.
        uint8_t ready = 1;
        gpAPILogic->SendMessage(costumes, nullptr, kMsg_CostumesReady, &ready);
        return ready != 0;
    }
    return true;
}

// Looks only at packages of the given pass that carry the activate flag; a section without such
// packages counts as activated at once.
bool LevelStreamingManager::IsSectionActivatedEx(uint32_t index, bool streamed) const {
    if (!ValidIndex(index)) return false;
    const StreamedSection& s = maSections[index];
    for (uint32_t i = 0; i < s.uiPackageCount; ++i) {
        const StreamedSectionPackage& p = s.aPackages[i];
        if (!LsmActivates(p) || LsmStreamed(p) != streamed) continue;
        const uint32_t state = GetPackageState(p.uiPackage);
        if (state == kPackageState_Unasigned) {
            LsmReportUnassigned();
            return false;
        }
        if (state != kPackageState_Activated) return false;
    }
    return true;
}

// Covers every package, streamed or not, then the prerequisites of the streamed ones. It ends the
// Streaming state and also answers the streaming query.
bool LevelStreamingManager::IsSectionStreamingArrayIndexFinish(uint32_t index) {
    if (!ValidIndex(index)) return false;
    const StreamedSection& s = maSections[index];
    for (uint32_t i = 0; i < s.uiPackageCount; ++i) {
        const uint32_t state = GetPackageState(s.aPackages[i].uiPackage);
        // A flagged package must be activated. For the others loaded is enough, and activated
        // counts as well, since a package kept from another section may already be active.
        if (LsmActivates(s.aPackages[i]) ? state != kPackageState_Activated
                                      : state != kPackageState_Loaded && state != kPackageState_Activated)
            return false;
    }
    return CheckPrerequisites(index, true);
}

// Unlike IsSectionActivatedEx it answers true when no section is current. Streamed packages are
// left out, so the answer can be true while they are still coming in.
bool LevelStreamingManager::HandleIsCurrentSectionActivated() const {
    // No current section, like a section without packages, has nothing to wait for.
    if (!ValidIndex(muiCurrentSection)) return true;
    const StreamedSection& s = maSections[muiCurrentSection];
    for (uint32_t i = 0; i < s.uiPackageCount; ++i) {
        const StreamedSectionPackage& p = s.aPackages[i];
        if (LsmStreamed(p) || !LsmActivates(p)) continue;
        const LevelManager::Level* level = LevelManager::FindLevel(p.uiPackage, false);
        if (level == nullptr || level->uiState != LevelManager::kState_Activated) return false;
    }
    return true;
}

// Waits for exactly the packages EnterDeleting killed, so both must use the same test. Waiting for
// one that was spared would hold the manager in Deleting.
bool LevelStreamingManager::IsPreviousSectionUnloaded() const {
    if (!ValidIndex(muiPreviousSection) || muiPreviousSection == muiCurrentSection) return true;
    const StreamedSection& previous = maSections[muiPreviousSection];
    for (uint32_t i = 0; i < previous.uiPackageCount; ++i) {
        const uint32_t p = previous.aPackages[i].uiPackage;
        if (!IsPackageOnSection(muiCurrentSection, p) && !LsmIsUnloaded(p)) return false;
    }
    return true;
}

// A package belongs to a section if it is listed, is a direct dependency of a listed package, or
// is a parent of such a dependency. If 40 is listed and depends on 30, package 30 counts too and
// survives the section change.
bool LevelStreamingManager::IsPackageOnSection(uint32_t index, uint32_t package) const {
    if (!ValidIndex(index)) return false;
    const StreamedSection& s = maSections[index];
    for (uint32_t i = 0; i < s.uiPackageCount; ++i) {
        const uint32_t p = s.aPackages[i].uiPackage;
        if (p == package) return true;
        uint16_t deps[LevelManager::kMaxDependencies];
        const uint32_t count = LevelManager::GetDependencies(p, deps);
        for (uint32_t d = 0; d < count; ++d) {
            if (deps[d] == package || LevelManager::HasParent(deps[d], package)) return true;
        }
    }
    return false;
}

// Follows the first non-resident dependency from package to package and answers false as soon as
// one link is still loaded.
bool LevelStreamingManager::IsIntermediatePackageUnload(uint32_t package, uint32_t depth) const {
    if (!LsmIsUnloaded(package)) return false;
    uint32_t dependency = 0;
    // The chain ends where no such dependency is left or the depth limit is reached; all links
    // seen so far were unloaded, so the answer is true.
    if (depth >= kLsmMaxDependencyDepth || !LsmFirstTransientDependency(package, &dependency)) return true;
    return IsIntermediatePackageUnload(dependency, depth + 1);
}

GL_LOGIC_FACTORY(LevelStreamingManager)
