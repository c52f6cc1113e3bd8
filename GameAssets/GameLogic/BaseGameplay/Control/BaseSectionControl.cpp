// The section controls.
#include "GameAssets/GameLogic/BaseGameplay/Control/BaseSectionControl.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIEnvironment.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPINavMesh.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "GameAssets/GameLogic/Common/FX/PostFXInitializer.h"
#include "GameAssets/GameLogic/Common/GameplayObjects/WebSwingHelper.h"
#include "GameAssets/GameLogic/Common/Manager/Audio/AudioManager.h"
#include "GameAssets/GameLogic/Common/Pathfinding/PathfindingManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/LevelStreamingManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// Switches a level section's surroundings when the section becomes current: ambiance, swing zones,
// dome, post effects, shadow map and lights. The constructor resolves handles from the block, Init
// registers navigation meshes and an occluder, and HandleMessage drives the rest. Static handles
// shared by the section controls record the dome, post effect and shadow map last applied, so
// repeating an apply costs nothing until a record is cleared or replaced. Work that needs a
// spawned hero is done at section start if there is one, otherwise after the respawn. The derived
// class supplies the section number, without which the base matches no section.
constexpr uint32_t kScNone = 0xFFFFFFFFu;
constexpr uint32_t kScObjType = 257;
constexpr uint32_t kSc3dObjType = 258;
constexpr uint32_t kScAmbianceResType = 12;
constexpr uint32_t kScMsgParamsChanged = 18;
constexpr uint32_t kScGroupMask = trigger::kGroup_LevelRespawn | trigger::kGroup_RespawnReset | trigger::kGroup_RespawnDone |
                                BaseSectionControl::kSectionGroup;
constexpr uint32_t kScAmbiancePriority = 1;
// Compared with GameManager's spawn status: 2 lets a section start apply the post effects at once,
// 0 makes it ask for a respawn, and other values do neither.
constexpr uint8_t kScSpawned = 2;
constexpr uint8_t kScDespawned = 0;
// Field offsets of the parameter block.
constexpr uint32_t kScOffDome = 12, kScOffPostFX = 16, kScOffLights = 20, kScOffSwingZones = 24, kScOffNoSwingZones = 32,
                   kScOffOccluders = 40, kScOffShadowMap = 52, kScOffNavMeshes = 56, kScOffAmbiance = 68, kScOffInitActions = 80;
constexpr uint32_t kScSwingList = 0, kScNoSwingList = 1;

// One element of the block's occluder array, 24 bytes: a 12-byte header and three CRCs. Order and
// size follow the data, so fields cannot be moved or added freely.
struct SectionOccluderArgs {
    uint32_t auiHeader[3];
    uint32_t uiObjectCRC;
    uint32_t uiOccluderCRC;
    uint32_t uiEnvironmentCRC;
};
// One element of the navigation mesh array, 20 bytes, bound to the data layout in the same way.
struct SectionNavMeshArgs {
    uint32_t auiHeader[3];
    uint32_t uiEnvironmentCRC;
    uint32_t uiNavMeshCRC;
};

// An absent block field reads as all ones, which counts as no name here, so optional fields need
// no test at the call.
GameObjHandle ScFind(uint32_t type, uint32_t crc) {
    if (crc == kScNone || gpAPIGameObj == nullptr) return kInvalidGameObjHandle;
    return gpAPIGameObj->FindGameObjFromCRC(type, crc);
}

