// The BaseObject state machine data: table set-up, layers and state requests.
#include "API/BaseObject.h"

#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLLogicNewDelete.h"
#include "Platform/Os/Log.h"

namespace {

// Builds an object's state table and layer records, then stores requests to change state without
// running any callback itself. The constructor decides where both live, and muiNbStates and
// muiNbLayers record what was really obtained, so later bounds checks also cover failed
// allocations. SetNextState and SetNextModule find a layer through GetStateInfo, write its pending
// fields and notify the running logic; the getters read the same record.
constexpr uint32_t kCurrentLayer = 0xFFFFFFFF;
// muiNbLayers is 8 bits wide, so 255 is the largest count it can hold; 256 would be stored as 0.
constexpr uint32_t kMaxLayers = 255;

void ClearLayer(BaseObjectStateInfo& info) {
    info.uiCurrentState = kBaseObjectNoState;
    info.uiNextState = kBaseObjectNoState;
    info.uiFlags = 0;
    info.pCurrentModule = nullptr;
    info.pNextModule = nullptr;
}

}  // namespace

BaseObject::BaseObject(uint32_t stateCount, void* paramData, bool isModule, uint32_t layerCount) {
    // The factories hand over zeroed memory; the flag word starts from that state.
    muiFlags = isModule ? uint32_t(kBaseObjectFlag_Module) : 0u;
    mpParamData = paramData;
    mpStates = nullptr;
    muiNbStates = 0;
    muiCurrentLayer = 0;

    // State indices must stay below 0xFFFF, the no-state value, so at most 65535 states (0 to
    // 65534) are accepted, which also fits the 16-bit count.
    if (stateCount > kBaseObjectNoState) {
        VK_LOG("logic", "BaseObject: state count %u too large, object gets no states", stateCount);
        stateCount = 0;
    }
    if (stateCount != 0) {
        if (isModule) {
            mpStates = static_cast<BaseObjectState*>(gNewFn(sizeof(BaseObjectState) * stateCount));
            if (mpStates != nullptr) {
                for (uint32_t i = 0; i < stateCount; ++i) mpStates[i].Clear();
            }
        } else if (gpAPILogic != nullptr) {
            mpStates = gpAPILogic->GetStatePointers(stateCount);
        }
        // Without a table every state request is refused.
        if (mpStates != nullptr) muiNbStates = uint16_t(stateCount);
        else VK_LOG("logic", "BaseObject: no state table for %u states", stateCount);
    }

    if (layerCount > kMaxLayers) layerCount = kMaxLayers;
    // One layer is the fallback: the count rises only once the array exists, so a failed
    // allocation leaves a working single-layer object.
    muiNbLayers = 1;
    if (layerCount >= 2) {
        auto* layers = static_cast<BaseObjectStateInfo*>(gNewFn(sizeof(BaseObjectStateInfo) * layerCount));
        if (layers != nullptr) {
            for (uint32_t i = 0; i < layerCount; ++i) ClearLayer(layers[i]);
            mpLayers = layers;
            muiNbLayers = uint8_t(layerCount);
        } else {
            VK_LOG("logic", "BaseObject: no memory for %u layers, using one", layerCount);
        }
    }
    // mLayer and mpLayers share storage in a union, so clearing mLayer while an array is in use
    // would overwrite its pointer.
    if (muiNbLayers == 1) ClearLayer(mLayer);
}

BaseObject::~BaseObject() {
    if (muiNbLayers > 1) gDeleteFn(mpLayers);
    // A plain object's table came from GetStatePointers and is shared with its class, so only a
    // module frees its table here.
    if ((muiFlags & kBaseObjectFlag_Module) != 0 && mpStates != nullptr) gDeleteFn(mpStates);
}

void BaseObject::Init() {}
void BaseObject::PostInit() {}
void BaseObject::OnModuleRegistered() {}
void BaseObject::OnModuleUnregistered() {}
int32_t BaseObject::HandleMessage(uint32_t, void*) { return 0; }

void BaseObject::SetStateFn(uint32_t state, BaseObjectUpdateFn update, BaseObjectStateFn enter,
                            BaseObjectStateFn exit, BaseObjectUpdateFn postLogicUpdate,
                            BaseObjectUpdateFn preUpdate, BaseObjectUpdateFn postUpdate,
                            uint32_t parent) {
    // The count is 0 when no table was obtained, so this check also keeps a null mpStates from
    // being indexed.
    if (state >= muiNbStates) return;
    BaseObjectState& entry = mpStates[state];
    entry.pUpdate = update;
    entry.pEnter = enter;
    entry.pExit = exit;
    entry.pPostLogicUpdate = postLogicUpdate;
    entry.pPreUpdate = preUpdate;
    entry.pPostUpdate = postUpdate;
    entry.uiParent = parent;
}

BaseObjectStateInfo* BaseObject::GetStateInfo(uint32_t layer) {
    if (layer == kCurrentLayer) layer = muiCurrentLayer;
    // Checked after the substitution, so a current layer set beyond the count also gives null.
    if (layer >= muiNbLayers) return nullptr;
    return muiNbLayers == 1 ? &mLayer : &mpLayers[layer];
}

const BaseObjectStateInfo* BaseObject::GetStateInfo(uint32_t layer) const {
    return const_cast<BaseObject*>(this)->GetStateInfo(layer);
}

void BaseObject::SetNextState(uint32_t state, uint32_t layer) {
    // With 5 states, 0 to 4 and 0xFFFF pass, while 5 is dropped without a log line.
    if (state >= muiNbStates && state != kBaseObjectNoState) return;
    BaseObjectStateInfo* info = GetStateInfo(layer);
    if (info == nullptr) {
        VK_LOG("logic", "SetNextState: layer %u out of range (%u layers), ignored", layer, muiNbLayers);
        return;
    }
    info->uiNextState = uint16_t(state);
    // A layer holds one pending request, a state or a module, so the later call replaces the
    // earlier one.
    info->pNextModule = nullptr;
    if (gpAPILogic != nullptr) gpAPILogic->NotifyObjStateChange();
}

void BaseObject::SetNextModule(BaseObject* module, uint32_t layer) {
    BaseObjectStateInfo* info = GetStateInfo(layer);
    if (info == nullptr) {
        VK_LOG("logic", "SetNextModule: layer %u out of range (%u layers), ignored", layer, muiNbLayers);
        return;
    }
    info->pNextModule = module;
    info->uiNextState = kBaseObjectNoState;
    if (gpAPILogic != nullptr) gpAPILogic->NotifyObjStateChange();
}

uint16_t BaseObject::GetNextState(uint32_t layer) const {
    const BaseObjectStateInfo* info = GetStateInfo(layer);
    return info != nullptr ? info->uiNextState : uint16_t(kBaseObjectNoState);
}

uint16_t BaseObject::GetCurrentState(uint32_t layer) const {
    const BaseObjectStateInfo* info = GetStateInfo(layer);
    return info != nullptr ? info->uiCurrentState : uint16_t(kBaseObjectNoState);
}

BaseObject* BaseObject::GetNextModule(uint32_t layer) const {
    const BaseObjectStateInfo* info = GetStateInfo(layer);
    return info != nullptr ? info->pNextModule : nullptr;
}
