// Web-zip nodes and their table.
#include "GameAssets/GameLogic/BaseGameplay/WebNode/WebZipNode.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameObj/GODeactivableDistances.h"
#include "Engine/GameObj/GameObjectTypes.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Util/DataUtil.h"
#include "GameAssets/GameLogic/Main/Util/TriggerUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// Byte offsets of the fields in the node's parameter block.
constexpr uint32_t kZnOffValue1 = 0x0C;
constexpr uint32_t kZnOffValue2 = 0x10;
constexpr uint32_t kZnOffParent = 0x14;
constexpr uint32_t kZnOffParentBone = 0x18;
constexpr uint32_t kZnOffMode = 0x1C;
constexpr uint32_t kZnOffZone = 0x20;
constexpr uint32_t kZnOffOutside = 0x24;
constexpr uint32_t kZnOffLinked = 0x28;
constexpr uint32_t kZnOffStartActive = 0x2C;
constexpr uint32_t kZnOffFlag1 = 0x30;
constexpr uint32_t kZnOffSurface = 0x34;
constexpr uint32_t kZnOffKind = 0x38;
constexpr uint32_t kZnOffValue3 = 0x3C;
// Not copied by WebZipNodeArgs::Read. The action list is read straight from the parameter block
// when kMsg_SendWebZipNodeActions arrives.
constexpr uint32_t kZnOffActions = 0x40;
// The last field of a plain node: 0x44 is 68, and its 4 bytes end the block at 72, which is
// WebZipNodeArgs::kSize.
constexpr uint32_t kZnOffFlag2 = 0x44;
// Bone index meaning "no bone"; AttachToParent then uses the parent object itself.
constexpr uint32_t kZnNoBone = 255;

float ZnFinite(float v) { return std::isfinite(v) ? v : 0.0f; }

// An unset CRC is answered without a search, so optional references in the block simply resolve to
// an invalid handle.
GameObjHandle ZnFind(uint32_t type, uint32_t crc) {
    if (gpAPIGameObj == nullptr || crc == ParamDescBlocks::WebZipNodeArgs::kNoCRC) return kInvalidGameObjHandle;
    return gpAPIGameObj->FindGameObjFromCRC(type, crc);
}

// Copies bytes, so the message data need not be aligned. On null data the output keeps its old
// value, which lets the setter messages pass a member directly.
bool ZnReadWord(void* data, uint32_t& out) {
    if (data == nullptr) return false;
    std::memcpy(&out, data, sizeof out);
    return true;
}

bool ZnWriteWord(void* data, uint32_t word) {
    if (data == nullptr) return false;
    std::memcpy(data, &word, sizeof word);
    return true;
}

// kMsg_SetWebZipNodeParams: anchor mode at byte 4, the two anchor values at bytes 12 and 16.
struct ZnParamsMsg {
    uint32_t uiPad0 = 0;
    uint32_t uiAnchorMode = 0;
    uint32_t uiPad8 = 0;
    float fAnchorValue1 = 0.0f;
    float fAnchorValue2 = 0.0f;
};

// kMsg_GetWebZipZoneInfo's reply.
struct ZnZoneInfo {
    GameObjHandle hZone;
    uint8_t bOutsideZone;
    uint8_t bHasSpline;
};

}  // namespace

