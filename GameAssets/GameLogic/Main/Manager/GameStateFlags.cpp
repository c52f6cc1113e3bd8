// The game's global flag sets and the input-mask stack.
#include "GameAssets/GameLogic/Main/Manager/GameStateFlags.h"

#include <bit>

#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "Platform/Os/Log.h"

namespace {

// The posted-message queue of the whole-set pause change.
constexpr EngineStates_e kPauseQueue = static_cast<EngineStates_e>(2);
constexpr EngineStates_e kAutoQueue = static_cast<EngineStates_e>(0xFFFFFFFFu);

// Hands the caller's pointer straight to the receiver, whereas Post passes one byte together with
// its size. Both drop the message while the target is invalid, so a set counts entries before
// GameStateManager::Init gives it a target but tells nobody.
void Send(GameObjHandle target, uint32_t message, void* data) {
    if (target != kInvalidGameObjHandle && gpAPILogic != nullptr) gpAPILogic->SendMessage(target, nullptr, message, data);
}

void Post(GameObjHandle target, uint32_t message, bool on, EngineStates_e queue) {
    if (target == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    const uint8_t byte = on ? 1 : 0;
    gpAPILogic->PostMessage(target, nullptr, message, &byte, 1, queue);
}

void SendSpecific(GameObjHandle target, uint32_t message, uint32_t flag, bool on) {
    SpecificFlagData data{flag, uint8_t(on ? 1 : 0), {0, 0, 0}};
    Send(target, message, &data);
}

}  // namespace

FlagHelper::FlagHelper(const char* name) : mszName(name), mEntries{}, muiCount(0), muiNextHandle(kFirstHandle) {}

FlagHelper::~FlagHelper() = default;

// A kind of 32 or more must not reach the shift, which is undefined for a 32-bit value. The
// resulting mask of 0 still takes a slot and a handle.
uint32_t FlagHelper::AddFlag(uint32_t kind) { return AddFlagMask(kind < 32 ? 1u << kind : 0u); }

uint32_t FlagHelper::AddFlagMask(uint32_t mask) {
    if (muiCount >= kMaxEntries) {
        VK_LOG("game", "%s set full: entry 0x%X refused", mszName, mask);
        return 0;
    }
    // Handles are drawn only after the full check, so a refused call uses none up.
    const uint32_t handle = muiNextHandle++;
    mEntries[muiCount++] = {handle, mask};
    // The entry is stored before this call because Notify expects to count it: one holder means
    // the flag has just come on.
    Notify(mask, handle, true);
    return handle;
}

void FlagHelper::RemoveFlag(uint32_t handle) {
    uint32_t index = 0;
    while (index < muiCount && mEntries[index].uiHandle != handle) ++index;
    if (index == muiCount) return;
    const uint32_t mask = mEntries[index].uiMask;
    // Filling the gap with the last entry changes the order, so entries are found by handle and
    // not by a remembered index.
    mEntries[index] = mEntries[--muiCount];
    Notify(mask, handle, false);
}

// Example: kind 1 is held and AddFlagMask(0x6) follows. Bit 1 now has two holders and stays quiet,
// bit 2 has one and is reported on, then mask 0x6 is reported because only the new entry holds
// both bits. Removing that entry reports bit 2 and mask 0x6 off, while bit 1 still has a holder.
void FlagHelper::Notify(uint32_t mask, uint32_t handle, bool on) {
    // On: the flags whose only entry is the new one; off: those no entry holds any more.
    const uint32_t holders = on ? 1 : 0;
    // A single-bit mask skips the loop, since the whole-mask check below would report the same
    // flag a second time.
    if (std::popcount(mask) > 1) {
        for (uint32_t bit = 0; bit < 32; ++bit) {
            const uint32_t flag = 1u << bit;
            if ((mask & flag) != 0 && GetFlagMaskCount(flag, kCount_AnyBit) == holders) {
                Report(flag, on, handle);
                FlagStateChange(flag, on);
            }
        }
    }
    if (GetFlagMaskCount(mask, kCount_AllBits) == holders) {
        Report(mask, on, handle);
        FlagStateChange(mask, on);
    }
}

uint32_t FlagHelper::GetFlagCount(uint32_t kind) const {
    return GetFlagMaskCount(kind < 32 ? 1u << kind : 0u, kCount_AnyBit);
}

uint32_t FlagHelper::GetFlagMaskCount(uint32_t mask, FlagHelperCountType type) const {
    uint32_t count = 0;
    for (uint32_t i = 0; i < muiCount; ++i) {
        const uint32_t shared = mEntries[i].uiMask & mask;
        // Counts entries, not bits: an entry of 0x6 counts once for mask 0x6 either way, while an
        // entry of 0x2 counts only for kCount_AnyBit.
        if (type == kCount_AnyBit ? shared != 0 : shared == mask) ++count;
    }
    return count;
}

bool FlagHelper::IsAnySet() const {
    for (uint32_t i = 0; i < muiCount; ++i) {
        if (mEntries[i].uiMask != 0) return true;
    }
    return false;
}

void FlagHelper::FlagStateChange(uint32_t, bool) {}

void FlagHelper::Report(uint32_t flag, bool on, uint32_t handle) const {
    if (std::popcount(flag) == 1) {
        VK_LOG("game", "%s %d %s (handle 0x%X)", mszName, std::countr_zero(flag), on ? "on" : "off", handle);
    } else {
        VK_LOG("game", "%s mask 0x%X %s (handle 0x%X)", mszName, flag, on ? "on" : "off", handle);
    }
}

void BusyFlag::FlagStateChange(uint32_t flagOrMask, bool on) {
    if (hTarget == kInvalidGameObjHandle) return;
    SendSpecific(hTarget, kMsg_SetBusySpecificFlag, flagOrMask, on);
    uint8_t byte = on ? 1 : 0;
    Send(hTarget, kMsg_SetGameBusy, &byte);
}

// AddFlagMask(0x5) on an empty set arrives here three times, for bit 0, bit 2 and the mask. That
// sends three specific messages but makes one post, because mbWholeOn already matches on the
// second and third call.
void PauseFlag::FlagStateChange(uint32_t flagOrMask, bool on) {
    SendSpecific(hTarget, kMsg_SetPauseSpecificFlag, flagOrMask, on);
    // One post per change of the whole set, also when one entry notifies several flags.
    const bool whole = IsAnySet();
    if (whole == mbWholeOn) return;
    // Updated even when Post has no target, so a set raised before Init posts nothing for its on,
    // only for a later off.
    mbWholeOn = whole;
    VK_LOG("game", "pause %s", whole ? "on" : "off");
    Post(hTarget, kMsg_SetPause, whole, kPauseQueue);
}

void DisableRenderFlag::FlagStateChange(uint32_t, bool) {
    const bool whole = IsAnySet();
    if (whole == mbWholeOn) return;
    mbWholeOn = whole;
    VK_LOG("game", "render %s", whole ? "disabled" : "enabled");
    Post(hTarget, kMsg_DisableRender, whole, kAutoQueue);
}

// muiCount is already updated when this runs, so removing one kind while another is held leaves
// the static true.
void PauseTransitionFlag::FlagStateChange(uint32_t, bool) { HUDManager::smbPauseTransition = muiCount != 0; }

bool PauseTransitionFlag::IsInTransition() const { return HUDManager::smbPauseTransition; }

uint32_t InputMask::AddMask(uint32_t mask, uint32_t priority) {
    // The top must be read before the stack changes, as SetInputMask compares the two handles. A
    // mask added beneath the current top therefore leaves the engine untouched.
    const uint32_t oldTop = GetHighestPriorityHandle();
    const uint32_t handle = Add(mask, priority);
    if (handle == kPriorityHelperFull) VK_LOG("game", "input mask stack full: 0x%08X refused", mask);
    SetInputMask(oldTop, GetHighestPriorityHandle());
    return handle;
}

void InputMask::RemoveMask(uint32_t handle) {
    const uint32_t oldTop = GetHighestPriorityHandle();
    Remove(handle);
    SetInputMask(oldTop, GetHighestPriorityHandle());
}

void InputMask::SetInputMask(uint32_t oldTop, uint32_t newTop) {
    if (oldTop == newTop) return;
    const Entry* top = Find(newTop);
    const uint32_t mask = top != nullptr ? top->value : 0u;
    VK_LOG("game", "input mask 0x%08X @%u", mask, top != nullptr ? top->uiPriority : 0u);
    if (gpAPIInput == nullptr) return;
    // All 32 bits are taken out first, so bits of the former top that the new mask lacks do not
    // linger.
    gpAPIInput->RemoveInputMask(0xFFFFFFFFu);
    gpAPIInput->AddInputMask(mask);
}
