// Stream voices: an entry of "L:/Streams.dat" read in blocks of 4 KB per channel while it plays
// (file -> three read slots -> the two halves of the device buffer, queued on the platform
// voices in turn), its extra header (switch markers, DSP ADPCM headers) read ahead, and the
// entries that follow chained without a gap.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "Engine/Audio/ADAudioMgr.h"
#include "Engine/Audio/ADStreamsTable.h"
#include "Engine/Audio/ADVoiceMgr.h"
#include "Engine/Audio/RZAudioSample.h"
#include "Engine/Streaming/STIOErrors.h"
#include "Engine/Streaming/STIOStream.h"
#include "Platform/Os/Clock.h"
#include "Platform/Os/Log.h"
#include "Platform/Sound/SoundMixer.h"

namespace {
// While set, AwaitStreamOperation waits for an unfinished read and does not return false. The
// frame clock forces the same wait, so a run in frame time gets the same blocks at the same frame
// however fast the disk is.
bool sbAwaitStreamReads = false;
// A plain pointer, not owned: while it is set, FindStreamEntry looks here and does not turn to the
// audio manager, and records it returns are kept by voices, so the table must outlive their use.
const ADStreamsTable* spStreamsTable = nullptr;
// In a stereo stream one grain is 4096 bytes per channel, that is 512 ADPCM frames or 7168
// samples; in a mono stream it is 14336 samples. A position on a grain therefore also starts a
// frame.
constexpr uint32_t kSwitchGrain = 8192;  // switch positions fall on these byte boundaries (all channels)
constexpr uint32_t kMaxExtraHeader = 1u << 20;

// Putting the word together byte by byte works at an unaligned address and gives the same value on
// a host of either byte order.
uint32_t LE32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Null stands for "not a stream entry" (a resource, silence, a multi-stream group or nothing), and
// callers branch on it. The kind is tested before the cast because the sample's pointer is
// untyped.
const ADStreamRecord* EntryOf(const SamplePtr& s) {
    return s.uiKind == SamplePtr::kStream && s.p ? static_cast<const ADStreamRecord*>(s.p) : nullptr;
}

// Any count other than 2 is treated as mono, which keeps the channel loops inside the arrays of
// two.
uint32_t Channels(const ADStreamRecord* e) { return e->GetChannelCount() == 2 ? 2 : 1; }
uint32_t BytesPerChannel(const ADStreamRecord* e) { return e->auiWords[15]; }
// The ADPCM headers lie after the marker arrays and before the subtitle text, so their start is
// found by counting back from the end of the extra header.
uint32_t AdpcmAreaSize(const ADStreamRecord* e) { return e->auiWords[12]; }
uint32_t SubtitleSize(const ADStreamRecord* e) { return e->auiWords[6]; }
float Duration(const ADStreamRecord* e) { return float(e->GetDuration()); }
}  // namespace

ADVoiceStreamBuffers::ADVoiceStreamBuffers() = default;
// Defined where STIOStream.h is included, since destroying pStream needs the complete type.
ADVoiceStreamBuffers::~ADVoiceStreamBuffers() = default;

// Picks the nearest marker after the target and below the limit; with none there, playback has to
// wrap, so the lowest marker is taken. The array need not be sorted. With markers 7168, 21504 and
// 35840 and a limit of 50000, target 10000 gives 21504, and target 40000 gives 7168.
uint32_t ADFindBestSwitchMarkerPos(const uint32_t* markers, uint32_t count, uint32_t limit, uint32_t target) {
    if (!markers || count == 0) return 0;
    uint32_t best = markers[0], smallest = markers[0];
    bool found = markers[0] > target && markers[0] < limit;
    for (uint32_t i = 1; i < count; ++i) {
        const uint32_t m = markers[i];
        if (m >= limit) continue;
        if (m < smallest) smallest = m;
        if (m > target && (!found || m < best)) best = m, found = true;
    }
    return found ? best : smallest;
}

// Maps linear fade progress to a gain. The curve lies above the straight line: progress 0.5 gives
// about 0.66 and 0.25 about 0.43. The ends are clamped first, so pow is not given a negative base.
float ADStreamFadeFactor(float g) { return g <= 0.0f ? 0.0f : g >= 1.0f ? 1.0f : std::pow(g, 0.60206f); }

// A DSP ADPCM frame is 8 bytes, one header byte and seven bytes of two samples each, for 14
// samples. A part frame costs its header plus its samples rounded up to a byte: sample 20 is one
// frame and 6 samples, so 8 + 3 + 1 = 12 bytes.
uint32_t ADStreamBytesOfSample(uint32_t pos) {
    const uint32_t rem = pos % 14;
    return pos / 14 * 8 + (rem ? (rem + 1) / 2 + 1 : 0);
}

// The inverse of ADStreamBytesOfSample: 12 bytes are one frame and 4 bytes, so 14 + 3 * 2 = 20
// samples. A remainder of one byte is only a frame header and adds nothing. An odd position comes
// back rounded up, as 19 also maps to 12 bytes and returns as 20.
uint32_t ADStreamSampleOfBytes(uint32_t bytes) {
    const uint32_t rem = bytes % 8;
    return bytes / 8 * 14 + (rem > 1 ? (rem - 1) * 2 : 0);
}

// The interval excludes `last` and includes `now`, so successive calls report a point once and a
// standing position reports none. After a wrap from 900 to 50, points 950 and 20 count as crossed
// and 500 does not.
bool ADStreamCrossed(uint32_t last, uint32_t now, uint32_t point) {
    if (now >= last) return point > last && point <= now;
    return point > last || point <= now;  // the position wrapped at the stream's end
}

void ADVoiceBC::SetStreamsTable(const ADStreamsTable* table) { spStreamsTable = table; }

// A table set by SetStreamsTable wins outright, even when it lacks the key. Otherwise
// WaitForStreamsTable runs before the lookup, so the caller may be held up here. Null means no
// manager or no such record.
const ADStreamRecord* ADVoiceBC::FindStreamEntry(uint32_t key) {
    if (spStreamsTable) return spStreamsTable->FindRecord(key);
    if (!gpAudioMgrPtr) return nullptr;
    gpAudioMgrPtr->WaitForStreamsTable();
    return gpAudioMgrPtr->FindStreamRecord(key);
}

// The play counter is signed and may lie outside the current sample, so it is wrapped into its
// length: with length 1000, 2300 gives 300 and -200 gives 800. With length 0 there is no wrap, and
// a negative count becomes 0.
uint32_t ADVoiceBC::GetStreamPosition() const {
    int64_t p = miPlayedInCurrent;
    if (muiCurrentLength) {
        p %= int64_t(muiCurrentLength);
        if (p < 0) p += muiCurrentLength;
    }
    return uint32_t(std::max<int64_t>(p, 0));
}

// Only records the wish. The switch begins when UpdateStreamSwitch finds that muiStreamIndex
// differs from the state's indices. An index outside a known group is ignored; without a group it
// is stored as it is and InitMultiStreams limits it later. The fades are kept only once the
// multi-stream state exists.
void ADVoiceBC::SetStreamIndex(uint32_t index, float fadeOut, float fadeIn) {
    const ADMultiStreamsData* g = CurrentGroup();
    if (g && index >= g->uiCount) return;
    muiStreamIndex = index;
    if (mpMultiStream) {
        mpMultiStream->fFadeOut = std::max(fadeOut, 0.0f);
        mpMultiStream->fFadeIn = std::max(fadeIn, 0.0f);
    }
}

const ADMultiStreamsData* ADVoiceBC::CurrentGroup() const {
    if (!(muiFlags & kFlag_MultiStream) || mCurrent.uiKind != SamplePtr::kMultiStream || SPIsNull(mCurrent)) return nullptr;
    return static_cast<const ADMultiStreamsData*>(mCurrent.p);
}

// Runs its lookup once: later calls answer from the stored state, also when the entry was not
// found. That early return lets BeginIncomingStreamSwitch install its own state beforehand and
// have it survive.
bool ADVoiceBC::InitMultiStreams() {
    if (mpMultiStream) return mpMultiStream->pCurrent != nullptr;
    const ADMultiStreamsData* g = CurrentGroup();
    if (!g || g->uiCount == 0 || !g->puiKeys) {
        if (mCurrent.p) VK_LOG("audio", "multi-stream voice given a sample that is not a multi-stream group");
        return false;
    }
    mpMultiStream = std::make_unique<ADVoiceMultiStreamState>();
    ADVoiceMultiStreamState& st = *mpMultiStream;
    // An index past the end takes the last stream: 5 in a group of three becomes 2. All three
    // indices then start equal, which means that no switch is wanted.
    const uint32_t index = std::min(muiStreamIndex, g->uiCount - 1);
    st.pCurrent = FindStreamEntry(g->puiKeys[index]);
    st.uiCurrentIndex = st.uiRequestedIndex = muiStreamIndex = index;
    if (!st.pCurrent) VK_LOG("audio", "multi-stream %08X: stream %u is not in the streams table", g->uiKey, index);
    return st.pCurrent != nullptr;
}

