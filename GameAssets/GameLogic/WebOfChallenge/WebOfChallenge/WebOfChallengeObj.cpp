// The challenge node map.
#include "GameAssets/GameLogic/WebOfChallenge/WebOfChallenge/WebOfChallengeObj.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIGraphics.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "Engine/GameLogic/MsgTimeDelayTypes.h"
#include "Engine/GameObj/GOTimer.h"
#include "Engine/GameObj/GameObjectTypes.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "GameAssets/GameLogic/Common/Checkpoint/CheckpointUtil.h"
#include "GameAssets/GameLogic/Common/Manager/Audio/AudioManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameStateManagerVK3380.h"
#include "GameAssets/GameLogic/Common/Misc/InputEventHelper.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Manager/LevelManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "GameAssets/GameLogic/WebOfChallenge/WebOfChallenge/WebOfChallengeNodeInstanceManager.h"
#include "Platform/Os/Log.h"

namespace {
// Runs the challenge node map from loading to closing. PostInit builds nodes and strands from the
// binary map resource; after that kMsg_Activate starts a chain of states that prepares the map,
// presents newly marked packages one at a time, lets the player roam and finally closes. Nodes are
// addressed by their position in maNodes, while messages and ChallengeManager's tables use table
// indices, so incoming requests are translated first. Closing reports an exit code to the control
// object, and a chosen challenge is started by the later kMsg_ChallengeMapClosed message.
constexpr uint32_t kNodeMapResourceType = 6;
constexpr uint32_t kParamResourceType = 21;
constexpr uint32_t kCueResourceType = 12;
constexpr uint32_t kMaterialAnimEnd = 35;  // engine message: a material animation ended
constexpr uint32_t kEngineTimer = 5;       // engine message: a timer fired (Timer_MsgData)
constexpr uint32_t kArrowFlashTimer = 0x6116AB64u;
constexpr uint32_t kHelperTextTimer = 0xE13E7232u;
constexpr uint32_t kButtonHelperElement = 1;
constexpr uint32_t kSessionElement = 11;
constexpr uint32_t kMedalElement = 39;
constexpr uint32_t kForcedLayer = 0xF0000008u;
constexpr uint32_t kInputConfirm = 9;
constexpr uint32_t kInputBack = 10;
constexpr uint32_t kInputHelp = 21;
constexpr uint32_t kInputExit = 74;
constexpr uint32_t kInputX = 72;
constexpr uint32_t kInputY = 73;
constexpr uint32_t kInputJump = 75;
constexpr uint32_t kCueMove = 0x67CB3D67u;
constexpr uint32_t kCueRefuse = 0x6C688CC5u;
constexpr uint32_t kCueBack = 0xDDD5DB45u;
constexpr uint32_t kCueAdvertiseBack = 0x2769F94Eu;
constexpr uint32_t kCueUnlock = 0x1A968C95u;
constexpr uint32_t kCueStart = 0x226397BBu;
constexpr uint32_t kUnlockMaterial = 0x589A9DB3u;
constexpr uint32_t kUnlockAnim = 0xABD84027u;
// This order is shared by kTouchZones, the direction table in UpdateArrows and the numbers passed
// to FlashArrow, so the four must change together.
constexpr uint32_t kArrowCRCs[4] = {0x41F21BCEu, 0xABBE432Eu, 0x3EF159C8u, 0x515DF00Du};  // up, down, left, right
constexpr uint32_t kTouchZones[4] = {0xAF6F056Bu, 0x524DE525u, 0x33B41A9Au, 0x71BEFD9Au};
constexpr uint32_t kFrameCRC = 0x3A72F38Du;
constexpr uint32_t kPreviewCRC = 0x8D51FFAEu;
constexpr uint32_t kArrowFlashSide = 0xA5E27086u;
constexpr uint32_t kArrowFlashUpDown = 0xB085D54Fu;
constexpr uint32_t kArrowRestUpDown = 0xBE3B7A19u;
constexpr uint32_t kArrowRestSide = 0xCAF5A08Du;
constexpr uint32_t kDetailsWindowCRC = 0xB9AC8D3Eu;

uint32_t FrameNo() { return camlog::Frame(); }

ResourceHandle Texture(uint32_t crc) {
    return gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(4, crc) : 0xFFFFFFFFu;
}

// Payloads are plain byte arrays, so words go in and out by memcpy, which needs no alignment.
void PutWord(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
uint32_t GetWord(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
}  // namespace

// The layout is a node word at byte 0, eight links of 8 bytes from byte 4, and two flag bytes at
// 68 and 69. Link 2 has its index at byte 20 and its flags at byte 24. A short or null buffer is
// refused before out is touched.
bool AdvertiseRequest::Read(const void* data, uint32_t size, AdvertiseRequest& out) {
    if (data == nullptr || size < kSize) return false;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    out.uiNode = GetWord(p);
    for (uint32_t i = 0; i < 8; ++i) {
        out.aLinks[i].uiIndex = GetWord(p + 4 + 8 * i);
        out.aLinks[i].ucFlags = p[8 + 8 * i];
    }
    out.ucIsChallenge = p[68];
    out.ucLast = p[69];
    return true;
}

void AdvertiseRequest::Write(uint8_t (&bytes)[kSize]) const {
    // Clearing first gives the three unused bytes after each link's flags a fixed value.
    std::memset(bytes, 0, kSize);
    PutWord(bytes, uiNode);
    for (uint32_t i = 0; i < 8; ++i) {
        PutWord(bytes + 4 + 8 * i, aLinks[i].uiIndex);
        bytes[8 + 8 * i] = aLinks[i].ucFlags;
    }
    bytes[68] = ucIsChallenge;
    bytes[69] = ucLast;
}

WebOfChallengeObj::WebOfChallengeObj(void* paramData) : BaseLogic(7, paramData) {
    mhSelf = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
    SetStateFn(kInitializing, nullptr, StateFn(&WebOfChallengeObj::EnterInitializing), nullptr);
    SetStateFn(kOpen, UpdateFn(&WebOfChallengeObj::UpdateOpen), StateFn(&WebOfChallengeObj::EnterOpen), nullptr);
    SetStateFn(kAdvertisingNext, nullptr, StateFn(&WebOfChallengeObj::EnterAdvertisingNext), nullptr);
    SetStateFn(kAdvertisingWaiting, UpdateFn(&WebOfChallengeObj::UpdateAdvertisingWaiting), nullptr, nullptr);
    SetStateFn(kFreeRoaming, UpdateFn(&WebOfChallengeObj::UpdateFreeRoaming), StateFn(&WebOfChallengeObj::EnterFreeRoaming),
               StateFn(&WebOfChallengeObj::ExitFreeRoaming));
    // kConfirmation has a slot but no functions, so nothing would run in it.
    SetStateFn(kConfirmation, nullptr, nullptr, nullptr);
    SetStateFn(kClosing, nullptr, StateFn(&WebOfChallengeObj::EnterClosing), nullptr);
    const camparams::Reader r(paramData, "WebOfChallengeObj");
    mParams.fMoveBlend = r.F32In(12, 0.1f, 0.0f, 1.0f);
    mParams.fZoomBlend = r.F32In(16, 0.1f, 0.0f, 1.0f);
    mParams.fStrandWidth = r.F32In(20, 0.1f, 0.0f, 10.0f);
    // 0xFFFFFFFF stands for "none" here and in the music field; InitBars and EnterOpen test for it
    // before they use the value.
    mParams.uiStrandTexture = r.U32(24, 0xFFFFFFFFu);
    mParams.uiMusic = r.U32(28, 0xFFFFFFFFu);
}

// Releases what may still be held when the object dies without passing through Exit. Exit resets
// the mask and music handles to their empty values, so a normal close followed by destruction
// doesn't release them twice.
WebOfChallengeObj::~WebOfChallengeObj() {
    if (gpAPIGraphics != nullptr) {
        for (uint32_t i = 0; i < muiStrandCount; ++i) {
            if (maStrands[i].iWeb >= 0) gpAPIGraphics->WebRemove(maStrands[i].iWeb);
        }
    }
    if (muiInputMask != 0) GameStateManager::smInputMask.RemoveMask(muiInputMask);
    if (muiMusicStatus != 0xFFFFFFFFu) AudioManager::RemoveMusicStatus(muiMusicStatus);
}

void WebOfChallengeObj::Init() {
    BaseLogic::Init();
    // The hub runs over the paused game (the menus pause the packages below them).
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
    muiForcedAction = HUDManager::AddForceHUDAction(kForcedLayer, kHUDForce_Hide, 20);
    if (gpAPIGameObj != nullptr) {
        mhTemplate = gpAPIGameObj->FindGameObjFromCRC(kGOType_3dObj, kNodeTemplateCRC);
        // The preview copy has to be made now, because PostInit kills the template once the nodes
        // are copied.
        if (mhTemplate != kInvalidGameObjHandle) mhPreview = gpAPIGameObj->Copy(mhTemplate, nullptr, nullptr, 0);
        // The object sleeps until kMsg_Activate wakes it.
        gpAPIGameObj->Activate(mhSelf, nullptr, 0);
    }
    // The looks must exist before PostInit, whose UpdateNodeVisual calls give the nodes their
    // first appearance from them.
    WebOfChallengeNodeInstanceManager::Initialize();
    mFrame.Init(kFrameCRC);
    if (mFrame.IsValid()) mFrame.SetPosX(0.5f);
    for (uint32_t i = 0; i < 4; ++i) maArrows[i].Init(kArrowCRCs[i]);
    mPreviewWnd.Init(kPreviewCRC);
    mFrame.SetVisible(false);
    for (const HUD& a : maArrows) a.SetVisible(false);
    mPreviewWnd.SetVisible(false);
}

// Turns the parsed records into map nodes and copies each one's placed links. It creates no
// objects; PostInit does that afterwards from the node count set here.
uint32_t WebOfChallengeObj::BuildNodes(const webmap::NodeMapFile& map) {
    // The whole array is reset, not just the part in use, so nothing remains from an earlier,
    // larger map.
    for (ChallengeNode& n : maNodes) n = ChallengeNode{};
    muiNodeCount = uint32_t(map.nodes.size() < webmap::kMaxNodes ? map.nodes.size() : webmap::kMaxNodes);
    for (uint32_t i = 0; i < muiNodeCount; ++i) {
        const webmap::NodeRecord& rec = map.nodes[i];
        ChallengeNode& n = maNodes[i];
        n.id.uiIndex = rec.uiTableIndex;
        n.id.uiKind = rec.uiKind;
        // Map coordinates shrink to three quarters, so a record at x = 4 rests at x = 3. The wave
        // later moves z alone.
        n.vRest = BUVector3(rec.fX * 0.75f, rec.fY * 0.75f, 0.0f);
        n.fPopTimer = 1.0f;
        // A node without a table index holds 255, which must not be used to index the challenge or
        // package tables.
        const bool known = rec.uiTableIndex != webmap::kNoIndex;
        if (n.id.IsChallenge()) {
            n.fBaseScale = 1.0f;
            n.SetWanted(2);
            // The shown state 6 differs from the wanted one and has no ready-made look. That makes
            // the first UpdateNodeVisual see a change and put the real look on.
            n.SetShown(6);
            n.SetType(known ? ChallengeManager::smChallengeDesc[rec.uiTableIndex].uiType : 0);
            // iChallenge stays 0 for a node without a table entry, and the confirm input refuses a
            // node with 0.
            n.iChallenge = int16_t(known ? rec.uiTableIndex : 0);
        } else {
            n.fBaseScale = webmap::BaseScaleOfKind(rec.uiKind);
            n.SetWanted(0);
            // State 3 plays the same part for packages, whose looks cover states 0 to 2.
            n.SetShown(3);
            n.SetType(known ? ChallengeManager::smChallengeRewardPackageDesc[rec.uiTableIndex].uiType : 0);
            n.iChallenge = 0;
        }
    }
    uint8_t slots[webmap::kMaxNodes][webmap::kLinkSlots];
    // A byte-wise fill works because a slot is one byte and kNoNode is its empty mark, which
    // PlaceLinks searches for.
    std::memset(slots, webmap::kNoNode, sizeof slots);
    webmap::PlaceLinks(map.links, muiNodeCount, slots);
    for (uint32_t i = 0; i < muiNodeCount; ++i) std::memcpy(maNodes[i].aucLinks, slots[i], webmap::kLinkSlots);
    return muiNodeCount;
}

void WebOfChallengeObj::PostInit() {
    BaseLogic::PostInit();
    webmap::NodeMapFile map;
    if (gpAPIResource != nullptr) {
        const ResourceHandle res = gpAPIResource->FindResourceFromCRC(kNodeMapResourceType, kNodeMapCRC);
        unsigned size = 0;
        const void* data = res != 0xFFFFFFFFu ? gpAPIResource->GetBinaryData(res, &size) : nullptr;
        // A missing or refused resource leaves the map empty; setup then goes on with zero nodes
        // instead of stopping.
        if (data == nullptr) VK_LOG("challenge", "node map: no resource 0x%08X", kNodeMapCRC);
        else webmap::ParseNodeMap(static_cast<const uint8_t*>(data), size, map);
    }
    BuildNodes(map);
    if (gpAPIGameObj != nullptr && mhTemplate != kInvalidGameObjHandle) {
        for (uint32_t i = 0; i < muiNodeCount; ++i) {
            maNodes[i].hObject = gpAPIGameObj->Copy(mhTemplate, nullptr, nullptr, 0);
            ApplyLook(i, false);
        }
        // The template has served its purpose once the nodes are copied. Clearing the handle keeps
        // later code from using a dead object.
        gpAPIGameObj->Kill(mhTemplate, nullptr);
        mhTemplate = kInvalidGameObjHandle;
    }
    // The strands need the nodes' rest positions and links, so this comes after BuildNodes.
    InitBars();
    if (gpAPIGameObj != nullptr) {
        mhSelector = gpAPIGameObj->FindGameObjFromCRC(kGOType_3dObj, kSelectorCRC);
        mhHubFader = gpAPIGameObj->FindGameObjFromCRC(kGOType_Any, kHubFaderCRC);
        mhDetails = gpAPIGameObj->FindGameObjFromCRC(kGOType_Any, kDetailsPanelCRC);
        mhCamera = gpAPIGameObj->FindGameObjFromCRC(kGOType_Camera, kCameraCRC);
        mhAdvertiser = gpAPIGameObj->FindGameObjFromCRC(kGOType_Any, kAdvertiserCRC);
        mhUnlockEffect = gpAPIGameObj->FindGameObjFromCRC(kGOType_3dObj, kUnlockEffectCRC);
        for (GameObjHandle h : {mhSelector, mhUnlockEffect}) {
            if (h == kInvalidGameObjHandle) continue;
            gpAPIGameObj->SetScaleWithEngine(h, nullptr, false);
            if (gpAPI3dObj != nullptr) gpAPI3dObj->SetRenderCamMask(h, nullptr, kRenderMask);
        }
    }
    // At this point shown and wanted still differ for each node, so this pass applies the first
    // real looks without playing the unlock effect.
    for (uint32_t i = 0; i < muiNodeCount; ++i) UpdateNodeVisual(i, false);
    VK_LOG("challenge", "F%u map nodes %u strands %u", FrameNo(), muiNodeCount, muiStrandCount);
}

// Rebuilds the strands from the nodes' links. It may run again through kMsg_ResetWebOfChallenge,
// so it first removes the webs of the previous run.
void WebOfChallengeObj::InitBars() {
    if (gpAPIGraphics != nullptr) {
        for (uint32_t i = 0; i < muiStrandCount; ++i) {
            if (maStrands[i].iWeb >= 0) gpAPIGraphics->WebRemove(maStrands[i].iWeb);
        }
    }
    muiStrandCount = 0;
    const uint8_t* colours = nullptr;
    uint32_t sessionColours = 0;
    const uint8_t* packageColours = nullptr;
    uint32_t packageCount = 0;
    // The colour arrays of the parameter block: value-array headers {u16 self-relative offset,
    // u16 count} at bytes 12 (by game session) and 16 (the package bands), 16 bytes a colour.
    if (gpAPIResource != nullptr) {
        const ResourceHandle res = gpAPIResource->FindResourceFromCRC(kParamResourceType, kColorsArgsCRC);
        GLParamBlock* pb = res != 0xFFFFFFFFu ? gpAPIResource->GetParamBlock(res) : nullptr;
        const uint8_t* block = pb != nullptr ? static_cast<const uint8_t*>(pb->GetData()) : nullptr;
        const size_t size = block != nullptr ? pb->GetSize() : 0;
        // Finds one colour array and leaves out and count untouched when it is absent or doesn't
        // fit. The offset counts from the header itself: at byte 12, an offset of 20 with 3
        // colours covers bytes 32 to 79.
        auto array = [&](size_t at, const uint8_t*& out, uint32_t& count) {
            if (block == nullptr || size < at + 4) return;
            const uint32_t rel = uint32_t(block[at]) | uint32_t(block[at + 1]) << 8;
            const uint32_t n = uint32_t(block[at + 2]) | uint32_t(block[at + 3]) << 8;
            if (n == 0) return;
            // The start is checked first so that the subtraction can't wrap, and dividing by 16
            // avoids multiplying the untrusted count.
            if (at + rel > size || (size - at - rel) / 16 < n) {
                VK_LOG("challenge", "map colours: the array at byte %zu runs past its block", at);
                return;
            }
            out = block + at + rel;
            count = n;
        };
        array(12, colours, sessionColours);
        array(16, packageColours, packageCount);
    }
    auto colourAt = [](const uint8_t* base, uint32_t i) {
        // The floats are copied out because the block offset gives no promise of alignment.
        float f[4];
        std::memcpy(f, base + 16 * i, 16);
        return BUVector4(f[0], f[1], f[2], f[3]);
    };
    for (uint32_t i = 0; i < muiNodeCount; ++i) {
        for (uint8_t j : maNodes[i].aucLinks) {
            // A link is stored at both of its ends, so the strand is made from the end with the
            // lower node number and skipped at the other.
            if (j == webmap::kNoNode || j < i || muiStrandCount >= kStrandMax) continue;
            Strand& s = maStrands[muiStrandCount++];
            s.ucA = uint8_t(i);
            s.ucB = j;
            // The strand is counted even if no web can be created for it; -1 marks that case, and
            // the loops over strands test for it.
            s.iWeb = -1;
            if (gpAPIGraphics == nullptr) continue;
            const BUVector3 pts[2] = {maNodes[i].vRest, maNodes[j].vRest};
            const ResourceHandle tex = mParams.uiStrandTexture != 0xFFFFFFFFu ? Texture(mParams.uiStrandTexture) : 0xFFFFFFFFu;
            s.iWeb = gpAPIGraphics->WebAdd(2, pts, mParams.fStrandWidth, tex);
            if (s.iWeb < 0) continue;
            gpAPIGraphics->WebSetFlags(s.iWeb, 2);
            // New strands are hidden from the cameras until ShowMapObjects sets their mask.
            gpAPIGraphics->WebSetRenderCamMask(s.iWeb, 0);
            const ChallengeNode& a = maNodes[i];
            const ChallengeNode& b = maNodes[j];
            webmap::StrandColour c;
            if (a.id.IsChallenge() || b.id.IsChallenge()) {
                // A challenge at either end decides the colour by its game session; with two
                // challenges the lower-numbered node wins. Package bands apply when neither end is
                // a challenge.
                const ChallengeNode& ch = a.id.IsChallenge() ? a : b;
                const int32_t session = ch.id.uiIndex != webmap::kNoIndex ? ChallengeManager::GetChallengeSession(ch.id.uiIndex) : -1;
                if (session >= 0) c = {webmap::StrandColour::kSession, session};
            } else if (a.id.uiIndex != webmap::kNoIndex && b.id.uiIndex != webmap::kNoIndex) {
                c = webmap::PackageStrandColour(a.id.uiIndex, b.id.uiIndex);
            }
            // The colour index is checked against the array actually loaded, so a short or missing
            // array leaves the strand with its default colour.
            if (c.ucKind == webmap::StrandColour::kSession && colours != nullptr && uint32_t(c.iIndex) < sessionColours) {
                gpAPIGraphics->WebSetColor(s.iWeb, colourAt(colours, uint32_t(c.iIndex)));
            } else if (c.ucKind == webmap::StrandColour::kPackage && packageColours != nullptr && uint32_t(c.iIndex) < packageCount) {
                gpAPIGraphics->WebSetColor(s.iWeb, colourAt(packageColours, uint32_t(c.iIndex)));
            }
        }
    }
}

void WebOfChallengeObj::RefreshStrands() {
    if (gpAPIGraphics == nullptr) return;
    for (uint32_t i = 0; i < muiStrandCount; ++i) {
        const Strand& s = maStrands[i];
        if (s.iWeb < 0) continue;
        // The rest positions are a fallback for nodes without an object; otherwise GetPos
        // overwrites them with the positions moved by the wave.
        BUVector3 pts[2] = {maNodes[s.ucA].vRest, maNodes[s.ucB].vRest};
        if (gpAPIGameObj != nullptr) {
            if (maNodes[s.ucA].hObject != kInvalidGameObjHandle) gpAPIGameObj->GetPos(maNodes[s.ucA].hObject, nullptr, nullptr, nullptr, nullptr, &pts[0]);
            if (maNodes[s.ucB].hObject != kInvalidGameObjHandle) gpAPIGameObj->GetPos(maNodes[s.ucB].hObject, nullptr, nullptr, nullptr, nullptr, &pts[1]);
        }
        gpAPIGraphics->WebRefresh(s.iWeb, 2, pts);
    }
}

// Translates a table index into a node number. The challenge flag is needed because both tables
// count from 0 and the same number can name a challenge and a package. The first match wins, and
// kNoNode means there is none.
uint8_t WebOfChallengeObj::NodeIndexFromChallenge(uint32_t index, bool isChallenge) const {
    for (uint32_t i = 0; i < muiNodeCount; ++i) {
        if (maNodes[i].id.uiIndex == index && maNodes[i].id.IsChallenge() == isChallenge) return uint8_t(i);
    }
    return webmap::kNoNode;
}

bool WebOfChallengeObj::GetNeighbors(uint32_t index, bool isChallenge, uint8_t (&payload)[64]) const {
    // Besides rejecting indices past the table, this stops 255 from matching a node that has no
    // table index.
    if (index >= (isChallenge ? webmap::kChallengeIndexLimit : webmap::kPackageIndexLimit)) return false;
    const uint8_t node = NodeIndexFromChallenge(index, isChallenge);
    if (node == webmap::kNoNode) return false;
    for (uint32_t k = 0; k < webmap::kLinkSlots; ++k) {
        const uint8_t j = maNodes[node].aucLinks[k];
        // An empty slot is reported as index 255 with flag 1, so the reply has eight entries
        // whatever the number of links.
        uint32_t idx = 255;
        uint8_t flags = 1;
        if (j != webmap::kNoNode) {
            idx = maNodes[j].id.uiIndex;
            // Bit 0 marks a challenge and bit 1 a node of kind 2.
            flags = uint8_t((maNodes[j].id.IsChallenge() ? 1u : 0u) | (maNodes[j].id.uiKind == 2 ? 2u : 0u));
        }
        // Entries are 8 bytes apart: entry 2 has its index at byte 16, its flags at byte 20 and
        // zeros in bytes 21 to 23.
        PutWord(payload + 8 * k, idx);
        payload[8 * k + 4] = flags;
        payload[8 * k + 5] = payload[8 * k + 6] = payload[8 * k + 7] = 0;
    }
    return true;
}

uint32_t WebOfChallengeObj::TableStatus(const ChallengeNode& n) const {
    // Without a table entry the node's own wanted state is the answer, which makes a comparison
    // with it come out unchanged.
    if (n.id.uiIndex == webmap::kNoIndex) return n.Wanted();
    return n.id.IsChallenge() ? ChallengeManager::smChallengeDesc[n.id.uiIndex].uiStatus
                              : ChallengeManager::smChallengeRewardPackageDesc[n.id.uiIndex].uiState;
}

// Brings the wanted states in line with the manager's tables and collects the marked packages to
// present. Unmarked nodes change their look at once, while listed packages keep their old look so
// that the change can be shown when they are revealed.
void WebOfChallengeObj::GenerateAdvertiseAndHinted() {
    muiAdvertiseCount = 0;
    muiAdvertiseNext = 0;
    for (uint32_t i = 0; i < muiNodeCount; ++i) {
        ChallengeNode& n = maNodes[i];
        if (n.id.uiIndex == webmap::kNoIndex) continue;
        const uint32_t status = TableStatus(n);
        if (n.Wanted() != status) n.SetWanted(status);
        // Challenges and packages of type 2 are left out of the presentation, whatever their mark.
        const bool marked = !n.id.IsChallenge() && n.Type() != 2 &&
                            (ChallengeManager::smChallengeRewardPackageDesc[n.id.uiIndex].ucMark & 1u) != 0;
        if (!marked) {
            UpdateNodeVisual(i, false);
        } else if (muiAdvertiseCount < kAdvertiseMax) {
            maAdvertise[muiAdvertiseCount++] = n.id;
        }
    }
    // With five marked packages first is 2: entries 0 and 1 get their new look right away, and
    // entries 2 to 4 are presented one after the other.
    const uint32_t first = webmap::FirstAdvertised(muiAdvertiseCount);
    for (uint32_t k = 0; k < first; ++k) {
        const uint8_t node = NodeIndexFromChallenge(maAdvertise[k].uiIndex, maAdvertise[k].IsChallenge());
        if (node != webmap::kNoNode) UpdateNodeVisual(node, false);
    }
    muiAdvertiseNext = first;
}

// True for the challenge in progress in mode 0 that isn't completed yet. A current challenge of 0
// means that none is running, so it is excluded before the index comparison.
bool WebOfChallengeObj::IsRunningStory(uint32_t node) const {
    const ChallengeNode& n = maNodes[node];
    return n.id.IsChallenge() && GameManager::smuiCurrentChallenge != 0 && GameManager::smiChallengeMode == 0 &&
           GameManager::smbChallengeCompleted == 0 && n.id.uiIndex == GameManager::smuiCurrentChallenge;
}

bool WebOfChallengeObj::IsRunningTrackedStory(uint32_t node) const {
    return IsRunningStory(node) && GameManager::smbIsCurrentChallengeTracked != 0;
}

// A missing audio interface, resource interface or cue makes this silent rather than an error.
void WebOfChallengeObj::PlaySound(uint32_t crc) const {
    if (gpAPIAudio == nullptr || gpAPIResource == nullptr) return;
    const ResourceHandle cue = gpAPIResource->FindResourceFromCRC(kCueResourceType, crc);
    if (cue != 0xFFFFFFFFu) gpAPIAudio->PlayCueOnce(cue);
}

void WebOfChallengeObj::Send(GameObjHandle to, uint32_t message, void* data) const {
    // Messages to an object that wasn't found are dropped here, so callers needn't test optional
    // objects themselves.
    if (to == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    gpAPILogic->SendMessage(to, nullptr, message, data);
}

GameObjHandle WebOfChallengeObj::Control() const {
    return gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(kGOType_Any, kControlCRC) : kInvalidGameObjHandle;
}

void WebOfChallengeObj::ButtonsAndTexts(uint32_t mask) {
    // The initialiser sets byte 0 to 1 and the rest to 0; the button mask then fills bytes 4 to 7.
    uint8_t buttons[8] = {1};
    PutWord(buttons + 4, mask);
    HUDManager::SendMessageHUD(kButtonHelperElement, kMsg_SetButtonHelpMask, buttons);
}

// Switches nodes, strands and helper objects together, both by camera mask and by activation.
// Hiding also removes the selector, but showing leaves it alone, since the states decide when it
// appears.
void WebOfChallengeObj::ShowMapObjects(bool show) {
    const uint32_t mask = show ? kRenderMask : 0;
    if (gpAPI3dObj != nullptr) {
        for (uint32_t i = 0; i < muiNodeCount; ++i) {
            if (maNodes[i].hObject != kInvalidGameObjHandle) gpAPI3dObj->SetRenderCamMask(maNodes[i].hObject, nullptr, mask);
        }
    }
    if (gpAPIGameObj != nullptr) {
        for (uint32_t i = 0; i < muiNodeCount; ++i) {
            if (maNodes[i].hObject != kInvalidGameObjHandle) gpAPIGameObj->Activate(maNodes[i].hObject, nullptr, show ? 1u : 0u);
        }
        for (GameObjHandle h : {mhAdvertiser, mhDetails, mhHubFader}) {
            if (h != kInvalidGameObjHandle) gpAPIGameObj->Activate(h, nullptr, show ? 1u : 0u);
        }
    }
    if (gpAPIGraphics != nullptr) {
        for (uint32_t i = 0; i < muiStrandCount; ++i) {
            if (maStrands[i].iWeb >= 0) gpAPIGraphics->WebSetRenderCamMask(maStrands[i].iWeb, mask);
        }
    }
    if (!show) ShowSelector(false);
}

void WebOfChallengeObj::EnterInitializing(uint32_t) {
    ShowMapObjects(true);
    // A selection message may have left kNoNode here or nothing may be selected yet. The default
    // node is used if the map is large enough to have it, otherwise node 0.
    if (mucSelected == webmap::kNoNode || mucSelected >= muiNodeCount) mucSelected = muiNodeCount > mucDefaultNode ? mucDefaultNode : 0;
    for (uint32_t i = 0; i < muiNodeCount; ++i) UpdateNodeVisual(i, false);
    // A zero time step places the nodes and strands at the current wave phase without advancing
    // it.
    UpdateWavePositions(0.0f);
    // Passing true keeps the move sound and the tracked-challenge notice from firing when the map
    // opens.
    UpdateSelection(true);
    ShowSelector(false);
    UpdateCamera(false);
    // The mask handle is tested so that a repeated entry doesn't add a second mask, of which one
    // could no longer be removed.
    if (muiInputMask == 0) muiInputMask = GameStateManager::smInputMask.AddMask(3, 2);
    GenerateAdvertiseAndHinted();
    // Nodes still in state 0 are raised when the map opens: challenges to 2, packages to 1. The
    // message carries the table index at byte 0 and the new state at byte 4.
    for (uint32_t i = 0; i < muiNodeCount; ++i) {
        ChallengeNode& n = maNodes[i];
        if (n.id.uiIndex == webmap::kNoIndex) continue;
        uint8_t payload[12] = {};
        PutWord(payload, n.id.uiIndex);
        if (n.id.IsChallenge() && ChallengeManager::smChallengeDesc[n.id.uiIndex].uiStatus == 0) {
            // The wanted state is set locally as well, so the visual update below doesn't depend
            // on when the manager handles the message.
            n.SetWanted(2);
            PutWord(payload + 4, 2);
            Send(ChallengeManager::shChallengeManagerHandle, kMsg_SetChallengeState, payload);
            UpdateNodeVisual(i, false);
        } else if (!n.id.IsChallenge() && ChallengeManager::smChallengeRewardPackageDesc[n.id.uiIndex].uiState == 0) {
            n.SetWanted(1);
            PutWord(payload + 4, 1);
            Send(ChallengeManager::shChallengeManagerHandle, kMsg_SetRewardPackageState, payload);
            UpdateNodeVisual(i, false);
        }
    }
    // Going back is the default result; the paths that start a challenge or exit change it later.
    mucExitCode = kExitBack;
    SetNextState(kOpen);
}

void WebOfChallengeObj::EnterOpen(uint32_t) {
    // A music status still held from an earlier open is kept, so the map doesn't add a second one.
    // Exit hands it back.
    if (muiMusicStatus == 0xFFFFFFFFu && mParams.uiMusic != 0xFFFFFFFFu) {
        AudioManagerMusicStatusData music;
        music.uiKind = AudioManagerMusicStatusData::kPlay;
        music.uiMusicCRC = mParams.uiMusic;
        muiMusicStatus = AudioManager::AddMusicStatus(music, Enums::AudioManager_MusicPriority_e(11));
    }
    if (gpAPIGameObj != nullptr && mhHubFader != kInvalidGameObjHandle) gpAPIGameObj->Activate(mhHubFader, nullptr, 1);
    // The handle shows whether the HUD is already forced visible; EnterClosing removes the action
    // and resets the handle.
    if (muiOpenAction == 0xFFFFFFFFu) muiOpenAction = HUDManager::AddForceHUDAction(kForcedLayer, kHUDForce_Show, 30);
    if (gpAPIGameObj != nullptr) {
        for (uint32_t i = 0; i < 4; ++i) {
            const GameObjHandle zone = gpAPIGameObj->FindGameObjFromCRC(kGOType_Any, kTouchZones[i]);
            HUDWndHandle wnd = maArrows[i].GetHandle();
            // Zone i receives the window handle of arrow i, which ties the touch area to its
            // arrow. Exit sends the matching deactivation.
            Send(zone, kMsg_Activate, &wnd);
        }
    }
    if (mhPreview != kInvalidGameObjHandle && mucSelected < muiNodeCount) {
        const ChallengeNode& n = maNodes[mucSelected];
        const GameObjHandle src = WebOfChallengeNodeInstanceManager::GetInstanceSource(n.id.IsChallenge(), n.Shown(), n.Type(), false);
        if (gpAPI3dObj != nullptr) {
            // The preview takes over the selected node's look without highlight. If no look
            // matches, it keeps what it had.
            if (src != kInvalidGameObjHandle) gpAPI3dObj->InstanciateFrom(mhPreview, nullptr, src, nullptr);
            gpAPI3dObj->SetRenderCamMask(mhPreview, nullptr, kRenderMask);
        }
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(mhPreview, nullptr, 1);
        mPreviewWnd.Set3DObject(mhPreview);
    }
    mFrame.SetVisible(true);
    mPreviewWnd.SetVisible(true);
    UpdateArrows();
    uint8_t texts[12] = {1};
    PutWord(texts + 4, 0xFFFFFFFFu);
    PutWord(texts + 8, 0xFFFFFFFFu);
    HUDManager::SendMessageHUD(kButtonHelperElement, kMsg_SetButtonHelpTexts, texts);
    mfPulse = 1.0f;
    VK_LOG("challenge", "F%u map advertise %u", FrameNo(), muiAdvertiseCount - muiAdvertiseNext);
    // When nothing is left to present, the advertising states are skipped.
    SetNextState(muiAdvertiseNext >= muiAdvertiseCount ? kFreeRoaming : kAdvertisingNext);
}

void WebOfChallengeObj::UpdateOpen(float dt) { UpdateWavePositions(dt); }

// Sends the advertiser a request for the next marked package and then waits. kMsg_AdvertiseDone
// leads back here, and the state moves on to free roaming when the list is used up.
void WebOfChallengeObj::EnterAdvertisingNext(uint32_t) {
    if (muiAdvertiseNext >= muiAdvertiseCount) {
        SetNextState(kFreeRoaming);
        return;
    }
    mucPendingText = webmap::kNoNode;
    mucOverview = 0;
    ButtonsAndTexts(0x220000u);
    ShowSelector(false);
    const ChallengeNodeId& id = maAdvertise[muiAdvertiseNext];
    AdvertiseRequest req;
    req.uiNode = id.uiIndex;
    req.ucIsChallenge = id.IsChallenge() ? 1 : 0;
    const uint8_t node = NodeIndexFromChallenge(id.uiIndex, id.IsChallenge());
    if (node != webmap::kNoNode) {
        // Request link k corresponds to the node's slot k, so a skipped neighbour leaves its entry
        // at the default instead of closing the gap.
        for (uint32_t k = 0; k < webmap::kLinkSlots; ++k) {
            const uint8_t j = maNodes[node].aucLinks[k];
            if (j == webmap::kNoNode || maNodes[j].id.uiIndex == webmap::kNoIndex) continue;
            const ChallengeNode& l = maNodes[j];
            // Only the neighbours not finished yet: a challenge not completed, a package not unlocked.
            const uint32_t status = TableStatus(l);
            // The tables count differently: a challenge is finished from status 3, a package from
            // state 2.
            const bool finished = l.id.IsChallenge() ? status >= 3 : status >= 2;
            if (finished) continue;
            req.aLinks[k].uiIndex = l.id.uiIndex;
            req.aLinks[k].ucFlags = l.id.IsChallenge() ? 1 : 0;
        }
    }
    // Worked out before the index advances: with a count of 5 and entry 4 being sent, 4 + 1 equals
    // 5 and the flag is set.
    req.ucLast = muiAdvertiseNext + 1 == muiAdvertiseCount ? 1 : 0;
    uint8_t bytes[AdvertiseRequest::kSize];
    req.Write(bytes);
    Send(mhAdvertiser, kMsg_AdvertiseNode, bytes);
    // The index moves on now, so the next entry to this state takes the following package.
    ++muiAdvertiseNext;
    SetNextState(kAdvertisingWaiting);
}

void WebOfChallengeObj::UpdateAdvertisingWaiting(float dt) {
    // Back is polled here because input events are registered and accepted in free roaming alone.
    // The exit code keeps its kExitBack from initialising.
    if (gpAPIInput != nullptr && gpAPIInput->GetInput(kInputBack, 2) > 0.5f) {
        PlaySound(kCueAdvertiseBack);
        SetNextState(kClosing);
        return;
    }
    UpdateWavePositions(dt);
    UpdateSelector();
}

void WebOfChallengeObj::EnterFreeRoaming(uint32_t) {
    // A challenge in progress takes over the selection when the map knows it, so roaming starts at
    // its node and the camera moves there.
    if (GameManager::smuiCurrentChallenge != 0) {
        const uint8_t node = NodeIndexFromChallenge(GameManager::smuiCurrentChallenge, true);
        if (node != webmap::kNoNode) {
            mucSelected = node;
            UpdateSelection(false);
            UpdateCamera(false);
            UpdateNodeVisual(node, false);
        }
    }
    if (mucSelected < muiNodeCount && maNodes[mucSelected].id.uiIndex != webmap::kNoIndex) {
        mucDetailsOn = 0;  // forces the panel's notice below
        UpdateSelection(true);
    }
    ShowSelector(true);
    UpdateButtonHelper();
    // A fresh repeat timer lets a stick that is already held make its first move at once.
    mRepeat = webmap::NavRepeat{};
    // Registration lasts as long as the state does; ExitFreeRoaming undoes it.
    InputEventHelper::Register();
}

void WebOfChallengeObj::UpdateFreeRoaming(float dt) {
    // The wave comes first because UpdateSelector copies the node's current position; the other
    // way round the selector would trail by one frame.
    UpdateWavePositions(dt);
    UpdateNavigation(dt);
    UpdateSelector();
    UpdateButtonHelper();
}

void WebOfChallengeObj::ExitFreeRoaming(uint32_t) { InputEventHelper::Unregister(); }

void WebOfChallengeObj::UpdateFrame(float dt) {
    UpdateWavePositions(dt);
    UpdateSelector();
}

// Moves the nodes on the wave, scales them and lets the strands follow. The running tracked
// challenge pulses, while other nodes grow to full size through their pop timer.
void WebOfChallengeObj::UpdateWavePositions(float dt) {
    mfWavePhase += dt;
    while (mfWavePhase > 4.0f) mfWavePhase -= 4.0f;
    // The pulse is shared state, so it advances once per call even if more than one node shows the
    // tracked challenge.
    bool pulsed = false;
    for (uint32_t i = 0; i < muiNodeCount; ++i) {
        ChallengeNode& n = maNodes[i];
        float factor;
        if (IsRunningTrackedStory(i)) {
            if (!pulsed) {
                // The pulse changes by 0.5 a second and turns round at its limits, so the way from
                // 1.0 to 1.2 takes 0.4 seconds.
                mfPulse += dt * 0.5f * mfPulseDir;
                if (mfPulse >= 1.2f) {
                    mfPulse = 1.2f;
                    mfPulseDir = -1.0f;
                } else if (mfPulse <= 1.0f) {
                    mfPulse = 1.0f;
                    mfPulseDir = 1.0f;
                }
                pulsed = true;
            }
            factor = mfPulse > 1.0f ? mfPulse : 1.0f;
        } else {
            // The timer stops at kPopTime, where the factor is 1; a timer at 0 starts the node at
            // zero size.
            n.fPopTimer = n.fPopTimer + dt < kPopTime ? n.fPopTimer + dt : kPopTime;
            factor = n.fPopTimer / kPopTime;
        }
        // The timers above run even for a node without an object; just the placing is skipped.
        if (n.hObject == kInvalidGameObjHandle || gpAPIGameObj == nullptr) continue;
        const BUVector3 pos(n.vRest.x, n.vRest.y, webmap::WaveZ(n.vRest.x, n.vRest.y, mfWavePhase));
        const BUVector3 up(0.0f, 1.0f, 0.0f), front(0.0f, 0.0f, 1.0f);
        gpAPIGameObj->SetPos(n.hObject, nullptr, &up, &front, &pos);
        const float s = n.fBaseScale * factor;
        gpAPIGameObj->Scale(n.hObject, nullptr, BUVector3(s, s, s));
    }
    // The strands are refreshed last, since they read the node positions set in this loop.
    RefreshStrands();
}

// Tells the details panel, the selector, the session display and the tracked-challenge panel about
// the selected node. Callers set mucSelected first, and mucPrevious too when the tracked panel
// should notice that its node was left.
void WebOfChallengeObj::UpdateSelection(bool initial) {
    if (mucSelected >= muiNodeCount) return;
    const ChallengeNode& n = maNodes[mucSelected];
    const bool details = n.id.uiIndex != webmap::kNoIndex && GetStateInfo()->uiNextState == kFreeRoaming;
    // Details are shown in free roaming and also while that state is requested but not yet
    // entered.
    const bool detailsNow = details || (n.id.uiIndex != webmap::kNoIndex && GetStateInfo()->uiCurrentState == kFreeRoaming);
    if (uint8_t(detailsNow) != mucDetailsOn) {
        mucDetailsOn = detailsNow ? 1 : 0;
        // When details go off, a default id is sent instead of the node's, so the panel is told to
        // let go of its node.
        ChallengeNodeId id = detailsNow ? n.id : ChallengeNodeId{};
        if (!detailsNow) id.uiKind = 0;
        Send(mhDetails, kMsg_DetailsNode, &id);
    }
    if (!initial) PlaySound(kCueMove);
    if (mhSelector != kInvalidGameObjHandle && gpAPIGameObj != nullptr) {
        gpAPIGameObj->Scale(mhSelector, nullptr, BUVector3(n.fBaseScale, n.fBaseScale, n.fBaseScale));
    }
    int32_t session = -1;
    if (n.id.uiIndex != webmap::kNoIndex) {
        // A challenge finds its session through its checkpoint, whereas a package carries the
        // number in its own table entry.
        session = n.id.IsChallenge()
                      ? GameManager::GetCheckpointSession(int32_t(ChallengeManager::smChallengeDesc[n.id.uiIndex].uiCheckpoint))
                      : ChallengeManager::smChallengeRewardPackageDesc[n.id.uiIndex].iValue;
    }
    // Session 0 passes untested. A later one is shown if it or the one before it is completed:
    // session 3 needs bit 3 or bit 2, so a value of binary 100 is enough. The comparisons with 32
    // keep the shifts within the word.
    if (session != 0 && session != -1) {
        const uint32_t done = GameManager::smCompletedLevels[0];
        const bool own = session < 32 && (done >> session & 1u) != 0;
        const bool before = session - 1 < 32 && (done >> (session - 1) & 1u) != 0;
        if (!own && !before) session = -1;
    }
    HUDManager::SendMessageHUD(kSessionElement, kMsg_CurrentSessionShow, &session);
    if (!initial) {
        uint8_t show = 0;
        bool send = false;
        // The panel is switched on when the selection reaches the tracked challenge and off when
        // it leaves it. Moves between other nodes send nothing.
        if (IsRunningTrackedStory(mucSelected)) {
            show = 1;
            send = true;
        } else if (mucPrevious < muiNodeCount && IsRunningTrackedStory(mucPrevious)) {
            send = true;
        }
        if (send) HUDManager::SendMessageHUD(kMedalElement, kMsg_ShowTrackedChallengePanel, &show);
    }
    if (mucDetailsOn != 0) {
        ChallengeNodeId id = n.id;
        Send(mhDetails, kMsg_DetailsNode, &id);
    }
}

void WebOfChallengeObj::UpdateSelector() {
    if (mhSelector == kInvalidGameObjHandle || gpAPIGameObj == nullptr || mucSelected >= muiNodeCount) return;
    // The rest position stands in when the node has no object to ask.
    BUVector3 pos = maNodes[mucSelected].vRest;
    if (maNodes[mucSelected].hObject != kInvalidGameObjHandle) {
        gpAPIGameObj->GetPos(maNodes[mucSelected].hObject, nullptr, nullptr, nullptr, nullptr, &pos);
    }
    const BUVector3 up(0.0f, 1.0f, 0.0f), front(0.0f, 0.0f, 1.0f);
    gpAPIGameObj->SetPos(mhSelector, nullptr, &up, &front, &pos);
}

void WebOfChallengeObj::ShowSelector(bool show) {
    if (mhSelector == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return;
    const bool active = gpAPIGameObj->IsActive(mhSelector, nullptr);
    // Activation is sent on a real change alone, so repeated calls don't activate the selector
    // again.
    if (show == active) return;
    gpAPIGameObj->Activate(mhSelector, nullptr, show ? 1u : 0u);
}

void WebOfChallengeObj::UpdateCamera(bool immediate) {
    WebCameraTargetData t;
    // In overview mode, or without a valid selection, the target keeps its default position.
    if (mucOverview == 0 && mucSelected < muiNodeCount) t.vTarget = maNodes[mucSelected].vRest;
    // A blend of 1 is used for an immediate change, in place of the factors from the parameter
    // block.
    t.fMoveBlend = immediate ? 1.0f : mParams.fMoveBlend;
    t.fZoomBlend = immediate ? 1.0f : mParams.fZoomBlend;
    t.hSender = mhSelf;
    t.ucOverview = mucOverview;
    Send(mhCamera, kMsg_WebCameraTarget, &t);
}

void WebOfChallengeObj::UpdateButtonHelper() {
    // The base mask applies to packages and to challenges that can't be started. A running story
    // challenge at difficulty 1 adds one bit, which depends on whether it is tracked, and a
    // challenge of status 2 to 5 replaces the mask.
    uint32_t mask = 0x220000u;
    if (mucSelected < muiNodeCount) {
        const ChallengeNode& n = maNodes[mucSelected];
        if (IsRunningStory(mucSelected) && GameManager::smuiGameplayDifficulty == 1) {
            mask |= GameManager::smbIsCurrentChallengeTracked != 0 ? 0x10u : 0x08u;
        } else if (n.id.IsChallenge() && n.id.uiIndex != webmap::kNoIndex) {
            const uint32_t s = ChallengeManager::smChallengeDesc[n.id.uiIndex].uiStatus;
            if (s >= 2 && s <= 5) mask = 0x220002u;
        }
    }
    ButtonsAndTexts(mask);
}

// Chooses a neighbour for a stick direction, from the node's links or, with the jump modifier,
// from a fixed list for the challenge's level. Returns kNoNode when nothing lies that way; the
// selection itself isn't changed.
uint8_t WebOfChallengeObj::PickNeighbour(float x, float y, bool jump) const {
    if (mucSelected >= muiNodeCount) return webmap::kNoNode;
    const float len = std::sqrt(x * x + y * y);
    // A zero vector has no direction and would divide by zero below.
    if (len <= 0.0f) return webmap::kNoNode;
    const webmap::Vec2 dir{x / len, y / len};
    const ChallengeNode& from = maNodes[mucSelected];
    uint8_t candidates[8];
    uint32_t count = 0;
    if (!jump) {
        for (uint8_t j : from.aucLinks) {
            if (j != webmap::kNoNode) candidates[count++] = j;
        }
    } else if (from.id.IsChallenge() && from.id.uiIndex != webmap::kNoIndex) {
        const uint32_t level = ChallengeManager::smChallengeDesc[from.id.uiIndex].uiLevel;
        // Only levels 0 and 1 have jump lists; the modifier does nothing elsewhere.
        if (level < 2) {
            for (uint8_t j : maucJumpLists[level]) {
                // The list entries are checked against the node count because a smaller map may
                // lack them, and against 8 because that is the size of the candidate array.
                if (j != webmap::kNoNode && j < muiNodeCount && count < 8) candidates[count++] = j;
            }
        }
    }
    webmap::Vec2 to[8];
    // Rest positions are enough, as the wave changes height and not the place in the plane.
    for (uint32_t k = 0; k < count; ++k) to[k] = {maNodes[candidates[k]].vRest.x, maNodes[candidates[k]].vRest.y};
    const int32_t pick = webmap::PickCandidate(dir, {from.vRest.x, from.vRest.y}, to, count);
    return pick < 0 ? webmap::kNoNode : candidates[pick];
}

void WebOfChallengeObj::UpdateNavigation(float dt) {
    if (gpAPIInput == nullptr) return;
    const float x = gpAPIInput->GetInput(kInputX, 2);
    // The input's y runs opposite to the map's, where up is positive, hence the sign change.
    const float y = -gpAPIInput->GetInput(kInputY, 2);
    if (!mRepeat.Tick(dt, x, y)) return;
    // The arrow follows the x axis as soon as it reaches 0.3, so (0.5, 0.9) flashes the right
    // arrow although the pick below uses the full direction. It flashes even if no neighbour is
    // found.
    FlashArrow(std::fabs(x) >= 0.3f ? (x > 0.0f ? 3u : 2u) : (y > 0.0f ? 0u : 1u));
    const bool jump = std::fabs(gpAPIInput->GetInput(kInputJump, 2)) > 0.85f;
    const uint8_t pick = PickNeighbour(x, y, jump);
    if (pick == webmap::kNoNode) return;
    // The repeat delay starts after a successful pick; without one the next frame may try again.
    mRepeat.Moved();
    // The old node must be saved before it is replaced, because UpdateSelection compares the two
    // for the tracked panel.
    mucPrevious = mucSelected;
    mucSelected = pick;
    VK_LOG("challenge", "F%u map node %u select", FrameNo(), pick);
    UpdateSelection(false);
    UpdateCamera(false);
    UpdateArrows();
}

void WebOfChallengeObj::UpdateArrows() {
    static constexpr float kDirs[4][2] = {{0.0f, 1.0f}, {0.0f, -1.0f}, {-1.0f, 0.0f}, {1.0f, 0.0f}};
    // An arrow is visible when its pure axis direction leads to a linked neighbour; jumps aren't
    // considered.
    for (uint32_t a = 0; a < 4; ++a) maArrows[a].SetVisible(PickNeighbour(kDirs[a][0], kDirs[a][1], false) != webmap::kNoNode);
    if (mhPreview != kInvalidGameObjHandle && mucSelected < muiNodeCount && gpAPI3dObj != nullptr) {
        const ChallengeNode& n = maNodes[mucSelected];
        const GameObjHandle src = WebOfChallengeNodeInstanceManager::GetInstanceSource(n.id.IsChallenge(), n.Shown(), n.Type(), false);
        if (src != kInvalidGameObjHandle) gpAPI3dObj->InstanciateFrom(mhPreview, nullptr, src, nullptr);
    }
}

void WebOfChallengeObj::FlashArrow(uint32_t arrow) {
    // The value 4 means that no arrow is flashing. A second flash is ignored until the timer
    // message has restored the first arrow, otherwise the first would keep its flash texture.
    if (muiFlashingArrow != 4 || arrow >= 4) return;
    muiFlashingArrow = arrow;
    maArrows[arrow].SetTexture(Texture(arrow >= 2 ? kArrowFlashSide : kArrowFlashUpDown));
    if (gpAPIGameObj != nullptr) gpAPIGameObj->TimerSingleShot(mhSelf, nullptr, kArrowFlashTimer, 0.2f, false);
}

void WebOfChallengeObj::ApplyLook(uint32_t node, bool highlight) {
    const ChallengeNode& n = maNodes[node];
    if (n.hObject == kInvalidGameObjHandle || gpAPI3dObj == nullptr) return;
    const GameObjHandle src = WebOfChallengeNodeInstanceManager::GetInstanceSource(n.id.IsChallenge(), n.Shown(), n.Type(), highlight);
    // Without a matching look the node keeps its current appearance.
    if (src != kInvalidGameObjHandle) gpAPI3dObj->InstanciateFrom(n.hObject, nullptr, src, nullptr);
}

// Makes a node show its wanted state. With animate set, a change also plays the unlock effect and
// sound; without a change the look is just applied again, so that the highlight follows the
// tracking state.
void WebOfChallengeObj::UpdateNodeVisual(uint32_t node, bool animate) {
    if (node >= muiNodeCount) return;
    ChallengeNode& n = maNodes[node];
    if (n.Shown() == n.Wanted()) {
        ApplyLook(node, IsRunningTrackedStory(node) && GameManager::smuiGameplayDifficulty == 1);
        return;
    }
    // The old state has to be read before it is overwritten, since it decides how the node pops
    // in.
    const uint32_t wasShown = n.Shown();
    n.SetShown(n.Wanted());
    // A challenge revealed out of state 0 grows from nothing; other changes start the pop timer at
    // 0.15.
    if (!n.id.IsChallenge() || !animate || wasShown != 0) {
        n.fPopTimer = 0.15f;
    } else {
        n.fPopTimer = 0.0f;
    }
    ApplyLook(node, false);
    if (animate) {
        VK_LOG("challenge", "F%u map reveal %u", FrameNo(), node);
        if (mhUnlockEffect != kInvalidGameObjHandle && gpAPIGameObj != nullptr) {
            BUVector3 pos = n.vRest;
            // The effect is placed where the wave has carried the node, with the rest position as
            // fallback.
            if (n.hObject != kInvalidGameObjHandle) gpAPIGameObj->GetPos(n.hObject, nullptr, nullptr, nullptr, nullptr, &pos);
            const BUVector3 up(0.0f, 1.0f, 0.0f), front(0.0f, 0.0f, 1.0f);
            gpAPIGameObj->SetPos(mhUnlockEffect, nullptr, &up, &front, &pos);
            gpAPIGameObj->Scale(mhUnlockEffect, nullptr, BUVector3(n.fBaseScale, n.fBaseScale, n.fBaseScale));
            gpAPIGameObj->Activate(mhUnlockEffect, nullptr, 1);
            if (gpAPI3dObj != nullptr) {
                const MaterialAnimHandle anim = gpAPI3dObj->FindMaterialAnimHandleFromCRC(mhUnlockEffect, nullptr, kUnlockMaterial, kUnlockAnim);
                const GameObjHandle self = mhSelf;
                // This object is named in the call so that the animation's end message reaches
                // HandleMessage, which switches the effect off again.
                if (anim != 0xFFFFFFFFu) gpAPI3dObj->MaterialAnimPlay(mhUnlockEffect, nullptr, kUnlockMaterial, anim, 0, self, nullptr);
            }
        }
        PlaySound(kCueUnlock);
    }
}

// Handles one input event in free roaming. The copy is for reading, while live points to the
// sender's own event: clearing ucPassOn there is what marks the input as used up.
void WebOfChallengeObj::HandleInputEvent(void* data) {
    if (data == nullptr) return;
    InputEvent event;
    std::memcpy(&event, data, sizeof event);
    InputEvent* live = static_cast<InputEvent*>(data);
    switch (event.uiLogicInput) {
    case kInputConfirm: {
        live->ucPassOn = 0;
        if (mucSelected >= muiNodeCount) return;
        const ChallengeNode& n = maNodes[mucSelected];
        if (!n.id.IsChallenge() || n.iChallenge == 0) return;
        // On the running story challenge, confirm toggles tracking instead of starting a level,
        // and the map stays open.
        if (IsRunningStory(mucSelected) && GameManager::smuiGameplayDifficulty == 1) {
            const uint32_t msg = GameManager::smbIsCurrentChallengeTracked != 0 ? kMsg_UntrackChallenge : kMsg_TrackChallenge;
            Send(ChallengeManager::smhCurrentChallenge, msg, nullptr);
            UpdateNodeVisual(mucSelected, false);
            return;
        }
        // States below 2 can't be started and answer with the refusal sound.
        if (n.Shown() < 2) {
            PlaySound(kCueRefuse);
            return;
        }
        // Leaving a level in progress for another challenge would ask for a confirmation; the
        // front end's map has no level running, so the challenge starts at once.
        CloseToStartChallenge();
        return;
    }
    case kInputBack:
    case kInputExit:
        live->ucPassOn = 0;
        // Both inputs close the map, but the exit code tells the control object which of them it
        // was.
        mucExitCode = event.uiLogicInput == kInputBack ? kExitBack : kExitStart;
        PlaySound(kCueBack);
        SetNextState(kClosing);
        return;
    case kInputHelp:
        live->ucPassOn = 0;
        return;
    default:
        return;
    }
}

// Requests a start from the control object and closes the map. The level isn't loaded here: that
// happens in StartChallengeLevel when kMsg_ChallengeMapClosed comes back.
void WebOfChallengeObj::CloseToStartChallenge() {
    const GameObjHandle control = Control();
    GameObjHandle self = mhSelf;
    Send(control, kMsg_RequestChallengeStart, &self);
    // Kept for the kMsg_ChallengeMapClosed handler, which sends kMsg_RestoreRenderCam to this
    // object.
    mhNotify = self;
    // Must be set before the closing state runs, because Exit reports it.
    mucExitCode = kExitStart;
    SetNextState(kClosing);
    GameManager::SetCheckpointSectionIndex(0, -1);
    CheckpointUtil::Reset();
    PlaySound(kCueStart);
    GameStateManagerVK3380::ShowTheWebOfChallengeBackground(false);
}

void WebOfChallengeObj::EnterClosing(uint32_t) {
    if (muiOpenAction != 0xFFFFFFFFu) {
        HUDManager::RemoveForceHUDAction(kForcedLayer, muiOpenAction);
        muiOpenAction = 0xFFFFFFFFu;
    }
    // A session of -1 is the same value UpdateSelection sends when there is no session to show.
    int32_t none = -1;
    HUDManager::SendMessageHUD(kSessionElement, kMsg_CurrentSessionShow, &none);
    if (gpAPIGameObj != nullptr && mhHubFader != kInvalidGameObjHandle) gpAPIGameObj->Activate(mhHubFader, nullptr, 0);
    ButtonsAndTexts(0);
    uint8_t texts[12] = {1};
    PutWord(texts + 4, 0xFFFFFFFFu);
    PutWord(texts + 8, 0xFFFFFFFFu);
    HUDManager::SendMessageHUD(kButtonHelperElement, kMsg_SetButtonHelpTexts, texts);
    // The details window belongs to another object, so it is reached by its CRC rather than
    // through a member.
    HUD(kDetailsWindowCRC).SetVisible(false);
    Exit();
}

// Gives back the music status and the input mask, hides the map and reports to the control object.
// EnterClosing calls it as its last step, so closing is done within one state entry.
void WebOfChallengeObj::Exit() {
    if (muiMusicStatus != 0xFFFFFFFFu) {
        AudioManager::RemoveMusicStatus(muiMusicStatus);
        // The empty value tells EnterOpen that it may add music again and the destructor that
        // nothing is left to remove.
        muiMusicStatus = 0xFFFFFFFFu;
    }
    if (muiInputMask != 0) {
        GameStateManager::smInputMask.RemoveMask(muiInputMask);
        muiInputMask = 0;
    }
    ShowMapObjects(false);
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->Activate(mhSelf, nullptr, 0);
        for (uint32_t i = 0; i < 4; ++i) {
            const GameObjHandle zone = gpAPIGameObj->FindGameObjFromCRC(kGOType_Any, kTouchZones[i]);
            HUDWndHandle wnd = maArrows[i].GetHandle();
            Send(zone, kMsg_Deactivate, &wnd);
        }
        if (mhPreview != kInvalidGameObjHandle) gpAPIGameObj->Activate(mhPreview, nullptr, 0);
    }
    mFrame.SetVisible(false);
    for (const HUD& a : maArrows) a.SetVisible(false);
    mPreviewWnd.SetVisible(false);
    // Leaves the state machine idle until the next kMsg_Activate requests kInitializing.
    SetNextState(kNoState);
    VK_LOG("challenge", "F%u map close %u", FrameNo(), mucExitCode);
    const GameObjHandle control = Control();
    WebCameraTargetData t;
    // The control object is given the selected node's rest position, so it knows where the map was
    // left.
    if (mucSelected < muiNodeCount) t.vTarget = maNodes[mucSelected].vRest;
    Send(control, kMsg_WebCameraTarget, &t);
    uint32_t code = mucExitCode;
    // The close notice goes out last, when the map is already hidden and its resources are
    // released.
    Send(control, kMsg_ChallengeHubScreenClosed, &code);
}

// Loads the level of the selected challenge. The selection must still be the confirmed node, since
// the challenge is read from it again here.
void WebOfChallengeObj::StartChallengeLevel() {
    if (mucSelected >= muiNodeCount || !maNodes[mucSelected].id.IsChallenge()) return;
    const uint32_t challenge = maNodes[mucSelected].id.uiIndex;
    const ChallengeDescArgs* rec = nullptr;
    for (const ChallengeDescArgs& r : ChallengeManager::smTables.challenges) {
        // The search covers the first 69 records at most, numbers 0 to 68.
        if (&r - ChallengeManager::smTables.challenges.data() > 68) break;
        if (r.auiWords[0] == challenge) {
            rec = &r;
            break;
        }
    }
    // The record is required before anything is changed, so a missing one leaves the game's state
    // as it was.
    if (rec == nullptr) {
        VK_LOG("challenge", "F%u map start %u: no description record", FrameNo(), challenge);
        return;
    }
    // From here the record's words are used as follows: 1 is the level to load, 2 and 3 set the
    // checkpoint and section, and 4 becomes the current level.
    GameStateManagerVK3380::HideTheWebOfChallenge();
    GameManager::smuiCurrentLevel = rec->auiWords[4];
    // A last level of 5 is left in place.
    if (GameManager::smLastLevelInfo.uiLevel != 5) GameManager::smLastLevelInfo.uiLevel = rec->auiWords[4];
    GameManager::SetCheckpointSectionIndex(int32_t(rec->auiWords[2]), int32_t(rec->auiWords[3]));
    GameManager::smuiCurrentChallenge = challenge;
    GameManager::smiChallengeMode = 1;
    // The difficulty is saved before the next line replaces it; swapping the two would lose the
    // earlier setting.
    GameManager::smuiPreChallengeDiff = GameManager::smuiGameplayDifficulty;
    GameManager::smuiGameplayDifficulty = 1;
    if (gpAPILogic != nullptr) gpAPILogic->SetMultiValueState(0, 1);
    // The session's lowest difficulty may go down to 1 here but is not raised.
    if (GameManager::smiLowestDifficultyInSession > 1) GameManager::smiLowestDifficultyInSession = 1;
    ButtonsAndTexts(0);
    if (gpAPIGameObj != nullptr && gpAPILogic != nullptr) {
        const GameObjHandle level = gpAPIGameObj->FindGameObjFromCRC(kGOType_Any, kLevelControlCRC);
        if (level != kInvalidGameObjHandle) gpAPIGameObj->Activate(level, nullptr, 0);
        const GameObjHandle bar = gpAPIGameObj->FindGameObjFromCRC(kGOType_Any, kMenuBarCRC);
        if (bar != kInvalidGameObjHandle) {
            // The menu bar gets its deactivation as a posted message instead of a direct call like
            // the ones made through Send.
            gpAPILogic->PostDelayedMessage(bar, nullptr, kMsg_Deactivate, nullptr, 0, 1, kMsgTimeDelay_None, 0.0f, 0);
        }
    }
    VK_LOG("challenge", "F%u map start %u level %u", FrameNo(), challenge, rec->auiWords[1]);
    LevelManager::KillLevel(3);
    // The level may already be loaded behind the front end: it goes too, so that it loads again
    // (as the front end's own start does).
    LevelManager::KillLevel(rec->auiWords[1]);
    GameStateManagerVK3380::ReloadLevel(rec->auiWords[1], false);
}

int32_t WebOfChallengeObj::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_Activate:
        // The object was put to sleep by Init or Exit, so it is activated before a state is
        // requested.
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(mhSelf, nullptr, 1);
        SetNextState(kInitializing);
        return 1;
    case kMsg_Deactivate:
        mucExitCode = kExitBack;
        SetNextState(kClosing);
        return 1;
    case kMsg_ResetWebOfChallenge:
        // Rebuilds the strands alone; nodes and selection stay as they are.
        InitBars();
        return 1;
    case kMsg_GetNodeNeighbors: {
        if (data == nullptr) return 1;
        uint8_t payload[64];
        std::memcpy(payload, data, 64);
        // The request and the reply share one 64-byte buffer, so index and flag must be read
        // before GetNeighbors writes over them.
        const uint32_t index = GetWord(payload);
        const bool challenge = (payload[4] & 1u) != 0;
        // On failure the sender's buffer is left unchanged.
        if (GetNeighbors(index, challenge, payload)) std::memcpy(data, payload, 64);
        return 1;
    }
    case kMsg_InputEvent:
        // Events arriving in another state count as handled but have no effect.
        if (GetStateInfo()->uiCurrentState == kFreeRoaming) HandleInputEvent(data);
        return 1;
    case kMsg_SelectChallengeNode:
        mucPrevious = mucSelected;
        // An unknown challenge or a null payload clears the selection; EnterInitializing then
        // falls back to the default node.
        mucSelected = data != nullptr ? NodeIndexFromChallenge(GetWord(static_cast<const uint8_t*>(data)), true) : webmap::kNoNode;
        return 1;
    case kMsg_SelectNode: {
        if (data == nullptr) return 1;
        ChallengeNodeId id;
        std::memcpy(&id, data, sizeof id);
        const uint8_t node = NodeIndexFromChallenge(id.uiIndex, id.IsChallenge());
        // Unlike the message above, an unknown node leaves the current selection alone.
        if (node == webmap::kNoNode) return 1;
        mucPrevious = mucSelected;
        mucSelected = node;
        VK_LOG("challenge", "F%u map node %u select", FrameNo(), node);
        UpdateSelection(false);
        UpdateCamera(false);
        return 1;
    }
    case kMsg_RevealNode: {
        if (data == nullptr) return 1;
        ChallengeNodeId id;
        std::memcpy(&id, data, sizeof id);
        const uint8_t node = NodeIndexFromChallenge(id.uiIndex, id.IsChallenge());
        if (node == webmap::kNoNode) return 1;
        const ChallengeNode& n = maNodes[node];
        // Tested before UpdateNodeVisual, which makes shown and wanted equal and would hide the
        // change.
        if (!n.id.IsChallenge() && n.id.uiKind != 3 && n.Shown() != n.Wanted()) mucPendingText = node;
        UpdateNodeVisual(node, true);
        return 1;
    }
    case kMsg_AdvertiseDone:
        // The package's text window is not built: the sequence goes on at once.
        mucPendingText = webmap::kNoNode;
        SetNextState(kAdvertisingNext);
        return 1;
    case kMsg_CameraArrived:
        // The camera's notice is passed on to the advertiser while a presentation is waiting for
        // it, and dropped otherwise.
        if (GetStateInfo()->uiCurrentState == kAdvertisingWaiting) Send(mhAdvertiser, kMsg_CameraArrived, nullptr);
        return 1;
    case kMsg_ChallengeMapClosed: {
        GameObjHandle notify = mhNotify;
        Send(notify, kMsg_RestoreRenderCam, nullptr);
        if (gpAPIGameObj != nullptr) Send(gpAPIGameObj->FindGameObjFromCRC(kGOType_Any, kPauseMenuCRC), kMsg_PauseMenuSubScreenDone, nullptr);
        // The start comes after both notices, so the receivers hear of the close before the level
        // is changed.
        StartChallengeLevel();
        return 1;
    }
    case kEngineTimer: {
        if (data == nullptr) break;
        Timer_MsgData timer;
        std::memcpy(&timer, data, sizeof timer);
        // The helper-text timer moves the presentation on in the same way as kMsg_AdvertiseDone.
        if (timer.uiId == kHelperTextTimer) {
            SetNextState(kAdvertisingNext);
            return 1;
        }
        if (timer.uiId == kArrowFlashTimer) {
            // The resting texture returns before the marker goes back to 4, because the marker
            // says which arrow to restore.
            if (muiFlashingArrow < 4) maArrows[muiFlashingArrow].SetTexture(Texture(muiFlashingArrow >= 2 ? kArrowRestSide : kArrowRestUpDown));
            muiFlashingArrow = 4;
            return 1;
        }
        // An unknown timer, like a timer message without data, goes on to the base class.
        break;
    }
    case kMaterialAnimEnd:
        // Ends the effect that UpdateNodeVisual started, leaving it ready for the next reveal.
        if (gpAPIGameObj != nullptr && mhUnlockEffect != kInvalidGameObjHandle) gpAPIGameObj->Activate(mhUnlockEffect, nullptr, 0);
        return 1;
    case kMsg_ArrowFlashUp: FlashArrow(0); return 1;
    case kMsg_ArrowFlashDown: FlashArrow(1); return 1;
    case kMsg_HUDLeftArrowPressed: FlashArrow(2); return 1;
    case kMsg_HUDRightArrowPressed: FlashArrow(3); return 1;
    default:
        break;
    }
    return BaseLogic::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(WebOfChallengeObj)
