// Registry of top-level chunk loaders, indexed by chunk type.
#include "Engine/Loading/LDLoader.h"

#include "Engine/Loading/LDChunk.h"
#include "Platform/Os/Log.h"

LDLoader* LDLoader::spLoaders[kChunk_TypeCount] = {};

LDLoader::~LDLoader() {
    for (LDLoader*& entry : spLoaders) {
        // A type since taken over by another loader keeps that one. Clearing the rest stops
        // GetLoader from returning a destroyed object.
        if (entry == this) entry = nullptr;
    }
}

bool LDLoader::LoadChunk(LDChunk& chunk, BUStream& stream, PKPackage*) {
    // Only a failed seek to the chunk's end gives false here.
    return chunk.Skip(stream) == LDChunk::kFinish_Skipped;
}

bool LDLoader::Register(CMChunkTypes_e type) {
    if (uint32_t(type) >= kChunk_TypeCount) {
        VK_LOG("loading", "loader registration refused: chunk type %u is not below %u", unsigned(type),
               unsigned(kChunk_TypeCount));
        return false;
    }
    // No lock guards the table, so registration must be finished before loading threads call
    // GetLoader.
    spLoaders[type] = this;
    return true;
}

LDLoader* LDLoader::GetLoader(CMChunkTypes_e type) {
    if (type == kChunk_None || uint32_t(type) >= kChunk_TypeCount) return nullptr;
    return spLoaders[type];
}
