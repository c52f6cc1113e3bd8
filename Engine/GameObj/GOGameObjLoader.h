// The loader of game object chunks (top-level type 4): builds every object of a package from
// its entry (resource header with language mask, then the object's sub-chunks) on the
// package's loading thread and gives it to the package.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjRecords.h"
#include "Engine/Loading/LDLoader.h"

class GOGameObj;
class GO3dObj;
class GLLogicInstance;
class PKPackage;

class GOGameObjLoader : public LDLoader {
public:
    // Registers the one loader for chunk type 4. Main thread, while the engine is built.
    static bool RegisterLoader();
    static GOGameObjLoader& Get();

    // Reads the whole chunk: the leading word, then each entry (skipped whole when its header
    // refuses the package's language or it yields no object); tells the package when done.
    // False when the chunk is corrupt. Loading thread.
    bool LoadChunk(LDChunk& chunk, BUStream& stream, PKPackage* package) override;

    // Builds one object from its object sub-chunk; null when the entry yields none (unknown or
    // not yet supported type, missing copy source, unreadable record). Loading thread.
    static GOGameObj* LoadObj(LDChunk& chunk, BUStream& stream, PKPackage* package, uint32_t kindWord,
                              uint32_t nameCRC, const char* name);
    // Makes the object of an information chunk's first sub-chunk and enters its name; null
    // when none can be made (a zone whose points do not fit the sub-chunk included).
    static GOGameObj* LoadGameObjInfos(LDChunk& chunk, BUStream& stream, PKPackage* package, uint32_t kindWord,
                                       uint32_t nameCRC, const char* name, GOInfoRecord& record);
    // Reads the per-object sub-chunks after the first of an information chunk (a zone's cube
    // map among them).
    static void LoadSubGOChunks(LDChunk& chunk, BUStream& stream, GOGameObj* object);
    // Places the object at the record's matrix and updates its frame.
    static void FinalizeLoad(GOGameObj* object, const GOInfoRecord& record, bool setMatrix);

    // Record size of an object type for a sub-chunk version (0 for an unknown type).
    static uint32_t InfoRecordSize(uint32_t type, uint16_t version);
    // Stored size of a trail record for a version.
    static uint32_t TrailRecordSize(uint16_t version);

    // Each reader copies what it needs from the open sub-chunk (never past its end) and parses
    // it. False, with a "gameobj" log line, when the sub-chunk is shorter than its layout, its
    // type is unknown or the read fails.
    static bool ReadLogicRecord(LDChunk& chunk, BUStream& stream, GOLogicRecord& out);
    static bool ReadPhysicRecord(LDChunk& chunk, BUStream& stream, GOPhysicRecord& out);
    // Also false when the count does not fit the sub-chunk or the volume data would exceed
    // 2,048 bytes: the body is then rejected.
    static bool ReadCollisionVolumes(LDChunk& chunk, BUStream& stream, GOCollisionVolumes& out);
    // Gives the object a rigid body built from its physics chunk's collision volumes (sphere
    // centred on the record's position, radius 3), its mass from the primitives, its transform
    // reset; nothing without a physics world or volumes.
    static void BuildBody(GOGameObj* object, const GOInfoRecord& record, const GOCollisionVolumes& volumes,
                          uint32_t physicFlags);
    static bool ReadInfoRecord(LDChunk& chunk, BUStream& stream, GOInfoRecord& out);
    // The point count is clamped to 4.
    static bool ReadTrailRecord(LDChunk& chunk, BUStream& stream, GOTrailRecord& out);

    // 3D objects (type 258): the object built from its record, the record's resources or
    // instance source, shadow parameters and flags; the trails of an object handed over.
    static GOGameObj* Make3dObj(const GOInfoRecord& record, uint32_t packageIndex, uint32_t nameCRC);
    static void LoadObj3D(const GOInfoRecord& record, GO3dObj* object, uint32_t nameCRC);
    static void LoadShadowSourceParam(GO3dObj* object, const GOInfoRecord& record);
    static void HandTrailsTo3dObj(GOGameObj* object, const GOTrailRecord* records, uint32_t count);

private:
    static GLLogicInstance* LoadLogic(LDChunk& chunk, BUStream& stream, float& deactivationDistance);
};
