// Bone and morph maps: which skeleton bone (or geometry morph) each bone (or morph) of a
// key-frame animation drives.
#pragma once

#include <cstdint>
#include <mutex>

class RZHAnim;
class RZHierarchy;
class RZGeometry;

// One map: entry i is the skeleton bone index (or geometry morph index) of the animation's
// bone (or morph) i, 255 for none. Read-only once made.
class RZAnimMap {
public:
    static constexpr uint8_t kNone = 255;
    // Entry index, 255 when index is not below the count (the animation argument and the
    // flag are not needed: the table is the map's own).
    uint32_t GetIndex(uint32_t index, const RZHAnim* = nullptr, bool = false) const {
        return index < muiCount ? mpTable[index] : kNone;
    }
    uint32_t GetCount() const { return muiCount; }
    uint32_t GetKey() const { return muiKey; }
    const uint8_t* GetTable() const { return mpTable; }

private:
    friend class RZAnimMapHandler;
    uint8_t* mpTable = nullptr;
    uint8_t muiCount = 0;
    uint32_t muiKey = 0xFFFFFFFFu;
    RZAnimMap* pNext = nullptr;
};

// The maps of one animation, made on first request for each skeleton or geometry (keyed by its
// name CRC) and kept until Terminate. Any thread: both lists are guarded by one lock.
class RZAnimMapHandler {
public:
    ~RZAnimMapHandler() { Terminate(); }
    // The map for that skeleton; null when the animation has no bone table, the table has more
    // than 255 bones (refused with an "anim" line: a byte count could not hold it) or memory
    // runs out.
    const RZAnimMap* GetMap(const RZHAnim* anim, const RZHierarchy* skeleton);
    const RZAnimMap* GetMap(const RZHAnim* anim, const RZGeometry* geometry);
    // Frees every map.
    void Terminate();
    uint32_t GetBoneMapCount() const;
    uint32_t GetMorphMapCount() const;

private:
    const RZAnimMap* Make(RZAnimMap*& head, uint32_t key, uint32_t count, const RZHAnim* anim, const void* target,
                          bool bones);
    mutable std::mutex mLock;
    RZAnimMap* pBoneMaps = nullptr;
    RZAnimMap* pMorphMaps = nullptr;
};
