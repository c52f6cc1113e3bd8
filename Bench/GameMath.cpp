// The game's per-object math (quaternion slerp, 3x3 inverse, the look-at orientation builder)
// beside Eigen 3.4's on the same inputs. Before timing, the program checks that our quaternion
// from a matrix, slerp and inverse agree with Eigen's within 1e-5, and fails otherwise.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "GameAssets/GameLogic/Main/Math/BXMatrix3.h"
#include "GameAssets/GameLogic/Main/Math/BXQuaternion.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "Tools/Lib/GameMathCases/GameMathCases.h"

namespace {

// Times quaternion slerp, 3x3 inverse and look-at construction, each once with the game's types
// and once with Eigen's. GetInputs builds 256 cases a single time and keeps them in both
// representations, so the two sides work on equal values. main runs AgreeWithEigen over those
// cases first and returns before any timing if a result differs. The benchmarks then step through
// the cases in a ring, taking one per iteration.
constexpr size_t kInputs = 256;

// Parallel arrays: index i is the same case in each of them, and the vectors with an e prefix hold
// the Eigen copy of their namesake. A new field must be filled once per pass of the loop in
// GetInputs, or the indices drift apart.
struct Inputs {
    std::vector<BXMatrix3> rotationsA, rotationsB, general;
    std::vector<BXQuaternion> qa, qb;
    std::vector<BXVector3> at, up;
    std::vector<float> t;
    std::vector<Eigen::Quaternionf> eqa, eqb;
    std::vector<Eigen::Matrix3f> egeneral;
    std::vector<Eigen::Vector3f> eat, eup;
};


// Copies by row and column, so the result does not depend on how either type lays out its storage.
Eigen::Matrix3f ToEigen(const BXMatrix3& m) {
    Eigen::Matrix3f e;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) e(r, c) = m.M(unsigned(r), unsigned(c));
    return e;
}

const Inputs& GetInputs() {
    static const Inputs inputs = [] {
        Inputs in;
        // The fixed seed repeats the same cases on each run of a build. All the draws share this
        // one generator, so adding or reordering a draw changes the values that follow it.
        std::mt19937 rng(3380);
        std::uniform_real_distribution<float> angle(-3.0f, 3.0f);
        // Pairs 1 to 2.5 rad apart: outside the slerp's linear blend near equal orientations.
        std::uniform_real_distribution<float> apart(1.0f, 2.5f);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        std::uniform_real_distribution<float> entry(-1.0f, 1.0f);
        for (size_t i = 0; i < kInputs; ++i) {
            BXMatrix3 a;
            a.FromAxisAngle(gamemath::RandomUnit(rng), angle(rng));
            BXMatrix3 turn;
            turn.FromAxisAngle(gamemath::RandomUnit(rng), apart(rng));
            // b is a combined with a turn of 1 to 2.5 rad, so that turn is the angle between the
            // two whatever a is.
            const BXMatrix3 b = a * turn;
            in.rotationsA.push_back(a);
            in.rotationsB.push_back(b);
            in.qa.push_back(BXQuaternion(a.row[0], a.row[1], a.row[2]));
            in.qb.push_back(BXQuaternion(b.row[0], b.row[1], b.row[2]));
            in.eqa.emplace_back(ToEigen(a));
            in.eqb.emplace_back(ToEigen(b));
            BXMatrix3 g;
            for (unsigned r = 0; r < 3; ++r) g.row[r].Set(entry(rng), entry(rng), entry(rng));
            // The diagonal now lies between 2 and 4 while the other entries stay between -1 and 1,
            // which makes a nearly singular matrix very unlikely.
            g.row[0].x += 3.0f;
            g.row[1].y += 3.0f;
            g.row[2].z += 3.0f;
            in.general.push_back(g);
            in.egeneral.push_back(ToEigen(g));
            // The length of 5 makes the look-at check cover normalising: a builder that used at as
            // it stands would not match EigenLookAt.
            const BXVector3 at = gamemath::RandomUnit(rng) * 5.0f;
            const BXVector3 up = gamemath::RandomUnit(rng);
            in.at.push_back(at);
            in.up.push_back(up);
            in.eat.emplace_back(at.x, at.y, at.z);
            in.eup.emplace_back(up.x, up.y, up.z);
            in.t.push_back(unit(rng));
        }
        return in;
    }();
    return inputs;
}

