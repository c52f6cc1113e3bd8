// GRTransparencyList: one camera's translucent draws, collected by the scene passes and drawn
// sorted far to near, consecutive draws of one kind as one run. Storage comes from the main
// thread's work buffer (a stack): lists end in the reverse order of their Begin. Main thread.
#pragma once

#include <cstdint>

class GRCamera;

// One draw of a list.
struct TransSortEntry {
    enum Kind_e : uint8_t {
        kKind_OctreeEnv = 0,
        kKind_OctreeInstance = 1,
        kKind_3dObject = 2,
        kKind_Emitter = 3,
        kKind_MotionTrail = 4,
        kKind_End = 5,  // ends the sorted array, never stored
    };
    uint8_t ucKind = kKind_End;
    void* pOwner = nullptr;
    float fDepthKey = 0.0f;  // reference point . camera forward axis: larger is farther
    float fValue = 1.0f;     // 3D objects: the distance fade used as alpha
    union {
        uint32_t uiIndex;  // octree prim / instance index, 3D-object LOD
        float fDistance;   // emitters and trails: camera distance
    };
    union {
        uint32_t uiWord;
        float fLODFade;  // 3D objects: the LOD fade (not used by the draw)
    };
    TransSortEntry() : uiIndex(0), uiWord(0) {}
};

class GRTransparencyList {
public:
    // A run handler draws the entry at the cursor and every following one of the same kind,
    // leaving the cursor on the first entry of another kind.
    using RunHandler = void (*)(TransSortEntry**& cursor, GRCamera* camera);

    GRTransparencyList() = default;
    GRTransparencyList(const GRTransparencyList&) = delete;
    GRTransparencyList& operator=(const GRTransparencyList&) = delete;

    // Takes room for capacity entries from the work buffer; false (capacity 0: every entry
    // dropped) when the work buffer cannot supply it.
    bool Begin(unsigned capacity);
    // Gives the storage back and forgets it.
    void End();
    // Appends an entry; a full list drops it (false).
    bool Add(const TransSortEntry& e) {
        if (muiCount >= muiCapacity) return false;
        mpEntries[muiCount++] = e;
        return true;
    }
    // Draws the entries far to near, runs of one kind through the kind's handler.
    void Render(GRCamera* camera);

    // qsort comparator of two entry pointers: -1 when the first key is greater (farther), 1
    // when smaller, 0 when equal. A total order: keys that are not numbers sort after all
    // others (nearest) and equal one another.
    static int CompareTransSortEntries(const void* a, const void* b);

    // The handlers by kind. Kinds whose renderer is not installed skip their runs.
    static void RenderOctreeEnv(TransSortEntry**& cursor, GRCamera* camera);
    static void RenderOctreeInstance(TransSortEntry**& cursor, GRCamera* camera);
    static void Render3dObject(TransSortEntry**& cursor, GRCamera* camera);
    static void RenderParticles(TransSortEntry**& cursor, GRCamera* camera);
    static void RenderMotionTrails(TransSortEntry**& cursor, GRCamera* camera);
    static RunHandler skpfnJmpTable[5];
    // Per-entry draw by kind (null: the entries are skipped): octree prims and instances by
    // their octree, 3D objects, emitters and motion trails by their renderers.
    static void (*spfnDrawEntry[5])(const TransSortEntry& entry, GRCamera* camera);
    // Around-run hooks by kind (null: nothing).
    static void (*spfnBeginRun[5])();
    static void (*spfnEndRun[5])();

    uint32_t GetCount() const { return muiCount; }
    uint32_t GetCapacity() const { return muiCapacity; }
    const TransSortEntry& GetEntry(unsigned i) const { return mpEntries[i]; }

private:
    TransSortEntry* mpEntries = nullptr;
    uint32_t muiCapacity = 0;
    uint32_t muiCount = 0;
};