// Steps the fade of an armed switch from the play position and returns true once it has ended. The
// fade-out and the fade-in run in different voices but around the same marker, so each voice calls
// this with its own direction flag. pPending must stay set while the fade runs, since the caller
// tests it.
bool ADVoiceBC::UpdateStreamSwitch(float dt) {
    ADVoiceMultiStreamState& st = *mpMultiStream;
    const float rate = float(muiSampleRate ? muiSampleRate : 1);
    const float length = float(muiCurrentLength) / rate;
    const float played = float(GetStreamPosition()) / rate;
    const float old = mfStreamFade;
    bool done = false;
    const bool out = (muiFlags & kFlag_SwitchFadeOut) != 0;
    const float fade = out ? st.fFadeOut : st.fFadeIn;
    // Seconds until the fade starts (the fade is centred on the marker), wrapped by the length.
    float t = float(st.uiMarkerPos) / rate - fade * 0.5f - played;
    // A marker behind the play position belongs to the next pass. With marker 1 s, fade 1 s,
    // length 60 s and position 58 s, t is -57.5 and becomes 2.5. The margin of 1.25 s beyond the
    // fade keeps a fade that has just ended from being wrapped before its end is noticed.
    if (t + dt < -1.25f - fade) t += length;
    (out ? st.fFadeOutLeft : st.fFadeInLeft) = t;
    if (t >= 0.0f && t <= 45.0f) return false;
    if (out) {
        // With a marker at 10 s and a fade of 2 s the fade starts at 9 s. At 9.5 s t is -0.5 and g
        // is 0.75; past 11 s g turns negative and the fade is done. A fade of zero length takes -1
        // and so goes straight to the end.
        const float g = fade > 0.0f ? std::min(1.0f, t / fade + 1.0f) : -1.0f;
        if (g >= 0.0f && t < 0.0f) {
            mfStreamFade = ADStreamFadeFactor(g);
        } else {
            mfStreamFade = 0.0f;
            st.pCurrent = st.pPending;
            done = true;
        }
    } else {
        // Runs the other way from the fade-out: half a second into a fade of 2 s g is 0.25, and
        // above 1 the voice has its full volume. Zero length takes 2 for the same direct end.
        const float g = fade > 0.0f ? std::max(0.0f, -t / fade) : 2.0f;
        if (g <= 1.0f && t < 0.0f) {
            mfStreamFade = ADStreamFadeFactor(g);
        } else {
            mfStreamFade = 1.0f;
            done = true;
        }
    }
    // The counter tells the volume code that the gain has changed, so it moves only when the
    // factor really differs.
    if (mfStreamFade != old) ++miVolumeCounter;
    if (done) {
        // With the pending entry and the positioned flag gone, the next change of muiStreamIndex
        // can start a new switch.
        st.pPending = nullptr;
        muiFlags &= ~kFlag_SwitchPositioned;
    }
    return done;
}

// Returns null for a usable entry, otherwise the reason as text for the log. It must run before
// offsets or sizes from the record are used for reads, because the buffer and read code takes them
// as they are. The sums are done in 64 bits.
const char* ADCheckStreamEntry(const ADStreamRecord& e, uint64_t fileSize) {
    const uint32_t channels = Channels(&e);
    const uint64_t bytes = uint64_t(BytesPerChannel(&e)) * channels;
    const uint64_t end = e.GetOffset() + e.GetExtraHeaderSize() + e.GetDataStart() + bytes;
    if (e.GetSampleRate() == 0 || e.GetSampleRate() > 192000) return "sample rate out of range";
    if (bytes == 0 || bytes > e.GetSize()) return "bytes per channel beyond the entry's data";
    if (e.GetOffset() > fileSize || end > fileSize) return "entry passes the end of the streams file";
    if (e.GetExtraHeaderSize() > kMaxExtraHeader) return "extra header too large";
    if (uint64_t(AdpcmAreaSize(&e)) + SubtitleSize(&e) > e.GetExtraHeaderSize())
        return "ADPCM header area larger than the extra header";
    // Every channel needs its own coefficients, so an entry with an empty extra header is turned
    // down here as well.
    if (AdpcmAreaSize(&e) < channels * ADDspAdpcmHeader::kBytes) return "no ADPCM header for every channel";
    // The extra 14 samples allow for a part frame at the end: 20 bytes per channel hold two whole
    // frames, so up to 2 * 14 + 14 = 42 samples are accepted.
    if (uint64_t(e.GetFrameCount()) > uint64_t(BytesPerChannel(&e)) / 8 * 14 + 14) return "length in samples beyond the channel data";
    return nullptr;
}

// The block holds four array lengths at its start, the arrays from byte 32, then the ADPCM headers
// and last the subtitle text. Only the first array is kept, as switch markers; the other three
// count just for the bounds check. Null means success.
const char* ADParseStreamExtraHeader(const uint8_t* d, uint32_t size, const ADStreamRecord& e, std::vector<uint32_t>& markers,
                                     ADDspAdpcmHeader headers[2]) {
    const uint32_t channels = Channels(&e);
    const uint32_t area = AdpcmAreaSize(&e), subtitles = SubtitleSize(&e);
    // This must come before the subtraction below, which would wrap to a huge value if the two
    // areas were larger than the block.
    if (uint64_t(area) + subtitles > size || area < channels * ADDspAdpcmHeader::kBytes)
        return "ADPCM header area does not fit the extra header";
    const uint64_t arraysEnd = uint64_t(size) - area - subtitles;
    if (size < 32) return "extra header shorter than its array lengths";
    uint64_t words = 0;
    uint32_t lengths[4];
    // The sum is 64 bits wide, so four large lengths cannot wrap round to a small total. With size
    // 300, ADPCM area 200 and subtitles 20, the arrays must end by byte 80, which leaves room for
    // 12 words.
    for (uint32_t i = 0; i < 4; ++i) words += lengths[i] = LE32(d + 4 * i);
    // The arrays' lengths come from the file: they must fit before the ADPCM area.
    if (32 + words * 4 > arraysEnd) return "marker arrays longer than the extra header";
    // The vector is reused from entry to entry; without this the markers of the previous one would
    // remain when the new entry has none to give.
    markers.clear();
    if (e.GetUsable() > 0) {
        for (uint32_t i = 0; i < lengths[0]; ++i) markers.push_back(LE32(d + 32 + 4 * i));
    }
    for (uint32_t c = 0; c < channels; ++c) headers[c].Read(d + arraysEnd + c * ADDspAdpcmHeader::kBytes);
    return nullptr;
}

void ADVoiceImp::SetAwaitStreamReads(bool await) { sbAwaitStreamReads = await; }

// True means that no operation is pending, not that it succeeded: callers look at the stream's
// error afterwards. False is possible only while neither the await switch nor the frame clock is
// on, and then the caller tries again at the next update.
bool ADVoiceImp::AwaitStreamOperation() {
    STIOStream* s = mpStreamBuffers ? mpStreamBuffers->pStream.get() : nullptr;
    if (!s) return true;
    if (s->IsOperationCompleted()) return true;
    if (!sbAwaitStreamReads && !platform::ClockFollowsFrames()) return false;
    // A block from the file cache arrives within microseconds: spin a little first, as a yield
    // on a busy machine may give the processor away for a whole time slice.
    for (int i = 0; i < 4000 && !s->IsOperationCompleted(); ++i) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    while (!s->IsOperationCompleted()) std::this_thread::yield();
    return true;
}

