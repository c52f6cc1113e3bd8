// The HUD manager's registry, forced actions and their per-frame resolution.
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Tracks HUD elements by id, places a wrapper window around each one's base window, and decides
// which forced action applies to it. Registration fills the element's record and adds its id to a
// layer; forced actions are queued on an element or on a whole layer and take effect only in the
// per-frame PostUpdate. That step picks the winning action, tells the element when it changes, and
// shows, hides or fades the wrapper. The records are reached through static pointers, so UseArrays
// can swap them without the callers noticing.
GL_LOGIC_FACTORY(HUDManager)

namespace {
// The records in use before any manager is built and the plain manager's: elements that
// register before the game's manager exists are kept, and it takes them over.
HUDElementData gPlainElements[kHUDElementCount];
HUDLayerData gPlainLayers[kHUDLayerCount];
}  // namespace

bool HUDManager::smbPauseTransition = false;
PauseTransitionFlag HUDManager::smPauseTransitionFlag;
HUDLayerData* HUDManager::smpHudLayerData = gPlainLayers;
HUDElementData* HUDManager::smpHudsData = gPlainElements;
uint32_t HUDManager::smuiHUDLayerCount = kHUDLayerCount;
uint32_t HUDManager::smuiHUDElementCount = kHUDElementCount;
GameObjHandle HUDManager::smuiMyHandle = kInvalidGameObjHandle;
StringHandle HUDManager::smhGameName = kInvalidStringHandle;
StringHandle HUDManager::smhGameNameCaps = kInvalidStringHandle;
GameObjHandle HUDManager::smTempHUDManagerHandle = kInvalidGameObjHandle;

namespace {

// Element ids and layer values share one number range, with layers starting at kHUDLayer_First,
// which lets a single argument name either.
bool IsLayer(uint32_t idOrLayer) { return idOrLayer >= kHUDLayer_First; }

HUDLayerData* Layer(uint32_t layer, const char* what) {
    HUDLayerData* data = HUDManager::GetLayerData(layer);
    if (data == nullptr) VK_LOG("gamehud", "%s: no layer 0x%08X", what, layer);
    return data;
}

HUDElementData* Element(uint32_t id, const char* what) {
    HUDElementData* data = HUDManager::GetElementData(id);
    if (data == nullptr) VK_LOG("gamehud", "%s: no element %u", what, id);
    return data;
}

// The best priority of a forced-action list and its winning type (the later of equal ones).
uint32_t Best(const HUDForceList& list, uint8_t* type) {
    uint32_t best = 0;
    *type = kHUDForce_None;
    for (uint32_t i = 0; i < list.GetCount(); ++i) {
        const HUDForceList::Entry& e = list.GetEntry(i);
        // Since best starts at 0, the equality also lets an entry of priority 0 replace "none".
        if (e.uiPriority >= best) {
            best = e.uiPriority;
            *type = e.value;
        }
    }
    return best;
}

// The forced-action list of an element or a layer (null, with a line, when out of range).
HUDForceList* ForceList(uint32_t idOrLayer, const char* what) {
    if (IsLayer(idOrLayer)) {
        HUDLayerData* l = Layer(idOrLayer, what);
        return l != nullptr ? &l->mForced : nullptr;
    }
    HUDElementData* e = Element(idOrLayer, what);
    return e != nullptr ? &e->mForced : nullptr;
}

bool WndExists(HUDWndHandle w) { return gpAPIHUD != nullptr && gpAPIHUD->WndExists(w, nullptr, nullptr, nullptr); }

}  // namespace

HUDElementData::HUDElementData() : mForced() { Reset(); }

// Draining the list invalidates forced-action handles still held by callers, so an element's own
// forced actions do not survive its unregistration.
void HUDElementData::Reset() {
    hElement = kInvalidGameObjHandle;
    hParent = kHUDWnd_UpperRoot;
    hWrapper = kInvalidHUDWndHandle;
    hBase = kInvalidHUDWndHandle;
    uiForcedType = kHUDForce_None;
    fAlpha = 1.0f;
    fFadeTime = 1.0f;
    uiLayer = kHUDLayer_First;
    while (mForced.GetCount() != 0) mForced.Remove(mForced.GetEntry(0).uiHandle);
    bShown = 0;
    // The forced type starts as none and may never change, so without this the first resolve would
    // not set up the wrapper.
    bTransitionPending = 1;
}

