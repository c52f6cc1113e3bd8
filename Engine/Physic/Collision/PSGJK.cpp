// The convex pair test: GJK distance loop, determinant GJK and expanding-polytope depth.
#include "Engine/Physic/Collision/PSGJK.h"

#include <cfloat>
#include <cmath>

#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "Engine/Physic/PSCollisionMap.h"

namespace {

// Tables for stepping round a triangle: suiImd3 and suiI1m3 give the next index (2 goes to 0) and
// suiI2m3 the one before (0 goes to 2), which saves a modulo in the edge loops.
const unsigned suiImd3[3] = {1, 2, 0};
const unsigned suiI1m3[3] = {1, 2, 0};
const unsigned suiI2m3[3] = {2, 0, 1};

// A direction in world space seen in the frame of m (its rows are the frame's axes).
BUVector3 ToLocalDir(const BUMatrix& m, const BUVector3& d) {
    // Dotting with the rows multiplies by the transpose, which is the inverse only while the rows
    // are unit length and at right angles. A scaled matrix would give a direction in the wrong
    // proportions.
    return BUVector3(d.Dot(m.GetRow(0)), d.Dot(m.GetRow(1)), d.Dot(m.GetRow(2)));
}
BUVector3 ToWorldPoint(const BUMatrix& m, const BUVector3& p) {
    return m.GetRow(0) * p.x + m.GetRow(1) * p.y + m.GetRow(2) * p.z + m.GetRow(3);
}
BUVector3 ToWorldDir(const BUMatrix& m, const BUVector3& p) {
    return m.GetRow(0) * p.x + m.GetRow(1) * p.y + m.GetRow(2) * p.z;
}
BUVector3 ShapeSupport(const PSConvexPrim* s, const BUVector3& d, bool margin) {
    return margin ? s->GetSupportVertexNonVirtual(d) : s->GetSupportVertexWithoutMargin(d);
}

// Records the shared edge from both sides: across edge ea of fa lies fb, and across edge eb of fb
// lies fa. Expand walks the hull through these links, so each edge has to be bound in both
// directions before the walk reaches it.
void EpaBind(PSEPA::PSFace* fa, unsigned ea, PSEPA::PSFace* fb, unsigned eb) {
    fa->e[ea] = uint8_t(eb);
    fa->f[ea] = fb;
    fb->e[eb] = uint8_t(ea);
    fb->f[eb] = fa;
}
// Pushes the face at the front. Both of its links are overwritten, so a face that is still in
// another list has to go through EpaRemove first, or that list is left broken.
void EpaAppend(PSEPA::PSList& list, PSEPA::PSFace* face) {
    face->l[0] = nullptr;
    face->l[1] = list.root;
    if (list.root) list.root->l[0] = face;
    list.root = face;
    ++list.count;
}
void EpaRemove(PSEPA::PSList& list, PSEPA::PSFace* face) {
    if (face->l[1]) face->l[1]->l[0] = face->l[0];
    if (face->l[0]) face->l[0]->l[1] = face->l[1];
    if (face == list.root) list.root = face->l[1];
    --list.count;
}

}  // namespace

// Each entry is column i of b dotted with column j of a, so the result is b transposed times a.
// The entries are written while a and b are still being read, so out must be a different matrix
// from both.
void TransposeTimes(const BUMatrix3& a, const BUMatrix3& b, BUMatrix3& out) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out.m[i][j] = a.m[0][j] * b.m[0][i] + a.m[1][j] * b.m[1][i] + a.m[2][j] * b.m[2][i];
}

// ---- Voronoi simplex solver -------------------------------------------------------------

void PSVoronoiSimplexSolver::Reset() {
    muiNumVertices = 0;
    mucCachedValid = 0;
    mucNeedsUpdate = 1;
    // A far-off last point keeps IsInSimplex from matching the first real support point of the
    // next query.
    mvLast = BUVector3(1e18f, 1e18f, 1e18f);
    mCached.Reset();
}

void PSVoronoiSimplexSolver::AddVertex(const BUVector3& w, const BUVector3& p, const BUVector3& q) {
    // The point is remembered even when the simplex is full and it is not stored, so IsInSimplex
    // can still recognise it.
    mvLast = w;
    mucNeedsUpdate = 1;
    if (muiNumVertices >= 5) return;
    mavW[muiNumVertices] = w;
    mavP[muiNumVertices] = p;
    mavQ[muiNumVertices] = q;
    ++muiNumVertices;
}

bool PSVoronoiSimplexSolver::IsInSimplex(const BUVector3& w) const {
    for (uint32_t i = 0; i < muiNumVertices; ++i)
        if (mavW[i] == w) return true;
    // Also checks the last point added, because the reduction may already have dropped it from the
    // simplex. Meeting it again means the search has stopped making progress.
    return w == mvLast;
}

void PSVoronoiSimplexSolver::RemoveVertex(unsigned int i) {
    if (muiNumVertices == 0) return;
    --muiNumVertices;
    // The last vertex fills the gap, so the order changes and indices above i are no longer good.
    // The barycentric weights in mCached are not moved along with it.
    mavW[i] = mavW[muiNumVertices];
    mavP[i] = mavP[muiNumVertices];
    mavQ[i] = mavQ[muiNumVertices];
}

bool PSVoronoiSimplexSolver::Closest(BUVector3& v) {
    const bool ok = UpdateClosestVectorAndPoints();
    v = mvCachedV;
    return ok;
}

void PSVoronoiSimplexSolver::ComputePoints(BUVector3& a, BUVector3& b) {
    UpdateClosestVectorAndPoints();
    a = mvCachedP1;
    b = mvCachedP2;
}

