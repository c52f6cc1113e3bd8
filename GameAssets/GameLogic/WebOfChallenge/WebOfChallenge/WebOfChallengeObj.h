// The challenge mode's node map: reads the map resource into a graph of challenge and reward
// package nodes, keeps each node's look in step with the challenge manager's tables, joins the
// nodes with web strands, reveals newly opened nodes one after another through the advertiser,
// lets the player move a selector from node to node with the stick, answers the manager's
// neighbour questions and starts the selected challenge's level. Main thread.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"
#include "GameAssets/GameLogic/WebOfChallenge/WebOfChallenge/WebOfChallengeNodeMap.h"

// A node's identity on the wire (kMsg_SelectNode, kMsg_RevealNode, kMsg_DetailsNode): 12 bytes.
struct ChallengeNodeId {
    uint32_t uiIndex = webmap::kNoIndex;
    uint32_t uiKind = 0;
    uint8_t ucFlag = 0;
    uint8_t aucPad[3] = {};
    bool IsChallenge() const { return webmap::IsChallengeKind(uiKind, ucFlag); }
};
static_assert(sizeof(ChallengeNodeId) == 12, "a node id is 12 bytes");

// kMsg_AdvertiseNode's payload: 70 bytes, read field by field.
struct AdvertiseRequest {
    static constexpr uint32_t kSize = 70;
    uint32_t uiNode = webmap::kNoIndex;
    struct Link {
        uint32_t uiIndex = webmap::kNoIndex;
        uint8_t ucFlags = 1;
    } aLinks[8];
    uint8_t ucIsChallenge = 1;
    uint8_t ucLast = 0;
    // False when the payload is shorter than 70 bytes.
    static bool Read(const void* data, uint32_t size, AdvertiseRequest& out);
    void Write(uint8_t (&bytes)[kSize]) const;
};

// kMsg_WebCameraTarget's payload.
struct WebCameraTargetData {
    BUVector3 vTarget{0.0f, 0.0f, 0.0f};
    float fMoveBlend = 1.0f;
    float fZoomBlend = 1.0f;
    GameObjHandle hSender = kInvalidGameObjHandle;
    uint8_t ucOverview = 0;
    uint8_t aucPad[3] = {};
};

class WebOfChallengeObj : public BaseLogic {
public:
    enum State : uint32_t {
        kInitializing = 0,
        kOpen = 1,
        kAdvertisingNext = 2,
        kAdvertisingWaiting = 3,
        kFreeRoaming = 4,
        kConfirmation = 5,
        kClosing = 6,
    };
    static constexpr uint32_t kNoState = 0xFFFF;
    static constexpr uint32_t kObjectCRC = 0xE059FCEDu;
    static constexpr uint32_t kNodeMapCRC = 0x92418FBCu;
    static constexpr uint32_t kColorsArgsCRC = 0x1172E0FBu;
    static constexpr uint32_t kNodeTemplateCRC = 0x317AF321u;
    static constexpr uint32_t kSelectorCRC = 0x62284714u;
    static constexpr uint32_t kUnlockEffectCRC = 0xEF77C17Cu;
    static constexpr uint32_t kCameraCRC = 0x189F7198u;
    static constexpr uint32_t kAdvertiserCRC = 0x7CEA93FAu;
    static constexpr uint32_t kHubFaderCRC = 0x82C169EBu;
    static constexpr uint32_t kDetailsPanelCRC = 0x53789D37u;
    static constexpr uint32_t kControlCRC = 0xB4E0AABFu;
    static constexpr uint32_t kPauseMenuCRC = 0xF706F3AFu;
    static constexpr uint32_t kLevelControlCRC = 0xA6EE2586u;
    static constexpr uint32_t kMenuBarCRC = 0xACCC1642u;
    static constexpr uint32_t kRenderMask = 64;
    static constexpr uint8_t kDefaultNode = 13;
    static constexpr uint8_t kSecondHubNode = 0;
    static constexpr uint8_t kExitStart = 254;
    static constexpr uint8_t kExitBack = 255;
    static constexpr uint32_t kAdvertiseMax = 70;
    static constexpr uint32_t kStrandMax = 128;
    static constexpr float kPopTime = 0.3f;

    // One node of the map.
    struct ChallengeNode {
        GameObjHandle hObject = kInvalidGameObjHandle;
        ChallengeNodeId id;
        uint8_t aucLinks[webmap::kLinkSlots] = {255, 255, 255, 255, 255, 255, 255, 255};
        int16_t iChallenge = 0;
        uint16_t uiVisual = 0;  // bits 0..2 wanted, 3..5 shown, 6..9 type
        BUVector3 vRest{0.0f, 0.0f, 0.0f};
        float fPopTimer = 1.0f;
        float fBaseScale = 1.0f;
        uint32_t Wanted() const { return uiVisual & 7u; }
        uint32_t Shown() const { return (uiVisual >> 3) & 7u; }
        uint32_t Type() const { return (uiVisual >> 6) & 15u; }
        void SetWanted(uint32_t s) { uiVisual = uint16_t((uiVisual & ~7u) | (s & 7u)); }
        void SetShown(uint32_t s) { uiVisual = uint16_t((uiVisual & ~(7u << 3)) | (s & 7u) << 3); }
        void SetType(uint32_t t) { uiVisual = uint16_t((uiVisual & ~(15u << 6)) | (t & 15u) << 6); }
    };
    struct Strand {
        uint8_t ucA = 255;
        uint8_t ucB = 255;
        int32_t iWeb = -1;
    };

