// Logic instance lifecycle, immediate messages and modules.
#include "Engine/GameLogic/GLLogicInstance.h"

#include "API/BaseObject.h"
#include "BaseUtils/Containers/BUPool.h"
#include "Engine/GameLogic/GLLogicMgr.h"
#include "Engine/GameLogic/GLLogicNewDelete.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "Engine/GameLogic/GLParamBlockMgr.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/Resources/RZLogicCode.h"
#include "Platform/Os/Log.h"

namespace {

// Builds, steps, messages and destroys the logic object behind an instance. Constructor, Init and
// PostInit each have a running and a done flag in muiFlags, which stop repeats and re-entry;
// Terminate ends the object's life. Lifecycle steps and messages run between a push and a pop of
// the instance, which keeps the current logic instance correct through nested calls. Modules are
// instances in a list under their owner, pointing at objects they do not own. The logic code and
// the parameter block are held as references and given back on replacement or destruction.
BUPool<GLLogicInstance, 16> sInstancePool;

}  // namespace

void* GLLogicInstance::operator new(size_t size) { return sInstancePool.New(size); }
void GLLogicInstance::operator delete(void* p) { sInstancePool.Delete(p); }

void GLLogicInstance::StaticInit() {
    // A repeated call finds the slots already there and does nothing.
    if (sInstancePool.GetTotalSlots() == 0) sInstancePool.StaticInit(768, 64);
}

GLLogicInstance::GLLogicInstance()
    : mpNext(nullptr), mpPrev(nullptr), mpFirstModule(nullptr), mpOwnerInstance(nullptr) {}

GLLogicInstance::~GLLogicInstance() {
    // The logic object goes first, so its destructor still finds its modules, logic code and
    // parameter block in place.
    Terminate();
    DestroyModuleInstances();
    if (mpLogicCode != nullptr) {
        mpLogicCode->Release();
        mpLogicCode = nullptr;
    }
    if (mpParamBlock != nullptr) {
        gpParamBlockMgrPtr->Release(mpParamBlock);
        mpParamBlock = nullptr;
    }
}

void GLLogicInstance::DestroyModuleInstances() {
    GLLogicInstance* module = mpFirstModule;
    mpFirstModule = nullptr;
    while (module != nullptr) {
        GLLogicInstance* next = module->mpNext;
        // The module objects belong to the logic object: the instances must not touch them.
        module->mpLogicObj = nullptr;
        module->mpOwner = nullptr;
        // With a null object the destructor's Terminate returns at once, so the module object is
        // not destroyed a second time.
        delete module;
        module = next;
    }
}

bool GLLogicInstance::ReadParamBlock(LDChunk& chunk, BUStream& stream) {
    if (mpParamBlock != nullptr) {
        gpParamBlockMgrPtr->Release(mpParamBlock);
        mpParamBlock = nullptr;
    }
    return gpParamBlockMgrPtr->Load(chunk, stream, false, false, mpParamBlock);
}

void GLLogicInstance::SetParamBlock(GLParamBlock* block) {
    // One reference is dropped even when the block is the one already held, because the caller
    // hands over a reference of its own.
    if (mpParamBlock != nullptr && gpParamBlockMgrPtr != nullptr) gpParamBlockMgrPtr->Release(mpParamBlock);
    mpParamBlock = block;
}

void GLLogicInstance::Constructor() {
    if ((muiFlags & (kLogicFlag_Constructed | kLogicFlag_Constructing)) != 0) return;
    RZLogicCode* code = RZLogicCode::AcquireByHandle(mhLogicCode);
    // No flag has been set yet, so a later call can try again once the code can be acquired.
    if (code == nullptr) return;
    // The new reference is taken before the old one is dropped, so the count cannot reach zero in
    // between when both are the same code.
    if (mpLogicCode != nullptr) mpLogicCode->Release();
    mpLogicCode = code;
    muiFlags |= kLogicFlag_Constructing;
    GLLogicMgrBC::PushLogicInstance(this);
    GLLogicInstanceImp::Constructor();
    GLLogicMgrBC::PopLogicInstance();
    // Constructed is set whether or not an object was made, which is why other methods test
    // mpLogicObj as well.
    muiFlags = (muiFlags & ~uint32_t(kLogicFlag_Constructing)) | kLogicFlag_Constructed;
}

void GLLogicInstance::RunOnce(uint32_t done, uint32_t running, void (BaseObject::*step)()) {
    // The running flag stops a step that calls back into itself. Without a logic object no flag
    // changes, so the step can still run later.
    if ((muiFlags & (done | running)) != 0 || mpLogicObj == nullptr) return;
    muiFlags |= running;
    GLLogicMgrBC::PushLogicInstance(this);
    (mpLogicObj->*step)();
    GLLogicMgrBC::PopLogicInstance();
    muiFlags = (muiFlags & ~running) | done;
}

