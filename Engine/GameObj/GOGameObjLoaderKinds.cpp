// Building lights, cameras and splines from game object chunks.
#include "Engine/GameObj/GOGameObjKindLoaders.h"

#include "Engine/GameObj/CMChunkGOCamera.h"
#include "Engine/GameObj/CMChunkGOLight.h"
#include "Engine/GameObj/CMChunkGOSpline.h"
#include "Engine/GameObj/GOCamera.h"
#include "Engine/GameObj/GOGameObjRecords.h"
#include "Engine/GameObj/GOLight.h"
#include "Engine/GameObj/GOSpline.h"
#include "Platform/Os/Log.h"

// Turns the raw bytes of an information record into a light, camera or spline: a CMChunkGO
// structure parses the bytes, the class's StaticInit runs, and the new object loads itself from
// the parsed fields. A record too short for its structure is logged and gives null before anything
// is allocated. Splines take a second step, since their nodes come in a later sub-chunk that is
// applied to the object already built.
GOGameObj* GOLoadLightObj(const GOInfoRecord& record, uint32_t nameCRC, const char* name) {
    CMChunkGOLight fields;
    if (!fields.Read(record.aBytes, record.uiSize)) {
        VK_LOG("gameobj", "'%s': light record of %u bytes is too short", name, record.uiSize);
        return nullptr;
    }
    // StaticInit comes before the new, as the class must be set up before its first object exists.
    GOLight::StaticInit();
    GOLight* light = new GOLight(nameCRC);
    if (light) light->Load(fields, name);
    return light;
}

GOGameObj* GOLoadCameraObj(const GOInfoRecord& record, uint32_t nameCRC, const char* name) {
    CMChunkGOCamera fields;
    if (!fields.Read(record.aBytes, record.uiSize)) {
        VK_LOG("gameobj", "'%s': camera record of %u bytes is too short", name, record.uiSize);
        return nullptr;
    }
    GOCamera::StaticInit();
    GOCamera* camera = new GOCamera(nameCRC);
    if (camera) camera->Load(fields);
    return camera;
}

GOGameObj* GOLoadSplineObj(const GOInfoRecord& record, uint32_t nameCRC, const char* name) {
    CMChunkGOSpline fields;
    if (!fields.Read(record.aBytes, record.uiSize)) {
        VK_LOG("gameobj", "'%s': spline record of %u bytes is too short", name, record.uiSize);
        return nullptr;
    }
    GOSpline::StaticInit();
    GOSpline* spline = new GOSpline(nameCRC);
    if (spline) spline->Load(fields);
    return spline;
}

void GOLoadSplineNodes(LDChunk& objectChunk, LDChunk& nodeChunk, BUStream& stream, GOGameObj* object) {
    // The type test must precede the static_cast below, which checks nothing itself.
    if (object->GetType() != kGOType_Spline) {
        VK_LOG("gameobj", "object %08X of type %u: spline nodes ignored", object->GetNameCRC(),
               uint32_t(object->GetType()));
        return;
    }
    GOSpline* spline = static_cast<GOSpline*>(object);
    // Only the first node chunk that yields nodes counts; a later one would otherwise load over
    // nodes already in place.
    if (spline->GetNodeCount() != 0) {
        VK_LOG("spline", "spline %08X: node chunk after its nodes ignored", object->GetNameCRC());
        return;
    }
    if (!spline->LoadNodes(objectChunk, nodeChunk, stream))
        VK_LOG("spline", "spline %08X: no readable nodes, the spline stays empty", object->GetNameCRC());
}