// The look-at frame built with Eigen: rows side, up, at as our builder makes them.
Eigen::Matrix3f EigenLookAt(const Eigen::Vector3f& at, const Eigen::Vector3f& wantedUp) {
    const Eigen::Vector3f z = at.normalized();
    // wantedUp need not be perpendicular to at, but it must not be parallel to it, since the cross
    // product would then be zero. With at (0, 0, 5) and up (0, 1, 0), z is (0, 0, 1), x is (1, 0,
    // 0) and the middle row is (0, 1, 0).
    const Eigen::Vector3f x = wantedUp.cross(z).normalized();
    Eigen::Matrix3f m;
    m.row(0) = x;
    // z and x are perpendicular unit vectors, so their cross product already has length 1.
    m.row(1) = z.cross(x);
    m.row(2) = z;
    return m;
}

bool SameRotation(const BXQuaternion& q, const Eigen::Quaternionf& e) {
    // q and -q are the same rotation, so a negative dot product flips e before comparing. For
    // example, w = 1 against w = -1 with zero x, y and z gives a dot of -1, and after the flip the
    // difference is 0.
    const float sign = (q.x * e.x() + q.y * e.y() + q.z * e.z() + q.w * e.w()) < 0.0f ? -1.0f : 1.0f;
    return std::fabs(q.x - sign * e.x()) <= 1e-5f && std::fabs(q.y - sign * e.y()) <= 1e-5f &&
           std::fabs(q.z - sign * e.z()) <= 1e-5f && std::fabs(q.w - sign * e.w()) <= 1e-5f;
}

// Our results against Eigen's on every input; prints the first difference.
bool AgreeWithEigen() {
    const Inputs& in = GetInputs();
    for (size_t i = 0; i < kInputs; ++i) {
        // Checked before the slerp, which takes these quaternions as input, so a conversion error
        // is reported as such. Only qa is compared directly; qb is covered through the slerp
        // result.
        if (!SameRotation(in.qa[i], in.eqa[i])) {
            std::fprintf(stderr, "bench_GameMath: quaternion from matrix %zu differs from Eigen's\n", i);
            return false;
        }
        const BXQuaternion ours = MathUtil::SlerpQuaternion(in.qa[i], in.qb[i], in.t[i]);
        if (!SameRotation(ours, in.eqa[i].slerp(in.t[i], in.eqb[i]))) {
            std::fprintf(stderr, "bench_GameMath: slerp %zu differs from Eigen's\n", i);
            return false;
        }
        // Inverse() overwrites its matrix, so it runs on a copy and the shared inputs stay as they
        // were for the timing.
        BXMatrix3 inverse = in.general[i];
        inverse.Inverse();
        const Eigen::Matrix3f einverse = in.egeneral[i].inverse();
        for (unsigned k = 0; k < 9; ++k) {
            // k counts the entries row by row: k = 5 is row 1, column 2.
            if (std::fabs(inverse.M(k) - einverse(int(k / 3), int(k % 3))) > 1e-5f) {
                std::fprintf(stderr, "bench_GameMath: inverse %zu differs from Eigen's\n", i);
                return false;
            }
        }
        BXMatrix3 look;
        look.FromAtAndWantedUp(in.at[i], in.up[i]);
        const Eigen::Matrix3f elook = EigenLookAt(in.eat[i], in.eup[i]);
        for (unsigned k = 0; k < 9; ++k) {
            if (std::fabs(look.M(k) - elook(int(k / 3), int(k % 3))) > 1e-5f) {
                std::fprintf(stderr, "bench_GameMath: look-at %zu differs from Eigen's\n", i);
                return false;
            }
        }
    }
    return true;
}