void GLLogicInstance::Init() { RunOnce(kLogicFlag_Initialized, kLogicFlag_Initializing, &BaseObject::Init); }

void GLLogicInstance::PostInit() {
    RunOnce(kLogicFlag_PostInitDone, kLogicFlag_PostInitializing, &BaseObject::PostInit);
}

void GLLogicInstance::Register() {
    muiFlags |= kLogicFlag_Registered;
    // Registering again cancels a deferred exit without running it.
    muiFlags &= ~uint32_t(kLogicFlag_ExitDeferred);
}

void GLLogicInstance::Unregister(bool defer) {
    // Flag changes made by exit callbacks (such as a transition mark) are not kept.
    uint32_t flags = muiFlags;
    // The mark goes into the saved flags and is acted on by Terminate.
    if (defer) flags |= kLogicFlag_ExitDeferred;
    else FakeExitState();
    flags &= ~uint32_t(kLogicFlag_Registered);
    muiFlags = flags;
}

void GLLogicInstance::Terminate() {
    // An object still under construction has no Constructed flag yet and is left alone.
    if (mpLogicObj == nullptr || (muiFlags & kLogicFlag_Constructed) == 0) return;
    if ((muiFlags & kLogicFlag_ExitDeferred) != 0) {
        // Deferred exit callbacks must run now, while the object is still whole.
        FakeExitState();
        muiFlags &= ~uint32_t(kLogicFlag_ExitDeferred);
    }
    muiFlags |= kLogicFlag_Destructing;
    BaseObject* object = mpLogicObj;
    GLLogicMgrBC::PushLogicInstance(this);
    // Destruction and freeing are separate steps because the memory goes back through gDeleteFn.
    // mpLogicObj stays set until both are done, so code called by the destructor can still reach
    // the object.
    object->~BaseObject();
    GLLogicMgrBC::PopLogicInstance();
    gDeleteFn(object);
    // The null makes a second Terminate do nothing. Constructed stays set, so Constructor will not
    // build the object again.
    mpLogicObj = nullptr;
    muiFlags &= ~uint32_t(kLogicFlag_Destructing);
}

void GLLogicInstance::Copy(const GLLogicInstance& source, void* newData) {
    mhLogicCode = source.mhLogicCode;
    if (mpParamBlock != nullptr) {
        gpParamBlockMgrPtr->Release(mpParamBlock);
        mpParamBlock = nullptr;
    }
    GLParamBlock* block = source.mpParamBlock;
    // No new data, or a pointer to the source's own data, means the source's block is used; other
    // data gets a block of its own.
    if (newData == nullptr || (block != nullptr && newData == block->GetData())) {
        mpParamBlock = gpParamBlockMgrPtr->Copy(block, false);
    } else {
        // The new data takes the size of the block it replaces.
        if (block != nullptr && block->GetData() != nullptr) {
            *static_cast<uint32_t*>(newData) = block->GetSize();
        }
        // The data's first word may just have been overwritten with a size, so newData must be
        // writable and must not keep anything else there.
        gpParamBlockMgrPtr->Create(newData, mpParamBlock);
    }
    UpdateFrequencyParams params;
    source.GetUpdateFrequencyParams(params);
    SetUpdateFrequencyParams(params);
    // Copied after the setter call, so that the source's values are the ones that remain.
    mUpdateFrequency.mfFirstDelay = source.mUpdateFrequency.mfFirstDelay;
    mUpdateFrequency.mfSecondDelay = source.mUpdateFrequency.mfSecondDelay;
    mUpdateFrequency.mfLastDistance = source.mUpdateFrequency.mfLastDistance;
    mUpdateFrequency.muiFlags |= KNUpdateFrequencyData::kFlag_FirstUpdateDone | KNUpdateFrequencyData::kFlag_KeepDelays;
}

GLLogicInstance::MessageObserverFn GLLogicInstance::spfnMessageObserver = nullptr;

int32_t GLLogicInstance::SendMessage(uint32_t message, void* data) {
    if (mpLogicObj == nullptr) return 0;
    GLLogicMgrBC::PushLogicInstance(this);
    int32_t result = mpLogicObj->HandleMessage(message, data);
    GLLogicMgrBC::PopLogicInstance();
    // The observer sees this object's own answer, before modules are asked; each module asked
    // reports its answer through its own SendMessage.
    if (spfnMessageObserver != nullptr) spfnMessageObserver(this, message, data, result);
    // An answer of 0 counts as unhandled, and the first other answer ends the search. Modules are
    // asked newest first: with A registered before B, if B answers 0 and A answers 3, the result
    // is 3.
    for (GLLogicInstance* module = mpFirstModule; result == 0 && module != nullptr; module = module->mpNext) {
        if ((module->muiFlags & kLogicFlag_ModuleMessages) != 0) result = module->SendMessage(message, data);
    }
    return result;
}