// Turns the voice into a silence placeholder as long as the entry, so that whatever follows in the
// chain still starts on time. Update_Streaming counts the silence down and moves on to the next
// sample. Without an entry the silence has zero length and ends at the next update.
void ADVoiceImp::RefuseStream(const ADStreamRecord* entry, const char* why) {
    VK_LOG("audio", "stream %08X refused: %s; silence for its duration", entry ? entry->GetKey() : 0u, why);
    for (uint32_t c = 0; c < muiChannels; ++c) {
        if (ADHardwareVoice* h = maSets[0].aChannels[c].pHardware) h->pVoice->StopNow();
    }
    if (mpStreamBuffers) {
        for (ADStreamSlot& s : mpStreamBuffers->aSlots) s.uiFlags = 0;
        // With nothing left to read and the slots emptied, data of the refused entry can no longer
        // reach the device buffer.
        mpStreamBuffers->iRemaining = 0;
    }
    muiBufferFlags &= uint16_t(~(kBuf_ReadInFlight | kBuf_EndOfData));
    mpReadEntry = nullptr;
    mCurrent = SPSilence();
    mfSilenceRemaining = entry ? Duration(entry) : 0.0f;
    meState = kVoiceState_SilenceWait;
    CleanBuffersState();
}

// Returns 1 once the voice is usable, even if the leading sample had to be left out. The stream
// entry is set up first because that fixes the channel count and the voice sets that the leading
// sample is checked against.
int ADVoiceImp::CreateAndFillBuffer_Stream(SamplePtr sample) {
    // A sample played before the stream: it is queued on one voice set, the entry that follows
    // it on the other.
    const RZAudioSample* first = SPResource(sample);
    const int ok = CreateAndFillBuffer_StreamEntry(first ? EntryOf(mNext) : EntryOf(sample));
    if (!ok || !first || meState == kVoiceState_SilenceWait) return ok;
    if (muiSetCount != 2 || (first->GetChannelCount() == 2 ? 2u : 1u) != muiChannels) {
        VK_LOG("audio", "stream voice %p: the sample before the stream has other channels; it is not played",
               static_cast<void*>(this));
        return ok;
    }
    // The leading sample takes set 0, buffer 0, while the stream's blocks go to the other set.
    // This lets both be queued before either of them plays.
    SubmitBuffer(0, 0, first, false);
    muiWaveIndex = 1;  // the entry's first block: the other set's second buffer
    muiBufferFlags |= kBuf_ResourceFirst;
    muiCurrentLength = SPIsResource(mCurrent) ? muiCurrentLength : 0;
    // A zero marks a free place. The entry's length waits here because muiCurrentLength still
    // describes the sample in front of it.
    for (uint32_t& p : mauiPendingLengths) {
        if (p == 0 && mpReadEntry) {
            p = mpReadEntry->GetFrameCount();
            break;
        }
    }
    return ok;
}

// The group has to be in mCurrent before InitMultiStreams, which reads it through CurrentGroup.
int ADVoiceImp::CreateAndFillBuffer_MultiStreams(SamplePtr group) {
    if (SPIsNull(mCurrent)) mCurrent = group;
    if (!InitMultiStreams()) {
        // The state test keeps a voice that has already ended from being freed a second time; the
        // same guard stands at the other failure exits.
        if (meState != kVoiceState_Released && meState != kVoiceState_Finished) Free(kVoiceState_Finished);
        return 0;
    }
    return CreateAndFillBuffer_StreamEntry(mpMultiStream->pCurrent);
}

// For a multi-stream voice mCurrent holds the group, so the entry being played has to come from
// the multi-stream state.
const ADStreamRecord* ADVoiceImp::StreamedEntry() const {
    if (muiFlags & kFlag_MultiStream) return mpMultiStream ? mpMultiStream->pCurrent : nullptr;
    return EntryOf(mCurrent);
}

// Takes the voice from an entry to a filled setup: voice sets, bus slot, platform voices, buffers
// and first read, then gains. The order matters, as the bus is asked for channels times sets. It
// returns 0 with the voice freed on failure, and 1 otherwise, including when the entry was refused
// and silence stands in for it.
int ADVoiceImp::CreateAndFillBuffer_StreamEntry(const ADStreamRecord* entry) {
    ADVoiceMgr* mgr = gpVoiceMgrPtr;
    if (!mgr || !entry) {
        if (meState != kVoiceState_Released && meState != kVoiceState_Finished) Free(kVoiceState_Finished);
        return 0;
    }
    // Two voice sets when a sample plays before or after the stream.
    const bool twoSets = !(muiFlags & kFlag_MultiStream) && (SPIsResource(mCurrent) || SPIsResource(mNext) || SPIsResource(mFollowing));
    muiSetCount = twoSets ? 2 : 1;
    if (twoSets) muiBufferFlags |= kBuf_TwoSets;
    muiChannels = uint8_t(Channels(entry));
    // A voice already on the bus keeps its slot and platform voices. A new stereo voice with two
    // sets asks for 4 platform voices, a mono voice with one set for 1.
    if (miBusSlot < 0) {
        if (mgr->AddVoiceToHardwareBus(static_cast<ADVoice*>(this), muiChannels * muiSetCount) < 0) {
            if (meState != kVoiceState_Released && meState != kVoiceState_Finished) Free(kVoiceState_Finished);
            return 0;
        }
        // `start` is carried from call to call, so each search goes on from the voice found last
        // and does not begin at index 0 again.
        uint32_t start = 0;
        for (uint32_t s = 0; s < muiSetCount; ++s) {
            for (uint32_t c = 0; c < muiChannels; ++c) maSets[s].aChannels[c].pHardware = mgr->AcquireHardwareVoice(start);
        }
    }
    if (!CreateAndFillBuffer_Streaming(entry)) {
        if (meState != kVoiceState_Released && meState != kVoiceState_Finished) Free(kVoiceState_Finished);
        return 0;
    }
    miVolumeStamp = miPitchStamp = -1;
    // A stereo entry: channel 0 on the left, 1 on the right (the cue's volume replaces the gains).
    if (muiChannels == 2) {
        Set2DVoiceParams(0, 1.0f, 0.0f);
        Set2DVoiceParams(1, 0.0f, 1.0f);
    }
    SetVolume();
    return 1;
}

// Sets up reading from the first byte of an entry. The open file is kept for the voice's later
// entries. Zero means only that the file could not be opened; a refused entry returns 1 and leaves
// the voice in the silence state.
int ADVoiceImp::CreateAndFillBuffer_Streaming(const ADStreamRecord* entry) {
    if (!mpStreamBuffers) mpStreamBuffers = std::make_unique<ADVoiceStreamBuffers>();
    ADVoiceStreamBuffers& sb = *mpStreamBuffers;
    if (!sb.pStream) {
        sb.pStream = std::make_unique<STIOStream>(STIOStream::kPriority_High, 1);
        if (!sb.pStream->OpenStream("L:/Streams.dat", kSTOpen_Read | kSTOpen_MayFail, true, ~0u)) {
            VK_LOG("audio", "stream %08X: L:/Streams.dat cannot be opened", entry->GetKey());
            sb.pStream.reset();
            return 0;
        }
    }
    const uint32_t channels = Channels(entry);
    muiSampleRate = entry->GetSampleRate();
    // A slot holds one block of each channel: 4096 bytes in mono, 8192 in stereo. The three stereo
    // slots start at 0, 8192 and 16384, which fits the 16-bit offsets.
    sb.uiSlotSize = uint16_t(channels * ADVoiceStreamBuffers::kBlockBytes);
    sb.pDevice = std::make_unique<uint8_t[]>(size_t(channels) * 2 * ADVoiceStreamBuffers::kBlockBytes);
    sb.pRead = std::make_unique<uint8_t[]>(size_t(3) * sb.uiSlotSize);
    for (uint32_t i = 0; i < 3; ++i) sb.aSlots[i] = {uint16_t(i * sb.uiSlotSize), 0, 0};
    sb.uiCurrentSlot = 0;
    sb.uiCopySlot = 0;
    sb.auiHalfInUse[0] = sb.auiHalfInUse[1] = 0;
    muiWaveIndex = 0;
    muiCurrentSet = 0;
    muiStreamToggle = 0;
    // Every length and position of the entry is checked against its record and the file.
    const uint64_t bytes = uint64_t(BytesPerChannel(entry)) * channels;
    const char* why = ADCheckStreamEntry(*entry, sb.pStream->GetSize());
    if (why) {
        RefuseStream(entry, why);
        return 1;
    }
    sb.iRemaining = int32_t(bytes);
    sb.uiReadOffset = entry->GetOffset();
    sb.uiDataSize = entry->GetSize();
    mpReadEntry = entry;
    // kBuf_NewData holds the first block back until the header is parsed and then makes it carry
    // the decoder setup; kBuf_Subtitles ties the entry's text to that same block.
    muiBufferFlags |= kBuf_NewData | kBuf_Subtitles;
    if (!SPIsResource(mCurrent)) muiCurrentLength = entry->GetFrameCount();
    // A voice still in its silence has no read started. When the silence is over, Update_Streaming
    // sets the state to idle before it calls this again, and only then does the setup go past this
    // point.
    if (meState == kVoiceState_SilenceWait) return 1;
    meState = kVoiceState_StreamOpenPrepare;
    // The returned length covers the extra header and the gap before the data, so the read offset
    // then points at the first audio byte. The length is kept because a loop needs it to skip the
    // header again.
    sb.uiHeaderLength = ReadExtraHeader(entry, sb.uiReadOffset);
    sb.uiReadOffset += sb.uiHeaderLength;
    VK_LOG("audio", "stream %08X opened: %u channel(s), %u Hz, %u bytes per channel", entry->GetKey(), channels,
           entry->GetSampleRate(), BytesPerChannel(entry));
    return 1;
}

