// The game math's edge cases.
#include "Tools/Lib/GameMathCases/GameMathCases.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPIUtil.h"
#include "GameAssets/GameLogic/Main/Math/BXMatrix3.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"
#include "GameAssets/GameLogic/Main/Math/CubicHermiteSplineBase.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"

namespace gamemath {

namespace {

// Runs the game's maths on awkward inputs and stores each result beside the value expected of it.
// EvaluateCases gathers the cases from three builders, for the vector and matrix types, the
// utility functions and the curves; Agrees judges a case afterwards. Results are flattened to
// lists of floats so that one comparison serves them all. Curve cases pass their keys through
// WriteCurveData and read them back through Curve. RandomUnit stands apart and supplies random
// directions from the caller's generator.
constexpr float kPi = 3.14159265f;

std::vector<float> V(const BXVector3& v) { return {v.x, v.y, v.z}; }
// Appends a returned length or angle, so that it is compared together with the vector.
std::vector<float> V(const BXVector3& v, float extra) { return {v.x, v.y, v.z, extra}; }
std::vector<float> M(const BXMatrix3& m) {
    std::vector<float> out;
    for (unsigned i = 0; i < 9; ++i) out.push_back(m.M(i));
    return out;
}

// A curve evaluated at a list of times.
std::vector<float> Curve(uint32_t capacity, const std::vector<uint8_t>& data, const std::vector<float>& times) {
    // Capacity counts sections, and a run of sections has one more key than sections, hence the
    // extra element.
    std::vector<SplineSection> sections(capacity + 1);
    CubicHermiteSplineBase curve(sections.data(), capacity);
    // Empty data is passed as a null pointer with size 0, which is what the case without data
    // exercises.
    curve.InitFromData(data.empty() ? nullptr : data.data(), uint32_t(data.size()));
    std::vector<float> out;
    for (float t : times) out.push_back(curve.Evaluate(t));
    return out;
}

// Points the facade's util table at the engine's generator while no engine is up.
class RandScope {
public:
    RandScope() : mpSaved(gpAPIUtil) {
        // With a table already in place nothing is replaced, and the destructor writes the same
        // pointer back.
        if (gpAPIUtil == nullptr) {
            // Every entry but Rand stays null, so only code that needs nothing else from the table
            // may run inside the scope.
            std::memset(&mTable, 0, sizeof mTable);
            mTable.Rand = &GLAPIUtil::Rand;
            gpAPIUtil = &mTable;
        }
    }
    // The table lives in this object, so the global pointer must be put back before it goes away.
    ~RandScope() { gpAPIUtil = mpSaved; }

private:
    APIUtil* mpSaved;
    APIUtil mTable;
};

// Each block has its own scope and appends one case. Results that go through an angle near pi or
// pi/2 carry a tolerance of 1e-6.
void AddTypeCases(std::vector<MathCase>& cases) {
    {
        BXVector3 v(0.0f, 0.0f, 0.0f);
        const float r = v.Normalize();
        cases.push_back({"BXVector3(0,0,0).Normalize() -> (0,0,1), returns 0", {0, 0, 1, 0}, V(v, r)});
    }
    {
        // Not zero, yet short enough to be expected to take the same fallback as the zero vector.
        BXVector3 v(1e-6f, 0.0f, 0.0f);
        const float r = v.Normalize();
        cases.push_back({"BXVector3(1e-6,0,0).Normalize() (length 1e-6) -> (0,0,1), returns 0", {0, 0, 1, 0}, V(v, r)});
    }
    {
        BXVector3 v(0.0f, 0.0f, 0.0f);
        v.SetLength(5.0f);
        cases.push_back({"BXVector3(0,0,0).SetLength(5) -> (0,0,5)", {0, 0, 5}, V(v)});
    }
    {
        BXVector3 v(1.0f, -2.0f, 3.0f);
        v /= 0.0f;
        // FLT_MAX is expected for the -2 component too, so the sign is not kept.
        cases.push_back({"BXVector3 /= 0 -> three times FLT_MAX", {FLT_MAX, FLT_MAX, FLT_MAX}, V(v)});
    }
    {
        BXMatrix3 m;
        m.FromAtAndWantedUp(BXVector3(0, 0, 0), BXVector3(0, 1, 0));
        cases.push_back({"FromAtAndWantedUp((0,0,0), (0,1,0)): at (0,0,1)", {0, 0, 1}, V(m.row[2])});
    }
    {
        BXMatrix3 m;
        // With at parallel to the wanted up their cross product is zero, so a fixed side and up
        // are expected. Both rows are joined into one list of six.
        m.FromAtAndWantedUp(BXVector3(0, 1, 0), BXVector3(0, 1, 0));
        std::vector<float> ours = V(m.row[0]);
        for (float f : V(m.row[1])) ours.push_back(f);
        cases.push_back({"FromAtAndWantedUp((0,1,0), (0,1,0)): side (0,0,1), up (1,0,0)", {0, 0, 1, 1, 0, 0}, ours});
    }
    {
        BXMatrix3 m;
        m.FromUpAndWantedAt(BXVector3(0, 0, 0), BXVector3(0, 0, 1));
        cases.push_back({"FromUpAndWantedAt((0,0,0), (0,0,1)): up (0,1,0)", {0, 1, 0}, V(m.row[1])});
    }
    {
        // The second row is twice the first, which makes the determinant zero.
        BXMatrix3 m(1, 2, 3, 2, 4, 6, 0, 1, 1);
        m.Inverse();
        cases.push_back({"Inverse of a singular matrix -> zero matrix", std::vector<float>(9, 0.0f), M(m)});
    }
    {
        BXVector3 axis;
        // Starts at a value that cannot pass, so an angle left unwritten shows up as a failure.
        float angle = -1.0f;
        BXMatrix3::sIdentity.ToAxisAngle(axis, angle);
        cases.push_back({"ToAxisAngle(identity) -> axis (1,0,0), angle 0", {1, 0, 0, 0}, V(axis, angle)});
    }
    {
        BXVector3 axis;
        float angle = -1.0f;
        // A half turn gives a symmetric matrix, so the axis cannot be read from the differences of
        // opposite elements as it can for other angles.
        BXMatrix3(-1, 0, 0, 0, 1, 0, 0, 0, -1).ToAxisAngle(axis, angle);
        cases.push_back({"ToAxisAngle(half turn about Y) -> axis (0,1,0), angle pi", {0, 1, 0, kPi}, V(axis, angle), 1e-6f});
    }
    {
        BXMatrix3 m;
        m.FromYawPitchRoll(0, 0, 0);
        cases.push_back({"FromYawPitchRoll(0,0,0) -> identity", M(BXMatrix3::sIdentity), M(m)});
    }
    {
        BXMatrix3 m;
        m.FromYawPitchRoll(kPi / 2, 0, 0);
        cases.push_back({"FromYawPitchRoll(pi/2,0,0): at row (1,0,0)", {1, 0, 0}, V(m.row[2]), 1e-6f});
    }
    cases.push_back({"BXMatrix3() -> all zeros", std::vector<float>(9, 0.0f), M(BXMatrix3())});
    {
        // The sign convention: turning the at axis by +90 degrees about up gives -side.
        BXVector3 v(0, 0, 1);
        // The right-hand rule would give (1,0,0), so this case pins the opposite direction of
        // turning.
        v.Rotate(BXVector3(0, 1, 0), kPi / 2);
        cases.push_back({"(0,0,1).Rotate((0,1,0), pi/2) -> (-1,0,0)", {-1, 0, 0}, V(v), 1e-6f});
    }
}

void AddUtilCases(std::vector<MathCase>& cases) {
    // The expected value is the end value 1 and not 2: the step stops at its target.
    cases.push_back({"DoLinearInterpolation(2, 0, 1, 1) -> 1", {1}, {MathUtil::DoLinearInterpolation(2, 0, 1, 1)}});
    cases.push_back({"DoLinearInterpolation(2, 5, 5, 1) -> 5", {5}, {MathUtil::DoLinearInterpolation(2, 5, 5, 1)}});
    // Covers half the distance: 0 + (10 - 0) x 1 x 0.5 = 5.
    cases.push_back({"DoProportionalInterpolation(1, 0, 10, 0.5) -> 5", {5},
                     {MathUtil::DoProportionalInterpolation(1, 0, 10, 0.5f)}});
    // 2 x 0.5 is exactly 1, the boundary at which the target is reached.
    cases.push_back({"DoProportionalVector3Interpolation, rate*dt >= 1 -> target", {4, 5, 6},
                     V(MathUtil::DoProportionalVector3Interpolation(2, BXVector3(1, 2, 3), BXVector3(4, 5, 6), 0.5f))});
    cases.push_back({"DoProportionalVector3Interpolation, rate*dt <= 0 -> current", {1, 2, 3},
                     V(MathUtil::DoProportionalVector3Interpolation(-1, BXVector3(1, 2, 3), BXVector3(4, 5, 6), 0.5f))});
    for (float s : {0.2f, 1.0f, 1.8f}) {
        // The substr cuts to_string's six decimals, so 0.200000 is shown as 0.2.
        cases.push_back({"DoLinearSmoothing(0, " + std::to_string(s).substr(0, 3) + ") -> 0, (1, s) -> 1", {0, 1},
                         {MathUtil::DoLinearSmoothing(0, s), MathUtil::DoLinearSmoothing(1, s)}});
    }
    cases.push_back({"DoLinearSmoothing(0.5, 0.5) -> 0.5", {0.5f}, {MathUtil::DoLinearSmoothing(0.5f, 0.5f)}});
    cases.push_back({"Get3DVectorAngle with a zero vector -> 0", {0},
                     {MathUtil::Get3DVectorAngle(BXVector3(0, 0, 0), BXVector3(1, 0, 0))}});
    // The lengths 2 and 3 have to be divided out before the angle can be pi.
    cases.push_back({"Get3DVectorAngle of opposite vectors -> pi", {kPi},
                     {MathUtil::Get3DVectorAngle(BXVector3(0, 2, 0), BXVector3(0, -3, 0))}, 1e-6f});
    // x cross z is -y, so the angle measured about +y comes out negative.
    cases.push_back({"Get2DVectorAngle((1,0,0), (0,0,1), (0,1,0)) -> -pi/2", {-kPi / 2},
                     {MathUtil::Get2DVectorAngle(BXVector3(1, 0, 0), BXVector3(0, 0, 1), BXVector3(0, 1, 0))}, 1e-6f});
    {
        // Keeps a generator in place for the draws below, including the single RandNbr(4, 4).
        RandScope scope;
        // Both start outside the possible results, so the first draw replaces them.
        int32_t lo = 1000, hi = -1000;
        for (int i = 0; i < 10000; ++i) {
            // The bounds are given in reverse order on purpose. The expected range of 3 to 6 shows
            // that they are sorted and that the larger one is left out.
            const int32_t r = MathUtil::RandNbr(7, 3);
            lo = r < lo ? r : lo;
            hi = r > hi ? r : hi;
        }
        cases.push_back({"RandNbr(4, 4) -> 4", {4}, {float(MathUtil::RandNbr(4, 4))}});
        cases.push_back({"RandNbr(7, 3) over 10,000 draws: 3 to 6", {3, 6}, {float(lo), float(hi)}});
    }
    cases.push_back({"SegmentSegmentIntersect: touching end points intersect", {1},
                     {float(MathUtil::SegmentSegmentIntersect(BXVector2(0, 0), BXVector2(1, 0), BXVector2(1, 0),
                                                              BXVector2(1, 1), nullptr))}});
    {
        // The point lies inside, level with the corners (2,1) and (0,1). Two edges meet at each,
        // and counting both or neither of them at (2,1) would turn the answer round; only the edge
        // coming up from (1,0) may count.
        const BXVector2 diamond[] = {BXVector2(1, 0), BXVector2(2, 1), BXVector2(1, 2), BXVector2(0, 1)};
        cases.push_back({"IsInPoly: a point at a vertex's y counts the edge whose lower end is below", {1},
                         {float(MathUtil::IsInPoly(BXVector2(1.5f, 1.0f), diamond, 4))}});
    }
    cases.push_back({"GetDirectionFromCamera with x = y = 0 -> (0,0,0)", {0, 0, 0},
                     V(MathUtil::GetDirectionFromCamera(BXMatrix3::sIdentity, BXVector3(0, 1, 0), 0, 0))});
    {
        float whole = 0.0f;
        // Truncates towards zero; rounding down would give -3 and 0.5 instead.
        const float fraction = MathUtil::ModF(-2.5f, &whole);
        cases.push_back({"ModF(-2.5) -> integer part -2, result -0.5", {-2, -0.5f}, {whole, fraction}});
    }
    {
        BXVector3 out;
        const BXVector3 c0(0, 10, 0), c1(0, 0, 0), c2(10, 10, 0), c3(10, 0, 0);
        // Although u is 5, the expected point stays on the edge from c3 to c2, and v = 0 means the
        // middle of that edge, not one end.
        MathUtil::InterpolateRectangle(BXVector2(5, 0), c0, c1, c2, c3, out);
        cases.push_back({"InterpolateRectangle at uv (5,0) -> midpoint of c3 and c2", {10, 5, 0}, V(out)});
    }
}

void AddCurveCases(std::vector<MathCase>& cases) {
    // Extreme times check that a curve without a section returns 0 before any arithmetic on the
    // time.
    const std::vector<float> far = {-1e30f, 0.0f, 1e30f, FLT_MAX};
    cases.push_back({"curve without data -> 0", {0, 0, 0, 0}, Curve(4, {}, far)});
    cases.push_back({"curve of 1 key -> 0", {0, 0, 0, 0}, Curve(4, WriteCurveData(0, 0, {{1, 5, 0, 0, 0}}), far)});
    // Spans times 1 to 3, a duration of 2, with flat tangents. The cases below pass the kinds
    // before and after the keys as 0 for hold, 1 for loop, 2 for loop with offset and 3 for
    // ping-pong.
    const std::vector<CurveKeyData> ramp = {{1, 10, 0, 0, 0}, {2, 20, 0, 0, 0}, {3, 40, 0, 0, 0}};
    cases.push_back({"hold: before the first key -> first value, after the last -> last", {10, 40},
                     Curve(4, WriteCurveData(0, 0, ramp), {0.0f, 9.0f})});
    {
        // Built by hand because Curve returns only values, and this case also reads the section
        // count and the end time.
        std::vector<SplineSection> sections(2);
        CubicHermiteSplineBase curve(sections.data(), 1);
        const std::vector<uint8_t> data = WriteCurveData(0, 0, ramp);
        curve.InitFromData(data.data(), uint32_t(data.size()));
        // Evaluating at 5 gives 20, the value of the second key, which shows that the third was
        // left out.
        cases.push_back({"3 keys, capacity 1: 2 keys used, end time 2", {1, 2, 20},
                         {float(curve.GetSectionCount()), curve.GetEndTime(), curve.Evaluate(5)}});
    }
    // The start time counts as the end of a loop, so 40 is expected and not the first key's 10.
    cases.push_back({"loop at exactly the start time -> end value", {40}, Curve(4, WriteCurveData(1, 1, ramp), {1.0f})});
    // Time 3.5 is 0.5 past the end and mirrors to 2.5. Both sides are computed by the curve, so
    // this tests the symmetry and not the value itself.
    cases.push_back({"ping-pong at end + 0.25 duration = end - 0.25 duration", Curve(4, WriteCurveData(3, 3, ramp), {2.5f}),
                     Curve(4, WriteCurveData(3, 3, ramp), {3.5f})});
    // Kind 1 on the first key makes the section constant. Its tangents of 5 must have no effect,
    // and 0.99 still gives 10.
    cases.push_back({"constant section -> its start key's value", {10, 10, 10},
                     Curve(4, WriteCurveData(0, 0, {{0, 10, 5, 5, 1}, {1, 30, 0, 0, 0}}), {0.0f, 0.5f, 0.99f})});
    // The section has no length. Time 1 itself still belongs to the first key, so 7 appears only
    // later.
    cases.push_back({"two keys at one time -> each side holds its key, no division by zero", {3, 3, 7},
                     Curve(4, WriteCurveData(0, 0, {{1, 3, 0, 0, 0}, {1, 7, 0, 0, 0}}), {0.0f, 1.0f, 2.0f})});
    // Loop with offset after the end adds the end value per loop (not end - start): kept.
    cases.push_back({"loop with offset after the end adds the end value per loop", {20 + 40},
                     Curve(4, WriteCurveData(2, 2, ramp), {4.0f})});
}

}  // namespace

bool Agrees(const MathCase& c) {
    // A missing or extra value fails the case and keeps the loop within both lists.
    if (c.expected.size() != c.ours.size()) return false;
    for (size_t i = 0; i < c.ours.size(); ++i) {
        const float e = c.expected[i];
        const float o = c.ours[i];
        // Written as negated tests so that a NaN fails: its comparisons are false. Tolerance 0
        // asks for equality, while any other tolerance includes its limit.
        if (c.tolerance == 0.0f ? !(o == e) : !(std::fabs(o - e) <= c.tolerance)) return false;
    }
    return true;
}

std::vector<MathCase> EvaluateCases() {
    std::vector<MathCase> cases;
    AddTypeCases(cases);
    AddUtilCases(cases);
    AddCurveCases(cases);
    return cases;
}

// Writes the byte form that InitFromData reads: three words for the count and the two kinds, then
// five words per key. That is 12 + 20n bytes, so the three-key ramp takes 72.
std::vector<uint8_t> WriteCurveData(uint32_t kindBefore, uint32_t kindAfter, const std::vector<CurveKeyData>& keys) {
    std::vector<uint8_t> out;
    const auto word = [&out](uint32_t w) {
        // Lowest byte first, whatever the byte order of the machine.
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(w >> (8 * i)));
    };
    const auto number = [&word](float f) {
        uint32_t w;
        // Copies the float's bits without converting the value: 1.0 is 0x3F800000 and is stored as
        // 00 00 80 3F.
        std::memcpy(&w, &f, sizeof w);
        word(w);
    };
    word(uint32_t(keys.size()));
    word(kindBefore);
    word(kindAfter);
    for (const CurveKeyData& k : keys) {
        number(k.time);
        number(k.value);
        number(k.inTangent);
        number(k.outTangent);
        word(k.kind);
    }
    return out;
}

// Draws points in a cube and keeps those inside the unit ball, about 52 in 100. Normalizing every
// point of the cube would favour the directions of its corners.
BXVector3 RandomUnit(std::mt19937& rng) {
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    for (;;) {
        BXVector3 v(d(rng), d(rng), d(rng));
        const float l = v.SquaredLength();
        // The lower limit, a length of 0.1, keeps Normalize away from its fallback for tiny
        // vectors, which would return a fixed direction.
        if (l > 0.01f && l <= 1.0f) {
            v.Normalize();
            return v;
        }
    }
}

}  // namespace gamemath