bool PSVoronoiSimplexSolver::UpdateClosestVectorAndPoints() {
    // Closest and ComputePoints both come through here. The work is done once per added vertex,
    // and later calls return the stored result.
    if (!mucNeedsUpdate) return mucCachedValid != 0;
    mCached.Reset();
    mucNeedsUpdate = 0;
    // Drops the vertices whose bit is clear in uiUsed, from the highest slot down, so that a
    // vertex moved into a gap has already been checked. With three vertices and uiUsed 5, slot 1
    // is dropped and slot 2 moves into it, leaving two vertices.
    auto reduce = [this] {
        const uint32_t used = mCached.uiUsed;
        if (muiNumVertices >= 4 && !(used & 8)) RemoveVertex(3);
        if (muiNumVertices >= 3 && !(used & 4)) RemoveVertex(2);
        if (muiNumVertices >= 2 && !(used & 2)) RemoveVertex(1);
        if (muiNumVertices >= 1 && !(used & 1)) RemoveVertex(0);
    };
    // Builds the closest point on each shape from the weights. It has to run before reduce,
    // because the weights follow the vertex slots as they were before any removal.
    auto combine = [this](uint32_t n) {
        mvCachedP1 = BUVector3(0.0f, 0.0f, 0.0f);
        mvCachedP2 = BUVector3(0.0f, 0.0f, 0.0f);
        for (uint32_t i = 0; i < n; ++i) {
            mvCachedP1 += mavP[i] * mCached.afBary[i];
            mvCachedP2 += mavQ[i] * mCached.afBary[i];
        }
        mvCachedV = mvCachedP1 - mvCachedP2;
    };
    switch (muiNumVertices) {
        case 0: mucCachedValid = 0; break;
        case 1:
            mvCachedP1 = mavP[0];
            mvCachedP2 = mavQ[0];
            mvCachedV = mvCachedP1 - mvCachedP2;
            mCached.afBary[0] = 1.0f;
            mCached.uiUsed = 1;
            mucCachedValid = mCached.IsValid();
            break;
        case 2: {
            const BUVector3 v = mavW[1] - mavW[0];
            // Projects the origin on the segment and divides only once t lies strictly between 0
            // and vv, so two coincident vertices (t = 0) fall back to vertex 0 without a division
            // by zero. For (-1,2,0) and (3,2,0), t = 4 and vv = 16, giving weights 0.75 and 0.25
            // and the closest point (0,2,0).
            float t = (-mavW[0]).Dot(v);
            if (t > 0.0f) {
                const float vv = v.LengthSq();
                if (t < vv) {
                    t /= vv;
                    mCached.uiUsed = 3;
                } else {
                    t = 1.0f;
                    mCached.uiUsed = 2;
                }
            } else {
                t = 0.0f;
                mCached.uiUsed = 1;
            }
            mCached.afBary[0] = 1.0f - t;
            mCached.afBary[1] = t;
            mvCachedP1 = mavP[0] + (mavP[1] - mavP[0]) * t;
            mvCachedP2 = mavQ[0] + (mavQ[1] - mavQ[0]) * t;
            mvCachedV = mvCachedP1 - mvCachedP2;
            reduce();
            mucCachedValid = mCached.IsValid();
            break;
        }
        case 3:
            ClosestPtPointTriangle(BUVector3(0.0f, 0.0f, 0.0f), mavW[0], mavW[1], mavW[2], mCached);
            combine(3);
            reduce();
            mucCachedValid = mCached.IsValid();
            break;
        default: {
            // A false result has two meanings, told apart by ucDegenerate: the tetrahedron is too
            // flat to use, which makes the result invalid, or the origin is inside, which gives a
            // valid zero vector that GetClosestPoints reads as overlap.
            const bool separated =
                ClosestPtPointTetrahedron(BUVector3(0.0f, 0.0f, 0.0f), mavW[0], mavW[1], mavW[2], mavW[3], mCached);
            if (separated) {
                combine(4);
                reduce();
                mucCachedValid = mCached.IsValid();
            } else if (mCached.ucDegenerate) {
                mucCachedValid = 0;
            } else {
                mucCachedValid = 1;
                mvCachedV = BUVector3(0.0f, 0.0f, 0.0f);
            }
            break;
        }
    }
    return mucCachedValid != 0;
}

bool PSVoronoiSimplexSolver::ClosestPtPointTriangle(const BUVector3& p, const BUVector3& a, const BUVector3& b,
                                                    const BUVector3& c, PSSubSimplexClosestResult& r) {
    // Sorts p into a region of the triangle by signs alone: a corner, an edge or the inside, with
    // each test relying on the earlier ones having failed. In uiUsed bit 0 stands for a, bit 1 for
    // b and bit 2 for c, so 5 means edge ac.
    r.uiUsed = 0;
    const BUVector3 ab = b - a, ac = c - a, ap = p - a;
    const float d1 = ab.Dot(ap), d2 = ac.Dot(ap);
    auto set = [&r](const BUVector3& q, float u, float v, float w, uint32_t used) {
        r.vClosest = q;
        r.afBary[0] = u;
        r.afBary[1] = v;
        r.afBary[2] = w;
        r.afBary[3] = 0.0f;
        r.uiUsed = used;
        return true;
    };
    if (d1 <= 0.0f && d2 <= 0.0f) return set(a, 1, 0, 0, 1);
    const BUVector3 bp = p - b;
    const float d3 = ab.Dot(bp), d4 = ac.Dot(bp);
    if (d3 >= 0.0f && d4 <= d3) return set(b, 0, 1, 0, 2);
    // vc has the sign of the sub-triangle p, a, b, so it is zero or negative when p is on or
    // beyond edge ab. For the origin with a (1,-1,0), b (1,1,0), c (3,0,0): d1 = 2, d3 = -2, vc =
    // -8, so v = 2/4 and the closest point is (1,0,0) with mask 3.
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) {
        const float v = d1 / (d1 - d3);
        return set(a + ab * v, 1 - v, v, 0, 3);
    }
    const BUVector3 cp = p - c;
    const float d5 = ab.Dot(cp), d6 = ac.Dot(cp);
    if (d6 >= 0.0f && d5 <= d6) return set(c, 0, 0, 1, 4);
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) {
        const float w = d2 / (d2 - d6);
        return set(a + ac * w, 1 - w, 0, w, 5);
    }
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f) {
        const float w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        return set(b + (c - b) * w, 0, 1 - w, w, 6);
    }
    // No corner or edge claimed the point, so it projects inside the face. The three values are in
    // proportion to the sub-triangle areas, and dividing by their sum turns them into weights that
    // add up to 1.
    const float denom = 1.0f / (va + vb + vc);
    const float v = vb * denom, w = vc * denom;
    return set(a + ab * v + ac * w, 1 - v - w, v, w, 7);
}

