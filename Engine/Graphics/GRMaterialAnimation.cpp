// Loading of material animations from their chunks, and their pool.
#include "Engine/Graphics/GRMaterialAnimation.h"

#include <algorithm>
#include <new>

#include "BaseUtils/Stream/BUStream.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Resources/RZGeometryReader.h"
#include "Platform/Os/Log.h"

// Parses a material animation from nested sub-chunks into an array of channels, each owning its
// array of keys. Declared channel and key counts are held against the bytes available before
// memory is allocated for them. Channels are put into an empty state before the first is parsed,
// so a load that stops halfway leaves an object that can be freed or loaded again. Animations
// themselves come from a shared pool, which the first allocation sets up if start-up did not.
BUPool<GRMaterialAnimation, 4> GRMaterialAnimation::sPool;

namespace {

constexpr uint32_t kMatAnimKeyHeaderBytes = 8;

// The initialiser of a function-local static runs once even when several threads arrive together,
// so concurrent first allocations do not both enter StaticInit from here.
bool MatAnimPoolReady() {
    static const bool ready = [] {
        GRMaterialAnimation::StaticInit();
        return true;
    }();
    return ready;
}

// Refuses a count or a record that contradicts its chunk.
bool MatAnimCorrupt(const LDChunk& chunk, const char* what) {
    VK_LOG("resource", "material animation: %s: refused", what);
    LDChunk::ReportCorruption(chunk.GetType(), chunk.GetStartPos(), what);
    // Returning false here lets callers log, report and fail in a single return statement.
    return false;
}

// Words of one key after its time and flags; texture transforms depend on the flags.
uint32_t MatAnimKeyWords(uint8_t type, uint32_t flags) {
    switch (type) {
    case kMatAnim_TexTransform:
        // Flags 0x60 (rotation and scale) give 1 + 2 = 3 words, so that key takes 8 + 12 = 20
        // bytes in the stream; with all three flags it takes the full 28.
        return ((flags & MaterialKeyFrameData::kKey_Rotation) ? 1u : 0u) +
               ((flags & MaterialKeyFrameData::kKey_Scale) ? 2u : 0u) +
               ((flags & MaterialKeyFrameData::kKey_Translation) ? 2u : 0u);
    case kMatAnim_Colour:
    case kMatAnim_AlphaRef:
    case kMatAnim_Intensity:
    case kMatAnim_Value4000:
    case kMatAnim_Value8000:
        return 1;
    case kMatAnim_Values4:
        return 4;
    default:
        // An unknown type has no value words: its keys are read as time and flags alone.
        return 0;
    }
}

// Reads the keys of a channel. Values a texture-transform key leaves out repeat the previous
// key's (rotation 0, scale 1, translation 0 before the first key).
bool MatAnimReadKeys(MaterialAnimChannel& c, RZGeometryReader& r, const LDChunk& keysChunk) {
    // These carry over from key to key, which makes every stored key complete. If key 0 sets
    // rotation 0.5 and key 1 has only the translation flag, key 1 is stored with rotation 0.5 and
    // scale 1.
    float rotation = 0.0f, scaleU = 1.0f, scaleV = 1.0f, moveU = 0.0f, moveV = 0.0f;
    for (uint32_t k = 0; k < c.uiKeyCount; ++k) {
        MaterialKeyFrameData& key = c.pKeys[k];
        if (r.Remaining() < kMatAnimKeyHeaderBytes) return MatAnimCorrupt(keysChunk, "keys shorter than their count");
        key.fTime = r.F32();
        key.uiFlags = r.U32();
        // The size of the values is known only once the flags are read, hence a second check after
        // the one for the key's header.
        if (r.Remaining() < 4 * MatAnimKeyWords(c.ucType, key.uiFlags))
            return MatAnimCorrupt(keysChunk, "key values shorter than their flags");
        if (c.ucType == kMatAnim_TexTransform) {
            // The stream order is rotation, scale, translation, while the stored words put
            // translation before scale; the comma operator guarantees that u is read before v.
            if (key.uiFlags & MaterialKeyFrameData::kKey_Rotation) rotation = r.F32();
            if (key.uiFlags & MaterialKeyFrameData::kKey_Scale) scaleU = r.F32(), scaleV = r.F32();
            if (key.uiFlags & MaterialKeyFrameData::kKey_Translation) moveU = r.F32(), moveV = r.F32();
            key.SetFloat(MaterialKeyFrameData::kRotation, rotation);
            key.SetFloat(MaterialKeyFrameData::kTranslateU, moveU);
            key.SetFloat(MaterialKeyFrameData::kTranslateV, moveV);
            key.SetFloat(MaterialKeyFrameData::kScaleU, scaleU);
            key.SetFloat(MaterialKeyFrameData::kScaleV, scaleV);
        } else {
            const uint32_t n = MatAnimKeyWords(c.ucType, key.uiFlags);
            for (uint32_t w = 0; w < n; ++w) key.auiValues[w] = r.U32();
        }
    }
    return true;
}

}  // namespace

void GRMaterialAnimation::StaticInit() {
    static bool done = false;
    if (done) return;
    // Stays false when the pool could not be set up, so a later direct call tries again.
    done = sPool.StaticInit(kFirstChunk, kGrowth);
}

void* GRMaterialAnimation::operator new(size_t size) noexcept {
    MatAnimPoolReady();
    return sPool.New(size);
}

void GRMaterialAnimation::operator delete(void* p) noexcept { sPool.Delete(p); }

GRMaterialAnimation::~GRMaterialAnimation() { Free(); }

