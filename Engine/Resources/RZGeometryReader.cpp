// Bounds-checked payload reading for the geometry and hierarchy loaders.
#include "Engine/Resources/RZGeometryReader.h"

#include <new>

#include "BaseUtils/Stream/BUStream.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Resources/RZLE.h"

// Both entry points drop the previous buffer and rewind the cursor, so one reader can serve
// several payloads; only the copy made by ReadPayload is owned here. U32, U16, F32 and Bytes all
// go through Take, which holds the one bounds check. After a failure the numeric reads give 0, so
// a caller may parse a run of fields and test Ok() once.
bool RZGeometryReader::ReadPayload(LDChunk& chunk, BUStream& stream) {
    delete[] mpOwned;
    mpOwned = nullptr;
    mpData = nullptr;
    muiSize = muiPos = 0;
    mbOk = false;
    if (chunk.IsClosed() || chunk.GetSize() > kMaxPayload) return false;
    const uint32_t size = chunk.GetSize();
    mpOwned = new (std::nothrow) uint8_t[size ? size : 1];
    if (!mpOwned) return false;
    if (size && (stream.Read(mpOwned, size) != size || stream.Fail())) return false;
    mpData = mpOwned;
    muiSize = size;
    mbOk = true;
    return true;
}

void RZGeometryReader::Attach(const uint8_t* data, uint32_t size) {
    delete[] mpOwned;
    mpOwned = nullptr;
    mpData = data;
    muiSize = data ? size : 0;
    muiPos = 0;
    mbOk = true;
}

const uint8_t* RZGeometryReader::Take(uint32_t n) {
    // The subtraction cannot wrap because muiPos never passes muiSize, whereas muiPos + n could:
    // with 10 bytes left, n = 0xFFFFFFFF is refused.
    if (!mbOk || n > muiSize - muiPos) {
        mbOk = false;
        return nullptr;
    }
    const uint8_t* p = mpData + muiPos;
    muiPos += n;
    return p;
}

uint32_t RZGeometryReader::U32() {
    const uint8_t* p = Take(4);
    return p ? RZReadLE32(p) : 0;
}

uint16_t RZGeometryReader::U16() {
    const uint8_t* p = Take(2);
    return p ? RZReadLE16(p) : 0;
}

float RZGeometryReader::F32() {
    const uint32_t bits = U32();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

bool RZGeometryReader::Bytes(void* out, uint32_t n) {
    const uint8_t* p = Take(n);
    if (!p) return n == 0 && mbOk;
    std::memcpy(out, p, n);
    return true;
}