int PSVoronoiSimplexSolver::PointOutsideOfPlane(const BUVector3& p, const BUVector3& a, const BUVector3& b,
                                                const BUVector3& c, const BUVector3& d) {
    const BUVector3 n = (b - a) ^ (c - a);
    // Compares the sides of the plane abc on which p and d lie: 1 when they are opposite, 0 when
    // they are the same or p is on the plane. The normal is not unit length, so sd is six times
    // the signed volume of the tetrahedron, and a nearly flat one returns -1 because its sides
    // mean nothing.
    const float sp = (p - a).Dot(n), sd = (d - a).Dot(n);
    if (sd * sd < 1e-4f * 1e-4f) return -1;
    return sp * sd < 0.0f ? 1 : 0;
}

bool PSVoronoiSimplexSolver::ClosestPtPointTetrahedron(const BUVector3& p, const BUVector3& a, const BUVector3& b,
                                                       const BUVector3& c, const BUVector3& d,
                                                       PSSubSimplexClosestResult& r) {
    // Starts from the answer for a point inside: p itself, with all four vertices used. That
    // stands unless a face is found to have p on its outer side. The weights are not filled in for
    // this case.
    r.vClosest = p;
    r.uiUsed = 15;
    const int abc = PointOutsideOfPlane(p, a, b, c, d);
    const int acd = PointOutsideOfPlane(p, a, c, d, b);
    const int adb = PointOutsideOfPlane(p, a, d, b, c);
    const int bdc = PointOutsideOfPlane(p, b, d, c, a);
    if (abc < 0 || acd < 0 || adb < 0 || bdc < 0) {
        r.ucDegenerate = 1;
        return false;
    }
    if (!abc && !acd && !adb && !bdc) return false;
    float best = 3.4028235e38f;
    PSSubSimplexClosestResult t;
    // Each face: its three vertices (indices into a, b, c, d).
    struct Face {
        int on;
        const BUVector3* v[3];
        uint32_t idx[3];
    };
    const Face faces[4] = {{abc, {&a, &b, &c}, {0, 1, 2}},
                           {acd, {&a, &c, &d}, {0, 2, 3}},
                           {adb, {&a, &d, &b}, {0, 3, 1}},
                           {bdc, {&b, &d, &c}, {1, 3, 2}}};
    // Only faces with p on their outer side can hold the closest point, and the nearest of them
    // wins. The triangle's mask and weights are mapped back to the tetrahedron's numbering: for
    // face a, c, d (indices 0, 2, 3) a mask of 6 becomes 12, meaning c and d.
    for (const Face& f : faces) {
        if (!f.on) continue;
        ClosestPtPointTriangle(p, *f.v[0], *f.v[1], *f.v[2], t);
        const float dd = (t.vClosest - p).LengthSq();
        if (dd < best) {
            best = dd;
            r.vClosest = t.vClosest;
            r.uiUsed = 0;
            r.afBary[0] = r.afBary[1] = r.afBary[2] = r.afBary[3] = 0.0f;
            for (int k = 0; k < 3; ++k) {
                if (t.uiUsed & (1u << k)) r.uiUsed |= 1u << f.idx[k];
                r.afBary[f.idx[k]] = t.afBary[k];
            }
        }
    }
    return true;
}

// ---- Minkowski difference --------------------------------------------------------------

BUVector3 PSMinkowskiDiff::Support(const BUVector3& d, unsigned int index) const {
    // Answers for one shape at a time, in shape 0's frame. The caller negates the direction for
    // shape 1, since a support point of the difference is support 0 along d minus support 1 along
    // -d.
    if (index) return Support1(d);
    return ShapeSupport(apShapes[0], d, ucUseMargin != 0);
}

BUVector3 PSMinkowskiDiff::Support1(const BUVector3& d) const {
    // Turns the direction into shape 1's frame, asks for the support there and brings the point
    // back to shape 0's frame, so that the two supports can be subtracted.
    const BUVector3 d1(d.x * mToShape1.m[0][0] + d.y * mToShape1.m[1][0] + d.z * mToShape1.m[2][0],
                       d.x * mToShape1.m[0][1] + d.y * mToShape1.m[1][1] + d.z * mToShape1.m[2][1],
                       d.x * mToShape1.m[0][2] + d.y * mToShape1.m[1][2] + d.z * mToShape1.m[2][2]);
    return ToWorldPoint(mToShape0, ShapeSupport(apShapes[1], d1, ucUseMargin != 0));
}

void PSGJKPair::Initialize(const PSConvexPrim* a, const BUMatrix& ta, const PSConvexPrim* b, const BUMatrix& tb,
                           PSMinkowskiDiff& out, bool useMargins) {
    // Only the pointers are stored, so both shapes have to outlive the difference. Everything GJK
    // and EPA compute from it is in A's frame, and CalculatePenetrationDepth takes the results
    // back to world space with ta.
    out.apShapes[0] = a;
    out.apShapes[1] = b;
    out.ucUseMargin = useMargins ? 1 : 0;
    // Row vectors: a direction of A's frame d goes to B's frame as d RA RB^T; a point of B's
    // frame p goes to A's as p RB RA^T + (TB - TA) RA^T.
    out.mToShape0.SetIdentity();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            out.mToShape1.m[i][j] = ta.m[i][0] * tb.m[j][0] + ta.m[i][1] * tb.m[j][1] + ta.m[i][2] * tb.m[j][2];
            out.mToShape0.m[i][j] = tb.m[i][0] * ta.m[j][0] + tb.m[i][1] * ta.m[j][1] + tb.m[i][2] * ta.m[j][2];
        }
    const BUVector3 delta = tb.GetRow(3) - ta.GetRow(3);
    out.mToShape0.SetRow(3, ToLocalDir(ta, delta));
}

// ---- determinant GJK -------------------------------------------------------------------

float PSGJK::Det(const BUVector3& a, const BUVector3& b, const BUVector3& c) {
    // The triple product a . (b x c). Given three edges from a common corner it is six times the
    // signed volume of the tetrahedron, and zero when they lie in one plane.
    return a.y * b.z * c.x + a.z * b.x * c.y - a.x * b.z * c.y - a.y * b.x * c.z + a.x * b.y * c.z - a.z * b.y * c.x;
}

