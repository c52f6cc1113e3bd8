// Module base: handle table, context, the by-handle operations of game logic.
#include "Engine/Physic/Modules/PSModule.h"

#include "Engine/Physic/Bodies/PSRigidBody.h"
#include "Platform/Os/Log.h"

// Keeps the table that ties modules to handles and carries out operations on them by handle. A
// module enters the table when constructed and leaves it when destroyed. Each by-handle call looks
// the module up again, so a handle that names no module does nothing.
BUHandle<PSModule, PSModule::kHandleSlots> PSModule::sHandles;

PSModule::PSModule(uint32_t type, uint32_t constructionValue) : muiType(type), muiConstructionValue(constructionValue) {
    muiHandle = sHandles.Add(this);
}

PSModule::~PSModule() {
    // Handle 0 means the table was full. The slot is released only while it still names this
    // module.
    if (muiHandle != 0 && sHandles.Get(muiHandle) == this) sHandles.Remove(muiHandle);
}

void PSModule::SetContext(uint32_t m) {
    muiContextMask = m;
    if (mpOwner) mpOwner->UpdateShouldExecutePhysModules();
}

void PSModule::WakeOwner() {
    if (mpOwner) mpOwner->WakeUp();
}

PSModule* PSModule::FromHandle(uint32_t handle) {
    // Larger values are turned away before the table lookup.
    if (handle > 0x7FFFFFFu) return nullptr;
    return sHandles.Get(handle);
}

bool PSModule::Kill(uint32_t handle) {
    PSModule* m = FromHandle(handle);
    if (!m) return false;
    // The owner must unlink the module before the delete, because its stage lists run through the
    // module's own links.
    if (m->mpOwner) m->mpOwner->RemoveModule(m);
    delete m;
    return true;
}

bool PSModule::SetParams(uint32_t handle, const void* record) {
    PSModule* m = FromHandle(handle);
    return m ? m->SetParams(record) : false;
}

void PSModule::GetParams(uint32_t handle, void* record) {
    if (PSModule* m = FromHandle(handle)) m->GetParams(record);
}

uint32_t PSModule::DoAction(uint32_t handle, uint32_t action, void* data) {
    PSModule* m = FromHandle(handle);
    return m ? m->DoAction(action, data) : 0;
}

void PSModule::SetContext(uint32_t handle, uint32_t mask) {
    if (PSModule* m = FromHandle(handle)) m->SetContext(mask);
}

void PSModule::SetPriority(uint32_t handle, uint32_t priority) {
    PSModule* m = FromHandle(handle);
    if (!m) return;
    // An attached module changes priority through its owner; a free one just stores the number.
    if (m->mpOwner)
        m->mpOwner->ChangeModulePriority(m, priority);
    else
        m->muiPriority = priority;
}

const PSModuleParamsHeader* PSModule::CheckRecord(const void* record, uint32_t tag, uint32_t minSize,
                                                  const char* what) {
    // Null is refused without a log line, so callers handle their defaults first. Sizes above the
    // minimum pass.
    if (!record) return nullptr;
    const auto* h = static_cast<const PSModuleParamsHeader*>(record);
    if (h->uiTag != tag || h->uiSize < minSize) {
        VK_LOG("physics", "%s parameters refused: tag 0x%08X size %u", what, h->uiTag, h->uiSize);
        return nullptr;
    }
    return h;
}