uint32_t HUDForcedTypeMessage(uint8_t type) {
    switch (type) {
        case kHUDForce_None: return kMsg_HUDForcedNone;
        case kHUDForce_Show: return kMsg_HUDForcedShow;
        case kHUDForce_Hide: return kMsg_HUDForcedHide;
        case kHUDForce_FadeIn: return kMsg_HUDForcedFadeIn;
        case kHUDForce_FadeOut: return kMsg_HUDForcedFadeOut;
        default: return 0xFFFFFFFFu;
    }
}

const char* HUDForceTypeName(uint8_t type) {
    switch (type) {
        case kHUDForce_None: return "none";
        case kHUDForce_Show: return "show";
        case kHUDForce_Hide: return "hide";
        case kHUDForce_FadeIn: return "fade-in";
        case kHUDForce_FadeOut: return "fade-out";
        default: return "unknown";
    }
}

// Delegates to the two-argument constructor, which sets up only the state function. A manager
// built through that one keeps the records already in use until it calls UseArrays itself.
HUDManager::HUDManager(void* paramData) : HUDManager(paramData, false) {
    UseArrays(gPlainElements, gPlainLayers);
    if (gpAPIGameObj != nullptr) smTempHUDManagerHandle = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    if (gpAPIHUD != nullptr) {
        smhGameName = gpAPIHUD->FindStringFromCRC(kGameNameCRC);
        smhGameNameCaps = gpAPIHUD->FindStringFromCRC(kGameNameCapsCRC);
    }
}

HUDManager::HUDManager(void* paramData, bool) : BaseObject(1, paramData, false) {
    // State 0 has just a post-update function, and Init must enter that state before any forced
    // action is resolved.
    SetStateFn(0, nullptr, nullptr, nullptr, UpdateFn(&HUDManager::PostUpdate));
}

HUDManager::~HUDManager() = default;

void HUDManager::Init() {
    if (gpAPIGameObj != nullptr) {
        smuiMyHandle = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
        gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
        gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
    }
    SetNextState(0, 0);
}

void HUDManager::UseArrays(HUDElementData* elements, HUDLayerData* layers) {
    smpHudsData = elements;
    smpHudLayerData = layers;
    // The counts follow the pointers: a null array gets a count of 0, so the loops over it do
    // nothing and the lookups return null.
    smuiHUDElementCount = elements != nullptr ? kHUDElementCount : 0;
    smuiHUDLayerCount = layers != nullptr ? kHUDLayerCount : 0;
}

// Clears records only. Wrapper windows are neither destroyed nor are base windows given back to
// their parents; UnsetHUDElementID does that and needs the handles this forgets.
void HUDManager::ResetAll() {
    for (uint32_t i = 0; i < smuiHUDElementCount; ++i) smpHudsData[i].Reset();
    for (uint32_t i = 0; i < smuiHUDLayerCount; ++i) {
        HUDLayerData& l = smpHudLayerData[i];
        while (l.mForced.GetCount() != 0) l.mForced.Remove(l.mForced.GetEntry(0).uiHandle);
        l.uiMemberCount = 0;
    }
}

HUDElementData* HUDManager::GetElementData(uint32_t id) {
    return smpHudsData != nullptr && id < smuiHUDElementCount ? &smpHudsData[id] : nullptr;
}

HUDLayerData* HUDManager::GetLayerData(uint32_t layer) {
    // A value below kHUDLayer_First wraps to a huge unsigned index, but the IsLayer test keeps it
    // from being used.
    const uint32_t index = layer - kHUDLayer_First;
    return smpHudLayerData != nullptr && IsLayer(layer) && index < smuiHUDLayerCount ? &smpHudLayerData[index]
                                                                                     : nullptr;
}