void ScSend(GameObjHandle to, uint32_t message, void* data) {
    if (to != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(to, nullptr, message, data);
}

// Calls `fn(crc)` for each CRC of the plain list at `offset`: a u16 offset counted from the
// header and a u16 count, then 4 bytes a CRC; those outside the block are not read.
template <class Fn>
uint32_t ScForEachCrc(const trigger::Block& block, uint32_t offset, Fn fn) {
    if (!block.Has(offset)) return 0;
    uint16_t rel = 0, count = 0;
    std::memcpy(&rel, block.Begin() + offset, 2);
    std::memcpy(&count, block.Begin() + offset + 2, 2);
    uint32_t done = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // With the header at 24, a relative offset of 60 and a count of 3, the CRCs lie at 84, 88
        // and 92. In a block of 92 bytes the first two fit and the third would end at 96, so the
        // loop stops and 2 is returned. The 64-bit sum cannot wrap before it is compared with the
        // size.
        const uint64_t at = uint64_t(offset) + rel + 4ull * i;
        if (at + 4 > block.Size()) break;
        fn(block.U32(uint32_t(at), kScNone));
        ++done;
    }
    return done;
}

// The navigation mesh of an element; none when its environment or mesh is not found.
NavMeshHandle ScNavMesh(const SectionNavMeshArgs& e) {
    NavMeshHandle mesh;
    if (gpAPIEnvironment == nullptr || gpAPINavMesh == nullptr || e.uiEnvironmentCRC == kScNone) return mesh;
    const EnvironmentHandle env = gpAPIEnvironment->FindEnvironmentFromCRC(e.uiEnvironmentCRC);
    if (env == kScNone) return mesh;
    const int32_t index = gpAPINavMesh->FindNavMeshIndexFromCRC(env, e.uiNavMeshCRC);
    // The index is signed and negative when nothing was found, so it must be tested before the
    // cast to unsigned.
    if (index < 0) return mesh;
    mesh.hEnvironment = env;
    mesh.uiIndex = uint32_t(index);
    return mesh;
}

// A section's navigation meshes go to the pathfinding manager (when the level has one), each
// with a `navmesh` line.
void ScAddNavMesh(const NavMeshHandle& mesh, uint32_t package) {
    VK_LOG("navmesh", "section mesh %u added for package %u", mesh.uiIndex, package);
    if (PathfindingManager::smhMyHandle != kInvalidGameObjHandle) PathfindingManager::AddNavMesh(mesh, uint16_t(package));
}
void ScRemoveNavMesh(const NavMeshHandle& mesh) {
    VK_LOG("navmesh", "section mesh %u removed", mesh.uiIndex);
    if (PathfindingManager::smhMyHandle != kInvalidGameObjHandle) PathfindingManager::RemoveNavMesh(mesh);
}

// The streaming manager's current section; -1 when there is none.
uint32_t ScCurrentSection() {
    const GameObjHandle manager = LevelStreamingManager::smhLevelStreamingManager;
    if (manager == kInvalidGameObjHandle || gpAPILogic == nullptr) return kScNone;
    // The section number comes back as the return value of the message, not through its data
    // pointer.
    return uint32_t(gpAPILogic->SendMessage(manager, nullptr, kMsg_GetCurrentSection, nullptr));
}

bool ScLoadingScreenShown() {
    // The answer is written into this byte; it stays 0, meaning not shown, when there is no
    // loading screen object to ask.
    uint8_t shown = 0;
    ScSend(GameStateManager::smuiLoadingScreenId, kMsg_IsActiveQuery, &shown);
    return shown != 0;
}

}  // namespace

GameObjHandle BaseSectionControl::smhCurrentDome = kInvalidGameObjHandle;
GameObjHandle BaseSectionControl::smhCurrentPostFXInit = kInvalidGameObjHandle;
GameObjHandle BaseSectionControl::smhCurrentShadowMapInitializer = kInvalidGameObjHandle;

