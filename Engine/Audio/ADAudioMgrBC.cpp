// Audio manager portable operations: cue table, registries, volumes, streams table and
// streamed subtitles.
#include "Engine/Audio/ADAudioMgrBC.h"

#include <algorithm>
#include <cstring>

#include "Engine/Audio/RZAudioRPC.h"
#include "Platform/Os/Clock.h"
#include "Platform/Os/Log.h"

namespace {
// Keeps the manager's lookup tables and its streaming data. Cues, variables and presets sit in
// hash buckets chained through their own links, with the key's remainder choosing the bucket. The
// streams table is parsed once on a separate thread, and two flags tell the others how far it is:
// Parsed means the attempt is over, Success means the table can be searched. Subtitle blocks are
// stored per slot in the language chosen with the help of that table, so storing one may have to
// wait for the parse.
uint32_t SlotLE32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
}  // namespace

// Runs on the parsing thread. OnStreamsParsed comes after the flag, so code called from it can
// already use the table without waiting.
int ADStreamDatThread::MainThreadEntryFn() {
    const int r = mpOwner->ParseStreamsDat();
    // Waiters are released whatever the parse did.
    mpOwner->SetStreamingFlags(ADAudioMgrBC::kStreaming_Parsed);
    mpOwner->OnStreamsParsed();
    return r;
}

ADAudioMgrBC::ADAudioMgrBC() : mParseThread(this) {
    for (ADCue*& b : mapCueBuckets) b = nullptr;
    for (RPCVariable*& b : mapRPCBuckets) b = nullptr;
    for (CuePreset*& b : mapPresetBuckets) b = nullptr;
    for (ADListener& l : maListeners) l.mMatrix.SetIdentity();
    mCuesTo3D.reserve(k3DArrayReserve);
}

ADAudioMgrBC::~ADAudioMgrBC() {
    // The thread works on this object, so it must have ended before the tables are taken apart.
    // Cues aren't deleted here; Terminate does that.
    if (muiParseStarted.load(std::memory_order_acquire)) mParseThread.JoinThread();
    for (RPCVariable*& b : mapRPCBuckets) {
        while (b) {
            RPCVariable* n = b->pNext;
            delete b;
            b = n;
        }
    }
    for (CuePreset*& b : mapPresetBuckets) {
        while (b) {
            CuePreset* n = b->pNext;
            delete b;
            b = n;
        }
    }
}

// Modes 6 and 8 count one channel less, 5 and 7. Other modes are returned as they are, so 2 gives
// 2.
uint32_t ADAudioMgrBC::GetSpeakerChannelCount() const {
    return muiOutputMode == 6 ? 5 : muiOutputMode == 8 ? 7 : muiOutputMode;
}

void ADAudioMgrBC::SetMasterVolume(float v) {
    mfMasterVolume = v;
    // Rises on every set, even to the same value, so code that remembers an older count can tell
    // that a volume was set since. Pitch has a separate counter.
    ++muiVolumeCounter;
}
void ADAudioMgrBC::SetSoundTrackVolume(float v) {
    mfSoundTrackVolume = v;
    ++muiVolumeCounter;
}
void ADAudioMgrBC::SetSFXVolume(float v) {
    mfSFXVolume = v;
    ++muiVolumeCounter;
}
void ADAudioMgrBC::SetMasterPitch(float p) {
    mfMasterPitch = p;
    ++muiPitchCounter;
}
void ADAudioMgrBC::SetSoundTrackPitch(float p) {
    mfSoundTrackPitch = p;
    ++muiPitchCounter;
}
void ADAudioMgrBC::SetSFXPitch(float p) {
    mfSFXPitch = p;
    ++muiPitchCounter;
}

ADCue* ADAudioMgrBC::GetCueGlobal(AudioHandle handle) const {
    for (ADCue* c = mapCueBuckets[handle % kCueBuckets]; c; c = c->mpNextInTable) {
        if (c->GetHandle() == handle) return c;
    }
    return nullptr;
}