// Starts the read and returns without waiting; PreUpdateStream parses the result. The return value
// is the distance from the entry's start to its audio data. The buffer grows when an entry needs
// more and is otherwise reused.
uint32_t ADVoiceImp::ReadExtraHeader(const ADStreamRecord* entry, uint64_t offset) {
    if (!mpExtraHeader) mpExtraHeader = std::make_unique<ADVoiceExtraHeader>();
    ADVoiceExtraHeader& x = *mpExtraHeader;
    const uint32_t size = entry->GetExtraHeaderSize();
    x.pEntry = entry;
    x.bParsed = false;
    x.uiSize = size;
    x.uiFilePosAfter = offset + size + entry->GetDataStart();
    if (size == 0) return entry->GetDataStart();
    if (x.uiCapacity < size) {
        x.pData = std::make_unique<uint8_t[]>(size);
        x.uiCapacity = size;
    }
    // This bit marks the header read as in flight. While it is set no block read is started and
    // FreeExtraHeader keeps the memory; PreUpdateStream clears it.
    muiFlags |= 0x10000u;
    if (mpStreamBuffers && mpStreamBuffers->pStream) mpStreamBuffers->pStream->ReadAsync(x.pData.get(), size, offset, false);
    return size + entry->GetDataStart();
}

// Returns 1 when the update may go on, 0 while the header is still being read and -1 when the
// entry was refused. A header that is only planned (mbHeaderReadPending) also gives 1, so that the
// block read before it can complete.
int ADVoiceImp::PreUpdateStream() {
    if (!mpExtraHeader || mpExtraHeader->bParsed || mbHeaderReadPending) return 1;
    if (!AwaitStreamOperation()) return 0;
    muiFlags &= ~0x10000u;
    ADVoiceExtraHeader& x = *mpExtraHeader;
    const ADStreamRecord* e = x.pEntry;
    if (x.uiSize) {
        if (const char* why = ADParseStreamExtraHeader(x.pData.get(), x.uiSize, *e, x.aMarkers, x.aHeaders)) {
            RefuseStream(e, why);
            return -1;
        }
    }
    x.bParsed = true;
    // Subtitle text at the end of the header: the voice's previous slot goes, and unless the
    // entry's record names a slot, a free one is taken and given the text.
    if (const uint32_t text = SubtitleSize(e); text && text <= x.uiSize) {
        if (miStringSlot >= 0 && gpAudioMgrPtr) gpAudioMgrPtr->SetStreamingStringInfo(uint32_t(miStringSlot), nullptr, 0, this);
        miStringSlot = -1;
        if (int32_t(e->auiWords[7]) == -1 && gpAudioMgrPtr) {
            miStringSlot = gpAudioMgrPtr->GetStreamingStringFreeIndex(this);
            // If the text is not accepted, the slot just taken is given back at once and the voice
            // carries on without subtitles.
            if (miStringSlot >= 0 &&
                !gpAudioMgrPtr->SetStreamingStringInfo(uint32_t(miStringSlot), x.pData.get() + x.uiSize - text, text, this)) {
                gpAudioMgrPtr->SetStreamingStringInfo(uint32_t(miStringSlot), nullptr, 0, this);
                miStringSlot = -1;
            }
            if (miStringSlot >= 0)
                VK_LOG("audio", "stream %08X: subtitles in streaming string slot %d (%u lines)", e->GetKey(), miStringSlot,
                       gpAudioMgrPtr->GetStreamingSubStringCount(uint32_t(miStringSlot)));
        }
    }
    // A voice that waited for the header moves to its next stage: playing, filling to wait, or
    // filling to play. Any other state, such as the last sample, is left alone.
    if (meState == kVoiceState_PlayingNextHeader) meState = kVoiceState_Playing;
    else if (meState == kVoiceState_StreamOpenPrepare) meState = kVoiceState_StreamFillPrepare;
    else if (meState == kVoiceState_StreamOpenPlay) meState = kVoiceState_StreamFillPlay;
    return 1;
}

void ADVoiceImp::Update_Stream(float dt) { Update_Streaming(dt); }

// Gives the set's string slot back and clears the announced mark, so the record put here next can
// be announced. It must run before a new entry's text is stored for the set, or the old slot would
// stay taken.
void ADVoiceImp::ReleaseSetSubtitles(uint32_t set) {
    ADSubtitleInfos& r = maSetSubtitles[set & 1];
    if (r.hString != kInvalidStringHandle && gpAudioMgrPtr)
        gpAudioMgrPtr->SetStreamingStringInfo(uint32_t(r.hString), nullptr, 0, this);
    r = ADSubtitleInfos();
    mabSetAnnounced[set & 1] = false;
}

// A set's record is announced once until ReleaseSetSubtitles clears its mark, so repeated calls
// are harmless.
void ADVoiceImp::AnnounceSetSubtitles(uint32_t set, bool first) {
    ADSubtitleInfos& r = maSetSubtitles[set & 1];
    // Only the voice's start reports a stream without subtitle text.
    if ((r.hString == kInvalidStringHandle && !first) || mabSetAnnounced[set & 1]) return;
    mabSetAnnounced[set & 1] = true;
    CheckForSubtitle(r);
}

void ADVoiceImp::FreeExtraHeader() {
    if (miStringSlot >= 0 && gpAudioMgrPtr) gpAudioMgrPtr->SetStreamingStringInfo(uint32_t(miStringSlot), nullptr, 0, this);
    miStringSlot = -1;
    // A read into the block still in flight keeps it (the stream is closed first).
    if (mpExtraHeader && !(muiFlags & 0x10000u)) mpExtraHeader.reset();
}