uint32_t HUDManager::FindElementId(GameObjHandle element) {
    // Unregistered records hold the invalid handle, so searching for it would return the first
    // empty id as if it were registered.
    if (element == kInvalidGameObjHandle) return kHUDElementCount;
    for (uint32_t i = 0; i < smuiHUDElementCount; ++i) {
        if (smpHudsData[i].hElement == element) return i;
    }
    // One past the last id stands for "not found", and GetElementData answers null for it.
    return kHUDElementCount;
}

void HUDManager::SetHUDElementID(uint32_t id, GameObjHandle element, HUDElementsLayer_e layer) {
    HUDElementData* r = Element(id, "register");
    if (r == nullptr) return;
    r->hElement = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(element, nullptr) : element;
    // The element answers by writing its base window into the record through this pointer.
    if (gpAPILogic != nullptr) gpAPILogic->SendMessage(r->hElement, nullptr, kMsg_HUDGetBaseWindow, &r->hBase);
    if (r->hBase != 0 && gpAPIHUD != nullptr) {
        // The priority and parent must be read before the base window is moved. The wrapper takes
        // over both, and hParent is kept so that unregistering can put the base window back.
        // Forced actions change the wrapper alone, which leaves the visibility the element sets on
        // its own base window intact.
        const uint32_t priority = gpAPIHUD->WndGetPriority(r->hBase);
        r->hParent = gpAPIHUD->GetParent(r->hBase);
        r->hWrapper = gpAPIHUD->CreateWnd(kHUDWnd_Plain, r->hParent, priority);
        const HUD wrapper = HUD::FromHandle(r->hWrapper);
        wrapper.SetSizeAndPos(BURect(0.0f, 0.0f, 1.0f, 1.0f));
        wrapper.SetColor(BUVector4(1.0f, 1.0f, 1.0f, 1.0f), false);
        wrapper.SetFlag(kHUDWndFlag_Visible);
        gpAPIHUD->WndSetParent(r->hBase, r->hWrapper);
    }
    r->uiLayer = layer;
    AddHudToLayer(id, layer);
}

void HUDManager::UnsetHUDElementID(uint32_t id) {
    HUDElementData* r = Element(id, "unregister");
    if (r == nullptr) return;
    // Must come before Reset, which sets uiLayer back to the first layer and would lose the one to
    // leave.
    RemoveHudFromLayer(id, r->uiLayer);
    if (r->hBase != 0 && gpAPIHUD != nullptr) {
        // The base window leaves the wrapper first, so it is not a child of the window destroyed
        // next. The existence checks cover windows that are already gone by now.
        if (WndExists(r->hBase) && WndExists(r->hParent)) gpAPIHUD->WndSetParent(r->hBase, r->hParent);
        if (WndExists(r->hWrapper)) gpAPIHUD->DestroyWnd(r->hWrapper);
    }
    r->Reset();
}

void HUDManager::ShowHUDElement(uint32_t id, bool show) {
    HUDElementData* r = Element(id, "show");
    if (r == nullptr) return;
    const uint8_t byte = show ? 1 : 0;
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(r->hElement, nullptr, kMsg_HUDAppear, &byte, 1, kHudCurrentQueue);
    // Recorded at once although the message is only posted, so ResolveForcedActions may handle the
    // element before it has reacted.
    r->bShown = byte;
}

// A result of 0 can be the element's own answer or mean that nothing was sent.
int32_t HUDManager::SendMessageHUD(uint32_t id, uint32_t message, void* payload) {
    HUDElementData* r = Element(id, "message");
    if (r == nullptr || gpAPILogic == nullptr) return 0;
    return gpAPILogic->SendMessage(r->hElement, nullptr, message, payload);
}

void HUDManager::AddHudToLayer(uint32_t id, uint32_t layer) {
    HUDLayerData* l = Layer(layer, "add to layer");
    if (l == nullptr) return;
    for (uint32_t i = 0; i < l->uiMemberCount; ++i) {
        if (l->auiMembers[i] == id) return;
    }
    if (l->uiMemberCount >= kHUDLayerMaxMembers) {
        VK_LOG("gamehud", "layer %u full: element %u not added", layer - kHUDLayer_First, id);
        return;
    }
    l->auiMembers[l->uiMemberCount++] = id;
}

