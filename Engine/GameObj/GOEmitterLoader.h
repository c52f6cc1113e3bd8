// The object loader's builders of emitters (type 259) and of their emitter-data (513) and
// field (514) sub-chunks.
#pragma once

#include <cstdint>

class BUStream;
class GOGameObj;
class LDChunk;
struct GOInfoRecord;

// Information record fields of an emitter: the copy-source name CRC at 76 (0xFFFFFFFF none)
// and the group count at 80. The loader's layout names field 80 the "emission data CRC"; it is
// the count the emitter's groups are made for (held to 8), the one reading consistent with the
// emitter-data records that follow and append one group each.
constexpr uint32_t kEmitterRecord_SourceCRC = 76;
constexpr uint32_t kEmitterRecord_GroupCount = 80;

// A new emitter with its groups made, or an instance (copy sharing the particles) of the
// emitter named by the copy-source CRC; null (logged) when that source is not loaded, the
// record is too short or no emitter can be allocated. Loading thread.
GOGameObj* GOLoadEmitterObj(const GOInfoRecord& record, uint32_t nameCRC, const char* name, unsigned packageIndex);
// One emitter-data sub-chunk into the next group (passed over for instances and other types).
void GOLoadEmitterData(LDChunk& chunk, BUStream& stream, GOGameObj* object);
// One field sub-chunk into slot `slot` (passed over for instances and other types).
void GOLoadEmitterField(LDChunk& chunk, BUStream& stream, GOGameObj* object, unsigned slot);