    explicit WebOfChallengeObj(void* paramData);
    ~WebOfChallengeObj() override;
    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    // Builds the graph from a parsed map (PostInit's steps 1 and 2 without objects when no
    // template exists). Returns the node count.
    uint32_t BuildNodes(const webmap::NodeMapFile& map);
    // The node of a table index (the first whose index and kind match); 255 none.
    uint8_t NodeIndexFromChallenge(uint32_t index, bool isChallenge) const;
    // kMsg_GetNodeNeighbors in place: links[0] asks {index, bit 0 challenge}; false: no answer.
    bool GetNeighbors(uint32_t index, bool isChallenge, uint8_t (&payload)[64]) const;
    // The stick's move from the selected node: the chosen node, 255 none.
    uint8_t PickNeighbour(float x, float y, bool jump) const;
    // The advertise list from the tables (updates the nodes shown at once).
    void GenerateAdvertiseAndHinted();
    void UpdateNavigation(float dt);
    void HandleInputEvent(void* data);

    uint32_t NodeCount() const { return muiNodeCount; }
    const ChallengeNode& Node(uint32_t i) const { return maNodes[i]; }
    uint8_t Selected() const { return mucSelected; }
    void Select(uint8_t node) { mucSelected = node; }
    uint32_t AdvertiseCount() const { return muiAdvertiseCount; }
    uint32_t AdvertiseNext() const { return muiAdvertiseNext; }
    const ChallengeNodeId& AdvertiseEntry(uint32_t i) const { return maAdvertise[i]; }
    uint32_t StrandCount() const { return muiStrandCount; }
    uint8_t ExitCode() const { return mucExitCode; }

    // One frame of the map's motion: wave, strands, selector (the benchmark's unit).
    void UpdateFrame(float dt);

private:
    struct Params {
        float fMoveBlend = 0.1f;
        float fZoomBlend = 0.1f;
        float fStrandWidth = 0.1f;
        uint32_t uiStrandTexture = 0xFFFFFFFFu;
        uint32_t uiMusic = 0xFFFFFFFFu;
    };

    void EnterInitializing(uint32_t);
    void EnterOpen(uint32_t);
    void UpdateOpen(float dt);
    void EnterAdvertisingNext(uint32_t);
    void UpdateAdvertisingWaiting(float dt);
    void EnterFreeRoaming(uint32_t);
    void UpdateFreeRoaming(float dt);
    void ExitFreeRoaming(uint32_t);
    void EnterClosing(uint32_t);

    void InitBars();
    void RefreshStrands();
    void UpdateWavePositions(float dt);
    void UpdateSelection(bool initial);
    void UpdateSelector();
    void ShowSelector(bool show);
    void UpdateCamera(bool immediate);
    void UpdateButtonHelper();
    void UpdateArrows();
    void FlashArrow(uint32_t arrow);
    void UpdateNodeVisual(uint32_t node, bool animate);
    void ApplyLook(uint32_t node, bool highlight);
    void ShowMapObjects(bool show);
    void CloseToStartChallenge();
    void StartChallengeLevel();
    void Exit();
    bool IsRunningTrackedStory(uint32_t node) const;
    bool IsRunningStory(uint32_t node) const;
    uint32_t TableStatus(const ChallengeNode& n) const;
    void PlaySound(uint32_t crc) const;
    void Send(GameObjHandle to, uint32_t message, void* data) const;
    GameObjHandle Control() const;
    void ButtonsAndTexts(uint32_t mask);

    ChallengeNode maNodes[webmap::kMaxNodes];
    uint32_t muiNodeCount = 0;
    Strand maStrands[kStrandMax];
    uint32_t muiStrandCount = 0;
    ChallengeNodeId maAdvertise[kAdvertiseMax];
    uint32_t muiAdvertiseCount = 0;
    uint32_t muiAdvertiseNext = 0;
    float mfWavePhase = 0.0f;
    uint8_t mucSelected = 255;
    uint8_t mucPrevious = 255;
    uint8_t mucDefaultNode = kDefaultNode;
    uint8_t maucJumpLists[2][6] = {{kDefaultNode, 255, 255, 255, 255, 255}, {kSecondHubNode, 255, 255, 255, 255, 255}};
    uint32_t muiInputMask = 0;
    webmap::NavRepeat mRepeat;
    uint32_t muiMusicStatus = 0xFFFFFFFFu;
    GameObjHandle mhCamera = kInvalidGameObjHandle;
    GameObjHandle mhSelector = kInvalidGameObjHandle;
    GameObjHandle mhAdvertiser = kInvalidGameObjHandle;
    GameObjHandle mhDetails = kInvalidGameObjHandle;
    GameObjHandle mhHubFader = kInvalidGameObjHandle;
    GameObjHandle mhUnlockEffect = kInvalidGameObjHandle;
    GameObjHandle mhTemplate = kInvalidGameObjHandle;
    Params mParams;
    uint8_t mucOverview = 0;
    uint8_t mucExitCode = kExitBack;
    uint8_t mucPendingText = 255;
    uint8_t mucDetailsOn = 1;
    GameObjHandle mhNotify = kInvalidGameObjHandle;
    float mfPulse = 1.0f;
    float mfPulseDir = 1.0f;
    HUD maArrows[4];  // up, down, left, right
    HUD mFrame;
    HUD mPreviewWnd;
    GameObjHandle mhPreview = kInvalidGameObjHandle;
    uint32_t muiFlashingArrow = 4;
    uint32_t muiForcedAction = 0xFFFFFFFFu;
    uint32_t muiOpenAction = 0xFFFFFFFFu;
    GameObjHandle mhSelf = kInvalidGameObjHandle;  // this object (message handlers run in their sender's context)
};