// mBlock must be initialised before the three handles, which read their CRCs through it; members
// are initialised in the order the class declares them, whatever the order written here. The
// section number stays at none for a derived constructor to fill in.
BaseSectionControl::BaseSectionControl(void* paramData)
    : BaseLogic(0, paramData),
      mBlock(paramData),
      muiSectionId(kScNone),
      mhSelf(kInvalidGameObjHandle),
      mhDome(ScFind(kSc3dObjType, mBlock.U32(kScOffDome, kScNone))),
      mhPostFXInit(ScFind(kScObjType, mBlock.U32(kScOffPostFX, kScNone))),
      mhShadowMapInit(ScFind(kScObjType, mBlock.U32(kScOffShadowMap, kScNone))),
      mbRegisterNavMesh(1),
      muiAmbiance(kScNone),
      muiAmbianceStatus(AudioManager::kNoStatus) {
    const uint32_t ambiance = mBlock.U32(kScOffAmbiance, kScNone);
    // StartAmbiance uses this handle just to see whether there is an ambiance; what it sends to
    // the audio manager is the CRC from the block.
    if (ambiance != kScNone && gpAPIResource != nullptr) muiAmbiance = gpAPIResource->FindResourceFromCRC(kScAmbianceResType, ambiance);
}

// Removes every listed zone whether or not the section was ever started. The block must still be
// readable here, since the zones and meshes are listed again from it.
BaseSectionControl::~BaseSectionControl() {
    ScForEachCrc(mBlock, kScOffSwingZones, [](uint32_t crc) { WebSwingHelper::RemoveWebSwingZone(crc, kScSwingList); });
    ScForEachCrc(mBlock, kScOffNoSwingZones, [](uint32_t crc) { WebSwingHelper::RemoveWebSwingZone(crc, kScNoSwingList); });
    StopAmbiance();
    UnregisterNavMesh();
}

void BaseSectionControl::Init() {
    // Needed later to recognise whether this control is the one registered in GameManager.
    mhSelf = trigger::Self();
    trigger::AddGroups(kScGroupMask);
    if (mbRegisterNavMesh != 0) RegisterNavMesh();
    // The first occluder element only; a list without one registers none.
    if (const auto* occluders = mBlock.Array<SectionOccluderArgs>(kScOffOccluders)) {
        SectionOccluderArgs e{};
        if (occluders->GetElement(0, e) && e.uiObjectCRC != kScNone && gpAPIEnvironment != nullptr && gpAPILogic != nullptr) {
            const GameObjHandle object = ScFind(trigger::kAnyObjType, e.uiObjectCRC);
            const EnvironmentHandle env = e.uiEnvironmentCRC != kScNone ? gpAPIEnvironment->FindEnvironmentFromCRC(e.uiEnvironmentCRC) : kScNone;
            const int32_t index = env != kScNone ? gpAPIEnvironment->FindOccluderIndexFromCRC(env, e.uiOccluderCRC) : -1;
            if (object != kInvalidGameObjHandle) {
                // An occluder that was not found is posted too: index -1 becomes 0xFFFFFFFF in the
                // message word.
                const uint32_t word = uint32_t(index);
                gpAPILogic->PostMessage(object, nullptr, kMsg_RegisterOccluder, &word, sizeof word, kPostQueue_Auto);
            }
        }
    }
    BaseLogic::Init();
}

void BaseSectionControl::PostInit() {
    // The dome gets its group id when this posted message is handled, not here. ApplyDome finds
    // the domes to switch off by that id.
    if (mhDome != kInvalidGameObjHandle) trigger::PostSelf(kMsg_SectionDomeGroup);
    mBlock.SendList(kScOffInitActions);
}

void BaseSectionControl::RegisterNavMesh() {
    const auto* meshes = mBlock.Array<SectionNavMeshArgs>(kScOffNavMeshes);
    if (meshes == nullptr || gpAPIGameObj == nullptr) return;
    const uint32_t package = gpAPIGameObj->GetPackage(kGameObjHandle_Self, nullptr);
    for (uint32_t i = 0; i < meshes->GetCount(); ++i) {
        SectionNavMeshArgs e{};
        if (!meshes->GetElement(i, e)) break;
        const NavMeshHandle mesh = ScNavMesh(e);
        if (!mesh.IsNone()) ScAddNavMesh(mesh, package);
    }
}

