// The buffer holder of a cue: either a buffer the cue owns (its slot needs one of its own) or
// the buffer of the slot it plays, borrowed (a nested tree's or a frozen pose's).
#pragma once

#include <cstdint>

class ANAnimationHandler;
class ANAnimBuffer;
class ANAnimSlot;
struct ANBufferSizes;

class ANBufferAnimCue {
public:
    enum : uint16_t { kFlag_WasInUse = 0x1, kFlag_WorkSet = 0x2 };
    enum : uint32_t { kSlot_OwnBuffer = 0x2 };  // slot play flag: the slot needs a buffer of its own

    ANBufferAnimCue() = default;
    ~ANBufferAnimCue();
    ANBufferAnimCue(const ANBufferAnimCue&) = delete;
    ANBufferAnimCue& operator=(const ANBufferAnimCue&) = delete;

    // The buffer the cue's slot updates into: an owned one when the slot asks for it, else the
    // one it borrows (a frozen pose's stored buffer). Null when there is none to borrow.
    ANAnimBuffer* GetUpdateBuffer(ANAnimationHandler& handler, ANAnimSlot* slot, const ANBufferSizes& sizes, bool);
    // The owned buffer, always (what cues synchronised to this one read).
    ANAnimBuffer* GetSyncSourceBuffer(ANAnimationHandler& handler, const ANBufferSizes& sizes);
    void SetWorkBuffer(ANAnimBuffer* buffer);
    void ReleaseWorkBuffer();
    // The end of the cue's update: the owned buffer is no longer in use (unless it already was
    // when taken); a borrowed one is forgotten.
    void ReleaseBuffer(ANAnimationHandler& handler);

    ANAnimBuffer* pBuffer = nullptr;
    ANAnimSlot* pSource = nullptr;
    uint16_t uiFlags = 0;

private:
    ANAnimBuffer* Owned(const ANBufferSizes& sizes);
    bool IsOwned() const;
};