// One update in a fixed order: silence, change of voice set, pitch, play cursor, header, file to
// slots, slots to device, then restart or end. The file step precedes the copy step so that a
// block arriving now can be queued in the same update.
void ADVoiceImp::Update_Streaming(float dt) {
    if (meState == kVoiceState_Finished || meState == kVoiceState_Released || meState == kVoiceState_Idle) return;
    // 1. The silence placeholder.
    if (meState == kVoiceState_SilenceWait) {
        mfSilenceRemaining -= dt;
        if (mfSilenceRemaining > 0.0f) return;
        SwitchSample();
        const ADStreamRecord* next = EntryOf(mCurrent);
        if (!next) {
            Stop();
            return;
        }
        meState = kVoiceState_Idle;
        if (!CreateAndFillBuffer_Streaming(next)) {
            Free(kVoiceState_Finished);
            return;
        }
        // The voice was already running when its silence ended, so it has to start as soon as it
        // is filled instead of stopping in the prepared state to wait for a play call.
        if (meState == kVoiceState_StreamOpenPrepare) meState = kVoiceState_StreamOpenPlay;
        return;
    }
    // 2. The sound thread started the other voice set: the sample before the stream has played
    // (the entry is now current) or the sample after it plays.
    if (muiFrameFlags.load() & kFrame_SetsSwitched) {
        if (muiBufferFlags & (kBuf_ResourceFirst | kBuf_ResourceAfter)) {
            const bool first = (muiBufferFlags & kBuf_ResourceFirst) != 0;
            muiBufferFlags &= uint16_t(~(kBuf_ResourceFirst | kBuf_ResourceAfter));
            if (first) {
                // SwitchSample may mark the voice as being on its last sample; a stream entry
                // still has blocks to read, so the earlier state is put back.
                const ADVoiceState_e before = meState;
                SwitchSample();
                if (EntryOf(mCurrent)) meState = before;
            }
            muiCurrentSet ^= 1;
            AnnounceSetSubtitles(muiCurrentSet, false);
            VK_LOG("audio", "stream voice %p: voice set %u plays the %s", static_cast<void*>(this), unsigned(muiCurrentSet),
                   first ? "stream after the sample" : "sample after the stream");
        }
        // Cleared only after the change has been handled, so that the next update does not toggle
        // the set again.
        ClearFrameFlag(kFrame_SetsSwitched);
    }
    // Pitch of the entry: the voice's offsets over the entry's rate.
    if (UpdatePerceivedFrequency(muiSampleRate) && muiSampleRate) {
        // The factor is relative to the entry's own rate: 24000 Hz wanted from an entry of 32000
        // Hz gives 0.75. Both sets get it, so the pitch holds across a change of set.
        const float ratio = ADVoiceClampRatio(mfFrequency / float(muiSampleRate));
        for (uint32_t s = 0; s < muiSetCount; ++s) {
            for (uint32_t c = 0; c < muiChannels; ++c) {
                if (ADHardwareVoice* h = maSets[s].aChannels[c].pHardware) h->pVoice->SetPitch(ratio);
            }
        }
    }
    // 3.
    UpdatePlayCursor();
    // 4.
    if (meState == kVoiceState_Paused || meState == kVoiceState_Prepared) return;
    const int header = PreUpdateStream();
    if (header <= 0) return;
    // The start of an incoming stream can be chosen only once its markers are parsed, and it must
    // be chosen before the file step below asks for the first block, as it moves the read offset.
    if ((muiFlags & kFlag_MultiStream) && IsWaitingForSwitch() && !mbSwitchStartApplied) PreUpdateCompletedMultiStreams();
    if (meState == kVoiceState_StreamFillPrepare || meState == kVoiceState_StreamFillPlay) {
        // Behind a leading sample the entry's first block sits in buffer 1 of its set, otherwise
        // in buffer 0. The voice is ready with both buffers queued, or with one if the entry has
        // nothing more to read.
        const uint32_t q = StreamQueueSet(), b0 = (muiBufferFlags & kBuf_ResourceFirst) ? 1 : 0;
        const bool first = GetBufferStatus(q, 0, b0) == platform::kWaveBuffer_Queued;
        const bool second = GetBufferStatus(q, 0, b0 ^ 1) == platform::kWaveBuffer_Queued;
        if (first && (second || (mpStreamBuffers && mpStreamBuffers->iRemaining == 0))) {
            if (meState == kVoiceState_StreamFillPrepare) meState = kVoiceState_Prepared;
            else Play();
        }
    }
    Update_StreamFileBuffer();
    Update_StreamReadBuffer();
    // A playing voice whose data came late ran dry and stopped: it resumes once data is queued
    // (and a voice whose whole entry was read before it started plays now).
    if (meState == kVoiceState_Playing || meState == kVoiceState_PlayingNextHeader || meState == kVoiceState_LastSample) {
        const uint32_t set = muiSetCount == 2 ? muiCurrentSet : 0;
        for (uint32_t c = 0; c < muiChannels && !(muiBufferFlags & kBuf_ResourceFirst); ++c) {
            ADHardwareVoice* h = maSets[set].aChannels[c].pHardware;
            if (h && !h->pVoice->IsPlaying() &&
                (GetBufferStatus(set, c, 0) == platform::kWaveBuffer_Queued || GetBufferStatus(set, c, 1) == platform::kWaveBuffer_Queued))
                h->pVoice->SetState(platform::SoundVoiceState::kPlay);
        }
    }
    if (meState == kVoiceState_LastSample && mpStreamBuffers) {
        ADVoiceStreamBuffers& sb = *mpStreamBuffers;
        const bool slotsEmpty = !(sb.aSlots[0].uiFlags | sb.aSlots[1].uiFlags | sb.aSlots[2].uiFlags);
        const uint32_t set = muiSetCount == 2 ? muiCurrentSet : 0;
        // The voice may stop only when no data is left at any stage: no filled slot, nothing to
        // read, no read in flight, no sample to follow and both buffers played on all channels.
        // Leaving one of these out would cut off the end of the sound.
        if (slotsEmpty && sb.iRemaining == 0 && !(muiBufferFlags & (kBuf_ReadInFlight | kBuf_ResourceAfter)) &&
            BufferFreeOnAllChannels(set, 0) && BufferFreeOnAllChannels(set, 1)) {
            VK_LOG("audio", "stream voice %p played out", static_cast<void*>(this));
            Stop();
        }
    }
}

// Keeps at most one file operation running and fills the three slots in turn. It first finishes
// the old read, then starts a waiting header read or the next block, and on the last block of an
// entry prepares what follows.
void ADVoiceImp::Update_StreamFileBuffer() {
    if (!mpStreamBuffers || !mpStreamBuffers->pStream) return;
    ADVoiceStreamBuffers& sb = *mpStreamBuffers;
    // 1. A read in flight completes.
    if (muiBufferFlags & kBuf_ReadInFlight) {
        if (!AwaitStreamOperation()) return;
        ADStreamSlot& slot = sb.aSlots[sb.uiCurrentSlot];
        slot.uiBytes = sb.uiInFlight;
        slot.uiFlags |= ADStreamSlot::kFlag_Filled;
        // A failed block ends the chain but not the sound at once: slots already filled and
        // buffers already queued play out under the last-sample state.
        if (sb.pStream->GetLastError() != kSTIOError_None || sb.pStream->Fail()) {
            VK_LOG("audio", "stream voice %p: a block could not be read; the stream stops", static_cast<void*>(this));
            slot.uiFlags = 0;
            sb.iRemaining = 0;
            muiBufferFlags &= uint16_t(~kBuf_ReadInFlight);
            mNext = SamplePtr();
            meState = kVoiceState_LastSample;
            return;
        }
        // The flag was set when this read was started as the entry's last. By now iRemaining may
        // already count the next entry's bytes, so it cannot tell where the old one ended.
        if (muiBufferFlags & kBuf_EndOfData) {
            muiBufferFlags &= uint16_t(~kBuf_EndOfData);
            if (!(muiBufferFlags & kBuf_ResourceFirst)) slot.uiFlags |= ADStreamSlot::kFlag_LastBlock;
        }
        ++sb.uiBlocksRead;
        VK_LOG("audio", "block %u read: %u bytes per channel%s", sb.uiBlocksRead, slot.uiBytes / muiChannels,
               (slot.uiFlags & ADStreamSlot::kFlag_LastBlock) ? " (last of the entry)" : "");
        sb.uiCurrentSlot = uint8_t((sb.uiCurrentSlot + 1) % 3);
        muiBufferFlags &= uint16_t(~kBuf_ReadInFlight);
    }
    // The next entry's header is read once no block read is in flight, and no block is read
    // while it is.
    if (mbHeaderReadPending) {
        mbHeaderReadPending = false;
        sb.uiHeaderLength = ReadExtraHeader(mpReadEntry, sb.uiReadOffset);
        sb.uiReadOffset += sb.uiHeaderLength;
        return;
    }
    if (muiFlags & 0x10000u) return;
    // 2.
    if (sb.iRemaining == 0 && (meState == kVoiceState_LastSample || SPIsSilence(mCurrent))) return;
    // The slot still holds a block that has not been copied to the device buffer; reading now
    // would overwrite it.
    if (sb.aSlots[sb.uiCurrentSlot].uiFlags & ADStreamSlot::kFlag_Filled) return;
    if ((muiBufferFlags & kBuf_EndOfData) &&
        ((sb.aSlots[(sb.uiCurrentSlot + 1) % 3].uiFlags & ADStreamSlot::kFlag_Filled) || sb.uiSlotSize >= uint32_t(sb.iRemaining)))
        return;
    // 3.
    if (sb.iRemaining > 0) {
        // A stereo entry of 20000 bytes is read as 8192, 8192 and 3616. The count and the offset
        // move on when the read starts, not when it completes.
        const uint32_t n = std::min<uint32_t>(sb.uiSlotSize, uint32_t(sb.iRemaining));
        ADStreamSlot& slot = sb.aSlots[sb.uiCurrentSlot];
        sb.pStream->ReadAsync(sb.pRead.get() + slot.uiOffset, n, sb.uiReadOffset, false);
        sb.iRemaining -= int32_t(n);
        sb.uiReadOffset += n;
        sb.uiInFlight = uint16_t(n);
        muiBufferFlags |= kBuf_ReadInFlight;
    }
    // 4. The entry's data is all read. A multi-stream voice loops its stream: the same entry
    // again from the start of its data (its header is kept).
    if (sb.iRemaining == 0 && (muiFlags & kFlag_MultiStream) && mpReadEntry && !(muiBufferFlags & kBuf_EndOfData)) {
        // Set right behind the read just started, so the block in flight becomes the last of this
        // pass, while the count and offset below already belong to the next one.
        muiBufferFlags |= kBuf_EndOfData;
        sb.iRemaining = int32_t(BytesPerChannel(mpReadEntry) * Channels(mpReadEntry));
        // The stored header length skips straight to the audio data. The parsed header and its
        // markers stay valid because the entry is the same.
        sb.uiReadOffset = mpReadEntry->GetOffset() + sb.uiHeaderLength;
        for (uint32_t& p : mauiPendingLengths) {
            if (p == 0) {
                p = mpReadEntry->GetFrameCount();
                break;
            }
        }
        VK_LOG("audio", "stream %08X loops", mpReadEntry->GetKey());
        return;
    }
    // 4. The entry's data is all read: the next sample of the chain follows.
    if (sb.iRemaining == 0 && meState != kVoiceState_Prepared && !(muiBufferFlags & kBuf_EndOfData)) {
        muiBufferFlags |= kBuf_EndOfData;
        const ADVoiceState_e before = meState;
        SwitchSample();
        // One voice set: the switch marks the last sample as soon as nothing follows it, but a
        // stream entry still has all its data to read.
        if (EntryOf(mCurrent)) meState = before;
        const ADStreamRecord* next = EntryOf(mCurrent);
        if (SPIsResource(mCurrent)) {
            const RZAudioSample* after = SPResource(mCurrent);
            if (muiSetCount == 2 && (after->GetChannelCount() == 2 ? 2u : 1u) == muiChannels) {
                // Queued on the other set behind the entry's last block.
                muiBufferFlags |= kBuf_ResourceAfter;
            } else {
                VK_LOG("audio", "stream voice %p: the sample after the stream has other channels; it is not played",
                       static_cast<void*>(this));
                DropRef(mCurrent);
            }
            meState = kVoiceState_LastSample;
        } else if (next) {
            // The record is checked before use, and channels and rate must match because the slot
            // size, device buffer and platform voices were set up for the playing entry. On a
            // mismatch the blocks already read still play.
            const char* why = ADCheckStreamEntry(*next, sb.pStream->GetSize());
            if (!why && (Channels(next) != muiChannels || next->GetSampleRate() != muiSampleRate))
                why = "channels or rate differ from the playing stream";
            if (why) {
                VK_LOG("audio", "stream %08X cannot follow: %s; the chain ends", next->GetKey(), why);
                mCurrent = SamplePtr();
                meState = kVoiceState_LastSample;
                return;
            }
            sb.iRemaining = int32_t(BytesPerChannel(next) * Channels(next));
            // The offset points at the entry's header for now; the header length is added once
            // that read is started.
            sb.uiReadOffset = next->GetOffset();
            sb.uiDataSize = next->GetSize();
            mpReadEntry = next;
            // (Not yet playing, the voice keeps its state; the header is read all the same.)
            if (meState == kVoiceState_Playing || meState == kVoiceState_PlayingNextHeader)
                meState = kVoiceState_PlayingNextHeader;
            // Marking the header as unparsed keeps the new entry's first block out of the device
            // buffer until its own coefficients are there.
            mpExtraHeader->bParsed = false;
            mbHeaderReadPending = true;
            VK_LOG("audio", "stream %08X chained", next->GetKey());
        }
    }
}