// Doesn't look for an existing entry with the same handle. The new cue goes to the front of its
// bucket, so a walk that has already passed that point won't meet it.
void ADAudioMgrBC::AddToGlobalList(ADCue* cue) {
    ADCue*& head = mapCueBuckets[cue->GetHandle() % kCueBuckets];
    cue->mpNextInTable = head;
    head = cue;
    ++muiCueCount;
}

// Only unlinks; deleting the cue is up to the caller. The walk goes on after a match, so it would
// remove further entries with the same handle too.
void ADAudioMgrBC::RemoveFromGlobalList(AudioHandle handle) {
    ADCue** link = &mapCueBuckets[handle % kCueBuckets];
    while (*link) {
        if ((*link)->GetHandle() == handle) {
            ADCue* gone = *link;
            *link = gone->mpNextInTable;
            gone->mpNextInTable = nullptr;
            --muiCueCount;
        } else {
            link = &(*link)->mpNextInTable;
        }
    }
}

// Null starts the walk, and null is returned at its end. The given cue must still be in the table:
// its link leads to the next in the bucket, and after the last one its handle tells where to go
// on. From the end of bucket 3 the search continues at bucket 4.
ADCue* ADAudioMgrBC::GetNext(ADCue* cue) const {
    uint32_t bucket = 0;
    if (cue) {
        if (cue->mpNextInTable) return cue->mpNextInTable;
        bucket = cue->GetHandle() % kCueBuckets + 1;
    }
    for (; bucket < kCueBuckets; ++bucket) {
        if (mapCueBuckets[bucket]) return mapCueBuckets[bucket];
    }
    return nullptr;
}

void ADAudioMgrBC::AddCueToList(ADCue* cue) {
    // Grows by a fixed step instead of the vector's own, usually larger, growth.
    if (mCuesTo3D.size() == mCuesTo3D.capacity()) mCuesTo3D.reserve(mCuesTo3D.capacity() + k3DArrayGrowth);
    mCuesTo3D.push_back(cue);
}

void ADAudioMgrBC::Empty3DArray() {
    mCuesTo3D.clear();
    if (mCuesTo3D.capacity() != k3DArrayReserve) {
        // clear() keeps the capacity, so after a frame with many cues the large buffer is swapped
        // for one of the normal size.
        std::vector<ADCue*> fresh;
        fresh.reserve(k3DArrayReserve);
        mCuesTo3D.swap(fresh);
    }
}

// Returns 0 when every slot is taken; the category then gets no ducking update from the manager.
// Registering twice uses two slots, and unregistering frees both.
int ADAudioMgrBC::RegisterDuckingCategory(RZAudioCategory* category) {
    for (RZAudioCategory*& slot : mapDucking) {
        if (!slot) {
            slot = category;
            return 1;
        }
    }
    return 0;
}

void ADAudioMgrBC::UnregisterDuckingCategory(RZAudioCategory* category) {
    for (RZAudioCategory*& slot : mapDucking) {
        if (slot == category) slot = nullptr;
    }
}

// The first definition wins: a second one with the same key is ignored, even with another range or
// default.
void ADAudioMgrBC::CreateRPCVariable(uint32_t crc, float def, float min, float max) {
    if (FindRPCVariable(crc)) return;
    RPCVariable*& head = mapRPCBuckets[crc % kHashBuckets];
    head = new RPCVariable{crc, head, def, min, max};
    ++muiRPCVariableCount;
}

const ADAudioMgrBC::RPCVariable* ADAudioMgrBC::FindRPCVariable(uint32_t crc) const {
    for (const RPCVariable* v = mapRPCBuckets[crc % kHashBuckets]; v; v = v->pNext) {
        if (v->uiCRC == crc) return v;
    }
    return nullptr;
}

// A cue has at most one preset, so a second call replaces its curve and the count stays the same.
void ADAudioMgrBC::SetCuePreset(ResourceHandle cue, ResourceHandle rpc) {
    for (CuePreset* p = mapPresetBuckets[cue % kHashBuckets]; p; p = p->pNext) {
        if (p->hCue == cue) {
            p->hRPC = rpc;
            return;
        }
    }
    CuePreset*& head = mapPresetBuckets[cue % kHashBuckets];
    head = new CuePreset{head, cue, rpc};
    ++muiPresetCount;
}