namespace ParamDescBlocks {

// The output is reset first, so a failed read leaves the defaults with uiSize 0. IsComplete is
// then false and RegisterWebZipNode refuses the node.
bool WebZipNodeArgs::Read(const void* block, WebZipNodeArgs& out) {
    out = WebZipNodeArgs{};
    const ParamFields fields(block);
    if (!fields.Present() || !fields.Has(4)) return false;
    // Kept as the block states it, because IsComplete and MinimalNode::IsExtended both compare
    // this word with 72 to tell short, plain and longer blocks apart.
    out.uiSize = fields.U32(0, 0);
    out.uiDescCRC = fields.U32(4, 0);
    out.fAnchorValue1 = ZnFinite(fields.F32(kZnOffValue1, 0.0f));
    out.fAnchorValue2 = ZnFinite(fields.F32(kZnOffValue2, 0.0f));
    out.uiParentCRC = fields.U32(kZnOffParent, kNoCRC);
    out.uiParentBoneCRC = fields.U32(kZnOffParentBone, kNoCRC);
    out.uiAnchorMode = fields.U32(kZnOffMode, 0);
    out.uiZoneCRC = fields.U32(kZnOffZone, kNoCRC);
    out.bOutsideZone = fields.U32(kZnOffOutside, 0);
    out.uiLinkedObjCRC = fields.U32(kZnOffLinked, kNoCRC);
    out.bStartActive = fields.U32(kZnOffStartActive, 0);
    out.bAnchorFlag1 = fields.U32(kZnOffFlag1, 0);
    out.uiSurfaceType = fields.U32(kZnOffSurface, 0);
    out.uiAnchorKind = fields.U32(kZnOffKind, 0);
    out.fAnchorValue3 = ZnFinite(fields.F32(kZnOffValue3, 0.0f));
    out.bAnchorFlag2 = fields.U32(kZnOffFlag2, 0);
    return true;
}

}  // namespace ParamDescBlocks

// The records in use are packed at the front, from 0 to the count. A removal moves the last
// record, so an index or pointer into the table does not stay with its node.
MinimalNode WebZipNode::smAllActiveNodes[WebZipNode::kMaxNodes];
uint32_t WebZipNode::smuiAllActiveNodeCount = 0;

// Does not look for an existing record of the same node; for a node's own handle,
// RegisterWebZipNode does that through mbRegistered.
bool WebZipNode::AddNodeRecord(const MinimalNode& record) {
    if (smuiAllActiveNodeCount >= kMaxNodes) {
        VK_LOG("logic", "web-zip node table full (%u): node 0x%08X not registered", kMaxNodes, record.hNode);
        return false;
    }
    smAllActiveNodes[smuiAllActiveNodeCount++] = record;
    return true;
}

bool WebZipNode::RemoveNodeRecord(GameObjHandle hNode) {
    for (uint32_t i = 0; i < smuiAllActiveNodeCount; ++i) {
        if (smAllActiveNodes[i].hNode != hNode) continue;
        --smuiAllActiveNodeCount;
        smAllActiveNodes[i] = smAllActiveNodes[smuiAllActiveNodeCount];
        // Wipes the vacated slot so that no old pArgs pointer stays behind the count. If the
        // removed record was the last one, the copy above was onto itself and this line does the
        // removal.
        smAllActiveNodes[smuiAllActiveNodeCount] = MinimalNode{};
        return true;
    }
    return false;
}

void WebZipNode::ClearNodeRecords() {
    for (MinimalNode& record : smAllActiveNodes) record = MinimalNode{};
    smuiAllActiveNodeCount = 0;
}

bool WebZipNode::TableWritableNow() { return TriggerUtil::SendsAtOnce(); }

WebZipNode::WebZipNode(void* paramData) : BaseLogic(0, paramData) {
    // The result can be ignored: a missing or too short block shows up later as an incomplete
    // mArgs.
    ParamDescBlocks::WebZipNodeArgs::Read(paramData, mArgs);
    if (gpAPIGameObj != nullptr) {
        // The real handle is kept because table records and replies from the hero are compared
        // with it, and the Self alias would match neither.
        mhSelf = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
        // Set before any registration, since RegisterWebZipNode reads the group id back from the
        // object into the record.
        gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, kGroupId);
        // A plain game object is only a point: it never runs.
        if (gpAPIGameObj->GetType(kGameObjHandle_Self, nullptr) == kGOType_GameObj) {
            gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
        }
    }
}

WebZipNode::~WebZipNode() {
    // Never deferred: the record points into this object.
    UnregisterWebZipNode(mhSelf, true);
}