// Moves at most one block per call from the read slots to the half whose wave buffer is free, and
// queues it. Slots are taken in the order they were read and halves in turn, which keeps the
// blocks in file order.
void ADVoiceImp::Update_StreamReadBuffer() {
    if (!mpStreamBuffers) return;
    ADVoiceStreamBuffers& sb = *mpStreamBuffers;
    const uint32_t b = muiWaveIndex & 1, q = StreamQueueSet();
    // The platform voices read straight from the half, so it must not be overwritten until its
    // wave buffer is free on all channels.
    if (!BufferFreeOnAllChannels(q, b)) return;
    sb.auiHalfInUse[b] = 0;  // its wave buffer has played: the half is free again
    ADStreamSlot& slot = sb.aSlots[sb.uiCopySlot];
    if (!(slot.uiFlags & ADStreamSlot::kFlag_Filled)) return;
    // A new entry's first block waits for its header.
    if ((muiBufferFlags & kBuf_NewData) && (!mpExtraHeader || !mpExtraHeader->bParsed)) return;
    sb.auiHalfInUse[b] = 1;
    uint8_t* half = sb.pDevice.get() + size_t(b) * sb.uiSlotSize;
    std::memcpy(half, sb.pRead.get() + slot.uiOffset, slot.uiBytes);
    const uint32_t bytes = slot.uiBytes;
    const bool last = (slot.uiFlags & ADStreamSlot::kFlag_LastBlock) != 0;
    slot.uiFlags = 0;
    slot.uiBytes = 0;
    sb.uiCopySlot = uint8_t((sb.uiCopySlot + 1) % 3);
    bool restart = false;
    if (muiBufferFlags & kBuf_NewData) {
        muiBufferFlags &= uint16_t(~(kBuf_NewData | kBuf_LastBlockQueued));
        for (uint32_t c = 0; c < 2; ++c) sb.aHeaders[c] = mpExtraHeader->aHeaders[c];
        // Counting starts at the entry's first queued sample, which is not 0 when a stream switch
        // begins inside the entry; otherwise the trim of the last block would come too late.
        sb.uiEntrySamplesQueued = sb.uiEntryStartSample;
        sb.uiEntryLength = mpExtraHeader->pEntry ? mpExtraHeader->pEntry->GetFrameCount() : 0;
        restart = true;
    }
    if (muiBufferFlags & kBuf_Subtitles) {
        // The entry's subtitle record goes with the set its first block is queued on.
        ReleaseSetSubtitles(q);
        if (miStringSlot >= 0 && mpExtraHeader && mpExtraHeader->pEntry) {
            const ADStreamRecord* e = mpExtraHeader->pEntry;
            ADSubtitleInfos& r = maSetSubtitles[q];
            r.uiUnused = SubtitleSize(e);
            r.hString = StringHandle(miStringSlot);
            r.uiFlags = e->auiWords[8];
            std::memcpy(&r.fDuration, &e->auiWords[9], 4);
            // The slot now belongs to the set's record and is given back by ReleaseSetSubtitles.
            // Clearing it here keeps FreeExtraHeader from releasing it while the text is in use.
            miStringSlot = -1;
            VK_LOG("audio", "stream %08X: subtitles (slot %d, id %u, %.2f s) with its first block", e->GetKey(),
                   int(r.hString), r.uiFlags, double(r.fDuration));
        }
        muiBufferFlags &= uint16_t(~kBuf_Subtitles);
    }
    // The audio hardware reads memory, not the processor's cache, so the copied block has to be
    // written out before its wave buffer is queued.
    platform::SoundFlushDataCache(half, bytes);
    // The channels follow each other within a block: in a full stereo block the right channel
    // starts at byte 4096. A last block of 3616 bytes gives 1808 each.
    const uint32_t perChannel = bytes / muiChannels;
    uint32_t samples = platform::SoundGetSampleLength(perChannel, platform::SoundSampleFormat::kDspAdpcm, 1);
    // The entry's last block holds no more than the entry's length.
    const uint32_t left = sb.uiEntryLength > sb.uiEntrySamplesQueued ? sb.uiEntryLength - sb.uiEntrySamplesQueued : 0;
    // Trims the padding of the last block. With an entry of 10000 samples the first block gives
    // 7168 and the second, which could also hold 7168, is cut to 2832.
    if (samples > left) samples = left;
    sb.uiEntrySamplesQueued += samples;
    for (uint32_t c = 0; c < muiChannels; ++c) {
        ChannelVoiceInfos& ch = maSets[q].aChannels[c];
        if (!ch.pHardware) continue;
        BufferInfos& w = ch.aBuffers[b];
        platform::SoundInitializeWaveBuffer(&w.wave);
        w.wave.data = half + c * perChannel;
        w.wave.sampleLength = samples;
        w.wave.loop = false;
        if (restart) {
            const ADDspAdpcmHeader& h = sb.aHeaders[c];
            // Only an entry's first block gets a start context and coefficients; the later ones
            // are queued without them. The context lives in the channel's buffer record because
            // the wave buffer keeps a pointer to it.
            w.context = {h.uiPredScale, h.iHist1, h.iHist2};
            // Started inside the entry (a switch): the block's first frame header and the
            // history the data before it decodes to.
            if (sb.uiEntryStartSample)
                w.context = {uint16_t(half[c * perChannel]), sb.aiStartHist[c][0], sb.aiStartHist[c][1]};
            w.wave.adpcmContext = &w.context;
            platform::SoundAdpcmParam p;
            for (int i = 0; i < 16; ++i) p.coefs[i] = h.aiCoefs[i];
            ch.pHardware->pVoice->SetAdpcmParam(p);
            ch.pHardware->pVoice->SetSampleRate(muiSampleRate);
        }
        if (samples) ch.pHardware->pVoice->AppendWaveBuffer(&w.wave);
    }
    // The start inside the entry applies to one block only. When the stream loops, the next first
    // block has to use the header's own context and the full length.
    sb.uiEntryStartSample = 0;
    ClearFrameFlag(kFrame_StreamBufferDone);
    muiWaveIndex ^= 1;
    // The next block opens a new entry or a new pass, so the decoder setup is repeated with it.
    // For a loop the header is still parsed and the block need not wait.
    if (last) muiBufferFlags |= kBuf_NewData | kBuf_LastBlockQueued | kBuf_Subtitles;
    // The sample after the stream: on the other set's other buffer, started by the sound thread
    // where the entry's last block ends.
    if (last && (muiBufferFlags & kBuf_ResourceAfter) && meState == kVoiceState_LastSample) {
        if (const RZAudioSample* after = SPResource(mCurrent)) SubmitBuffer(q ^ 1u, muiWaveIndex & 1, after, false);
    }
}

