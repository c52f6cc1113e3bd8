// Web-zip nodes: level objects the hero can swing from, zip to or perch on. Each active node
// enters itself in one global table of at most 250 records, which the hero's anchor search scans
// every frame; the node answers the hero's questions about itself (kMsg_GetNodeParamData), who
// uses it (kMsg_GetWebZipNodeUser / kMsg_SetWebZipNodeUser) and its surface when a swing takes
// it (kMsg_SwingAnchorTaken).
//
// The table is touched on the main thread only: a node registers when its posted activation is
// delivered, and a registration or removal asked from a constructor, an Init or off the
// single-threaded state is posted to the node itself and completes when delivered. Log channel
// web (registrations, a full table, a short block).
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Common/GameplayObjects/AnchorParams.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

namespace ParamDescBlocks {
// A node's parameter block as level data gives it (72 bytes; longer for the spline kinds), read
// field by field with bounds into this native record: a field past the block's end reads as its
// default.
struct WebZipNodeArgs {
    static constexpr uint32_t kSize = 72;
    static constexpr uint32_t kNoCRC = 0xFFFFFFFFu;

    uint32_t uiSize = 0;               // the block's own length word (a spline kind's exceeds 72)
    uint32_t uiDescCRC = 0;
    float fAnchorValue1 = 0.0f;        // reach margin of the hero's reachability test
    float fAnchorValue2 = 0.0f;
    uint32_t uiParentCRC = kNoCRC;
    uint32_t uiParentBoneCRC = kNoCRC;
    uint32_t uiAnchorMode = 0;
    uint32_t uiZoneCRC = kNoCRC;
    uint32_t bOutsideZone = 0;         // zone sense: 0 usable inside the zone, else outside
    uint32_t uiLinkedObjCRC = kNoCRC;
    uint32_t bStartActive = 0;
    uint32_t bAnchorFlag1 = 0;
    uint32_t uiSurfaceType = 0;
    uint32_t uiAnchorKind = 0;
    float fAnchorValue3 = 0.0f;
    uint32_t bAnchorFlag2 = 0;

    // Reads a parameter block (its first word is its length); false when there is no block or
    // it is shorter than its 8-byte header. Non-finite floats read as 0.
    static bool Read(const void* block, WebZipNodeArgs& out);
    // True when the block holds every field of a node (its length word is at least kSize).
    bool IsComplete() const { return uiSize >= kSize; }
};
}  // namespace ParamDescBlocks

// One record of the node table.
struct MinimalNode {
    GameObjHandle hNode = kInvalidGameObjHandle;
    GameObjHandle hZone = kInvalidGameObjHandle;
    const ParamDescBlocks::WebZipNodeArgs* pArgs = nullptr;
    uint32_t uiGroupId = 0;
    BXVector3 vSphereCenter{0.0f, 0.0f, 0.0f};
    float fSphereRadius = 0.0f;
    uint32_t uiNearestFrame = 0;  // frame of the last kMsg_SetNearestToPos (written by the hero)
    uint8_t bNoSphere = 1;

    // A node whose block is longer than a plain node's: a spline kind that moves its own point.
    bool IsExtended() const { return pArgs != nullptr && pArgs->uiSize > ParamDescBlocks::WebZipNodeArgs::kSize; }
};

class WebZipNode : public BaseLogic {
public:
    static constexpr uint32_t kMaxNodes = 250;
    static constexpr uint32_t kGroupId = 20;
    // Posted to itself by Activate(true): registration follows on the main thread.
    static constexpr uint32_t kMsg_DeferredActivate = 0x6AF41BF3u;
    static constexpr uint32_t kAction_ActivateWebZipNode = 0x9EA81592u;
    static constexpr uint32_t kAction_DeactivateWebZipNode = 0xCFFF83E9u;

    // kMsg_RegisterWebZipNode's payload: a deferred registration (the sphere kept by value, so
    // the posted copy never points into a caller's stack).
    struct RegisterRecord {
        GameObjHandle hNode = kInvalidGameObjHandle;
        GameObjHandle hZone = kInvalidGameObjHandle;
        const ParamDescBlocks::WebZipNodeArgs* pArgs = nullptr;
        uint32_t bHasSphere = 0;
        BXVector3 vSphereCenter{0.0f, 0.0f, 0.0f};
        float fRadius = 0.0f;
    };
    // Auto-deactivation distances of every node kind.
    static constexpr float kDeactivationDistance = 20.0f;
    static constexpr float kPhysicOffDistance = 5.0f;
    // Collision flags a node's own primitives get, and those a parent gets in anchor mode 1.
    static constexpr uint32_t kNodeCollisionFlags = 0x205;
    static constexpr uint32_t kParentCollisionFlag = 0x200;

    explicit WebZipNode(void* paramData);
    ~WebZipNode() override;
    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    // Adds a record for hNode (the table reads the object's group id); false when this object's
    // own node is in already, or the table is full.
    virtual bool RegisterWebZipNode(GameObjHandle hNode, GameObjHandle hZone,
                                    const ParamDescBlocks::WebZipNodeArgs* pArgs, const BXVector3* pSphereCenter,
                                    float fRadius);
    // Removes the first record of hNode; nothing unless this object's own node is registered.
    // Outside a message (bFromMessage false) in a constructor, an Init or off the
    // single-threaded state the removal is posted to itself instead.
    void UnregisterWebZipNode(GameObjHandle hNode, bool bFromMessage = false);
    // Fills the hero's record from the parameter block.
    virtual void HandleGetNodeParamData(AnchorParams* out) const;
    // true: registration posted; false: the node leaves the table and, unless silent, the hero
    // using it hears that it is lost.
    virtual void Activate(bool bActivate, bool bSilent);

    const ParamDescBlocks::WebZipNodeArgs& Args() const { return mArgs; }
    GameObjHandle GetUser() const { return mhUser; }
    bool IsRegistered() const { return mbRegistered; }

    // The table.
    static MinimalNode* GetRegisterWebZipNode() { return smAllActiveNodes; }
    static uint32_t GetRegisterWebZipNodeCount() { return smuiAllActiveNodeCount; }
    // Appends a record; false (with one log line) when the table holds kMaxNodes already.
    static bool AddNodeRecord(const MinimalNode& record);
    // Removes the first record of hNode, moving the last record into its place; false when none.
    static bool RemoveNodeRecord(GameObjHandle hNode);
    // Empties the table (tests, tools).
    static void ClearNodeRecords();
    // True when the table may be changed now (main thread, single-threaded, outside
    // constructors and initialisation).
    static bool TableWritableNow();

protected:
    // Spline kinds: whether the block names a spline (kMsg_GetWebZipZoneInfo).
    virtual bool HasSpline() const { return false; }
    GameObjHandle SelfHandle() const { return mhSelf; }
    GameObjHandle ZoneHandle() const { return mhZone; }
    ParamDescBlocks::WebZipNodeArgs& MutableArgs() { return mArgs; }

private:
    void AttachToParent();
    void SetUpPhysics();
    void RegisterAutoDeactivation();

    static MinimalNode smAllActiveNodes[kMaxNodes];
    static uint32_t smuiAllActiveNodeCount;

    ParamDescBlocks::WebZipNodeArgs mArgs;
    GameObjHandle mhSelf = kInvalidGameObjHandle;
    GameObjHandle mhZone = kInvalidGameObjHandle;
    GameObjHandle mhUser = kInvalidGameObjHandle;
    GameObjHandle mhLinkedObj = kInvalidGameObjHandle;
    bool mbRegistered = false;
};