void WebZipNode::Init() {
    BaseLogic::Init();
    mhZone = ZnFind(kGOType_Zone, mArgs.uiZoneCRC);
    AttachToParent();
    mhLinkedObj = ZnFind(kGOType_Any, mArgs.uiLinkedObjCRC);
    mhUser = kInvalidGameObjHandle;
    // Silent, as no hero can be told about a node that is only starting. An active start merely
    // posts kMsg_DeferredActivate, so the record is made on delivery, with mhZone already
    // resolved.
    Activate(mArgs.bStartActive != 0, true);
    SetUpPhysics();
}

// Without a parent CRC, or when the parent is not found, the node keeps its own placement and no
// collision flags are changed.
void WebZipNode::AttachToParent() {
    if (gpAPIGameObj == nullptr) return;
    const GameObjHandle parent = ZnFind(kGOType_Any, mArgs.uiParentCRC);
    if (parent == kInvalidGameObjHandle) return;
    uint32_t bone = kZnNoBone;
    if (mArgs.uiParentBoneCRC != ParamDescBlocks::WebZipNodeArgs::kNoCRC && gpAPI3dObj != nullptr &&
        gpAPIGameObj->GetType(parent, nullptr) == kGOType_3dObj) {
        bone = gpAPI3dObj->FindBoneIndexFromCRC(parent, nullptr, mArgs.uiParentBoneCRC);
    }
    // The index leaves kZnNoBone only in the branch that checked gpAPI3dObj, so the pointer needs
    // no second test here.
    if (bone != kZnNoBone) {
        gpAPI3dObj->AddChild(parent, nullptr, kGameObjHandle_Self, nullptr, bone);
    } else {
        gpAPIGameObj->AddChild(parent, nullptr, kGameObjHandle_Self, nullptr);
    }
    // Sits exactly on the parent (or its bone).
    const BUVector3 up(0.0f, 1.0f, 0.0f), front(0.0f, 0.0f, 1.0f), origin(0.0f, 0.0f, 0.0f);
    gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &front, &origin);
    // In mode 1 the parent's own collision primitives get the flag too, not just those of the
    // node. It is added to whatever flags they have.
    if (mArgs.uiAnchorMode == 1 && gpAPIPhysic != nullptr) {
        const uint32_t prims = gpAPIPhysic->ColPrimGetNb(parent, nullptr);
        for (uint32_t i = 0; i < prims; ++i) gpAPIPhysic->ColPrimCollisionFlagsObjAdd(parent, nullptr, i, kParentCollisionFlag);
    }
}

// A node without collision primitives is left as it is. kNodeCollisionFlags (0x205) already
// includes the 0x200 that a mode 1 parent receives.
void WebZipNode::SetUpPhysics() {
    if (gpAPIPhysic == nullptr) return;
    const uint32_t prims = gpAPIPhysic->ColPrimGetNb(kGameObjHandle_Self, nullptr);
    for (uint32_t i = 0; i < prims; ++i) {
        gpAPIPhysic->ColPrimCollisionFlagsObjAdd(kGameObjHandle_Self, nullptr, i, kNodeCollisionFlags);
    }
    if (prims > 0) gpAPIPhysic->ColPrimFlagsAddToAllPrimitives(kGameObjHandle_Self, nullptr, 1);
}

void WebZipNode::PostInit() {
    BaseLogic::PostInit();
    RegisterAutoDeactivation();
}

void WebZipNode::RegisterAutoDeactivation() {
    // Any other spawn status leaves the node out of auto-deactivation. The check is made once,
    // from PostInit.
    if (GameManager::smuiSpawnStatus != 2 || gpAPIGameObj == nullptr) return;
    GODeactivableDistances distances;
    distances.fDeactivation = kDeactivationDistance;
    distances.fPhysic = kPhysicOffDistance;
    gpAPIGameObj->AutoDeactivationAddDeactivableObjects(kGameObjHandle_Self, nullptr, distances);
}

