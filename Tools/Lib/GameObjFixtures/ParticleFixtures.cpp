// Particle-type bodies, emitter records and sub-chunks, and the demo level's emitters.
#include "Tools/Lib/GameObjFixtures/ParticleFixtures.h"

#include <cmath>
#include <cstring>

namespace tools {

namespace {

// Serialises particle and emitter descriptions field by field into little-endian bytes, so the
// order of the Put calls is the record layout. Gaps and tails are zero-filled by resizing to fixed
// sizes. EmitterObject turns each group and field into a sub-chunk of one object, and the demo
// functions feed sample values through these writers. Emitters refer to particle types, splines
// and copy sources by the CRC of a name, so the names in both demo functions must agree.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

void PutF32(std::vector<uint8_t>& out, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    PutU32(out, v);
}

template <size_t N>
void PutFloats(std::vector<uint8_t>& out, const std::array<float, N>& a) {
    for (float f : a) PutF32(out, f);
}

// Writes 36 bytes, two words and seven floats, which is also the value of the second word. The
// last float is the one that varies between calls.
void PutCurve(std::vector<uint8_t>& out, float maxDistance) {
    PutU32(out, 0x2D2D0000u);
    PutU32(out, 36);
    for (int i = 0; i < 4; ++i) PutF32(out, 0.0f);
    PutF32(out, 100.0f);
    PutF32(out, 0.0f);
    PutF32(out, maxDistance);
}

}  // namespace

// Maximums go before minimums here, the reverse of the struct's declaration order. Reordering the
// calls shifts every later field.
std::vector<uint8_t> ParticleTypeBody(const PakParticleType& t) {
    std::vector<uint8_t> b;
    PutU32(b, t.flags);
    PutU32(b, t.textureCRC);
    PutF32(b, t.lifeMax);
    PutF32(b, t.lifeMin);
    PutFloats(b, t.keyTimes);
    PutF32(b, t.sizeMax);
    PutF32(b, t.sizeMin);
    PutFloats(b, t.sizeCurve);
    PutFloats(b, t.colourCurve);
    PutFloats(b, t.facing);
    b.push_back(uint8_t(t.frameCount));
    b.push_back(uint8_t(t.frameCount >> 8));
    b.push_back(0);  // renderer byte
    b.push_back(0);
    PutF32(b, t.frameRate);
    PutF32(b, t.cyclesPerLife);
    PutFloats(b, t.scalarCurve);
    // The fields so far end at byte 172; 44 zero bytes bring the next float to 216.
    b.resize(0xD8, 0);
    PutF32(b, t.stretch);
    PutF32(b, t.fullAngle);
    PutF32(b, t.vanishAngle);
    // The three floats end at 228, so version 16 and up gets 24 zero bytes and older versions 20.
    // The frame table starts right after this padding.
    b.resize(t.version >= 16 ? 252 : 248, 0);
    // With a zero frameCount neither the table nor its count is written, even if frames has
    // entries.
    if (t.frameCount != 0) {
        // A storedFrames of 0 or more replaces the count but not the entries, so a test can make
        // the two disagree. Each entry takes 36 bytes: the index and eight floats.
        PutU32(b, t.storedFrames < 0 ? uint32_t(t.frames.size()) : uint32_t(t.storedFrames));
        for (const PakParticleFrame& f : t.frames) {
            PutU32(b, f.index);
            PutFloats(b, f.uv);
        }
    }
    return b;
}

// The version in t shapes the body and is not copied to the resource, whose remaining fields keep
// their defaults.
PakResource ParticleTypeResource(const std::string& name, const PakParticleType& t) {
    PakResource r;
    r.name = name;
    r.body = ParticleTypeBody(t);
    return r;
}

// The fields up to nearFade take 176 bytes, including two 36-byte curves. The matrix adds 64,
// giving 240 for versions other than 8.
PakSubChunk EmitterDataSubChunk(const PakEmitterData& d) {
    std::vector<uint8_t> b;
    PutU32(b, d.flags);
    PutU32(b, d.typeCRC);
    PutF32(b, d.warmUp);
    PutF32(b, d.rate);
    PutF32(b, d.scale);
    for (float f : {d.pitchMin, d.pitchMax, d.yawMin, d.yawMax, d.speedMin, d.speedMax}) PutF32(b, f);
    PutFloats(b, d.extents);
    PutFloats(b, d.position);
    PutU32(b, d.maxParticles);
    for (float f : {d.startDelay, d.duration, d.farDistance, d.farFade}) PutF32(b, f);
    PutCurve(b, d.visibleMaxDistance);
    PutCurve(b, d.hiddenMaxDistance);
    PutU32(b, d.splineCRC);
    PutU32(b, d.extraTypeFlags);
    PutF32(b, d.nearDistance);
    PutF32(b, d.nearFade);
    if (d.version != 8) PutFloats(b, d.local);
    // Applied last, so it can cut a complete record short or extend it with zeros; 0 leaves an
    // empty payload.
    if (d.payloadBytes >= 0) b.resize(size_t(d.payloadBytes), 0);
    PakSubChunk s;
    s.type = 513;
    s.version = d.version;
    s.payload = b;
    return s;
}

// The part shared by all kinds is 80 bytes; the kind then decides how many values follow. Kind
// 1701 ends at 84 bytes and 1702 at 96.
PakSubChunk FieldSubChunk(const PakField& f) {
    std::vector<uint8_t> b;
    PutU32(b, f.kindId);
    PutU32(b, f.coordMode);
    PutFloats(b, f.position);
    PutFloats(b, f.direction);
    const uint16_t flags = f.enabled ? 1 : 0;
    b.push_back(uint8_t(flags));
    b.push_back(uint8_t(flags >> 8));
    b.push_back(uint8_t(f.shape));
    b.push_back(uint8_t(f.shape >> 8));
    PutFloats(b, f.boxOffset);
    PutFloats(b, f.boxHalf);
    PutFloats(b, f.sphereOffset);
    PutF32(b, f.sphereRadius);
    PutU32(b, f.groupMask);
    uint32_t values = 0;
    switch (f.kindId) {
        case 1701:
        case 1704: values = 1; break;
        case 1702: values = 4; break;
        case 1703:
        case 1705: values = 3; break;
        // An unlisted kind gets no values and stops at the shared 80 bytes.
        default: break;
    }
    for (uint32_t i = 0; i < values; ++i) PutF32(b, f.values[i]);
    // payloadBytes leaves out the leading identifier, hence the added 4: a value of 76 keeps 80
    // bytes and drops the values.
    if (f.payloadBytes >= 0) b.resize(size_t(f.payloadBytes) + 4, 0);
    PakSubChunk s;
    s.type = 514;
    s.version = 1;
    s.payload = b;
    return s;
}

std::vector<uint8_t> EmitterRecordTail(uint32_t sourceCRC, uint32_t groupCount) {
    std::vector<uint8_t> b;
    PutU32(b, sourceCRC);
    PutU32(b, groupCount);
    PutU32(b, 0);
    return b;
}

// A groupCount of 0xFFFFFFFF stands for the real number of groups. Another value is stored as
// given, so the record can claim more or fewer groups than there are sub-chunks. Groups are added
// before fields.
PakGameObj EmitterObject(const std::string& name, const std::vector<PakEmitterData>& groups,
                         const std::vector<PakField>& fields, std::array<float, 3> position, uint32_t groupCount) {
    PakGameObj o;
    o.name = name;
    o.type = 259;
    o.position[0] = position[0];
    o.position[1] = position[1];
    o.position[2] = position[2];
    o.recordTail = EmitterRecordTail(0xFFFFFFFFu, groupCount == 0xFFFFFFFFu ? uint32_t(groups.size()) : groupCount);
    for (const PakEmitterData& g : groups) o.infoSubChunks.push_back(EmitterDataSubChunk(g));
    for (const PakField& f : fields) o.infoSubChunks.push_back(FieldSubChunk(f));
    return o;
}

std::vector<PakResource> DemoParticleTypes() {
    PakParticleType spark;
    spark.lifeMin = 1.0f;
    spark.lifeMax = 2.0f;
    spark.sizeMin = 0.1f;
    spark.sizeMax = 0.2f;
    spark.frameCount = 4;
    spark.frameRate = 8.0f;
    spark.flags = 0x3 | 0x8;  // billboard, looping frames
    // Stores entries for frames 0 and 2 of the four, so the table is shorter than frameCount.
    // Their u ranges are 0 to 0.25 and 0.5 to 0.75, each a quarter of the texture's width.
    for (uint32_t i = 0; i < 4; i += 2) {
        PakParticleFrame f;
        f.index = i;
        f.uv = {0.25f * float(i), 0.0f, 0.25f * float(i + 1), 0.0f, 0.25f * float(i + 1), 1.0f, 0.25f * float(i), 1.0f};
        spark.frames.push_back(f);
    }
    PakParticleType smoke;
    smoke.lifeMin = 0.5f;
    smoke.lifeMax = 0.8f;
    smoke.flags = 0x3 | 0x100000;  // billboard, depth-sorted
    return {ParticleTypeResource("DemoSpark", spark), ParticleTypeResource("DemoSmoke", smoke)};
}

std::vector<PakGameObj> DemoParticleObjects() {
    const uint32_t spark = PakCrc("DemoSpark");
    const uint32_t smoke = PakCrc("DemoSmoke");
    PakEmitterData jet;
    jet.typeCRC = spark;
    jet.rate = 60.0f;
    jet.maxParticles = 200;
    jet.pitchMin = -0.3f;
    jet.pitchMax = 0.3f;
    jet.speedMin = 4.0f;
    jet.speedMax = 5.0f;
    PakField gravity;
    // The kind stays at its default 1701, so the first value is the one that reaches the
    // sub-chunk.
    gravity.values = {-9.8f, 0, 0, 0};
    PakField drag;
    drag.kindId = 1703;
    // Kind 1703 stores three values; the fourth is dropped.
    drag.values = {0.5f, 0.1f, 0.5f, 0};
    PakField vortex;
    vortex.kindId = 1705;
    vortex.direction = {0, 1, 0};
    vortex.shape = 0x2;
    vortex.sphereRadius = 3.0f;
    vortex.sphereOffset = {0, 2, 0};
    vortex.values = {2.0f, 0.5f, 8.0f, 0};
    PakGameObj fountain = EmitterObject("DemoFountain", {jet}, {gravity, drag, vortex}, {0, 0, 10});

    PakEmitterData burst;
    burst.typeCRC = smoke;
    burst.flags = 0x2 | 0x800;  // sphere, loop
    burst.extents = {0.5f, 0, 0};
    burst.rate = 30.0f;
    burst.maxParticles = 40;
    burst.duration = 0.5f;
    burst.startDelay = 1.0f;
    burst.speedMin = 0.5f;
    burst.speedMax = 1.5f;
    PakGameObj burster = EmitterObject("DemoBurst", {burst}, {}, {6, 0, 10});

    PakEmitterData sparks;
    sparks.typeCRC = spark;
    sparks.flags = 0x4 | 0x10000;  // box surface
    sparks.extents = {1.0f, 0.5f, 1.0f};
    sparks.rate = 20.0f;
    sparks.maxParticles = 64;
    sparks.speedMin = 0.2f;
    sparks.speedMax = 0.4f;
    PakField radial;
    radial.kindId = 1704;
    radial.position = {-6, 1, 10};
    radial.values = {3.0f, 0, 0, 0};
    PakGameObj box = EmitterObject("DemoSparks", {sparks}, {radial}, {-6, 0, 10});

    PakEmitterData along;
    along.typeCRC = spark;
    along.flags = 0x2000;  // along the group's spline, offsets up to the extents
    along.splineCRC = PakCrc("DemoPath");
    along.extents = {0.0f, 0.5f, 0.0f};
    along.rate = 20.0f;
    along.maxParticles = 64;
    along.speedMin = 0.1f;
    along.speedMax = 0.3f;
    PakGameObj trail = EmitterObject("DemoTrail", {along}, {});

    // Built by hand because EmitterObject writes 0xFFFFFFFF as the source. The copy has no
    // sub-chunks of its own; its source CRC is set on both the object and the record tail, and the
    // group count of 1 matches the fountain's single jet.
    PakGameObj copy;
    copy.name = "DemoFountainCopy";
    copy.type = 259;
    copy.position[0] = 0.0f;
    copy.position[1] = 0.0f;
    copy.position[2] = -10.0f;
    copy.copySourceCRC = PakCrc("DemoFountain");
    copy.recordTail = EmitterRecordTail(PakCrc("DemoFountain"), 1);
    return {fountain, burster, box, trail, copy};
}

}  // namespace tools