ResourceHandle ADAudioMgrBC::GetCuePreset(ResourceHandle cue) const {
    for (const CuePreset* p = mapPresetBuckets[cue % kHashBuckets]; p; p = p->pNext) {
        if (p->hCue == cue) return p->hRPC;
    }
    return kInvalidResourceHandle;
}

// segment is passed by reference, so the caller has to keep a variable for it.
float ADAudioMgrBC::CalculateRPC(float x, const AudioRPCCurveData* curve, uint32_t& segment) {
    return RZAudioRPC::Evaluate(x, *curve, segment);
}

// Null and maps already in the list are ignored, so one removal is enough however often a map was
// added.
void ADAudioMgrBC::AddOcclusionMap(ADOcclusionMap* map) {
    if (map && std::find(mOcclusionMaps.begin(), mOcclusionMaps.end(), map) == mOcclusionMaps.end()) {
        mOcclusionMaps.push_back(map);
    }
}

void ADAudioMgrBC::RemoveOcclusionMap(ADOcclusionMap* map) {
    mOcclusionMaps.erase(std::remove(mOcclusionMaps.begin(), mOcclusionMaps.end(), map), mOcclusionMaps.end());
}

void ADAudioMgrBC::StartStreamingDataLoading() {
    if (GetStreamingFlags() & kStreaming_Parsed) return;
    uint32_t expected = 0;
    // Several threads may get here at once; the exchange lets just one of them create the thread.
    if (!muiParseStarted.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) return;
    if (!mParseThread.Create(24, BUThreadBC::GetExtraStackSize() + 0x4000, "Audio Stream Parsing")) {
        VK_LOG("audio", "the stream parsing thread did not start: no streamed sounds");
        // Set without Success: waiting threads go on, and lookups find no streams.
        SetStreamingFlags(kStreaming_Parsed);
    }
}

// Blocks the caller, checking once per millisecond, and starts the parse if nobody has. It must
// not be called on the parsing thread before the flag is set, as that thread would then wait for
// itself.
void ADAudioMgrBC::WaitForStreamsTable() {
    if (GetStreamingFlags() & kStreaming_Parsed) return;
    StartStreamingDataLoading();
    while (!(GetStreamingFlags() & kStreaming_Parsed)) platform::HostSleepMicroseconds(1000);
}

bool ADAudioMgrBC::ParseStreamsFrom(BUStream& stream, uint64_t size, const char* name) {
    const char* why = nullptr;
    uint64_t offset = 0;
    const bool ok = mStreams.Parse(stream, size, meStreamsLanguage, &why, &offset) == ADStreamsTable::kParse_Ok;
    // Stored before the result is checked, so the version is also known for a table that was
    // refused.
    muiStreamsVersion = mStreams.GetVersion();
    if (!ok) {
        VK_LOG("audio", "%s refused at offset %llu: %s; no streamed sounds", name, static_cast<unsigned long long>(offset),
               why);
        SetStreamingFlags(kStreaming_Parsed);
        return false;
    }
    const uint32_t refused = mStreams.ValidateGroups();
    const std::vector<uint8_t>& langs = mStreams.GetLanguages();
    VK_LOG("audio", "%s parsed: version %u, %u records, %u languages, language %u (block %u), %u groups, %u refused",
           name, mStreams.GetVersion(), mStreams.GetUsedRecordCount(), uint32_t(langs.size()),
           langs.empty() ? 0u : uint32_t(langs[mStreams.GetLanguageIndex()]), mStreams.GetLanguageIndex(),
           mStreams.GetGroupCount(), refused);
    for (uint32_t i = 0; i < mStreams.GetGroupCount(); ++i) {
        const ADMultiStreamsData& g = mStreams.GetGroup(i);
        if (!(g.uiFlags & ADMultiStreamsData::kFlag_Valid)) {
            VK_LOG("audio", "%s: multi-stream group %08X refused (members differ in format, rate or duration, or are missing)",
                   name, g.uiKey);
        }
    }
    // Set last, after the groups have been validated, because other threads begin to search the
    // table once they see Success.
    SetStreamingFlags(kStreaming_Parsed | kStreaming_Success);
    return true;
}