bool WebZipNode::RegisterWebZipNode(GameObjHandle hNode, GameObjHandle hZone,
                                    const ParamDescBlocks::WebZipNodeArgs* pArgs, const BXVector3* pSphereCenter,
                                    float fRadius) {
    // The alias is resolved first so that the comparison with mhSelf holds and the table stores a
    // handle that means the same to every reader.
    if (hNode == kGameObjHandle_Self) hNode = mhSelf;
    if (hNode == kInvalidGameObjHandle) return false;
    const bool own = hNode == mhSelf;
    // Guards only this object's own node against a second record; another handle passes without a
    // duplicate check.
    if (own && mbRegistered) return false;
    // Tested before the deferral, so an incomplete block is logged at once and never posted.
    if (pArgs == nullptr || !pArgs->IsComplete()) {
        VK_LOG("web", "F%u %s block of %u bytes (a node needs %u): not registered", fxlogic::Frame(),
               fxlogic::NameOf(hNode).sz, pArgs != nullptr ? pArgs->uiSize : 0u, ParamDescBlocks::WebZipNodeArgs::kSize);
        return false;
    }
    if (!TableWritableNow()) {
        // The sphere is copied into the record because pSphereCenter may point at a caller's
        // local. pArgs stays a pointer, and the receiving case accepts it only if it is this
        // node's own mArgs.
        RegisterRecord deferred;
        deferred.hNode = hNode;
        deferred.hZone = hZone;
        deferred.pArgs = pArgs;
        deferred.bHasSphere = pSphereCenter != nullptr ? 1 : 0;
        if (pSphereCenter != nullptr) deferred.vSphereCenter = *pSphereCenter;
        deferred.fRadius = fRadius;
        if (gpAPILogic != nullptr) {
            gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_RegisterWebZipNode, &deferred, sizeof deferred,
                                    kPostQueue_Auto);
        }
        // False here means "not in the table yet" and not necessarily a refusal: the posted
        // message calls this method again. mbRegistered also stays false until then.
        return false;
    }
    MinimalNode record;
    record.hNode = hNode;
    record.hZone = hZone;
    // The record borrows the arguments instead of copying them. Later changes to mArgs show
    // through the table, and the block must outlive the record.
    record.pArgs = pArgs;
    record.bNoSphere = pSphereCenter == nullptr ? 1 : 0;
    record.fSphereRadius = std::isfinite(fRadius) ? fRadius : 0.0f;
    record.uiNearestFrame = 0;
    record.uiGroupId = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGroupId(hNode, nullptr) : kGroupId;
    if (pSphereCenter != nullptr) record.vSphereCenter = *pSphereCenter;
    if (!AddNodeRecord(record)) return false;
    // Set only after the record is really in the table, so a full table leaves the node free to
    // try again.
    if (own) mbRegistered = true;
    VK_LOG("web", "F%u %s register count %u", fxlogic::Frame(), fxlogic::NameOf(hNode).sz, smuiAllActiveNodeCount);
    return true;
}

void WebZipNode::UnregisterWebZipNode(GameObjHandle hNode, bool bFromMessage) {
    // This gate concerns the object's own registration, even when hNode names another node.
    if (!mbRegistered) return;
    if (hNode == kGameObjHandle_Self) hNode = mhSelf;
    // When posted, the record and mbRegistered both remain until kMsg_UnregisterWebZipNode is
    // delivered. That case passes bFromMessage true, which keeps the removal from being posted
    // again.
    if (!bFromMessage && !TableWritableNow()) {
        if (gpAPILogic != nullptr) {
            gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_UnregisterWebZipNode, &hNode, sizeof hNode,
                                    kPostQueue_Auto);
        }
        return;
    }
    if (!RemoveNodeRecord(hNode)) return;
    if (hNode == mhSelf) mbRegistered = false;
    VK_LOG("web", "F%u %s unregister count %u", fxlogic::Frame(), fxlogic::NameOf(hNode).sz, smuiAllActiveNodeCount);
}