// ---- multi-streams ----

void ADVoiceImp::Update_MultiStreams(float dt) {
    // The switch comes first because the end of a fade-out finishes the voice, and then no more
    // data should be read or queued for it.
    UpdateStreamSwitch(dt);
    if (meState == kVoiceState_Finished || meState == kVoiceState_Released) return;
    Update_Streaming(dt);
}

// The count is limited to the markers actually stored. Without a header the answer is 0, the start
// of the stream.
uint32_t ADVoiceImp::FindBestSwitchMarkerPos(uint32_t count, uint32_t, uint32_t limit, uint32_t target) const {
    if (!mpExtraHeader) return 0;
    const std::vector<uint32_t>& m = mpExtraHeader->aMarkers;
    return ADFindBestSwitchMarkerPos(m.data(), std::min<uint32_t>(count, uint32_t(m.size())), limit, target);
}

// Drives both sides of a switch. A changed index first yields the earliest switch position and a
// pending entry; nothing fades until ArmStreamSwitch sets the armed flag. From then on each voice
// steps its own fade.
void ADVoiceImp::UpdateStreamSwitch(float dt) {
    if (!mpMultiStream || !mpExtraHeader || SPIsNull(mCurrent) || SPIsSilence(mCurrent)) return;
    ADVoiceMultiStreamState& st = *mpMultiStream;
    const bool fading = (muiFlags & (kFlag_SwitchFadeOut | kFlag_SwitchFadeIn)) != 0;
    const bool readingHeader = meState == kVoiceState_StreamOpenPrepare || meState == kVoiceState_StreamOpenPlay ||
                               meState == kVoiceState_PlayingNextHeader;
    // While a header is being read its markers are not available, so no switch is begun; a fade
    // already armed goes on.
    if (readingHeader && !((muiFlags & kFlag_SwitchArmed) && fading)) return;
    const ADStreamRecord* e = st.pCurrent;
    if (e && (muiStreamIndex != st.uiCurrentIndex || muiStreamIndex != st.uiRequestedIndex) &&
        !(muiFlags & kFlag_SwitchPositioned)) {
        if (!fading) {
            // The earliest switch: 1.5 s ahead of the play position, on an 8 KB boundary of
            // the stream data (all channels), wrapped at the stream's end.
            const uint32_t channels = Channels(e), rate = e->GetSampleRate(), length = e->GetFrameCount();
            const uint64_t total = uint64_t(BytesPerChannel(e)) * channels;
            const uint64_t ahead = (uint64_t(GetStreamPosition()) + uint64_t(rate) * 3 / 2) % std::max<uint32_t>(length, 1);
            uint64_t bytes = uint64_t(channels) * ADStreamBytesOfSample(uint32_t(ahead));
            // At 32000 Hz in stereo, position 100000 plus 1.5 s is sample 148000, or 169144 bytes.
            // Rounded up to 21 grains that is 172032, so the earliest switch is at sample 150528.
            bytes = (bytes + kSwitchGrain - 1) / kSwitchGrain * kSwitchGrain;
            if (bytes >= total) bytes = 0;
            st.uiSwitchPos = ADStreamSampleOfBytes(uint32_t(bytes / channels));
        }
        ProcessStreamSwitch(dt);
    }
    if (st.pPending && (muiFlags & kFlag_SwitchArmed)) {
        const bool out = (muiFlags & kFlag_SwitchFadeOut) != 0;
        if (ADVoiceBC::UpdateStreamSwitch(dt)) {
            VK_LOG("audio", "stream switch: fade-%s done at %.3f s", out ? "out" : "in",
                   double(GetStreamPosition()) / double(std::max<uint32_t>(muiSampleRate, 1)));
            muiFlags &= ~(kFlag_SwitchFadeOut | kFlag_SwitchFadeIn | kFlag_SwitchArmed);
            // After a fade-out this voice has nothing left to play. After a fade-in the flags are
            // merely cleared and the voice plays on as the current stream.
            if (out) Finish(kVoiceState_Finished);
        }
    }
}

// Works in two steps over several updates: it first picks the pending entry and marks the
// fade-out, and once the switch is armed it computes the times to both fades and takes over the
// new index. It returns 1 only for the second step.
int ADVoiceImp::ProcessStreamSwitch(float) {
    ADVoiceMultiStreamState& st = *mpMultiStream;
    const ADMultiStreamsData* g = CurrentGroup();
    const ADStreamRecord* e = st.pCurrent;
    const bool ok = e && e->GetUsable() > 0 && (muiPlayed > 0 || st.pPending) && mpExtraHeader && mpExtraHeader->bParsed &&
                    !mpExtraHeader->aMarkers.empty() && g && muiStreamIndex < g->uiCount;
    // A request that cannot be met is dropped by putting the old index back; otherwise it would be
    // tried again at every update.
    if (!ok) {
        muiStreamIndex = st.uiCurrentIndex;
        return 0;
    }
    if (!(muiFlags & (kFlag_SwitchFadeOut | kFlag_SwitchFadeIn))) {
        st.pPending = FindStreamEntry(g->puiKeys[muiStreamIndex]);
        // The two voices fade around one marker given in samples, so that number must mean the
        // same time in both streams. This is why the rates have to agree.
        if (!st.pPending || Channels(st.pPending) != Channels(e) || st.pPending->GetSampleRate() != e->GetSampleRate()) {
            VK_LOG("audio", "multi-stream %08X: stream %u cannot be switched to", g->uiKey, muiStreamIndex);
            st.pPending = nullptr;
            muiStreamIndex = st.uiCurrentIndex;
            return 0;
        }
        muiFlags |= kFlag_SwitchFadeOut;
        st.uiRequestedIndex = muiStreamIndex;
        VK_LOG("audio", "stream switch %u -> %u asked: earliest at sample %u", st.uiCurrentIndex, muiStreamIndex, st.uiSwitchPos);
    }
    if (!(muiFlags & kFlag_SwitchArmed)) return 0;
    const float rate = float(std::max<uint32_t>(e->GetSampleRate(), 1));
    const float length = float(e->GetFrameCount()) / rate, played = float(GetStreamPosition()) / rate;
    st.fFadeOutLeft = float(st.uiMarkerPos) / rate - st.fFadeOut * 0.5f - played;
    // A fade start already passed is reached on the next pass: with marker 2 s, fade 1 s, position
    // 50 s and length 60 s, the wait is -48.5 + 60 = 11.5 s.
    if (st.fFadeOutLeft < 0.0f) st.fFadeOutLeft += length;
    st.fFadeInLeft = float(st.uiMarkerPos) / rate - st.fFadeIn * 0.5f - played;
    if (st.fFadeInLeft < 0.0f) st.fFadeInLeft += length;
    st.uiCurrentIndex = st.uiRequestedIndex;
    // Keeps UpdateStreamSwitch from starting a further switch until the fade has ended, even if
    // the index changes meanwhile.
    muiFlags |= kFlag_SwitchPositioned;
    return 1;
}

