// libFuzzer target: arbitrary bytes as a zone: its 104-byte record (CMChunkGOZone), the points
// that follow it up to the end of its chunk, then a cube-map chunk; point tests on the result.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "BaseUtils/Math/BUVector3.h"
#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/GameObj/CMChunkGOZone.h"
#include "Engine/GameObj/GOZone.h"
#include "Engine/Loading/LDChunk.h"
#include "Tools/Fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < CMChunkGOZone::kRecordSize + 4 || size > 0x100000) return 0;
    fuzz::Env();
    CMChunkGOZone record;
    if (!record.Read(data, CMChunkGOZone::kRecordSize)) return 0;
    // The next 4 bytes split the rest: points, then the cube-map chunk's payload.
    const uint8_t* rest = data + CMChunkGOZone::kRecordSize + 4;
    const size_t restSize = size - CMChunkGOZone::kRecordSize - 4;
    const uint32_t split = (uint32_t(data[CMChunkGOZone::kRecordSize]) |
                            uint32_t(data[CMChunkGOZone::kRecordSize + 1]) << 8) % uint32_t(restSize + 1);
    std::vector<uint8_t> points(rest, rest + split);
    BUMemStream stream;
    stream.Open(points.data(), uint32_t(points.size()), BUStream::kAcc_Read);
    GOZone* zone = new GOZone(0x5A0E5A0Eu);
    const uint64_t end = data[CMChunkGOZone::kRecordSize + 2] & 1 ? points.size() + 8 : points.size();
    zone->Load(record, stream, end);
    std::vector<uint8_t> cube = fuzz::WrapChunk(2604, 1, rest + split, restSize - split);
    BUMemStream cubeStream;
    cubeStream.Open(cube.data(), uint32_t(cube.size()), BUStream::kAcc_Read);
    LDChunk chunk;
    if (chunk.Read(cubeStream)) zone->LoadCubeMap(chunk, cubeStream);
    const BUVector3 probe(0.5f, 0.5f, 0.5f);
    (void)zone->IsPointInZone(probe);
    BUVector3 nearest;
    zone->GetNearestPoint(probe, &nearest);
    delete zone;
    return 0;
}