// Combines two sources: the tuning comes from the parameter block, while the zone and linked
// object are the handles resolved in Init or set by message. The block's flag words may hold any
// non-zero value and are reduced to 0 or 1.
void WebZipNode::HandleGetNodeParamData(AnchorParams* out) const {
    if (out == nullptr) return;
    out->ucKind = 0;
    out->uiFirstMode = mArgs.uiAnchorMode;
    out->uiSecondMode = mArgs.uiAnchorKind;
    out->fReachMargin = mArgs.fAnchorValue1;
    out->fFirstTuning = mArgs.fAnchorValue2;
    out->fSecondTuning = mArgs.fAnchorValue3;
    out->hZone = mhZone;
    out->hLinkedObj = mhLinkedObj;
    out->bFlag0 = mArgs.bAnchorFlag1 != 0 ? 1 : 0;
    out->bFlag1 = mArgs.bAnchorFlag2 != 0 ? 1 : 0;
}

// The two directions differ in timing. Activation is always posted and takes effect on delivery;
// deactivation tries to remove the record at once, and UnregisterWebZipNode decides whether that
// must wait.
void WebZipNode::Activate(bool bActivate, bool bSilent) {
    if (bActivate) {
        if (gpAPILogic != nullptr) {
            gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_DeferredActivate, nullptr, 0, kPostQueue_Auto);
        }
        return;
    }
    UnregisterWebZipNode(mhSelf);
    if (bSilent || gpAPILogic == nullptr) return;
    const GameObjHandle hero = PlayerData::GetObjControlled();
    if (hero == kInvalidGameObjHandle) return;
    GameObjHandle used = kInvalidGameObjHandle;
    // The hero's answer is needed immediately, so this is sent and not posted. If the hero does
    // not fill it in, the handle stays invalid; the loss is posted only to a hero attached to this
    // very node.
    gpAPILogic->SendMessage(hero, nullptr, kMsg_GetAttachedNode, &used);
    if (used == mhSelf) gpAPILogic->PostMessage(hero, nullptr, kMsg_ZipNodeLost, nullptr, 0, kPostQueue_Auto);
}