// Null can mean that the key is unknown, that the parse is still running or that it failed. The
// lookup doesn't wait.
const ADStreamRecord* ADAudioMgrBC::FindStreamRecord(uint32_t key) const {
    return (GetStreamingFlags() & kStreaming_Success) ? mStreams.FindRecord(key) : nullptr;
}

const ADMultiStreamsData* ADAudioMgrBC::FindMultiStream(uint32_t key) const {
    return (GetStreamingFlags() & kStreaming_Success) ? mStreams.FindGroup(key) : nullptr;
}

// Takes the lowest free slot and marks it at once. The slot stays taken until
// SetStreamingStringInfo is called for it with null data; -1 means that none is free.
int32_t ADAudioMgrBC::GetStreamingStringFreeIndex(void*) {
    for (uint32_t i = 0; i < kSubtitleSlots; ++i) {
        if (!mabSubtitleTaken[i]) {
            mabSubtitleTaken[i] = true;
            return int32_t(i);
        }
    }
    return -1;
}

// The old block is dropped first in every case, so pointers to its text end here. Null data frees
// the slot. A refused block leaves the slot taken but empty, and it then reports no lines.
bool ADAudioMgrBC::SetStreamingStringInfo(uint32_t slot, const uint8_t* data, uint32_t size, void*) {
    if (slot >= kSubtitleSlots) return false;
    maSubtitleBlocks[slot].clear();
    maSubtitleBlocks[slot].shrink_to_fit();
    if (!data) {
        mabSubtitleTaken[slot] = false;
        return true;
    }
    mabSubtitleTaken[slot] = true;
    if (muiStreamsVersion > ADStreamsTable::kRefusedVersion || !(GetStreamingFlags() & kStreaming_Parsed)) {
        // Choosing the language block needs the version and language list of the streams table.
        WaitForStreamsTable();
    }
    if (!ADStreamsTable::SelectSubtitleBlock(data, size, muiStreamsVersion, mStreams.GetLanguages(),
                                             meStreamsLanguage, maSubtitleBlocks[slot])) {
        VK_LOG("audio", "subtitle block of %u bytes for slot %u refused: its offsets or sizes pass its end", size, slot);
        maSubtitleBlocks[slot].clear();
        return false;
    }
    return true;
}

// A stored block starts with a 4-byte line count, followed by 12 bytes per line (text offset,
// start, end) and then the text. An empty slot gives 0, which makes the two readers below refuse
// every line.
uint32_t ADAudioMgrBC::GetStreamingSubStringCount(uint32_t slot) const {
    if (slot >= kSubtitleSlots || maSubtitleBlocks[slot].size() < 4) return 0;
    return SlotLE32(maSubtitleBlocks[slot].data());
}

bool ADAudioMgrBC::GetStreamingSubStringTimes(uint32_t slot, uint32_t line, float& start, float& end) const {
    start = end = 0.0f;
    if (line >= GetStreamingSubStringCount(slot)) return false;
    const uint8_t* p = maSubtitleBlocks[slot].data() + 4 + size_t(line) * 12;
    std::memcpy(&start, p + 4, 4);
    std::memcpy(&end, p + 8, 4);
    return true;
}

// Returns an empty string, not null, for a line or slot that doesn't exist. Otherwise the pointer
// leads into the slot's block and is valid until that slot is set again.
const char16_t* ADAudioMgrBC::GetStreamingLocalizedString(uint32_t slot, uint32_t line) const {
    static const char16_t kEmpty[1] = {0};
    const uint32_t count = GetStreamingSubStringCount(slot);
    if (line >= count) return kEmpty;
    const uint8_t* b = maSubtitleBlocks[slot].data();
    const size_t text = 4 + size_t(count) * 12;
    // Text offsets count 16-bit characters from the end of the line entries. With 3 lines the text
    // begins at byte 40, so offset 5 leads to byte 50.
    return reinterpret_cast<const char16_t*>(b + text + size_t(SlotLE32(b + 4 + size_t(line) * 12)) * 2);
}

void ADAudioMgrBC::ForceVisibleNodesForAllCues() {
    for (ADCue* c = GetNext(nullptr); c; c = GetNext(c)) c->ForceUpdateVisibleNodes();
}