// Looks the meshes up again from the block instead of keeping the handles from registration. An
// element whose environment or mesh can no longer be found is skipped.
void BaseSectionControl::UnregisterNavMesh() {
    const auto* meshes = mBlock.Array<SectionNavMeshArgs>(kScOffNavMeshes);
    if (meshes == nullptr) return;
    for (uint32_t i = 0; i < meshes->GetCount(); ++i) {
        SectionNavMeshArgs e{};
        if (!meshes->GetElement(i, e)) break;
        const NavMeshHandle mesh = ScNavMesh(e);
        if (!mesh.IsNone()) ScRemoveNavMesh(mesh);
    }
}

bool BaseSectionControl::IsCurrentSection() const {
    // The test for none matters because ScCurrentSection also answers none when there is no
    // streaming manager; without it a control with no number would count as current.
    return muiSectionId != kScNone && ScCurrentSection() == muiSectionId;
}

void BaseSectionControl::StartAmbiance() {
    // A held status means the ambiance is already on. Section start and respawn both call this,
    // and the test keeps the second call from adding another entry.
    if (muiAmbiance == kScNone || muiAmbianceStatus != AudioManager::kNoStatus) return;
    AudioManagerMusicStatusData status;
    status.uiKind = AudioManagerMusicStatusData::kPlay;
    status.uiMusicCRC = mBlock.U32(kScOffAmbiance, kScNone);
    muiAmbianceStatus = AudioManager::AddAmbianceStatus(status, kScAmbiancePriority);
    VK_LOG("section", "F%u ambiance on %s", trigger::Frame(), trigger::SelfName().sz);
}

void BaseSectionControl::StopAmbiance() {
    if (muiAmbianceStatus == AudioManager::kNoStatus) return;
    AudioManager::RemoveAmbianceStatus(muiAmbianceStatus);
    // Clearing the status lets a later start add a new one and keeps the destructor from removing
    // the same one twice.
    muiAmbianceStatus = AudioManager::kNoStatus;
    VK_LOG("section", "F%u ambiance off %s", trigger::Frame(), trigger::SelfName().sz);
}

void BaseSectionControl::ApplyDome() {
    // A section without a dome equals the cleared record and changes nothing. After another
    // section's dome was applied the two differ, so all domes go down and none comes up.
    if (mhDome == smhCurrentDome || gpAPIGameObj == nullptr) return;
    // Every dome goes down, then this section's comes up.
    GetObjParams query;
    // The type bit is numbered from 257, so type 258 gives 1 << 1 = 2. The identifier flag narrows
    // the search to objects in the dome group.
    query.muiFlags = (1u << (kSc3dObjType - kScObjType)) | kGetObj_Identifier;
    query.muiIdentifier = kDomeGroupId;
    for (GameObjHandle h = gpAPIGameObj->GetGameObj(kGameObjHandle_First, &query); h != kInvalidGameObjHandle;
         h = gpAPIGameObj->GetGameObj(kGameObjHandle_Next, &query)) {
        // This section's own dome can be among these, which is why it is activated after the loop.
        gpAPIGameObj->Activate(h, nullptr, 0);
    }
    if (mhDome != kInvalidGameObjHandle) {
        gpAPIGameObj->Activate(mhDome, nullptr, 1);
        VK_LOG("section", "F%u dome %s", trigger::Frame(), LogNames::Of(mBlock.U32(kScOffDome, kScNone)).sz);
    }
    smhCurrentDome = mhDome;
}