void PSGJK::GetSupport(const BUVector3& v, PSVertex& out) const {
    // Divides by the length, so v must not be zero; callers check this or pass a unit direction.
    // The unit direction is kept beside the point because CalculatePenetrationDepth later uses it
    // to find the matching point on shape A alone.
    out.d = v / v.Length();
    out.w = mShape.Support(out.d, 0) - mShape.Support(-out.d, 1);
}

void PSGJK::AppendVertice(PSSimplex& s, const BUVector3& v) {
    // Takes a vertex from the free list and adds it with weight zero. There are four in the store
    // for both simplices together, so a vertex that is dropped has to go back to the list before
    // another is taken.
    s.p[s.rank] = 0.0f;
    s.c[s.rank] = mapFree[--muiNFree];
    GetSupport(v, *s.c[s.rank++]);
}

float PSGJK::ProjectOrigin(const BUVector3& a, const BUVector3& b, float* w, uint32_t& m) {
    const BUVector3 d = b - a;
    const float l = d.LengthSq();
    // The ProjectOrigin overloads return a squared distance and fill in the weights and a mask of
    // the vertices used. A negative result means the simplex is degenerate, here two coincident
    // points, and w and m are then not to be used.
    if (l <= 0.0f) return -1.0f;
    const float t = -a.Dot(d) / l;
    if (t >= 1.0f) {
        w[0] = 0.0f;
        w[1] = 1.0f;
        m = 2;
        return b.LengthSq();
    }
    if (t <= 0.0f) {
        w[0] = 1.0f;
        w[1] = 0.0f;
        m = 1;
        return a.LengthSq();
    }
    w[0] = 1.0f - t;
    w[1] = t;
    m = 3;
    return (a + d * t).LengthSq();
}

float PSGJK::ProjectOrigin(const BUVector3& a, const BUVector3& b, const BUVector3& c, float* w, uint32_t& m) {
    const BUVector3* vt[3] = {&a, &b, &c};
    const BUVector3 dl[3] = {a - b, b - c, c - a};
    const BUVector3 n = dl[0] ^ dl[1];
    const float l = n.LengthSq();
    if (l <= 0.0f) return -1.0f;
    float mindist = -1.0f;
    float subw[2] = {0.0f, 0.0f};
    uint32_t subm = 0;
    for (unsigned i = 0; i < 3; ++i) {
        // Positive when the origin lies outside edge i, seen along the face normal. Only such
        // edges are searched, and the nearest wins; the vertex opposite gets weight zero.
        if (vt[i]->Dot(dl[i] ^ n) > 0.0f) {
            const unsigned j = suiImd3[i];
            const float subd = ProjectOrigin(*vt[i], *vt[j], subw, subm);
            if (mindist < 0.0f || subd < mindist) {
                mindist = subd;
                m = ((subm & 1) ? 1u << i : 0u) + ((subm & 2) ? 1u << j : 0u);
                w[i] = subw[0];
                w[j] = subw[1];
                w[suiImd3[j]] = 0.0f;
            }
        }
    }
    // No edge has the origin outside, so it projects onto the face itself. Each weight is the area
    // of the sub-triangle opposite that vertex over the whole area, and the last is taken as the
    // remainder so that they add up to 1.
    if (mindist < 0.0f) {
        const float d = a.Dot(n);
        const float s = std::sqrt(l);
        const BUVector3 p = n * (d / l);
        mindist = p.LengthSq();
        m = 7;
        w[0] = (dl[1] ^ (b - p)).Length() / s;
        w[1] = (dl[2] ^ (c - p)).Length() / s;
        w[2] = 1.0f - (w[0] + w[1]);
    }
    return mindist;
}

float PSGJK::ProjectOrigin(const BUVector3& a, const BUVector3& b, const BUVector3& c, const BUVector3& d, float* w,
                           uint32_t& m) {
    const BUVector3* vt[4] = {&a, &b, &c, &d};
    const BUVector3 dl[3] = {a - d, b - d, c - d};
    const float vl = Det(dl[0], dl[1], dl[2]);
    // Refuses a flat tetrahedron, and one where the origin and d lie on opposite sides of the
    // plane abc. That leaves only the three faces that meet at d to search below.
    if (vl * a.Dot((b - c) ^ (a - b)) > 0.0f || vl == 0.0f) return -1.0f;
    float mindist = -1.0f;
    float subw[3] = {0.0f, 0.0f, 0.0f};
    uint32_t subm = 0;
    for (unsigned i = 0; i < 3; ++i) {
        const unsigned j = suiImd3[i];
        if (vl * d.Dot(dl[i] ^ dl[j]) > 0.0f) {
            const float subd = ProjectOrigin(*vt[i], *vt[j], d, subw, subm);
            if (subd >= 0.0f && (mindist < 0.0f || subd < mindist)) {
                mindist = subd;
                // The sub-triangle is i, j, d, so its bits are moved to the tetrahedron's
                // positions. With i = 1 and j = 2, a mask of 5 (the first vertex and d) becomes 2
                // + 8 = 10.
                m = ((subm & 1) ? 1u << i : 0u) + ((subm & 2) ? 1u << j : 0u) + ((subm & 4) ? 8u : 0u);
                w[i] = subw[0];
                w[j] = subw[1];
                w[suiImd3[j]] = 0.0f;
                w[3] = subw[2];
            }
        }
    }
    // No face has the origin outside, so it is enclosed. The distance is zero, and the weights are
    // the volumes made by putting the origin in place of each vertex, over the whole volume.
    if (mindist < 0.0f) {
        mindist = 0.0f;
        m = 15;
        w[0] = Det(c, b, d) / vl;
        w[1] = Det(a, c, d) / vl;
        w[2] = Det(b, a, d) / vl;
        w[3] = 1.0f - (w[0] + w[1] + w[2]);
    }
    return mindist;
}