void BM_BXQuaternionSlerp(benchmark::State& state) {
    const Inputs& in = GetInputs();
    size_t i = 0;
    for (auto _ : state) {
        BXQuaternion q = MathUtil::SlerpQuaternion(in.qa[i], in.qb[i], in.t[i]);
        benchmark::DoNotOptimize(q);
        // Wraps from 255 back to 0, so any iteration count stays inside the arrays.
        i = (i + 1) % kInputs;
    }
}
BENCHMARK(BM_BXQuaternionSlerp);

void BM_EigenSlerp(benchmark::State& state) {
    const Inputs& in = GetInputs();
    size_t i = 0;
    for (auto _ : state) {
        // Eigen takes the fraction first and the target second, the reverse of SlerpQuaternion's
        // last two arguments.
        Eigen::Quaternionf q = in.eqa[i].slerp(in.t[i], in.eqb[i]);
        benchmark::DoNotOptimize(q);
        i = (i + 1) % kInputs;
    }
}
BENCHMARK(BM_EigenSlerp);

// Each matrix is inverted in place, as an object's frame would be: the inputs alternate between
// the matrices and their inverses, both well conditioned.
void BM_BXMatrix3Inverse(benchmark::State& state) {
    // A private copy, because the loop changes the matrices and GetInputs() hands out shared const
    // data.
    std::vector<BXMatrix3> work = GetInputs().general;
    size_t i = 0;
    for (auto _ : state) {
        BXMatrix3& m = work[i];
        m.Inverse();
        benchmark::DoNotOptimize(m);
        i = (i + 1) % kInputs;
    }
}
BENCHMARK(BM_BXMatrix3Inverse);

void BM_EigenInverse(benchmark::State& state) {
    std::vector<Eigen::Matrix3f> work = GetInputs().egeneral;
    size_t i = 0;
    for (auto _ : state) {
        Eigen::Matrix3f& m = work[i];
        // eval() computes the inverse into a temporary, so m is not overwritten while it is still
        // being read.
        m = m.inverse().eval();
        benchmark::DoNotOptimize(m);
        i = (i + 1) % kInputs;
    }
}
BENCHMARK(BM_EigenInverse);

// Each frame is built into its object's place.
void BM_BXFromAtAndWantedUp(benchmark::State& state) {
    const Inputs& in = GetInputs();
    std::vector<BXMatrix3> frames(kInputs);
    size_t i = 0;
    for (auto _ : state) {
        BXMatrix3& m = frames[i];
        m.FromAtAndWantedUp(in.at[i], in.up[i]);
        benchmark::DoNotOptimize(m);
        i = (i + 1) % kInputs;
    }
}
BENCHMARK(BM_BXFromAtAndWantedUp);

void BM_EigenLookAt(benchmark::State& state) {
    const Inputs& in = GetInputs();
    std::vector<Eigen::Matrix3f> frames(kInputs);
    size_t i = 0;
    for (auto _ : state) {
        Eigen::Matrix3f& m = frames[i];
        m = EigenLookAt(in.eat[i], in.eup[i]);
        benchmark::DoNotOptimize(m);
        i = (i + 1) % kInputs;
    }
}
BENCHMARK(BM_EigenLookAt);

}  // namespace

int main(int argc, char** argv) {
    // Runs ahead of the benchmark flags, so even a filtered run checks every case. Exit code 1
    // means a difference and 2 an unknown argument.
    if (!AgreeWithEigen()) return 1;
    std::printf("bench_GameMath: quaternion from matrix, slerp, inverse and look-at agree with Eigen's on %zu inputs\n",
                kInputs);
    benchmark::Initialize(&argc, argv);
    // Initialize has already taken the flags it knows out of argv, so whatever remains besides the
    // program name is an error.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