void BaseSectionControl::ApplyPostFX() {
    const GameObjHandle lens = GameObjHandle(PlayerData::GetCameraLenseID(PlayerData::kControlledHero));
    // Sent only when it differs from the last one applied. HandlePreRespawn clears that record to
    // force a new send after a respawn.
    if (mhPostFXInit != kInvalidGameObjHandle && mhPostFXInit != smhCurrentPostFXInit) {
        struct {
            GameObjHandle hLens;
            float fTime;
        } onLens{lens, -1.0f};
        ScSend(mhPostFXInit, PostFXInitializer::kMsg_InitAllOnLens, &onLens);
        smhCurrentPostFXInit = mhPostFXInit;
    }
    // Tested apart from the post effects, since a section may name either initializer without the
    // other.
    if (mhShadowMapInit != kInvalidGameObjHandle && mhShadowMapInit != smhCurrentShadowMapInitializer) {
        GameObjHandle camera = lens;
        ScSend(mhShadowMapInit, ShadowMapInitializer::kMsg_ApplyOnCamera, &camera);
        smhCurrentShadowMapInitializer = mhShadowMapInit;
    }
}

// Section start and reapply pass false; the respawn reset and a parameter change pass true. The
// flag travels as a 32-bit word, and a section without a lights object does nothing.
void BaseSectionControl::ApplyManagedLights(bool flag) {
    const uint32_t crc = mBlock.U32(kScOffLights, kScNone);
    if (crc == kScNone) return;
    uint32_t word = flag ? 1u : 0u;
    ScSend(ScFind(kScObjType, crc), kMsg_LightsOn, &word);
}

void BaseSectionControl::FlowRemoveLoadingScreen() {
    uint32_t zero = 0;
    ScSend(GameStateManager::smuiLoadingScreenId, kMsg_Deactivate, &zero);
}

void BaseSectionControl::PostRespawnRemoveLoadingScreen() {
    if (IsCurrentSection()) FlowRemoveLoadingScreen();
}

// Compares with the number carried by a message, whereas IsCurrentSection asks the streaming
// manager. A control without a number owns no section, even when the message carries none.
bool BaseSectionControl::IsOwnSection(uint32_t section) const { return muiSectionId != kScNone && section == muiSectionId; }

void BaseSectionControl::HandleSectionStart(uint32_t section) {
    if (!IsOwnSection(section)) {
        // Another section is starting. The stop is posted to itself, so this ambiance ends when
        // that message is handled and not inside this call.
        trigger::PostSelf(kMsg_SectionStopAmbiance);
        return;
    }
    VK_LOG("section", "F%u section %u start %s", trigger::Frame(), section, trigger::SelfName().sz);
    StartAmbiance();
    // From here on this control is the one that answers parameter changes.
    GameManager::smhSectionLevelControl = mhSelf;
    const uint32_t zones =
        ScForEachCrc(mBlock, kScOffSwingZones, [](uint32_t crc) { WebSwingHelper::AddWebSwingZone(crc, kScSwingList); });
    ScForEachCrc(mBlock, kScOffNoSwingZones, [](uint32_t crc) { WebSwingHelper::AddWebSwingZone(crc, kScNoSwingList); });
    if (zones != 0) VK_LOG("section", "F%u swing %u zones", trigger::Frame(), zones);
    // With the hero already spawned the screen can go now; otherwise kMsg_Respawned removes it.
    // The post effects below are split the same way, while the dome does not wait for the hero.
    if (GameManager::smuiSpawnStatus == kScSpawned) FlowRemoveLoadingScreen();
    ApplyDome();
    if (GameManager::smuiSpawnStatus == kScSpawned) ApplyPostFX();
    ApplyManagedLights(false);
}

// The current section forgets its post effect so that HandlePostRespawn applies it again; the dome
// and shadow map records stay. The other sections fall silent.
void BaseSectionControl::HandlePreRespawn() {
    if (IsCurrentSection()) {
        ApplyManagedLights(true);
        smhCurrentPostFXInit = kInvalidGameObjHandle;
    } else {
        StopAmbiance();
    }
}

void BaseSectionControl::HandlePostRespawn() {
    if (!IsCurrentSection()) return;
    // Does nothing when the ambiance kept playing through the respawn.
    StartAmbiance();
    ApplyPostFX();
}