void HUDManager::RemoveHudFromLayer(uint32_t id, uint32_t layer) {
    HUDLayerData* l = Layer(layer, "remove from layer");
    if (l == nullptr) return;
    for (uint32_t i = 0; i < l->uiMemberCount; ++i) {
        if (l->auiMembers[i] != id) continue;
        // The last member fills the gap, so the order within a layer carries no meaning; members
        // are always found by scanning.
        l->auiMembers[i] = l->auiMembers[--l->uiMemberCount];
        return;
    }
}

// Only queues the action; nothing on screen changes until the next ResolveForcedActions. An id or
// layer out of range returns kHUDForceActionFull. The caller needs the handle to end the action,
// as nothing here expires it.
uint32_t HUDManager::AddForceHUDAction(uint32_t idOrLayer, HUDManagerForceType_e type, HUDActionPriority_e priority) {
    HUDForceList* list = ForceList(idOrLayer, "forced action");
    if (list == nullptr) return kHUDForceActionFull;
    const uint32_t handle = list->Add(type, priority);
    const bool layer = IsLayer(idOrLayer);
    // Layers are logged by index, so kHUDLayer_First + 2 appears as "layer 2".
    const uint32_t number = layer ? idOrLayer - kHUDLayer_First : idOrLayer;
    if (handle == kPriorityHelperFull) {
        VK_LOG("gamehud", "%s %u %s @%u refused: 10 forced actions held", layer ? "layer" : "element", number,
               HUDForceTypeName(type), priority);
    } else {
        VK_LOG("gamehud", "%s %u %s @%u (handle %u)", layer ? "layer" : "element", number, HUDForceTypeName(type),
               priority, handle);
    }
    return handle;
}

// Pass the same idOrLayer as when adding, because each element and layer has its own list. A
// handle not in that list is ignored without a log line.
void HUDManager::RemoveForceHUDAction(uint32_t idOrLayer, uint32_t handle) {
    HUDForceList* list = ForceList(idOrLayer, "remove forced action");
    if (list != nullptr && list->Remove(handle)) {
        VK_LOG("gamehud", "%s %u forced action removed (handle %u)", IsLayer(idOrLayer) ? "layer" : "element",
               IsLayer(idOrLayer) ? idOrLayer - kHUDLayer_First : idOrLayer, handle);
    }
}

void HUDManager::ShowTransitionScreen(bool show, HUDTransitionScreenData* data) {
    if (show) {
        if (data == nullptr) return;
        if (gpAPIGameObj != nullptr && data->hRequester != kInvalidGameObjHandle) {
            // The requester is turned into a real handle before it is sent, since a "self" handle
            // would not name the requester to the receiver.
            data->hRequester = gpAPIGameObj->GetGameObj(data->hRequester, nullptr);
        }
        // Element 0 gets the request before ShowHUDElement posts the appear message, so its data
        // is there when it is told to show.
        SendMessageHUD(0, kMsg_TransitionScreenRequest, data);
    }
    ShowHUDElement(0, show);
}

void HUDManager::PostUpdate(float) {
    // The argument is ignored in favour of the engine's scaled, limited delta. Without an engine
    // the step is 0: fades stand still, but actions are still resolved.
    ResolveForcedActions(gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_ScaledLimited) : 0.0f);
}

