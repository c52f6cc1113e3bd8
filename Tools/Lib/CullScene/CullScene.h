// A culling scene shared by cullbench, the clipping tests and the clipping benchmark: spheres
// and boxes scattered in a cube, three cameras looking in, occluder quads, and a brute-force
// reference of what each camera sees.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/Graphics/GRCameraBC.h"
#include "Engine/Graphics/GRCameraMgr.h"
#include "Engine/Graphics/GRClippingMgrBC.h"

// Scatters objects and occluders from a seed, runs the clipping manager on them for three cameras,
// and checks its answers against a slow direct test. The constructor registers everything and
// places the cameras; Frame then copies the cameras into the manager's clip cameras and clips.
// Compare reads the results of that clip and asks Reference about each object. Reference reads the
// clip cameras too, so a camera moved with Place counts only after the next Frame.
struct CullScene {
    struct Obj : GRClippableObj {
        explicit Obj(uint32_t mask) { muiRenderCamMask = mask; }
    };
    static constexpr uint32_t kCams = 3;

    // Declared before the object vectors, so it is destroyed after the objects that were
    // registered in it.
    std::unique_ptr<GRClippingMgrBC> mgr = std::make_unique<GRClippingMgrBC>();
    // Held by pointer because the manager is given raw addresses, which must not move when the
    // vector grows.
    std::vector<std::unique_ptr<Obj>> spheres;
    std::vector<std::unique_ptr<Obj>> boxes;
    GRCameraBC cams[kCams];
    uint32_t handles[kCams] = {};
    uint32_t seed;

    float Rand() {
        // A linear congruential step that wraps at 32 bits. Each draw advances the seed, so adding
        // or moving a draw changes everything generated after it.
        seed = seed * 1664525u + 1013904223u;
        // Uses the upper 24 bits, whose periods are longer than those of the low bits. They fit a
        // float exactly, so the result is at least 0 and below 1.
        return float(seed >> 8) / float(1u << 24);
    }
    float Range(float a, float b) { return a + (b - a) * Rand(); }

    // The quad of half size h around centre with normal n, wound so its plane normal is n.
    static CMOcclusionPrim Quad(const BUVector3& centre, BUVector3 n, float h) {
        n.Normalize();
        // Crosses n with y, or with x once n is nearly vertical, so that the product never comes
        // close to zero length.
        BUVector3 t = std::fabs(n.y) < 0.9f ? BUVector3(0, 1, 0) ^ n : BUVector3(1, 0, 0) ^ n;
        t.Normalize();
        const BUVector3 b = n ^ t;
        CMOcclusionPrim p{};
        p.avVertices[0] = centre - t * h - b * h;
        p.avVertices[1] = centre + t * h - b * h;
        p.avVertices[2] = centre + t * h + b * h;
        p.avVertices[3] = centre - t * h + b * h;
        // Recomputed from the corners so that normal and winding agree. For n = (0,0,1), t is +x
        // and b is +y, and the cross product of the two edges is +z again.
        BUVector3 w = (p.avVertices[1] - p.avVertices[0]) ^ (p.avVertices[2] - p.avVertices[0]);
        w.Normalize();
        p.vNormal = w;
        // Points on the plane then satisfy normal.p + distance = 0; a quad facing +z at z = 5 gets
        // -5.
        p.fDistance = -w.Dot(p.avVertices[0]);
        p.usVertexCount = 4;
        p.usFlags = CMOcclusionPrim::kFlag_Main | CMOcclusionPrim::kFlag_Objs;
        return p;
    }

