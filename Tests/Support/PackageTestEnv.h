// A resource manager, package manager and (optionally) streaming manager set up for one test,
// published through the engine's global pointers, with helpers to feed chunk bytes to them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class PKPackage;
class RZResource;
class RZResourceMgr;
class RZResChunkHeader;
class PKPackageMgr;

namespace tools {
struct PakListEntry;
}

namespace test {

class TempRomDir;
class StreamMgrScope;

class PackageTestEnv {
public:
    // withStreaming: also constructs and initialises the stream manager over a temporary ROM
    // directory (needed to load package files).
    explicit PackageTestEnv(bool withStreaming);
    ~PackageTestEnv();

    RZResourceMgr& Resources() { return *mpResources; }
    PKPackageMgr& Packages() { return *mpPackages; }
    TempRomDir& Rom() { return *mpRom; }

    // Reads one top-level chunk from bytes (a chunk, without the file header) for a package
    // index, as a package loading thread would. Returns the loader's answer.
    bool LoadChunkBytes(const std::vector<uint8_t>& bytes, uint32_t package, PKPackage* owner = nullptr);

    // Reads a package list chunk as package 1 ("L:/Main.pak") carries it, so that the listed
    // packages get their names and files. Returns the loader's answer.
    bool LoadPackageList(const std::vector<tools::PakListEntry>& list);

    // Lists streamed geometry resources in one block of a package's record (made when the
    // package has none), each entered with the header's data offset and identifier. False
    // when the record cannot be made.
    bool ListGeometry(uint32_t package, const std::vector<RZResource*>& resources, const RZResChunkHeader& header);

    // Advances the graphics and engine frame counters.
    void AdvanceFrames(uint32_t frames);

    // Runs package manager updates (and resource deletion passes) until the predicate holds
    // or the step budget is spent; sleeps 1 ms between steps. True when it held.
    template <class Pred>
    bool RunUntil(Pred pred, int steps = 5000) {
        for (int i = 0; i < steps; ++i) {
            if (pred()) return true;
            Step();
        }
        return pred();
    }
    void Step();

private:
    std::unique_ptr<TempRomDir> mpRom;
    std::unique_ptr<StreamMgrScope> mpStream;
    RZResourceMgr* mpResources = nullptr;
    PKPackageMgr* mpPackages = nullptr;
};

}  // namespace test
