// A level's holder of combat patterns.
#include "GameAssets/GameLogic/BaseEnemies/Control/PatternLoader.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/BaseEnemies/Control/PatternManager.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Holds one level object's combat patterns and offers them to the pattern manager by address. Init
// fills mPatterns, and from the first registration on the vector must keep its storage, because
// the manager's lists and running slots point straight at its elements. Registration comes from
// PostInit, a message or an action, all through RegisterMyPatterns. Teardown runs the other way:
// the manager drops the pointers first, then gets a request to reset.
PatternLoader::PatternLoader(void* paramData) : BaseLogic(1, paramData) {
    camlog::AddKnownName("PatternLoader");
    const camparams::Reader r(paramData, "PatternLoader");
    mbOnDemand = r.U32(16, 0) != 0;
}

PatternLoader::~PatternLoader() {
    // Must come before mPatterns is destroyed: the manager still holds pointers into this array
    // and reads a pattern's name while it ends a running one. The range is half open.
    if (!mPatterns.empty()) PatternManager::ForgetPatterns(mPatterns.data(), mPatterns.data() + mPatterns.size());
    RequestReset();
}

void PatternLoader::Init() {
    BaseLogic::Init();
    const GameObjHandle self = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
    mPatterns.clear();
    combatpattern::ReadPatterns(GetParamData(), 12, camlog::Name(self).szText, mPatterns);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
}

void PatternLoader::PostInit() {
    BaseLogic::PostInit();
    // An on-demand loader leaves before joining the group, so a manager reset does not bring its
    // patterns back; they return with the next message or action that asks for them.
    if (mbOnDemand) return;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, kGroupId);
    RegisterMyPatterns();
}

void PatternLoader::RegisterMyPatterns() {
    if (gpAPILogic == nullptr || PatternManager::smhMyHandle == kInvalidGameObjHandle) return;
    const bool now = gpAPIEngine == nullptr || gpAPIEngine->IsInSingleThreadedState();
    for (size_t i = mPatterns.size(); i-- > 0;) {
        if (!mPatterns[i].bEnabled) continue;
        const CombatPattern* p = &mPatterns[i];
        if (now) {
            // The payload is the address of the pointer p, not of the pattern; the manager's
            // handler reads a CombatPattern pointer out of it.
            gpAPILogic->SendMessage(PatternManager::smhMyHandle, nullptr, kMsg_RegisterCombatPattern, &p);
        } else {
            gpAPILogic->PostMessage(PatternManager::smhMyHandle, nullptr, kMsg_RegisterCombatPattern, &p, sizeof p,
                                    static_cast<EngineStates_e>(0xFFFFFFFFu));
        }
    }
}

void PatternLoader::RequestReset() {
    if (gpAPILogic == nullptr || gpAPIEngine == nullptr || PatternManager::smhMyHandle == kInvalidGameObjHandle) return;
    const uint32_t frame = gpAPIEngine->GetFrameCount();
    // The frame index is shared by all loaders, so the removal message and the destructor of one
    // loader in the same frame also make a single request.
    if (frame == PatternManager::smuiLastResetFrameIdx) return;
    PatternManager::smuiLastResetFrameIdx = frame;
    gpAPILogic->PostMessageLight(PatternManager::smhMyHandle, nullptr, kMsg_UnregisterAllCombatPatterns, nullptr,
                                 static_cast<EngineStates_e>(0xFFFFFFFFu));
}

int32_t PatternLoader::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_RegisterLoaderPatterns) {
        RegisterMyPatterns();
        return 1;
    }
    if (message == kEngineMsg_Remove) {
        RequestReset();
        return BaseLogic::HandleMessage(message, data);
    }
    return BaseLogic::HandleMessage(message, data);
}

int32_t PatternLoader::HandleAction(DoActionData* data) {
    if (data != nullptr && data->pAction != nullptr) {
        const uint8_t* record = static_cast<const uint8_t*>(data->pAction);
        uint32_t size = 0, action = 0;
        std::memcpy(&size, record, 4);
        // A record starts with its size and its action number, four bytes each. Sizes 1 to 7
        // cannot hold both and go to the base class; 0 is accepted as no stated size.
        if (size == 0 || size >= 8) {
            std::memcpy(&action, record + 4, 4);
            if (action == kAction_RegisterLoaderPatterns) {
                RegisterMyPatterns();
                return 1;
            }
        }
    }
    return BaseLogic::HandleAction(data);
}

BaseObject* GLInstanciatePatternLoader(void* paramData, uint32_t* out1, uint32_t* out2) {
    return GLInstanciateClass<PatternLoader>(paramData, out1, out2, "PatternLoader");
}