// Walks toward the point of the difference nearest to the origin. The two simplices take turns: a
// vertex is added to the current one, and the part that is kept is built in the other. The result
// is kValid for separated shapes, with mfDistance set, kInside when they touch or overlap, and
// kFailed when the passes run out.
uint32_t PSGJK::Evaluate(const PSMinkowskiDiff& shape, const BUVector3& guess) {
    uint32_t iterations = 0;
    float alpha = 0.0f;
    BUVector3 lastw[4];
    uint32_t clastw = 0;
    for (uint32_t i = 0; i < 4; ++i) mapFree[i] = &maStore[i];
    muiNFree = 4;
    muiCurrent = 0;
    muiStatus = kValid;
    mShape = shape;
    mfDistance = 0.0f;
    maSimplices[0].rank = 0;
    mvRay = guess;
    const float sqrl = mvRay.LengthSq();
    AppendVertice(maSimplices[0], sqrl > 0.0f ? -mvRay : BUVector3(1.0f, 0.0f, 0.0f));
    maSimplices[0].p[0] = 1.0f;
    mvRay = maSimplices[0].c[0]->w;
    // The last four support points are kept in a ring. A new one within 0.01 of any of them
    // (0.0001 squared) is taken as a repeat and ends the search, which stops it from cycling among
    // the same few vertices.
    for (BUVector3& l : lastw) l = mvRay;
    do {
        const uint32_t next = 1 - muiCurrent;
        PSSimplex& cs = maSimplices[muiCurrent];
        PSSimplex& ns = maSimplices[next];
        const float rl = mvRay.Length();
        if (rl < 0.0001f) {
            muiStatus = kInside;
            break;
        }
        AppendVertice(cs, -mvRay);
        const BUVector3& w = cs.c[cs.rank - 1]->w;
        bool found = false;
        for (const BUVector3& l : lastw)
            if ((w - l).LengthSq() < 0.0001f) {
                found = true;
                break;
            }
        if (found) {
            RemoveVertice(cs);
            break;
        }
        clastw = (clastw + 1) & 3;
        lastw[clastw] = w;
        // omega is how far the support plane lies from the origin along the ray, a lower bound on
        // the true distance, while rl is an upper bound. The search ends when the best lower bound
        // is within 0.0001 of rl in proportion: with rl = 2 and alpha = 1.9999 the gap of 0.0001
        // is under 0.0002.
        const float omega = mvRay.Dot(w) / rl;
        if (omega > alpha) alpha = omega;
        if ((rl - alpha) - 0.0001f * rl <= 0.0f) {
            RemoveVertice(cs);
            break;
        }
        float weights[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        uint32_t mask = 0;
        float sqdist = -1.0f;
        switch (cs.rank) {
            case 2: sqdist = ProjectOrigin(cs.c[0]->w, cs.c[1]->w, weights, mask); break;
            case 3: sqdist = ProjectOrigin(cs.c[0]->w, cs.c[1]->w, cs.c[2]->w, weights, mask); break;
            case 4: sqdist = ProjectOrigin(cs.c[0]->w, cs.c[1]->w, cs.c[2]->w, cs.c[3]->w, weights, mask); break;
            default: break;
        }
        // The new vertex made the simplex degenerate, so it is taken off again and the previous
        // simplex and ray stand as the result.
        if (sqdist < 0.0f) {
            RemoveVertice(cs);
            break;
        }
        ns.rank = 0;
        mvRay = BUVector3(0.0f, 0.0f, 0.0f);
        muiCurrent = next;
        // Vertices with weight move to the other simplex and the rest return to the free list, so
        // the four in the store are always shared out between the two. The new ray is the weighted
        // sum, the closest point found so far.
        for (uint32_t i = 0; i < cs.rank; ++i) {
            if (mask & (1u << i)) {
                ns.c[ns.rank] = cs.c[i];
                ns.p[ns.rank++] = weights[i];
                mvRay += cs.c[i]->w * weights[i];
            } else {
                mapFree[muiNFree++] = cs.c[i];
            }
        }
        if (mask == 15) muiStatus = kInside;
        if (++iterations >= 128 && muiStatus == kValid) muiStatus = kFailed;
    } while (muiStatus == kValid);
    // EPA goes on from this simplex. It points into this object, so the solver has to stay where
    // it is until the depth has been worked out.
    mpSimplex = &maSimplices[muiCurrent];
    if (muiStatus == kValid)
        mfDistance = mvRay.Length();
    else if (muiStatus == kInside)
        mfDistance = 0.0f;
    return muiStatus;
}

// Grows the simplex to a tetrahedron for EPA by adding one support point and calling itself at the
// next rank. Directions that fail are undone before the next is tried, so on a false return the
// simplex has its old rank. At rank 4 only a volume other than zero is asked for.
bool PSGJK::EncloseOrigin() {
    PSSimplex& s = *mpSimplex;
    switch (s.rank) {
        case 1:
            for (int i = 0; i < 3; ++i) {
                BUVector3 axis(0.0f, 0.0f, 0.0f);
                (i == 0 ? axis.x : (i == 1 ? axis.y : axis.z)) = 1.0f;
                AppendVertice(s, axis);
                if (EncloseOrigin()) return true;
                RemoveVertice(s);
                AppendVertice(s, -axis);
                if (EncloseOrigin()) return true;
                RemoveVertice(s);
            }
            break;
        case 2: {
            const BUVector3 d = s.c[1]->w - s.c[0]->w;
            for (int i = 0; i < 3; ++i) {
                BUVector3 axis(0.0f, 0.0f, 0.0f);
                (i == 0 ? axis.x : (i == 1 ? axis.y : axis.z)) = 1.0f;
                // The cross product gives a direction at right angles to the segment. It is zero
                // when the axis is parallel to it, and that axis is skipped because GetSupport
                // divides by the length.
                const BUVector3 p = d ^ axis;
                if (p.LengthSq() > 0.0f) {
                    AppendVertice(s, p);
                    if (EncloseOrigin()) return true;
                    RemoveVertice(s);
                    AppendVertice(s, -p);
                    if (EncloseOrigin()) return true;
                    RemoveVertice(s);
                }
            }
            break;
        }
        case 3: {
            const BUVector3 n = (s.c[1]->w - s.c[0]->w) ^ (s.c[2]->w - s.c[0]->w);
            if (n.LengthSq() > 0.0f) {
                AppendVertice(s, n);
                if (EncloseOrigin()) return true;
                RemoveVertice(s);
                AppendVertice(s, -n);
                if (EncloseOrigin()) return true;
                RemoveVertice(s);
            }
            break;
        }
        case 4:
            if (std::fabs(Det(s.c[0]->w - s.c[3]->w, s.c[1]->w - s.c[3]->w, s.c[2]->w - s.c[3]->w)) > 0.0f)
                return true;
            break;
        default: break;
    }
    return false;
}

// ---- expanding polytope ------------------------------------------------------------------

PSEPA::PSFace* PSEPA::NewFace(PSGJK::PSVertex* a, PSGJK::PSVertex* b, PSGJK::PSVertex* c, bool forced) {
    // Moves a face from the stock to the hull and fills it in. The order a, b, c sets which way
    // the normal points. If the face is refused it goes back to the stock and uiStatus tells why.
    if (!mStock.root) {
        uiStatus = kOutOfFaces;
        return nullptr;
    }
    PSFace* face = mStock.root;
    EpaRemove(mStock, face);
    EpaAppend(mHull, face);
    face->pass = 0;
    face->c[0] = a;
    face->c[1] = b;
    face->c[2] = c;
    BUVector3 n = (b->w - a->w) ^ (c->w - a->w);
    const float l = n.Length();
    const bool v = l > 0.0001f;
    // p measures how far the origin's projection falls outside the triangle, scaled by the edge
    // length: zero when it is inside or nearly so, and more negative further out. FindBest uses it
    // to prefer faces whose plane distance is a real distance to the face.
    float p = std::fmin(std::fmin(a->w.Dot(n ^ (a->w - b->w)), b->w.Dot(n ^ (b->w - c->w))), c->w.Dot(n ^ (c->w - a->w)));
    p /= v ? l : 1.0f;
    face->p = p >= -0.01f ? 0.0f : p;
    if (v) {
        face->d = a->w.Dot(n) / l;
        face->n = n / l;
        // A negative d means the origin is on the outer side, so the hull no longer wraps round
        // it. The first four faces are forced through this check; those added by Expand are not.
        if (forced || face->d >= -0.00001f) return face;
        uiStatus = kNonConvex;
    } else {
        uiStatus = kDegenerated;
    }
    EpaRemove(mHull, face);
    EpaAppend(mStock, face);
    return nullptr;
}

PSEPA::PSFace* PSEPA::FindBest() {
    // Picks the face nearest to the origin, but a candidate must also have a p no worse than the
    // current best, so a close plane whose face lies off to one side does not win. The hull must
    // not be empty.
    PSFace* minf = mHull.root;
    float mind = minf->d * minf->d;
    float maxp = minf->p;
    for (PSFace* f = minf->l[1]; f; f = f->l[1]) {
        const float sqd = f->d * f->d;
        if (f->p >= maxp && sqd < mind) {
            minf = f;
            mind = sqd;
            maxp = f->p;
        }
    }
    return minf;
}

// Spreads from a face across edge e to find everything the new point w can see. Visible faces go
// back to the stock, and at each edge between seen and unseen a new face is joined to w. Meeting a
// face already visited in this pass, or failing to make one, returns false and ends the expansion.
bool PSEPA::Expand(unsigned int pass, PSGJK::PSVertex* w, PSFace* f, unsigned int e, PSHorizon& horizon) {
    if (f->pass == pass) return false;
    const unsigned e1 = suiI1m3[e];
    if (f->n.Dot(w->w) - f->d < -0.00001f) {
        // The face is behind w and stays. Its edge is taken in reverse so that the new face winds
        // the same way as its neighbours.
        PSFace* nf = NewFace(f->c[e1], f->c[e], w, false);
        if (!nf) return false;
        EpaBind(nf, 0, f, e);
        // The edges are met in order round the rim, so each new face can be bound to the one
        // before it: edge 1 of the old to edge 2 of the new. The first is remembered so that
        // Evaluate can close the ring.
        if (horizon.cf)
            EpaBind(horizon.cf, 1, nf, 2);
        else
            horizon.ff = nf;
        horizon.cf = nf;
        ++horizon.nf;
        return true;
    }
    const unsigned e2 = suiI2m3[e];
    f->pass = uint8_t(pass);
    // Visits the other two edges in winding order, which is what keeps the rim continuous. The
    // face is removed only after both calls, since they read its links.
    if (Expand(pass, w, f->f[e1], f->e[e1], horizon) && Expand(pass, w, f->f[e2], f->e[e2], horizon)) {
        EpaRemove(mHull, f);
        EpaAppend(mStock, f);
        return true;
    }
    return false;
}

uint32_t PSEPA::Evaluate(PSGJK& gjk, const BUVector3& guess) {
    mHull = PSList();
    mStock = PSList();
    // The list is filled from the back because EpaAppend pushes to the front, so faces are handed
    // out starting from maFaces[0].
    for (uint32_t i = 0; i < kMaxFaces; ++i) EpaAppend(mStock, &maFaces[kMaxFaces - i - 1]);
    PSGJK::PSSimplex& simplex = *gjk.mpSimplex;
    if (simplex.rank > 1 && gjk.EncloseOrigin()) {
        uiStatus = kValid;
        muiNextVertex = 0;
        // A negative determinant means the tetrahedron is wound the other way and its normals
        // would point inward. Swapping the first two vertices, together with their weights, turns
        // them outward.
        if (PSGJK::Det(simplex.c[0]->w - simplex.c[3]->w, simplex.c[1]->w - simplex.c[3]->w,
                       simplex.c[2]->w - simplex.c[3]->w) < 0.0f) {
            PSGJK::PSVertex* t = simplex.c[0];
            simplex.c[0] = simplex.c[1];
            simplex.c[1] = t;
            const float tp = simplex.p[0];
            simplex.p[0] = simplex.p[1];
            simplex.p[1] = tp;
        }
        PSFace* tetra[4] = {NewFace(simplex.c[0], simplex.c[1], simplex.c[2], true),
                            NewFace(simplex.c[1], simplex.c[0], simplex.c[3], true),
                            NewFace(simplex.c[2], simplex.c[1], simplex.c[3], true),
                            NewFace(simplex.c[0], simplex.c[2], simplex.c[3], true)};
        // A face that failed is back in the stock, so fewer than four here means the start was
        // degenerate, and the fallback at the end is used.
        if (mHull.count == 4) {
            PSFace* best = FindBest();
            // A copy, because the best face returns to the stock once the hull grows and its slot
            // may be used again. The copy is what the result is built from, even when the loop
            // ends early.
            PSFace outer = *best;
            uint32_t pass = 0;
            EpaBind(tetra[0], 0, tetra[1], 0);
            EpaBind(tetra[0], 1, tetra[2], 0);
            EpaBind(tetra[0], 2, tetra[3], 0);
            EpaBind(tetra[1], 1, tetra[3], 2);
            EpaBind(tetra[1], 2, tetra[2], 1);
            EpaBind(tetra[2], 2, tetra[3], 1);
            uiStatus = kValid;
            for (uint32_t iterations = 0; iterations < kMaxPasses; ++iterations) {
                if (muiNextVertex >= kMaxVertices) {
                    uiStatus = kOutOfVertices;
                    break;
                }
                PSHorizon horizon;
                PSGJK::PSVertex* w = &maVertices[muiNextVertex++];
                bool valid = true;
                best->pass = uint8_t(++pass);
                gjk.GetSupport(best->n, *w);
                const float wdist = best->n.Dot(w->w) - best->d;
                // The hull reaches no further than 0.0001 beyond the nearest face in its own
                // direction, so that face lies on the surface of the difference and its distance
                // is the depth.
                if (wdist <= 0.0001f) {
                    uiStatus = kAccuracyReached;
                    break;
                }
                for (unsigned j = 0; j < 3 && valid; ++j) valid &= Expand(pass, w, best->f[j], best->e[j], horizon);
                if (!valid || horizon.nf < 3) {
                    uiStatus = kInvalidHull;
                    break;
                }
                // Closes the ring of new faces, last to first, and only then retires the face that
                // was expanded. FindBest must run after this, so that it chooses among faces of a
                // closed hull.
                EpaBind(horizon.cf, 1, horizon.ff, 2);
                EpaRemove(mHull, best);
                EpaAppend(mStock, best);
                best = FindBest();
                if (best->p >= outer.p) outer = *best;
            }
            // The point of the outer face nearest to the origin. Each vertex is weighted by the
            // area of the triangle this point makes with the other two; if all the areas are zero
            // the weights are a third each.
            const BUVector3 proj = outer.n * outer.d;
            vNormal = outer.n;
            fDepth = outer.d;
            uiResultRank = 3;
            for (int i = 0; i < 3; ++i) apResult[i] = outer.c[i];
            afResultWeights[0] = ((outer.c[1]->w - proj) ^ (outer.c[2]->w - proj)).Length();
            afResultWeights[1] = ((outer.c[2]->w - proj) ^ (outer.c[0]->w - proj)).Length();
            afResultWeights[2] = ((outer.c[0]->w - proj) ^ (outer.c[1]->w - proj)).Length();
            const float sum = afResultWeights[0] + afResultWeights[1] + afResultWeights[2];
            for (float& x : afResultWeights) x = sum > 0.0f ? x / sum : 1.0f / 3.0f;
            return uiStatus;
        }
    }
    // Reached when the simplex has a single vertex or no usable tetrahedron can be made. The
    // result is a depth of zero along the reversed guess, or along x if the guess is zero, with
    // one vertex at full weight.
    uiStatus = kFallBack;
    const float nl = guess.Length();
    vNormal = nl > 0.0f ? -guess / nl : BUVector3(1.0f, 0.0f, 0.0f);
    fDepth = 0.0f;
    uiResultRank = 1;
    apResult[0] = simplex.c[0];
    afResultWeights[0] = 1.0f;
    return uiStatus;
}

// ---- the pair --------------------------------------------------------------------------

bool PSGJKPair::CalculatePenetrationDepth(const PSConvexPrim* a, const PSConvexPrim* b, const BUMatrix& ta,
                                          const BUMatrix& tb, BUVector3& normal, BUVector3& onA, BUVector3& onB,
                                          bool useMargins) {
    const BUVector3 guess = ta.GetRow(3) - tb.GetRow(3);
    onA = onB = BUVector3(0.0f, 0.0f, 0.0f);
    PSMinkowskiDiff diff;
    Initialize(a, ta, b, tb, diff, useMargins);
    PSGJK gjk;
    // The guess in A's frame.
    const BUVector3 g = ToLocalDir(ta, -guess);
    if (gjk.Evaluate(diff, g) != PSGJK::kInside) return false;
    PSEPA epa;
    // The status is not looked at, so the fallback also counts as a hit, with zero depth. The
    // result vertices may belong to gjk or to epa, and both have to live until they have been read
    // below.
    epa.Evaluate(gjk, g);
    BUVector3 w0(0.0f, 0.0f, 0.0f);
    // Rebuilds the contact on A from the stored directions: A's support point for each result
    // vertex, blended with the face weights. B's point is then the depth away along the normal.
    for (uint32_t i = 0; i < epa.uiResultRank; ++i)
        w0 += diff.Support(epa.apResult[i]->d, 0) * epa.afResultWeights[i];
    onA = ToWorldPoint(ta, w0);
    onB = ToWorldPoint(ta, w0 - epa.vNormal * epa.fDepth);
    // The EPA normal points outward from the origin in A minus B, so moving A against it parts the
    // shapes. Negated, it runs from B toward A, as the normal of the distance loop does.
    normal = -ToWorldDir(ta, epa.vNormal);
    return true;
}

bool PSGJKPair::GetClosestPoints(const PSGJKClosesPointInput& in, PSCheckColPrimVsPrim& info,
                                 PSEnvColTriangle* triangle, bool addContact) {
    // A one-sided triangle gives no contact when A's origin is behind its plane, so A has to be
    // the moving shape when a triangle is passed.
    if (triangle && !(triangle->uiFlags & PSEnvColTriangle::kTwoSided) &&
        triangle->vNormal.Dot(in.mTransformA.GetRow(3)) + triangle->fD < 0.0f)
        return false;
    mfCachedDistance = 0.0f;
    BUMatrix ta = in.mTransformA, tb = in.mTransformB;
    // Both shapes are moved so that the midpoint between them is at the origin, which keeps float
    // precision when they are far out in the world. Points from here on are relative to it, and
    // offset is added back at the end.
    const BUVector3 offset = (ta.GetRow(3) + tb.GetRow(3)) * 0.5f;
    ta.SetRow(3, ta.GetRow(3) - offset);
    tb.SetRow(3, tb.GetRow(3) - offset);
    const float mA = mpA->GetMargin(), mB = mpB->GetMargin();
    muiIterations = 0;
    BUVector3 axis(0.0f, 1.0f, 0.0f);
    miDegenerateCode = 0;
    miLastUsedMethod = -1;
    mSolver.Reset();
    float sqd = 1e18f;
    bool checkPenetration = true;
    bool valid = false;
    float distance = 0.0f;
    BUVector3 normal(0.0f, 1.0f, 0.0f), pA(0.0f, 0.0f, 0.0f), pB(0.0f, 0.0f, 0.0f);
    bool closest = true;
    for (;;) {
        // The loop works on the shapes without their margins. axis is the shortest vector found so
        // far from B to A, so each shape is asked for its furthest point toward the other.
        const BUVector3 pInA = mpA->GetSupportVertexWithoutMargin(ToLocalDir(ta, -axis));
        const BUVector3 qInB = mpB->GetSupportVertexWithoutMargin(ToLocalDir(tb, axis));
        const BUVector3 pW = ToWorldPoint(ta, pInA), qW = ToWorldPoint(tb, qInB);
        const BUVector3 w = pW - qW;
        const float delta = axis.Dot(w);
        // delta over the length of axis is a lower bound on the distance, compared here in squares
        // to avoid a root. With sqd = 4, delta = 3 and a squared limit of 2, 9 is over 8, so the
        // pair is too far apart and the penetration step is skipped too.
        if (delta > 0.0f && delta * delta > sqd * in.fMaximumDistanceSquared) {
            miDegenerateCode = 10;
            checkPenetration = false;
            closest = false;
            break;
        }
        if (mSolver.IsInSimplex(w)) {
            miDegenerateCode = 1;
            break;
        }
        const float f0 = sqd - delta;
        // sqd minus delta bounds how much nearer the new point could bring the result. When that
        // is below a millionth of sqd, the current axis is taken as the answer.
        if (f0 <= sqd * 1e-6f) {
            miDegenerateCode = f0 > 0.0f ? 11 : 2;
            break;
        }
        mSolver.AddVertex(w, pW, qW);
        BUVector3 newAxis;
        if (!mSolver.Closest(newAxis)) {
            miDegenerateCode = 3;
            break;
        }
        // The closest point has reached the origin, so the shapes meet even without their margins.
        // The axis is too short to be a dependable direction, and the penetration step may have to
        // supply one.
        if (newAxis.LengthSq() < 1e-6f) {
            axis = newAxis;
            miDegenerateCode = 6;
            break;
        }
        const float previous = sqd;
        sqd = newAxis.LengthSq();
        axis = newAxis;
        if (previous - sqd <= 1.1920929e-7f * previous) {
            mSolver.BackupClosest(axis);
            miDegenerateCode = 12;
            break;
        }
        if (muiIterations++ > 1000) {
            closest = false;
            break;
        }
        // Four vertices are still in use, yet the origin was not reached. The closest points are
        // not trusted, and closest = false sends the pair on to the penetration step.
        if (mSolver.NumVertices() == 4) {
            mSolver.BackupClosest(axis);
            miDegenerateCode = 13;
            closest = false;
            break;
        }
    }
    if (closest) {
        mSolver.ComputePoints(pA, pB);
        const float L = axis.Length();
        if (L < 0.01f) miDegenerateCode = 5;
        if (L <= 1.1920929e-7f) {
            miLastUsedMethod = 2;
        } else {
            const BUVector3 d = pA - pB;
            const float dl = d.Length();
            normal = dl > 0.0f ? d / dl : axis / L;
            // Moves each point from the inner shape out to its margin, toward the other. With L =
            // 0.5 and margins of 0.3 each, the distance is -0.1, so a shallow overlap is settled
            // here without EPA.
            const float s = std::sqrt(sqd);
            pA -= axis * (mA / s);
            pB += axis * (mB / s);
            distance = L - (mA + mB);
            valid = true;
            miLastUsedMethod = 1;
        }
    }
    // Adding the margins back gives the gap between the inner shapes. When that is under 0.01 and
    // the loop ended with a code, the normal is doubtful and EPA gets a try even though a result
    // exists.
    const bool catchDegenerate = muiCatchDegeneracies && miDegenerateCode != 0 && distance + mA + mB < 0.01f;
    if (checkPenetration && (!valid || catchDegenerate)) {
        BUVector3 pAp, pBp, pnormal(0.0f, 0.0f, 0.0f);
        if (CalculatePenetrationDepth(mpA, mpB, ta, tb, pnormal, pAp, pBp, true)) {
            // This asks for the margins as well, so the depth can be compared with distance. When
            // the two points coincide their difference has no direction, and EPA's own normal is
            // used instead.
            BUVector3 n = pBp - pAp;
            if (n.LengthSq() <= 1.4210855e-14f) n = pnormal;
            if (n.LengthSq() <= 1.4210855e-14f) {
                miLastUsedMethod = 9;
            } else {
                n.Normalize();
                const float d2 = -(pAp - pBp).Length();
                // The EPA result replaces an earlier one only if it is deeper. Otherwise the
                // distance loop's contact stays.
                if (!valid || d2 < distance) {
                    pA = pAp;
                    pB = pBp;
                    normal = n;
                    distance = d2;
                    valid = true;
                    miLastUsedMethod = 3;
                } else {
                    miLastUsedMethod = 8;
                }
            }
        }
    }
    if (!valid) return false;
    // The results are stored before the range check, so a true return does not mean a contact was
    // passed on: the pair may be out of range or have no manifold. B's point is moved back to
    // world space here.
    mvNormal = normal;
    mvPointOnB = pB + offset;
    mfDistance = distance;
    // Any overlap passes; a gap has to be within the maximum distance. The cached axis and
    // distance change only here, so for a pair out of range the cached distance keeps the zero set
    // at the start.
    if ((distance < 0.0f || distance * distance < in.fMaximumDistanceSquared) && info.pManifold) {
        mvCachedAxis = normal;
        mfCachedDistance = distance;
        if (addContact)
            info.pManifold->AddContactPoint(normal, mvPointOnB, distance, info.cSwapped != 0, info.uiFirstPrim,
                                            info.uiSecondPrim, triangle, true);
        else
            info.pManifold->SendNoContactResponseNotification(normal, mvPointOnB, distance, info.cSwapped != 0,
                                                              info.uiFirstPrim, info.uiSecondPrim, triangle);
    }
    return true;
}