int32_t GLLogicInstance::SendMessageFromGL(uint32_t message, void* data) {
    if ((muiFlags & kLogicFlag_Killed) != 0) return 0;
    GLLogicInstance* running = GLLogicMgrBC::GetCurrentLogicInstance();
    // When the caller is itself being constructed, this instance is only constructed and its Init
    // is left for later.
    if (running != nullptr && (running->muiFlags & kLogicFlag_Constructing) != 0) {
        Constructor();
    } else if ((muiFlags & kLogicFlag_Initialized) == 0) {
        // Initialisation goes through the game object when there is one, not just through this
        // instance.
        if (mpOwner != nullptr) mpOwner->Init();
        else Init();
    }
    return mpLogicObj != nullptr ? SendMessage(message, data) : 0;
}

void GLLogicInstance::PostMessage(GLLogicInstance* sender, uint32_t message, void* data, uint32_t size,
                                  int32_t queue) {
    // The receiver is named by its object's handle; without an owner or a manager the message is
    // dropped silently.
    if (mpOwner == nullptr || gpLogicMgrPtr == nullptr) return;
    gpLogicMgrPtr->PostMessage(sender, mpOwner->GetHandle(), nullptr, message, data, size, queue);
}

void GLLogicInstance::PostDelayedMessage(GLLogicInstance* sender, uint32_t message, void* data, uint32_t size,
                                         uint32_t frames, MsgTimeDelayTypes_e clock, float delay,
                                         uint32_t cancelMask) {
    if (mpOwner == nullptr || gpLogicMgrPtr == nullptr) return;
    gpLogicMgrPtr->PostDelayedMessage(sender, mpOwner->GetHandle(), nullptr, message, data, size, frames, clock,
                                      delay, cancelMask);
}

GLLogicInstance* GLLogicInstance::FindModuleInstance(const BaseObject* module) const {
    if (module == nullptr) return nullptr;
    for (GLLogicInstance* it = mpFirstModule; it != nullptr; it = it->mpNext) {
        if (it->mpLogicObj == module) return it;
    }
    return nullptr;
}

void GLLogicInstance::RegisterModule(BaseObject* module) {
    if (module == nullptr || !module->IsModule() || FindModuleInstance(module) != nullptr) return;
    GLLogicInstance* instance = new GLLogicInstance;
    if (instance == nullptr) {
        VK_LOG("logic", "RegisterModule: no instance left in the pool, module not registered");
        return;
    }
    // The module object already exists, so it starts as constructed and initialised, and
    // Constructor and Init do nothing on it. The message flag starts clear: unhandled messages
    // reach it only after EnableModuleMessage.
    instance->muiFlags = kLogicFlag_ModuleInactive | kLogicFlag_Constructed | kLogicFlag_Initialized;
    instance->mpLogicObj = module;
    instance->mpOwner = mpOwner;
    instance->mpOwnerInstance = this;
    instance->mpNext = mpFirstModule;
    if (mpFirstModule != nullptr) mpFirstModule->mpPrev = instance;
    mpFirstModule = instance;
    // The callback runs once the instance is linked, so a module can already enable its messages
    // from there.
    GLLogicMgrBC::PushLogicInstance(instance);
    module->OnModuleRegistered();
    GLLogicMgrBC::PopLogicInstance();
}

void GLLogicInstance::UnregisterModule(BaseObject* module) {
    if (module == nullptr || !module->IsModule()) return;
    GLLogicInstance* instance = FindModuleInstance(module);
    if (instance == nullptr) return;
    // An instance without a predecessor is the head of the list, so the head moves on instead.
    if (instance->mpPrev != nullptr) instance->mpPrev->mpNext = instance->mpNext;
    else mpFirstModule = instance->mpNext;
    if (instance->mpNext != nullptr) instance->mpNext->mpPrev = instance->mpPrev;
    instance->mpNext = nullptr;
    instance->mpPrev = nullptr;
    // The module is already out of the list during this callback, so FindModuleInstance no longer
    // finds it, but its instance still exists and is the current one.
    GLLogicMgrBC::PushLogicInstance(instance);
    module->OnModuleUnregistered();
    GLLogicMgrBC::PopLogicInstance();
    // Detached before the delete, which would otherwise destroy an object that belongs to the
    // owner.
    instance->mpLogicObj = nullptr;
    instance->mpOwner = nullptr;
    delete instance;
}

void GLLogicInstance::EnableModuleMessage(BaseObject* module) {
    if (module == nullptr || !module->IsModule()) return;
    // SendMessage of the owner reads this flag; a module not registered here is ignored.
    if (GLLogicInstance* instance = FindModuleInstance(module)) instance->muiFlags |= kLogicFlag_ModuleMessages;
}

void GLLogicInstance::DisableModuleMessage(BaseObject* module) {
    if (module == nullptr || !module->IsModule()) return;
    if (GLLogicInstance* instance = FindModuleInstance(module)) {
        instance->muiFlags &= ~uint32_t(kLogicFlag_ModuleMessages);
    }
}