// Runs on the incoming voice after its header is parsed and before its first block is read. It
// chooses the marker both voices fade around and moves the read start ahead of it. The call can
// hold the thread, since it waits for the reads that rebuild the decoder history.
void ADVoiceImp::PreUpdateCompletedMultiStreams() {
    // Set before the tests below, so this runs once per switch even if it leaves early. A second
    // run would add the start to the read offset again.
    mbSwitchStartApplied = true;
    if (!mpMultiStream || !mpStreamBuffers || !mpMultiStream->pCurrent) return;
    ADVoiceMultiStreamState& st = *mpMultiStream;
    ADVoiceStreamBuffers& sb = *mpStreamBuffers;
    const ADStreamRecord* e = st.pCurrent;
    const uint32_t channels = Channels(e), rate = e->GetSampleRate(), length = std::max<uint32_t>(e->GetFrameCount(), 1);
    const uint64_t total = uint64_t(BytesPerChannel(e)) * channels;
    // Half the longer fade plus 0.4 s, so that the new stream is running before its fade begins:
    // at 32000 Hz with fades of 1 s and 2 s this is 32000 + 12800 = 44800 samples.
    const uint32_t lead =
        uint32_t(float(rate) * std::max(st.fFadeIn, st.fFadeOut) * 0.5f + float(rate) * 0.4f) % length;
    // The marker after the earliest switch plus the lead, on an 8 KB boundary.
    uint64_t bytes = uint64_t(channels) * ADStreamBytesOfSample(uint32_t((uint64_t(st.uiSwitchPos) + lead) % length));
    bytes = (bytes + kSwitchGrain - 1) / kSwitchGrain * kSwitchGrain;
    if (bytes >= total) bytes = 0;
    const uint32_t target = ADStreamSampleOfBytes(uint32_t(bytes / channels));
    const uint32_t marker = FindBestSwitchMarkerPos(uint32_t(mpExtraHeader ? mpExtraHeader->aMarkers.size() : 0), rate, length, target);
    // Reading starts the lead before the marker, rounded down to an 8 KB boundary.
    const uint32_t start = marker >= lead ? marker - lead : marker + length - lead;
    uint64_t startBytes = uint64_t(channels) * ADStreamBytesOfSample(start) / kSwitchGrain * kSwitchGrain;
    if (startBytes >= uint64_t(sb.iRemaining)) startBytes = 0;
    // The ADPCM history at the start: the channels' data before it decoded once (whole blocks),
    // so that the new stream continues exactly as decoded from its beginning.
    if (mpExtraHeader) {
        // The header's history is right for a start at the first sample, and it is also the state
        // from which the decoding below sets out.
        for (uint32_t c = 0; c < channels; ++c) {
            sb.aiStartHist[c][0] = mpExtraHeader->aHeaders[c].iHist1;
            sb.aiStartHist[c][1] = mpExtraHeader->aHeaders[c].iHist2;
        }
    }
    if (startBytes && sb.pStream && mpExtraHeader) {
        const uint32_t block = sb.uiSlotSize, chunk = block * 16;
        std::vector<uint8_t> buf(chunk);
        int16_t scratch[ADVoiceStreamBuffers::kBlockBytes / 8 * 14];
        // The start lies on a grain, which is a whole number of slots in mono and stereo, so the
        // data splits into full blocks with no rest. Sixteen of them are read at a time to save
        // file operations.
        for (uint64_t off = 0; off < startBytes; off += chunk) {
            const uint32_t n = uint32_t(std::min<uint64_t>(chunk, startBytes - off));
            // uiReadOffset still points at the start of the audio data here; it must not be
            // advanced before this loop is done.
            sb.pStream->ReadAsync(buf.data(), n, sb.uiReadOffset + off, false);
            while (!sb.pStream->IsOperationCompleted()) std::this_thread::yield();
            if (sb.pStream->GetLastError() != kSTIOError_None || sb.pStream->Fail()) {
                VK_LOG("audio", "stream switch: the data before the start could not be read; its history is guessed");
                break;
            }
            for (uint32_t at = 0; at + block <= n; at += block) {
                for (uint32_t c = 0; c < channels; ++c)
                    ADDecodeDspAdpcm(buf.data() + at + c * ADVoiceStreamBuffers::kBlockBytes, ADVoiceStreamBuffers::kBlockBytes,
                                     ADVoiceStreamBuffers::kBlockBytes / 8 * 14, mpExtraHeader->aHeaders[c].aiCoefs,
                                     sb.aiStartHist[c][0], sb.aiStartHist[c][1], scratch);
            }
        }
    }
    st.uiMarkerPos = marker;
    st.uiSwitchPos = ADStreamSampleOfBytes(uint32_t(startBytes / channels));
    muiStart = 0;
    // The counters start at the chosen sample and not at 0, so the position can be compared
    // directly with the marker.
    muiPlayed = st.uiSwitchPos;
    miPlayedInCurrent = int32_t(st.uiSwitchPos);
    sb.uiReadOffset += startBytes;
    sb.iRemaining -= int32_t(startBytes);
    // Makes the first block use the rebuilt history and the frame header found in the data, and
    // shortens the length still to be queued.
    sb.uiEntryStartSample = st.uiSwitchPos;
    VK_LOG("audio", "stream switch to %u: marker at sample %u, reading from sample %u", st.uiCurrentIndex, marker,
           st.uiSwitchPos);
}

// Called on the new voice with the playing one as argument. The copied state brings the fade
// lengths and the earliest switch position along, and its pending entry becomes current here.
// pPending stays set on purpose of the fade-in, which is stepped only while it is.
void ADVoice::BeginIncomingStreamSwitch(const ADVoice& from) {
    if (!from.mpMultiStream || !from.mpMultiStream->pPending) return;
    mpMultiStream = std::make_unique<ADVoiceMultiStreamState>(*from.mpMultiStream);
    ADVoiceMultiStreamState& st = *mpMultiStream;
    st.uiCurrentIndex = st.uiRequestedIndex;
    st.pCurrent = st.pPending;
    muiStreamIndex = st.uiCurrentIndex;
    muiFlags = (muiFlags & ~(kFlag_SwitchFadeOut | kFlag_SwitchArmed | kFlag_SwitchPositioned)) | kFlag_SwitchFadeIn;
    // The voice starts silent, so nothing of the lead before the marker is heard ahead of the
    // fade-in.
    mfStreamFade = 0.0f;
    ++miVolumeCounter;
    // The group must be in place before the buffers are created, as setting up a multi-stream
    // voice reads it from mCurrent.
    mCurrent = from.mCurrent;
    mbSwitchStartApplied = false;
    if (!CreateAndFillBuffer(mCurrent)) return;
    VK_LOG("audio", "stream switch: a voice prepares stream %u", st.uiCurrentIndex);
}

// Called on the outgoing voice once the incoming one has chosen its marker. Copying that marker
// makes both fades cross at the same sample; arming earlier would copy a stale position. The
// incoming voice is started last, when both flags are set.
void ADVoice::ArmStreamSwitch(ADVoice& incoming) {
    if (!mpMultiStream || !incoming.mpMultiStream) return;
    mpMultiStream->uiMarkerPos = incoming.mpMultiStream->uiMarkerPos;
    muiFlags |= kFlag_SwitchArmed;
    incoming.muiFlags |= kFlag_SwitchArmed;
    VK_LOG("audio", "stream switch armed at sample %u: marker %u, fades %.2f s out, %.2f s in", GetStreamPosition(),
           mpMultiStream->uiMarkerPos, double(mpMultiStream->fFadeOut), double(mpMultiStream->fFadeIn));
    incoming.PlayPrepared();
}

// Possible only until the switch is armed, since after that the other voice is already playing
// towards the marker. Putting muiStreamIndex back as well keeps the next update from asking for
// the same switch again.
void ADVoice::CancelStreamSwitch() {
    if (!mpMultiStream || (muiFlags & kFlag_SwitchArmed)) return;
    mpMultiStream->pPending = nullptr;
    mpMultiStream->uiRequestedIndex = mpMultiStream->uiCurrentIndex;
    muiStreamIndex = mpMultiStream->uiCurrentIndex;
    muiFlags &= ~(kFlag_SwitchFadeOut | kFlag_SwitchPositioned);
    VK_LOG("audio", "stream switch given up: stream %u plays on", mpMultiStream->uiCurrentIndex);
}

void ADVoice::ForceUpdateMultiStreamSwitch() {
    Lock();
    // A time step of zero is enough, because the fade follows from the play position and not from
    // summed steps. The lock is held around the call as it changes the voice's flags and fade
    // state.
    UpdateStreamSwitch(0.0f);
    Unlock();
}
