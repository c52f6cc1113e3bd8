// The base of every top-level chunk loader and the registry that maps chunk types to loaders.
#pragma once

#include "Engine/Loading/CMChunkTypes.h"

class BUStream;
class LDChunk;
class PKPackage;

// A reader of one or more top-level chunk types. Managers derive from it and register the
// types they read while the engine constructs them (main thread); package loading threads
// look loaders up afterwards.
class LDLoader {
public:
    LDLoader() = default;
    // Clears every registration of this loader.
    virtual ~LDLoader();

    // Reads the whole chunk for the package and leaves the stream exactly at the chunk's end.
    // Returns false when the chunk turned out corrupt (the package then reports its file as
    // corrupt). The base skips the chunk.
    virtual bool LoadChunk(LDChunk& chunk, BUStream& stream, PKPackage* package);

    // Makes this loader the one for the type, replacing an earlier one. Refused (false, with
    // a "loading" log line) for types of 64 and above.
    bool Register(CMChunkTypes_e type);

    // The loader registered for types 1 to 63; null for 0, for 64 and above and when none is.
    static LDLoader* GetLoader(CMChunkTypes_e type);

    LDLoader(const LDLoader&) = delete;
    LDLoader& operator=(const LDLoader&) = delete;

private:
    static LDLoader* spLoaders[kChunk_TypeCount];
};
