// The voice manager: the 24 platform voices of the mixer, the bus of 40 voice slots, the voices
// off the bus and those waiting for deletion, and the sound thread "SoundCallback".
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "Engine/Audio/ADVoice.h"

namespace platform {
class SoundVoice;
class SoundMixer;
}  // namespace platform

// Which voices FreeVoice may stop.
enum FreeRequirement_e : uint32_t {
    kFreeRequirement_Any = 0,
    kFreeRequirement_NotStream = 1,
    kFreeRequirement_Stream = 2,
};

// Criteria for choosing the voice to stop.
enum FreeType_e : uint32_t {
    kFreeType_Priority = 0,
    kFreeType_VoiceVolume = 1,
    kFreeType_CueVolume = 2,
    kFreeType_None = 3,
    kFreeType_Repeats = 4,
    kFreeType_Kind = 5,
};

// A platform voice of the pool.
struct ADHardwareVoice {
    static constexpr uint32_t kFlag_InUse = 0x1;
    static constexpr uint32_t kFlag_Pcm = 0x100;
    uint32_t uiFlags = 0;
    platform::SoundVoice* pVoice = nullptr;
};

// Portable part: slots, counters and lists.
class ADVoiceMgrBC {
public:
    static constexpr uint32_t kSlotCount = 40;
    static constexpr uint32_t kNonStreamedSlots = 24;
    static constexpr uint32_t kStreamedSlots = 16;
    static constexpr uint32_t kPlatformVoices = 24;

    ADVoice* GetSlot(uint32_t i) const { return i < kSlotCount ? mapSlots[i] : nullptr; }
    uint32_t GetFreeNonStreamedSlots() const { return muiFreeNonStreamed; }
    uint32_t GetFreeStreamedSlots() const { return muiFreeStreamed; }
    uint32_t GetFreePlatformVoices() const { return muiFreePlatform; }
    uint32_t GetOffBusCount() const { return muiOffBusCount; }
    uint32_t GetDeletionCount() const { return muiDeletionCount; }
    ADVoice* GetOffBusHead() const { return mpOffBusHead; }

protected:
    void PushFront(ADVoice*& head, ADVoice*& tail, uint32_t& count, ADVoice* v);
    void Unlink(ADVoice*& head, ADVoice*& tail, uint32_t& count, ADVoice* v);

    ADVoice* mapSlots[kSlotCount] = {};
    uint32_t muiFreeNonStreamed = kNonStreamedSlots;
    uint32_t muiFreeStreamed = kStreamedSlots;
    uint32_t muiFreePlatform = kPlatformVoices;
    ADVoice* mpOffBusHead = nullptr;
    ADVoice* mpOffBusTail = nullptr;
    uint32_t muiOffBusCount = 0;
    ADVoice* mpDeleteHead = nullptr;
    ADVoice* mpDeleteTail = nullptr;
    uint32_t muiDeletionCount = 0;
    // Serialises bus changes with the sound thread's slot scan (held for a frame's handling).
    std::recursive_mutex mBusLock;
};

class ADVoiceMgr;

// The sound thread "SoundCallback": per mixer frame, every voice on the bus handles the frame,
// then the frame's parameters are committed. While the sound library's real-time timer mixes,
// the thread does it (MainThreadEntryFn); otherwise (frame-clock runs, tools and tests that mix
// themselves) the frames are mixed in lock step with it anyway, so the thread that mixes a frame
// takes the thread's turn and runs the same step right after it (FrameStep), with no hand-over
// per frame; the thread then waits until it is stopped.
class ADVoiceThreadCallBack {
public:
    void SetManager(ADVoiceMgr* mgr) { mpMgr = mgr; }
    int MainThreadEntryFn();
    static void FrameStep(void* self);
    std::atomic<bool> mbQuit{false};

private:
    ADVoiceMgr* mpMgr = nullptr;
};

// Platform part: the platform voice pool and the sound thread.
class ADVoiceMgrImp : public ADVoiceMgrBC {
public:
    // Allocates the 24 platform voices and starts the sound thread; true when it runs.
    bool Init();
    // The first free platform voice at index `start` or later, marked in use (start becomes its
    // index); null when none is free.
    ADHardwareVoice* AcquireHardwareVoice(uint32_t& start);
    bool IsRunning() const { return mThread.joinable(); }

protected:
    void StopThread();
    ADHardwareVoice maHardware[kPlatformVoices];
    std::thread mThread;
    ADVoiceThreadCallBack mCallBack;
    platform::SoundMixer* mpMixer = nullptr;
};

class ADVoiceMgr : public ADVoiceMgrImp {
public:
    ADVoiceMgr();
    ~ADVoiceMgr();
    ADVoiceMgr(const ADVoiceMgr&) = delete;
    ADVoiceMgr& operator=(const ADVoiceMgr&) = delete;

    // Main-thread frame step: on the frame clock the mixer first renders the frame's time; then
    // deletions, voice updates and the retirement of finished voices.
    void Update(float dt);
    // A new voice, off the bus.
    ADVoice* CreateVoice(ADVoiceType_e type, ADCue* cue, uint32_t trackIndex, uint32_t streamIndex, uint32_t priority,
                         bool positioned, uint32_t voiceParameter, float silenceDuration, MovieHandle movie);
    // Puts a voice on the bus with `count` platform voices, stopping weaker voices when needed;
    // the slot or -1.
    int32_t AddVoiceToHardwareBus(ADVoice* voice, uint32_t count, bool unused = false);
    void RemoveVoiceFromHardwareBus(uint32_t slot, ADVoice* voice);
    // Stops the weakest voice on the bus that the requirement allows; the platform voices freed.
    uint32_t FreeVoice(FreeRequirement_e requirement, bool unused, FreeType_e first, FreeType_e second,
                       FreeType_e third, ADVoice* requester);
    // 0 when b is weaker by the criterion, 1 when equal, 2 when a is weaker.
    static uint32_t CompareVoices(FreeType_e type, const ADVoice* a, const ADVoice* b);
    // The graphics frame count used to stamp deletions (the render counter; settable in tests).
    uint32_t GetDeletionClock() const;
    void SetDeletionClockForTest(const uint32_t* counter) { mpTestClock = counter; }

    // The sound thread's frame: every voice on the bus reacts to the frame just played.
    void HandleAudioFrame();

private:
    friend class ADVoiceMgrImp;
    friend class ADVoiceThreadCallBack;
    const uint32_t* mpTestClock = nullptr;
};

// Static storage of the voice manager and its published pointer.
extern unsigned char guiVoiceMgrBuf[];
extern ADVoiceMgr* gpVoiceMgrPtr;
