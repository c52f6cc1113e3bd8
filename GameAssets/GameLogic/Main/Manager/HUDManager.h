// The HUD manager: the registry of the game's HUD elements by number (0 to 42) and of the 15
// HUD layers (0xF0000000 to 0xF000000E), with forced show, hide, fade-in and fade-out actions
// on single elements or whole layers. Every frame, in the post-logic pass, the winning forced
// action of each element is resolved (own action against the best of its layers) and a wrapper
// window placed around the element's base window is faded on the game's scaled frame time.
//
// All state is static, so any code calls the static functions without a handle. Element ids,
// layer values and layer member counts outside their tables are refused with a `gamehud` line.
#pragma once

#include <cstdint>

#include "API/BaseObject.h"
#include "Engine/EngineStates.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "Engine/Hud/HUDHandles.h"
#include "GameAssets/GameLogic/Main/Helper/PriorityHelper.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateFlags.h"

using HUDElementId = uint32_t;

// Layers: 0xF0000000 + n. Any id at or above 0xF0000000 names a layer.
enum HUDElementsLayer_e : uint32_t {
    kHUDLayer_First = 0xF0000000u,
    kHUDLayer_Global = 0xF0000001u,
    kHUDLayer_Gameplay = 0xF0000002u,
    kHUDLayer_Collectibles = 0xF0000003u,
    kHUDLayer_Subtitles = 0xF0000004u,
    kHUDLayer_PiP = 0xF0000005u,
    kHUDLayer_Gauges = 0xF0000006u,
    kHUDLayer_Loading = 0xF0000007u,
    kHUDLayer_ChallengeMap = 0xF0000008u,
    kHUDLayer_FrontScreen = 0xF0000009u,
    kHUDLayer_ChallengeTimer = 0xF000000Au,
    kHUDLayer_SlowMotion = 0xF000000Bu,
    kHUDLayer_Cutscene = 0xF000000Cu,
    kHUDLayer_CutsceneHidden = 0xF000000Du,
    kHUDLayer_ChallengeResult = 0xF000000Eu,
    kHUDLayer_Count = 0xF000000Fu,
};

enum HUDManagerForceType_e : uint8_t {
    kHUDForce_None = 0,
    kHUDForce_Show = 2,
    kHUDForce_Hide = 4,
    kHUDForce_FadeIn = 8,
    kHUDForce_FadeOut = 16,
};

using HUDActionPriority_e = uint32_t;

constexpr uint32_t kHUDElementCount = 43;
constexpr uint32_t kHUDLayerCount = 15;
constexpr uint32_t kHUDLayerMaxMembers = 32;
constexpr uint32_t kHUDForceActionFull = 0xFFFFFFFFu;
// A flag or forced-action handle not held.
constexpr uint32_t kHudNoHandle = 0xFFFFFFFFu;
// Posted HUD messages go into the queue of the running engine state.
constexpr EngineStates_e kHudCurrentQueue = static_cast<EngineStates_e>(0xFFFFFFFFu);

using HUDForceList = PriorityHelper<uint8_t, 10>;

// One transition request to the transition screen (element 0): fade-in, hold and fade-out
// times, its elapsed time, colour and alpha factor, the requester told when the screen covers
// the game, and the kind (the highest kind's colour is shown; 9 for trigger actions).
struct HUDTransitionScreenData {
    float fFadeIn = 0.0f;
    float fHold = 0.0f;
    float fFadeOut = 0.0f;
    float fElapsed = 0.0f;
    float fRed = 0.0f;
    float fGreen = 0.0f;
    float fBlue = 0.0f;
    float fAlpha = 1.0f;
    GameObjHandle hRequester = 0xFFFFFFFFu;
    uint8_t uiKind = 11;
    uint8_t aucPad[3] = {};
};
static_assert(sizeof(HUDTransitionScreenData) == 40, "a request is 40 bytes");