void GRMaterialAnimation::Free() {
    // Needs each pKeys to be null or owned, which Load ensures before it sets the channel count.
    // Everything is reset afterwards, so a second call does nothing.
    for (uint32_t i = 0; mpChannels && i < muiChannelCount; ++i) delete[] mpChannels[i].pKeys;
    delete[] mpChannels;
    mpChannels = nullptr;
    muiChannelCount = 0;
    muiAutoPlayFlags = 0;
    mfDuration = 0.0f;
}

bool GRMaterialAnimation::Load(LDChunk& chunk, BUStream& stream) {
    Free();
    LDChunk sub;
    // A chunk that simply holds no header is a valid empty animation; only a corrupt one fails.
    if (!chunk.ReadSub(sub, stream)) return !chunk.IsCorrupt();
    RZGeometryReader r;
    if (!r.ReadPayload(sub, stream)) return false;
    const uint32_t count = r.U32();
    const uint32_t flags = r.U32();
    if (!r.Ok()) return MatAnimCorrupt(sub, "header shorter than 8 bytes");
    // Every channel takes at least a sub-chunk header of its own, inside the chunk and inside
    // what the stream really holds (a declared size can claim more than the file has).
    uint64_t room = chunk.GetSize();
    // A stream size of 0 sets no bound, leaving the chunk's size alone; a position at or past the
    // end gives 0 instead of a wrapped subtraction.
    if (stream.GetSize() != 0) room = std::min<uint64_t>(room, stream.GetSize() > stream.GetPos() ? stream.GetSize() - stream.GetPos() : 0);
    if (uint64_t(count) * LDChunk::kHeaderSize > room) return MatAnimCorrupt(chunk, "channel count");
    muiAutoPlayFlags = flags;
    if (count == 0) return true;
    mpChannels = new (std::nothrow) MaterialAnimChannel[count];
    if (!mpChannels) {
        VK_LOG("resource", "material animation: no memory for %u channels", count);
        return false;
    }
    // The channel constructor sets nothing, and the loop below can return or skip at any channel,
    // so all of them must be emptied first. Otherwise Free would delete an uninitialised key
    // pointer.
    for (uint32_t i = 0; i < count; ++i) {
        MaterialAnimChannel& c = mpChannels[i];
        c.ucType = 0;
        c.uiTarget = 0;
        c.uiKeyCount = 0;
        for (float& f : c.afTexParams) f = 0.0f;
        c.pKeys = nullptr;
    }
    muiChannelCount = count;
    for (uint32_t i = 0; i < count; ++i) {
        MaterialAnimChannel& c = mpChannels[i];
        LDChunk channel;
        if (!chunk.ReadSub(channel, stream)) {
            if (chunk.IsCorrupt()) return false;
            continue;  // no chunk: a channel without keys
        }
        LDChunk header;
        if (!channel.ReadSub(header, stream)) {
            if (channel.IsCorrupt()) return false;
            continue;
        }
        RZGeometryReader h;
        if (!h.ReadPayload(header, stream)) return false;
        const uint32_t type = h.U32();
        const uint32_t target = h.U32();
        const uint32_t keys = h.U32();
        if (!h.Ok()) return MatAnimCorrupt(header, "channel header shorter than 12 bytes");
        // Only the low byte counts: 0x101 is taken as type 1.
        c.ucType = uint8_t(type);
        if (c.ucType == kMatAnim_TexTransform) {
            // Four more floats bring this header to 12 + 16 = 28 bytes; a short read is caught
            // once, after the loop.
            for (float& f : c.afTexParams) f = h.F32();
            if (!h.Ok()) return MatAnimCorrupt(header, "texture channel header shorter than 28 bytes");
        }
        // A target out of range falls back to 0 rather than failing the load: texture 5 is kept
        // and 6 becomes 0, while for other types 3 is kept and 4 becomes 0.
        c.uiTarget = target > (c.ucType == kMatAnim_TexTransform ? 5u : 3u) ? 0u : target;
        // Each key takes at least its time and flags inside the channel's chunk.
        if (uint64_t(keys) * kMatAnimKeyHeaderBytes > channel.GetSize()) return MatAnimCorrupt(channel, "key count");
        LDChunk keysChunk;
        if (!channel.ReadSub(keysChunk, stream)) {
            // A channel without its keys has none.
            if (channel.IsCorrupt()) return false;
            continue;
        }
        if (keys == 0) continue;
        RZGeometryReader k;
        if (!k.ReadPayload(keysChunk, stream)) return false;
        // Tighter than the earlier check against the whole channel: a keys chunk of 80 bytes
        // admits at most 10 keys, which bounds the allocation below.
        if (uint64_t(keys) * kMatAnimKeyHeaderBytes > keysChunk.GetSize()) return MatAnimCorrupt(keysChunk, "key count");
        c.pKeys = new (std::nothrow) MaterialKeyFrameData[keys];
        if (!c.pKeys) {
            VK_LOG("resource", "material animation: no memory for %u keys", keys);
            return false;
        }
        // Must be set before the keys are read, because MatAnimReadKeys loops up to this count.
        c.uiKeyCount = keys;
        if (!MatAnimReadKeys(c, k, keysChunk)) {
            // Drops only this channel's half-read keys; channels finished earlier keep theirs.
            delete[] c.pKeys;
            c.pKeys = nullptr;
            c.uiKeyCount = 0;
            return false;
        }
        // The last key's time stands for the channel's length: channels ending at 30 and then 20
        // leave a duration of 30.
        if (c.pKeys[keys - 1].fTime > mfDuration) mfDuration = c.pKeys[keys - 1].fTime;
    }
    return true;
}