void HUDManager::ResolveForcedActions(float dt) {
    // During a pause transition everything freezes: fades keep their current alpha, and actions
    // added or removed meanwhile count from the first update afterwards.
    if (IsPauseTransition() || smpHudsData == nullptr) return;
    for (uint32_t id = 0; id < smuiHUDElementCount; ++id) {
        HUDElementData& r = smpHudsData[id];
        if (r.hWrapper == 0) continue;
        if (r.bShown == 0) {
            // An element never shown through ShowHUDElement is still handled if its base window is
            // visible. Otherwise it is skipped and a pending transition waits until it shows.
            if (gpAPIHUD == nullptr || (gpAPIHUD->WndGetFlags(r.hBase) & kHUDWndFlag_Visible) == 0) continue;
        }
        uint8_t type = kHUDForce_None;
        const uint32_t own = Best(r.mForced, &type);
        uint32_t layerBest = 0;
        uint8_t layerType = kHUDForce_None;
        for (uint32_t li = 0; li < smuiHUDLayerCount; ++li) {
            const HUDLayerData& l = smpHudLayerData[li];
            if (l.mForced.GetCount() == 0) continue;
            bool member = false;
            for (uint32_t m = 0; m < l.uiMemberCount && !member; ++m) member = l.auiMembers[m] == id;
            if (!member) continue;
            uint8_t t = kHUDForce_None;
            const uint32_t best = Best(l.mForced, &t);
            // Strictly greater, so of two layers with equal priority the earlier one wins, unlike
            // within one list, where the later entry does. A layer action of priority 0 never gets
            // through.
            if (best > layerBest) {
                layerBest = best;
                layerType = t;
            }
        }
        // The element's own action wins a tie: own hide at 3 against layer show at 3 stays hidden,
        // while layer show at 4 shows it.
        if (layerBest > own) type = layerType;
        // The element is told once per change of the winning type, not every frame. A change also
        // restarts a transition that had already finished.
        if (type != r.uiForcedType) {
            r.uiForcedType = type;
            r.bTransitionPending = 1;
            if (gpAPILogic != nullptr) {
                gpAPILogic->SendMessage(r.hElement, nullptr, HUDForcedTypeMessage(type), &r.hBase);
            }
        }
        // Runs in the same frame as the change, then again each frame until UpdateHudTransition
        // clears the flag.
        if (r.bTransitionPending != 0) UpdateHudTransition(r, dt);
    }
}

// fAlpha carries over between types, so a reversed fade continues from where it was: a fade-out
// stopped at 0.4 and turned into a fade-in goes to 0.5 with dt 0.1 and a fade time of 1. A fade-in
// that starts at alpha 1 ends on its first step.
void HUDManager::UpdateHudTransition(HUDElementData& r, float dt) {
    const HUD wrapper = HUD::FromHandle(r.hWrapper);
    switch (r.uiForcedType) {
        case kHUDForce_None:
        case kHUDForce_Show:
            r.fAlpha = 1.0f;
            HUDUtil::SetWndAlpha(r.hWrapper, 1.0f);
            wrapper.SetFlag(kHUDWndFlag_Visible);
            r.bTransitionPending = 0;
            break;
        case kHUDForce_Hide:
            // Stored so that a later fade-in starts from 0. The window's own alpha is left alone,
            // since clearing the visible flag already hides it.
            r.fAlpha = 0.0f;
            wrapper.ClearFlag(kHUDWndFlag_Visible);
            r.bTransitionPending = 0;
            break;
        case kHUDForce_FadeIn:
            // With a fade time of 1 and dt 0.25, going from 0 to 1 takes four updates. fFadeTime
            // is a divisor and must not be 0; Reset sets it to 1.
            r.fAlpha = r.fAlpha + dt / r.fFadeTime;
            // Clamping to exactly 1 also makes the equality test below reliable; without it an
            // overshoot would leave the transition pending for good.
            if (r.fAlpha > 1.0f) r.fAlpha = 1.0f;
            HUDUtil::SetWndAlpha(r.hWrapper, r.fAlpha);
            wrapper.SetFlag(kHUDWndFlag_Visible);
            if (r.fAlpha == 1.0f) r.bTransitionPending = 0;
            break;
        case kHUDForce_FadeOut:
            r.fAlpha = r.fAlpha - dt / r.fFadeTime;
            if (r.fAlpha < 0.0f) r.fAlpha = 0.0f;
            HUDUtil::SetWndAlpha(r.hWrapper, r.fAlpha);
            if (r.fAlpha == 0.0f) {
                // The wrapper stays visible for the whole fade and is hidden only once alpha has
                // been clamped to exactly 0.
                wrapper.ClearFlag(kHUDWndFlag_Visible);
                r.bTransitionPending = 0;
            }
            break;
        default:
            break;
    }
}