struct HUDElementData {
    GameObjHandle hElement;
    HUDWndHandle hParent;   // the base window's parent at registration
    HUDWndHandle hWrapper;  // the window the manager placed around the base window
    HUDWndHandle hBase;     // 0: the element has no window
    uint8_t uiForcedType;
    float fAlpha;
    float fFadeTime;
    uint32_t uiLayer;
    HUDForceList mForced;
    uint8_t bShown;
    uint8_t bTransitionPending;

    HUDElementData();
    // Back to the free defaults; the forced-action handles go on counting.
    void Reset();
};

struct HUDLayerData {
    HUDForceList mForced;
    uint32_t auiMembers[kHUDLayerMaxMembers];
    uint32_t uiMemberCount;

    HUDLayerData() : mForced(), auiMembers{}, uiMemberCount(0) {}
};

class HUDManager : public BaseObject {
public:
    explicit HUDManager(void* paramData);
    ~HUDManager() override;
    void Init() override;

    static void SetHUDElementID(uint32_t id, GameObjHandle element, HUDElementsLayer_e layer);
    static void UnsetHUDElementID(uint32_t id);
    // Posts kMsg_HUDAppear(show) to the element and notes it as shown or not.
    static void ShowHUDElement(uint32_t id, bool show);
    static int32_t SendMessageHUD(uint32_t id, uint32_t message, void* payload);
    template <class T>
    static int32_t SendSimpleMessageHUD(uint32_t id, uint32_t message, T value) {
        return SendMessageHUD(id, message, &value);
    }
    static void AddHudToLayer(uint32_t id, uint32_t layer);
    static void RemoveHudFromLayer(uint32_t id, uint32_t layer);
    // The new entry's handle; kHUDForceActionFull when the list holds 10 entries or the id or
    // layer is out of range.
    static uint32_t AddForceHUDAction(uint32_t idOrLayer, HUDManagerForceType_e type, HUDActionPriority_e priority);
    static void RemoveForceHUDAction(uint32_t idOrLayer, uint32_t handle);
    // Requests a transition (when showing; nothing at all without data) from element 0 and
    // shows or hides it.
    static void ShowTransitionScreen(bool show, HUDTransitionScreenData* data);

    // The per-frame resolution with the given game frame time (what PostUpdate runs).
    static void ResolveForcedActions(float dt);
    // The element id registered with that object, or kHUDElementCount when none.
    static uint32_t FindElementId(GameObjHandle element);
    // The record of an id (null out of range or before any manager was built).
    static HUDElementData* GetElementData(uint32_t id);
    static HUDLayerData* GetLayerData(uint32_t layer);
    // Points the statics at the given arrays (the managers' constructors, tests and benchmarks).
    static void UseArrays(HUDElementData* elements, HUDLayerData* layers);
    // Frees every record again and forgets the arrays' contents (tests and benchmarks).
    static void ResetAll();

    static bool IsPauseTransition() { return smbPauseTransition; }

    // Set while the pause-transition set holds an entry: the per-frame resolution waits.
    static bool smbPauseTransition;
    static PauseTransitionFlag smPauseTransitionFlag;
    static HUDLayerData* smpHudLayerData;
    static HUDElementData* smpHudsData;
    static uint32_t smuiHUDLayerCount;
    static uint32_t smuiHUDElementCount;
    static GameObjHandle smuiMyHandle;
    static StringHandle smhGameName;
    static StringHandle smhGameNameCaps;
    // The strings of the game's name, as written and in capitals.
    static constexpr uint32_t kGameNameCRC = 0x3A303F23u;
    static constexpr uint32_t kGameNameCapsCRC = 0xF4A37B06u;
    static GameObjHandle smTempHUDManagerHandle;

protected:
    // For the subclass: one state, no own arrays.
    HUDManager(void* paramData, bool takeover);
    void PostUpdate(float dt);

private:
    static void UpdateHudTransition(HUDElementData& record, float dt);
};

// The forced-type message of a resolved type (0xFFFFFFFF for an unknown type).
uint32_t HUDForcedTypeMessage(uint8_t type);
// "show", "hide", ... for the log.
const char* HUDForceTypeName(uint8_t type);
