// Buffer holders of cues.
#include "Engine/Animation/TreeStruct/ANBufferAnimCue.h"

#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/AnimType/ANAnimSlot.h"
#include "Engine/Animation/TreeStruct/ANAnimBuffer.h"

// Frees just a heap buffer the holder owns; scratch buffers and those borrowed from a static slot
// belong to others. The local handler merely fills the parameter.
ANBufferAnimCue::~ANBufferAnimCue() {
    if (!pSource && pBuffer && IsOwned() && !(uiFlags & kFlag_WorkSet)) {
        ANAnimationHandler none;
        Buffer::ReleaseBuffer(none, pBuffer);
    }
}

bool ANBufferAnimCue::IsOwned() const { return pBuffer && (pBuffer->uiStorage & ANAnimBuffer::kStore_Owned); }

// Allocates on first use and returns the same buffer afterwards, so its pose lasts between
// updates. Null when the allocation fails.
ANAnimBuffer* ANBufferAnimCue::Owned(const ANBufferSizes& sizes) {
    if (!IsOwned()) {
        pBuffer = Buffer::GetBufferFromMemory(sizes, false);
        pSource = nullptr;
        if (!pBuffer) return nullptr;
        pBuffer->uiStorage = ANAnimBuffer::kStore_Heap | ANAnimBuffer::kStore_Owned;
    }
    if (pBuffer->uiStorage & ANAnimBuffer::kStore_InUse) {
        // Already marked by an earlier user, so ReleaseBuffer must leave the mark alone.
        uiFlags |= kFlag_WasInUse;
    } else {
        pBuffer->uiStorage |= ANAnimBuffer::kStore_InUse;
        uiFlags &= uint16_t(~kFlag_WasInUse);
    }
    return pBuffer;
}

ANAnimBuffer* ANBufferAnimCue::GetUpdateBuffer(ANAnimationHandler&, ANAnimSlot* slot, const ANBufferSizes& sizes, bool) {
    if (slot && (slot->muiFlags & kSlot_OwnBuffer)) return Owned(sizes);
    // A borrowed buffer is valid just for the slot it came from; after a slot change it is dropped
    // and looked up again.
    if (pBuffer && (IsOwned() || (uiFlags & kFlag_WorkSet) || pSource == slot)) return pBuffer;
    pBuffer = nullptr;
    pSource = nullptr;
    if (slot && slot->muiKind == kAnimType_Static) {
        pBuffer = static_cast<ANAnimStatic*>(slot)->pBuffer;
        pSource = slot;
    }
    return pBuffer;
}

ANAnimBuffer* ANBufferAnimCue::GetSyncSourceBuffer(ANAnimationHandler&, const ANBufferSizes& sizes) { return Owned(sizes); }

void ANBufferAnimCue::SetWorkBuffer(ANAnimBuffer* buffer) {
    pBuffer = buffer;
    // This mark keeps the destructor and ReleaseBuffer away from scratch memory.
    uiFlags |= kFlag_WorkSet;
}

void ANBufferAnimCue::ReleaseWorkBuffer() {
    pBuffer = nullptr;
    uiFlags &= uint16_t(~kFlag_WorkSet);
}

void ANBufferAnimCue::ReleaseBuffer(ANAnimationHandler&) {
    if (!pBuffer || (uiFlags & kFlag_WorkSet)) return;
    if (!(uiFlags & kFlag_WasInUse)) pBuffer->uiStorage &= uint16_t(~ANAnimBuffer::kStore_InUse);
    // An owned buffer is kept for the next update; a borrowed one is forgotten.
    if (!IsOwned()) {
        pBuffer = nullptr;
        pSource = nullptr;
    }
}
