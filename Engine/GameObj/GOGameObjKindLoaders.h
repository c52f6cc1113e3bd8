// The object loader's builders of lights (260), cameras (261) and splines (263) from the
// information record, and of a spline's nodes from its 2503 chunks.
#pragma once

#include <cstdint>

class BUStream;
class GOGameObj;
class LDChunk;
struct GOInfoRecord;

// A new light, camera or spline filled from its record; null (logged) when the record is too
// short for its type or no object can be allocated. Loading thread.
GOGameObj* GOLoadLightObj(const GOInfoRecord& record, uint32_t nameCRC, const char* name);
GOGameObj* GOLoadCameraObj(const GOInfoRecord& record, uint32_t nameCRC, const char* name);
GOGameObj* GOLoadSplineObj(const GOInfoRecord& record, uint32_t nameCRC, const char* name);
// The nodes of a spline from its first node chunk on (see GOSpline::LoadNodes); node chunks
// of another object, or of a spline whose nodes were read already, are passed over.
void GOLoadSplineNodes(LDChunk& objectChunk, LDChunk& nodeChunk, BUStream& stream, GOGameObj* object);