// Returns 1 for a handled message and 0 when required data is missing. Messages not listed here go
// to BaseLogic.
int32_t WebZipNode::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_DeferredActivate: {
        // A spline kind answers its sphere; a fixed node leaves the reply zero.
        float sphere[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        // Goes through the virtual handler so that a derived kind can fill in its centre and
        // radius (x, y, z, r). A radius of 0 counts as no sphere, and the centre is then not
        // passed on.
        HandleMessage(kMsg_GetZipSphere, sphere);
        const BXVector3 centre(sphere[0], sphere[1], sphere[2]);
        RegisterWebZipNode(mhSelf, mhZone, &mArgs, sphere[3] != 0.0f ? &centre : nullptr, sphere[3]);
        return 1;
    }
    case kMsg_RegisterWebZipNode: {
        if (data == nullptr) return 0;
        RegisterRecord record;
        std::memcpy(&record, data, sizeof record);
        // Only the node posts this record, about its own block: any other block pointer is refused.
        if (record.pArgs != &mArgs) {
            VK_LOG("web", "F%u %s registration record refused", fxlogic::Frame(), fxlogic::NameOf(mhSelf).sz);
            return 1;
        }
        // Runs through all the checks again, so a node registered in the meantime does not get a
        // second record. If the table still cannot be written, the request is posted once more.
        RegisterWebZipNode(record.hNode, record.hZone, record.pArgs, record.bHasSphere != 0 ? &record.vSphereCenter : nullptr,
                           record.fRadius);
        return 1;
    }
    case kMsg_UnregisterWebZipNode: {
        uint32_t node = 0;
        if (!ZnReadWord(data, node)) return 0;
        UnregisterWebZipNode(node, true);
        return 1;
    }
    case kMsg_GetZipSphere:
        return 1;
    case kMsg_Activate:
    case kMsg_EnableWebZipNode:
        Activate(true, false);
        return 1;
    case kMsg_Deactivate:
    case kMsg_DisableWebZipNode:
        Activate(false, false);
        return 1;
    case kMsg_SetWebZipNodeParams: {
        if (data == nullptr) return 0;
        ZnParamsMsg params;
        std::memcpy(&params, data, sizeof params);
        // Written into mArgs, the block the table record points to, so a registered node shows the
        // new values without registering again. The original parameter block is untouched.
        mArgs.uiAnchorMode = params.uiAnchorMode;
        mArgs.fAnchorValue1 = ZnFinite(params.fAnchorValue1);
        mArgs.fAnchorValue2 = ZnFinite(params.fAnchorValue2);
        return 1;
    }
    case kMsg_GetWebZipZone:
        return ZnWriteWord(data, mhZone) ? 1 : 0;
    case kMsg_GetWebZipZoneInfo: {
        if (data == nullptr) return 0;
        ZnZoneInfo info{mhZone, uint8_t(mArgs.bOutsideZone != 0 ? 1 : 0), uint8_t(HasSpline() ? 1 : 0)};
        // Copies the whole struct, so the receiver needs room for 8 bytes: a 4-byte handle, two
        // flag bytes and 2 bytes of padding.
        std::memcpy(data, &info, sizeof info);
        return 1;
    }
    case kMsg_GetWebZipOutsideZone: {
        if (data == nullptr) return 0;
        const uint8_t outside = mArgs.bOutsideZone != 0 ? 1 : 0;
        // Exactly one byte is written, unlike the zone handle reply, which fills a full word.
        std::memcpy(data, &outside, 1);
        return 1;
    }
    case kMsg_SendWebZipNodeActions: {
        const trigger::Block block(GetParamData());
        // The bounds test skips a block that ends before the action list at 0x40. The message
        // still counts as handled.
        if (block.Present() && block.Has(kZnOffActions)) block.SendList(kZnOffActions);
        return 1;
    }
    case kMsg_SetWebZipLinkedObj:
        // Replaces the object found by Init, and later kMsg_GetNodeParamData replies carry the new
        // handle. Null data leaves the old one and returns 0.
        return ZnReadWord(data, mhLinkedObj) ? 1 : 0;
    case kMsg_GetNodeParamData:
        if (data == nullptr) return 0;
        HandleGetNodeParamData(static_cast<AnchorParams*>(data));
        return 1;
    case kMsg_SwingAnchorTaken:
        // The taker's word (preset 0) receives the node's surface kind.
        if (data == nullptr) return 0;
        std::memcpy(data, &mArgs.uiSurfaceType, sizeof mArgs.uiSurfaceType);
        return 1;
    case kMsg_SetWebZipNodeUser:
        return ZnReadWord(data, mhUser) ? 1 : 0;
    case kMsg_ZipReleaseRider:
        // Only the user is forgotten; the node stays in the table and can be taken again.
        mhUser = kInvalidGameObjHandle;
        return 1;
    case kMsg_GetWebZipNodeUser:
        if (data == nullptr) return 0;
        std::memcpy(data, &mhUser, sizeof mhUser);
        return 1;
    default:
        return BaseLogic::HandleMessage(message, data);
    }
}

int32_t WebZipNode::HandleAction(DoActionData* data) {
    if (data != nullptr && data->pAction != nullptr) {
        uint32_t action = 0;
        // The action's id is the word at byte 4 of its data, copied out because that address need
        // not be aligned.
        std::memcpy(&action, static_cast<const uint8_t*>(data->pAction) + 4, sizeof action);
        if (action == kAction_ActivateWebZipNode || action == kAction_DeactivateWebZipNode) {
            // One comparison serves both actions: the activate id gives true, and the only other
            // id that gets here gives false. Neither is silent, so an attached hero hears of a
            // deactivation.
            Activate(action == kAction_ActivateWebZipNode, false);
            return 1;
        }
    }
    return BaseLogic::HandleAction(data);
}

GL_LOGIC_FACTORY(WebZipNode)