// With no fade-in the cover is complete at once; it holds for 1.0 and fades for 0.3, 1.3 in all.
void BaseSectionControl::ShowSectionTransition() {
    HUDTransitionScreenData cover;
    cover.fFadeIn = 0.0f;
    cover.fHold = 1.0f;
    cover.fFadeOut = 0.3f;
    cover.fAlpha = 1.0f;
    cover.hRequester = kInvalidGameObjHandle;
    cover.uiKind = 3;
    HUDManager::ShowTransitionScreen(true, &cover);
}

// Switches nothing itself; it clears the records so that the next apply no longer takes a named
// dome or initializer for one already in place.
void BaseSectionControl::ResetDomeAndPostFX() {
    smhCurrentDome = kInvalidGameObjHandle;
    smhCurrentPostFXInit = kInvalidGameObjHandle;
    smhCurrentShadowMapInitializer = kInvalidGameObjHandle;
}

// Most cases consume the message with 1. Stopping the ambiance still passes on to the base class,
// and a parameter change returns 0 when this control is the registered one.
int32_t BaseSectionControl::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_SectionReady: {
        // A message without data leaves the number at none, which no section owns, so it is
        // handled like the start of another section.
        uint32_t section = kScNone;
        if (data != nullptr) std::memcpy(&section, data, sizeof section);
        HandleSectionStart(section);
        return 1;
    }
    case kMsg_SectionDomeGroup:
        if (mhDome != kInvalidGameObjHandle && gpAPIGameObj != nullptr) gpAPIGameObj->SetGroupId(mhDome, nullptr, kDomeGroupId);
        return 1;
    case kMsg_SectionReapply:
        ApplyDome();
        ApplyPostFX();
        ApplyManagedLights(false);
        return 1;
    case kMsg_Respawned:
        PostRespawnRemoveLoadingScreen();
        HandlePostRespawn();
        return 1;
    case kMsg_SectionStopAmbiance:
        StopAmbiance();
        break;
    case kMsg_DebugLevelControlAction:
    case kMsg_RespawnRequest:
        // Only the current section's control starts the respawn, so several controls receiving the
        // request do not each start one.
        if (IsCurrentSection()) GameManager::Respawn(nullptr, false);
        return 1;
    case kMsg_RespawnReset:
        // The cover is left out when the loading screen already hides the view. It is requested
        // before the lights and post effect record change.
        if (IsCurrentSection() && !ScLoadingScreenShown()) ShowSectionTransition();
        HandlePreRespawn();
        return 1;
    case kScMsgParamsChanged:
        // The first test keeps an invalid own handle from matching an equally invalid handle in
        // GameManager.
        if (mhSelf != kInvalidGameObjHandle && GameManager::smhSectionLevelControl == mhSelf) {
            ApplyDome();
            ApplyPostFX();
            ApplyManagedLights(true);
            return 0;
        }
        break;
    default:
        break;
    }
    return BaseLogic::HandleMessage(message, data);
}

GenericSectionControl::GenericSectionControl(void* paramData) : BaseSectionControl(paramData) {
    // Runs after the base constructor, which has set up mBlock and left the number at none.
    muiSectionId = mBlock.U32(kOffSectionId, kScNone);
}

// The controlled universe is set before the base work, so that the section starts with its own
// universe already selected.
void GenericSectionControl::HandleSectionStart(uint32_t section) {
    if (IsOwnSection(section)) UniverseManager::SetControlledUniverse(GetUniverse());
    BaseSectionControl::HandleSectionStart(section);
    // Comes last, once this section is registered and its dome is up. With status 0 the base call
    // has left the loading screen and post effects alone, and the respawned message takes care of
    // both.
    if (IsOwnSection(section) && GameManager::smuiSpawnStatus == kScDespawned) GameManager::Respawn(nullptr, false);
}

GL_LOGIC_FACTORY(GenericSectionControl)
