// Loading texture-family resources from library chunks written by the fixture writers.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Resources/RZResourceMgr.h"
#include "Support/PackageTestEnv.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/TexResFixtures/TexResFixtures.h"

namespace test {

// A resource manager that reads libraries for package 3.
struct TexResEnv {
    TexResEnv() : env(false) {}
    // Reads one library of entries (name, body version, body) of a chunk type.
    bool Load(uint32_t chunkType, const std::vector<tools::PakStreamedEntry>& entries) {
        tools::PakWriter w;
        tools::WriteStreamedLibrary(w, chunkType, entries);
        return env.LoadChunkBytes(w.Data(), 3);
    }
    bool LoadOne(uint32_t chunkType, const std::string& name, uint16_t version, const std::vector<uint8_t>& body) {
        tools::PakStreamedEntry e;
        e.name = name;
        e.bodyVersion = version;
        e.body = body;
        return Load(chunkType, {e});
    }
    // The resource of a type and name (no count kept), or null.
    template <class T>
    T* Find(uint32_t type, const std::string& name) {
        RZResource* r = env.Resources().GetResourceByCRC(type, tools::PakCrc(name));
        if (r) r->Release();
        return static_cast<T*>(r);
    }
    PackageTestEnv env;
};

}  // namespace test
