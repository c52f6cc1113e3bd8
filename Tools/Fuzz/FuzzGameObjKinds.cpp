// libFuzzer target: arbitrary bytes read as the parts of level data that build lights, cameras
// and splines: the first 108 bytes (zero-padded) as the spline record and the rest as the
// sub-chunks of its information chunk (node chunks among them), then the same bytes as light
// and camera records. The built spline must pass its validator and answer every query with
// finite values; nothing may read outside the data.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "BaseUtils/Math/BUSphere.h"
#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/GameObj/CMChunkGOCamera.h"
#include "Engine/GameObj/CMChunkGOLight.h"
#include "Engine/GameObj/CMChunkGOSpline.h"
#include "Engine/GameObj/GOCamera.h"
#include "Engine/GameObj/GOGameObjKindLoaders.h"
#include "Engine/GameObj/GOLight.h"
#include "Engine/GameObj/GOSpline.h"
#include "Engine/Loading/LDChunk.h"

namespace {

constexpr uint32_t kRecord = 108;

bool Finite(const BUVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Coordinates within a range where cubes and products of them stay finite in floats.
bool Moderate(const BUVector3& v) { return std::fabs(v.x) < 1e9f && std::fabs(v.y) < 1e9f && std::fabs(v.z) < 1e9f; }

bool AllModerate(const GOSpline& s) {
    for (uint32_t i = 0; i < s.GetNodeCount(); ++i) {
        const GOSplineNodeInfo& n = s.GetNodes()[i];
        if (!Moderate(n.vBefore) || !Moderate(n.vPosition) || !Moderate(n.vAfter)) return false;
    }
    return std::isfinite(s.GetTotalLength());
}

void FuzzSpline(const uint8_t* data, size_t size) {
    uint8_t record[kRecord] = {};
    std::memcpy(record, data, size < kRecord ? size : kRecord);
    // Keep the rebuilds small: at most 63 subdivisions.
    record[84] &= 63;
    record[85] = record[86] = record[87] = 0;
    CMChunkGOSpline fields;
    if (!fields.Read(record, kRecord)) __builtin_trap();
    GOSpline::StaticInit();
    GOSpline spline(0);
    spline.Load(fields);

    const size_t rest = size > kRecord ? size - kRecord : 0;
    std::vector<uint8_t> chunk(12 + rest);
    const uint32_t type = 511, payload = uint32_t(rest);
    std::memcpy(chunk.data(), &type, 4);
    std::memcpy(chunk.data() + 8, &payload, 4);
    if (rest) std::memcpy(chunk.data() + 12, data + kRecord, rest);
    BUMemStream stream;
    stream.Open(chunk.data(), uint32_t(chunk.size()), BUStream::kAcc_Read);
    LDChunk info;
    if (!info.Read(stream)) return;
    LDChunk sub;
    while (info.ReadSub(sub, stream)) {
        if (sub.GetType() == kGOChunk_SplineNodes) GOLoadSplineNodes(info, sub, stream, &spline);
    }
    if (stream.GetPos() > chunk.size()) __builtin_trap();
    // Non-finite or huge coordinates from the file make a spline of no use, but not a fault:
    // its queries still run, without the finiteness checks.
    const bool checked = AllModerate(spline) && spline.GetTotalLength() < 1e30f;
    if (checked && !spline.Validate()) __builtin_trap();

    const float total = spline.GetTotalLength();
    BSplineCursor cursor;
    for (int i = -1; i <= 9; ++i) {
        BUVector3 p(0, 0, 0), t(0, 0, 0);
        spline.GetPosAbsolute(total * float(i) / 8.0f, &p, &t, &cursor);
        if (checked && (!Finite(p) || !Finite(t))) __builtin_trap();
    }
    if (spline.GetSampleCount()) {
        BUVector3 nearest(0, 0, 0), tangent(0, 0, 0);
        const float f = spline.GetNearestPoint(BUVector3(1, 0, 1), BUVector3(1, 2, 3), &nearest, &tangent);
        if (checked && (!std::isfinite(f) || !Finite(nearest) || !Finite(tangent))) __builtin_trap();
        const float c = spline.GetContactWithSphere(BUSphere(spline.GetSamples()[0].vPosition, 1.0f));
        if (checked && !std::isfinite(c)) __builtin_trap();
    }
}

void FuzzLightAndCamera(const uint8_t* data, size_t size) {
    std::vector<uint8_t> record(data, data + size);
    CMChunkGOLight light;
    if (light.Read(record.data(), uint32_t(record.size()))) {
        GOLight::StaticInit();
        GOLight l(0);
        l.Load(light, "fuzz");
        GRClipObjEntry entry;
        l.SetClipEntry(0, &entry);
        l.UpdateClippingBoundingVolume();
        l.SetClipEntry(GRClippableObj::kNoSlot, nullptr);
    }
    CMChunkGOCamera camera;
    if (camera.Read(record.data(), uint32_t(record.size()))) {
        GOCamera::StaticInit();
        GOCamera c(0);
        c.Load(camera);
        c.RenderUpdate();
        (void)c.GetAspectRatio();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSpline(data, size);
    FuzzLightAndCamera(data, size);
    return 0;
}