    CullScene(uint32_t s, uint32_t nSpheres, uint32_t nBoxes, uint32_t nOccluders) : seed(s) {
        // Matched by shared bits against the camera masks 1, 2 and 0xFF: mask 1 reaches cameras 0
        // and 2, mask 2 reaches cameras 1 and 2, and masks 3 and 15 reach all three.
        static const uint32_t kMasks[4] = {1, 2, 3, 15};
        for (uint32_t i = 0; i < nSpheres; ++i) {
            spheres.push_back(std::make_unique<Obj>(kMasks[uint32_t(Rand() * 4) & 3]));
            mgr->RegisterObj(kClipList_Spheres, spheres.back().get());
            // The entry is fetched after registering, and the bounds are written straight into it.
            GRClipObjEntry* e = spheres.back()->GetClipEntry();
            e->mSphere = BUSphere(BUVector3(Range(-100, 100), Range(-20, 20), Range(-100, 100)), Range(0.5f, 3.0f));
        }
        for (uint32_t i = 0; i < nBoxes; ++i) {
            boxes.push_back(std::make_unique<Obj>(kMasks[uint32_t(Rand() * 4) & 3]));
            mgr->RegisterObj(kClipList_Webs, boxes.back().get());
            GRClipObjBoxEntry* e = boxes.back()->GetClipBoxEntry();
            e->vCenter = BUVector3(Range(-100, 100), Range(-20, 20), Range(-100, 100));
            // The y half extent is drawn negative; Reference takes absolute values, so its sign
            // does not change the box's reach there.
            e->vHalfExtents = BUVector3(Range(0.5f, 3.0f), Range(-3.0f, -0.5f), Range(0.5f, 3.0f));
        }
        for (uint32_t i = 0; i < nOccluders; ++i) {
            const float a = Range(0.0f, 6.2831853f);
            // x and z are scaled by separate draws, which puts the centre 12 to 60 from the y
            // axis, well inside the camera ring of radius 150.
            const BUVector3 c(60.0f * std::cos(a) * Range(0.2f, 1.0f), Range(-5, 5), 60.0f * std::sin(a) * Range(0.2f, 1.0f));
            // Points back towards the y axis with a random slope. Its horizontal part is at least
            // about 12 long, so Quad can normalize it.
            const BUVector3 n(-c.x, Range(-5, 5), -c.z);
            CMOcclusionPrim p = Quad(c, n, Range(8.0f, 20.0f));
            // Dropping the fourth corner leaves the plane valid, since it was computed from the
            // first three.
            if (i % 5 == 4) p.usVertexCount = 3;  // a few triangles
            mgr->RegisterOccluder(p, 1 + i % 2, 0xFFFFFFFFu, i);
        }
        static const uint32_t kCamMasks[kCams] = {1, 2, 0xFF};
        for (uint32_t c = 0; c < kCams; ++c) {
            handles[c] = mgr->AllocClipCam();
            // Cameras 0 and 1 get flag 1 and camera 2 gets none; Reference hands the same flags to
            // ShouldOccludeObj.
            mgr->GetClipCam(handles[c])->muiOcclusionFlags = c < 2 ? 1u : 0u;
            cams[c].muiRenderCamMask = kCamMasks[c];
            Place(c, 0.0f);
        }
    }

    // Camera c on a ring of radius 150, turned by angle, looking at the centre.
    void Place(uint32_t c, float angle) {
        // 2.0943951 is a third of a turn, so the cameras stand 120 degrees apart.
        const float a = angle + 2.0943951f * float(c);
        const BUVector3 pos(150.0f * std::cos(a), 10.0f, 150.0f * std::sin(a));
        // The camera is only 10 above the centre and 150 out, so the direction is never close to
        // vertical and the cross product with +y keeps its length.
        BUVector3 f = -pos;
        f.Normalize();
        BUVector3 r = BUVector3(0, 1, 0) ^ f;
        r.Normalize();
        const BUVector3 u = f ^ r;
        BUMatrix m;
        m.SetIdentity();
        m.SetRow(0, r);
        m.SetRow(1, u);
        m.SetRow(2, f);
        m.SetRow(3, pos);
        cams[c].SetViewMatrix(m, true);
        cams[c].mvPosition = pos;
        cams[c].SetPerspectiveProjection(0.9f + 0.2f * float(c), 1.6666666f, 1.0f, 400.0f);
    }

    void Frame() {
        // Must precede ClipObjs, which otherwise works with the cameras of the previous frame.
        for (uint32_t c = 0; c < kCams; ++c) GRCameraMgr::FillClipCam(cams[c], *mgr->GetClipCam(handles[c]));
        mgr->ClipObjs();
    }

