// Record tails and node chunks of lights, cameras and splines.
#include "Tools/Lib/GameObjFixtures/GameObjKindFixtures.h"

#include <cstring>

#include "Tools/Lib/GameObjFixtures/SplineReference.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"

namespace tools {

namespace {

// Little-endian words appended to a byte vector.
struct TailWriter {
    std::vector<uint8_t> bytes;
    void U32(uint32_t v) {
        // Shifting puts the low byte first whatever the host's byte order: 0x01020304 goes out as
        // 04 03 02 01.
        for (uint32_t i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
    }
    void F32(float f) {
        uint32_t v;
        // Copies the bit pattern instead of converting the value, so 1.0f is stored as 0x3F800000.
        std::memcpy(&v, &f, 4);
        U32(v);
    }
    void Colour(const std::array<uint8_t, 3>& c) {
        // The zero byte after the three channels fills the word, so the fields that follow stay on
        // 4-byte offsets.
        bytes.insert(bytes.end(), c.begin(), c.end());
        bytes.push_back(0);
    }
    void Zeros(uint32_t n) { bytes.insert(bytes.end(), n, 0); }
};

}  // namespace

// Nothing here names an offset to the writer: each field lands at 76 plus the bytes already
// appended, so adding, dropping or resizing one call shifts everything after it. The trailing
// numbers are record offsets; the last word at 244 ends the tail at 248, which is 76 + 172.
std::vector<uint8_t> LightRecordTail(const PakLight& l) {
    TailWriter t;
    t.U32(0);                 // 76
    t.U32(l.flags);           // 80
    t.Colour(l.colourA);      // 84
    t.Colour(l.colourB);      // 88
    t.U32(0);                 // 92
    t.F32(l.intensityA);      // 96
    t.F32(l.intensityB);      // 100
    t.U32(0);                 // 104
    t.F32(l.rangeStart);      // 108
    t.F32(l.rangeEnd);        // 112
    t.F32(l.angleInner);      // 116
    t.F32(l.angleOuter);      // 120
    t.U32(l.groupMask);       // 124
    t.U32(l.textureA);        // 128
    // The gap has to be exactly this long for the next field to land right: 132 + 20 = 152.
    t.Zeros(20);              // 132 to 151
    t.F32(l.fade[0]);         // 152
    t.F32(l.fade[1]);         // 156
    t.Zeros(24);              // 160 to 183
    t.F32(l.exponents[0]);    // 184
    t.F32(l.exponents[1]);    // 188
    t.U32(0);                 // 192
    t.F32(l.shadowDistance);  // 196
    t.Zeros(44);              // 200 to 243
    t.U32(l.textureB);        // 244
    return t.bytes;
}

// Six words placed by order alone: flags at record offset 80, near at 84, far at 88, field of view
// at 92 and screen at 96, ending at 100.
std::vector<uint8_t> CameraRecordTail(const PakCamera& c) {
    TailWriter t;
    t.U32(0);
    t.U32(c.flags);
    t.F32(c.nearDistance);
    t.F32(c.farDistance);
    t.F32(c.fieldOfView);
    t.U32(c.screen);
    return t.bytes;
}

// Eight words placed by order: flags at 80, subdivisions at 84, node count at 88, centre at 92 to
// 103 and radius at 104. The node count is written as given, so the caller has to keep it equal to
// the number of node chunks it attaches.
std::vector<uint8_t> SplineRecordTail(const PakSpline& s) {
    TailWriter t;
    t.U32(0);
    t.U32(s.flags);
    t.U32(s.subdivisions);
    t.U32(s.nodeCount);
    for (float v : s.sphereCentre) t.F32(v);
    t.F32(s.sphereRadius);
    return t.bytes;
}

PakSubChunk SplineNodeSubChunk(const PakVec3& before, const PakVec3& position, const PakVec3& after,
                               uint32_t paramBlockId, uint32_t paramBytes) {
    // The content is filler, each byte 7. With paramBlockId 0 no block is written and paramBytes
    // has no effect.
    return SplineNodeSubChunkWithBlock(before, position, after, paramBlockId, std::vector<uint8_t>(paramBytes, 7));
}

PakSubChunk SplineNodeSubChunkWithBlock(const PakVec3& before, const PakVec3& position, const PakVec3& after,
                                        uint32_t paramBlockId, const std::vector<uint8_t>& block) {
    PakWriter w;
    w.Begin(2503, 1);
    // The nine floats go into a nested chunk of type 1, closed before the optional parameter block
    // so that the two are siblings inside 2503.
    w.Begin(1, 1);
    for (const PakVec3* v : {&before, &position, &after})
        for (float f : *v) w.F32(f);
    w.End();
    // Only id 0 suppresses the block; 0xFFFFFFFF, the default id of PakParamBlock, still writes
    // one.
    if (paramBlockId != 0) WriteParamBlock(w, {paramBlockId, PakParamBlock::Blob(block)});
    w.End();
    PakSubChunk sub;
    sub.type = 2503;
    sub.version = 1;
    // Drops the outer 2503 header, because a PakSubChunk carries type and version in its own
    // fields. The nested chunks keep their headers. Both End calls must come before this copy.
    sub.payload.assign(w.Data().begin() + kPakChunkHeaderSize, w.Data().end());
    return sub;
}

std::vector<std::string> DemoKindLogicClasses() { return {"DemoSplineRider"}; }

std::vector<PakGameObj> DemoKindObjects() {
    std::vector<PakGameObj> out;
    // One node list feeds the spline's node count, its node chunks and the lantern positions, so
    // the three stay in step when the path changes.
    const std::vector<BSplinePoint> nodes = DemoSplineNodes();

    PakGameObj path;
    path.name = "DemoPath";
    path.type = 263;
    PakSpline sp;
    sp.flags = 1;
    sp.subdivisions = 12;
    sp.nodeCount = uint32_t(nodes.size());
    path.recordTail = SplineRecordTail(sp);
    for (const BSplinePoint& n : nodes) {
        path.infoSubChunks.push_back(SplineNodeSubChunk({n.vBefore.x, n.vBefore.y, n.vBefore.z},
                                                        {n.vPosition.x, n.vPosition.y, n.vPosition.z},
                                                        {n.vAfter.x, n.vAfter.y, n.vAfter.z}));
    }
    out.push_back(path);

    PakGameObj camera;
    camera.name = "DemoCamera";
    camera.type = 261;
    PakCamera cam;
    cam.nearDistance = 0.2f;
    cam.farDistance = 100.0f;
    cam.fieldOfView = 1.5707964f;  // tan(fov / 2) = 1: distances as they are
    camera.recordTail = CameraRecordTail(cam);
    camera.hasLogic = true;
    camera.logic.className = "DemoSplineRider";
    camera.logic.hasParamBlock = true;
    TailWriter rider;
    // The camera finds its path by name CRC, so this text must match path.name; path.crc stays 0,
    // which stands for the CRC of the name.
    rider.U32(PakCrc("DemoPath"));
    rider.F32(36.0f);  // about one loop in under three seconds
    // This padding word takes the content from 8 to 12 bytes, so the blob is 16 with its size
    // word; without it the blob would be 12 and count as empty.
    rider.U32(0);      // blocks of 12 bytes or less carry no data
    camera.logic.paramBlock = {0xFFFFFFFFu, PakParamBlock::Blob(rider.bytes)};
    out.push_back(camera);

    struct LightDef {
        const char* name;
        uint32_t flags;
        float x, y, z;
        float range;
        float outer;
    };
    const LightDef lights[] = {
        {"DemoAmbient", 0x8, 0, 0, 0, 0, 0},
        {"DemoSun", 0x40, 0, 20, 0, 0, 0},
        {"DemoLamp", 0x10, 0, 3, 0, 8, 0},
        {"DemoSpot", 0x20, 5, 6, 5, 12, 0.6f},
    };
    for (const LightDef& d : lights) {
        PakGameObj o;
        o.name = d.name;
        o.type = 260;
        o.infoVersion = 16;
        o.position[0] = d.x;
        o.position[1] = d.y;
        o.position[2] = d.z;
        PakLight l;
        // Fields not set here keep the PakLight defaults, among them a white colourB at intensity
        // 1.
        l.flags = d.flags;
        l.colourA = {40, 40, 60};
        l.intensityA = 0.5f;
        // Start distance and inner angle derive from the outer values: DemoSpot's range 12 gives 3
        // to 12, and its outer angle 0.6 gives an inner one of 0.3.
        l.rangeStart = d.range * 0.25f;
        l.rangeEnd = d.range;
        l.angleInner = d.outer * 0.5f;
        l.angleOuter = d.outer;
        o.recordTail = LightRecordTail(l);
        out.push_back(o);
    }

    // Lanterns 3 outside the path at its nodes: off when the camera is farther than 6 + 5.
    for (size_t i = 0; i < nodes.size(); ++i) {
        PakGameObj o;
        o.name = "Lantern" + std::to_string(i + 1);
        BUVector3 p = nodes[i].vPosition;
        // Leaving y out makes the push purely horizontal, away from the vertical axis through the
        // origin: a node at (4, 1, 0) gives direction (1, 0, 0) and a lantern at (7, 1, 0). Nodes
        // must lie off that axis, since the length is a divisor.
        BUVector3 out3(p.x, 0.0f, p.z);
        out3 *= 1.0f / out3.Length();
        p += out3 * 3.0f;
        o.position[0] = p.x;
        o.position[1] = p.y;
        o.position[2] = p.z;
        o.hasLogic = true;
        o.logic.className = "DemoStateCycler";
        o.logic.deactivationDistance = 6.0f;
        // The first lantern also joins the crawl sphere's object cache while it is in range.
        if (i == 0) o.flags |= 0x08000000u;
        o.logic.hasParamBlock = true;
        // 28 bytes are a 4-byte count and a 24-byte label field, zeroed first so that only the
        // used bytes need writing.
        std::vector<uint8_t> content(28, 0);
        content[0] = 8;  // updates per state
        const std::string label = o.name;
        // Stopping at 23 characters leaves the field's last byte zero, so the label stays
        // terminated. "Lantern1" fills bytes 4 to 11.
        for (size_t k = 0; k < label.size() && k < 23; ++k) content[4 + k] = uint8_t(label[k]);
        o.logic.paramBlock = {0xFFFFFFFFu, PakParamBlock::Blob(content)};
        out.push_back(o);
    }
    return out;
}

}  // namespace tools