    // Brute force: what camera c sees of a list's object, and whether an occluder of its
    // current selection hides it. 0 not in view, 1 visible, 2 hidden.
    int Reference(uint32_t c, const GRClippableObj* obj, bool box, uint32_t* minAge = nullptr) const {
        const GRClipCam& cam = *mgr->GetClipCam(handles[c]);
        const GRClipObjEntry* e = obj->GetClipEntry();
        // An object sharing no mask bit with the camera counts as not in view, before any geometry
        // is tested.
        if (((cam.muiRenderCamMask & 0xFF) & e->uiRenderCamMask) == 0) return 0;
        const GRClipObjBoxEntry* b = obj->GetClipBoxEntry();
        const BUVector3 centre = box ? b->vCenter : e->mSphere.center;
        // How far the object reaches from its centre along n. A box with half extents (1, -2, 1)
        // reaches 2 along y; a sphere reaches its radius in any direction.
        auto extent = [&](const BUVector3& n) {
            return box ? std::fabs(n.x * b->vHalfExtents.x) + std::fabs(n.y * b->vHalfExtents.y) +
                             std::fabs(n.z * b->vHalfExtents.z)
                       : e->mSphere.radius;
        };
        // Frustum normals point outwards. An object of radius 3 whose centre lies 5 beyond a plane
        // is out, but at 2 beyond it still crosses the plane and stays in.
        for (uint32_t p = 0; p < 6; ++p)
            if (cam.maPlanes[p].normal.Dot(centre) + cam.maPlanes[p].d > extent(cam.maPlanes[p].normal)) return 0;
        bool hidden = false;
        for (int32_t k = 0; k < cam.miSelectedCount; ++k) {
            const GRPrecalcOccluder& o = cam.mpSelected[k].mPrecalc;
            if (!o.ShouldOccludeObj(cam.muiOcclusionFlags)) continue;
            bool behind = true;
            // Hidden means wholly on the inner side of every plane of one occluder. Several
            // occluders that cover the object only together do not count.
            for (uint32_t p = 0; p < o.uiPlaneCount && behind; ++p)
                behind = o.aPlanes[p].normal.Dot(centre) + o.aPlanes[p].d + extent(o.aPlanes[p].normal) <= 0.0f;
            if (!behind) continue;
            // Without minAge the first hiding occluder settles the answer. With it, the search
            // goes on, because a later one may be old enough.
            if (!minAge) return 2;
            // Written only when such an occluder is found, so the caller has to start it below 8,
            // as Compare does with 0.
            if (cam.mpSelected[k].uiAge >= 8) *minAge = 8;
            hidden = true;
        }
        return hidden ? 2 : 1;
    }

    // An object in view is counted in either refVisible or refHidden. missedOld is part of missed,
    // and missed is part of refHidden; a miss is not counted as wrong.
    struct Counts {
        uint32_t visible = 0, hidden = 0, refVisible = 0, refHidden = 0;
        uint32_t wrong = 0;   // reported hidden or visible against the reference's "not in view",
                              // or hidden where no occluder hides it
        uint32_t missed = 0;  // reference hidden, reported visible (not yet re-tested)
        uint32_t missedOld = 0;  // of those, hidden by an occluder selected for 8 clips or more
    };
    // Compares camera c's results in both lists with the reference.
    Counts Compare(uint32_t c) const {
        Counts n;
        const uint32_t index = mgr->GetClipCam(handles[c])->muiIndex;
        for (int list = 0; list < 2; ++list) {
            const bool box = list == 1;
            const auto& objs = box ? boxes : spheres;
            uint32_t count = 0;
            const GRObjClipResult* r = mgr->GetVisible(box ? kClipList_Webs : kClipList_Spheres, handles[c], &count);
            n.visible += count;
            std::vector<uint8_t> seen(objs.size() ? 1 : 0);
            for (const auto& o : objs) {
                uint32_t age = 0;
                const int ref = Reference(c, o.get(), box, &age);
                const uint32_t bits = o->GetClipEntry()->uiVisibility;
                // The low half of the word holds the visible bits and the high half the hidden
                // bits: camera index 2 uses bits 2 and 18.
                const bool vis = bits & (1u << index);
                const bool hid = bits & (1u << (16 + index));
                n.refVisible += ref == 1;
                n.refHidden += ref == 2;
                n.hidden += hid;
                // The last term catches an object in view that was reported as neither visible nor
                // hidden.
                if ((ref == 0 && (vis || hid)) || (ref == 1 && hid) || (ref != 0 && !vis && !hid)) ++n.wrong;
                if (ref == 2 && vis) ++n.missed;
                if (ref == 2 && vis && age >= 8) ++n.missedOld;
            }
            // Checks the other direction: each object in the visible list must also carry its
            // visible bit.
            for (uint32_t i = 0; r && i < count; ++i)
                if (!(r[i].pObj->GetClipEntry()->uiVisibility & (1u << index))) ++n.wrong;
            // The list is closed by an entry after the last result, with a null object and
            // distance -1.
            if (r && (r[count].pObj != nullptr || r[count].fDistance != -1.0f)) ++n.wrong;
        }
        return n;
    }
};
