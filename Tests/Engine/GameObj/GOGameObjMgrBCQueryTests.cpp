// Handle resolution and queries: every filter of GetObjParams against a brute-force reference
// over the same objects, the walk handles, the held object and the running logic's object.
#include <cfloat>
#include <cstdint>
#include <vector>

#include "GOTestWorld.h"

namespace {

// A small deterministic generator (tests never pin values of rand()).
struct Lcg {
    // Any seed works. The unsigned arithmetic wraps at 2^32, which the language defines, so a
    // given seed yields the same sequence on every platform.
    uint32_t s;
    uint32_t Next() { return s = s * 1664525u + 1013904223u; }
    // Drops the low 8 bits before taking the remainder, because the low bits of a generator with a
    // power-of-two modulus repeat after short periods. n must not be 0.
    uint32_t Below(uint32_t n) { return (Next() >> 8) % n; }
    // Yields multiples of 0.05 from -50 to 50: a draw of 0 gives -1000 * 0.05 = -50, a draw of
    // 2000 gives 50.
    float Coord() { return float(int(Below(2001)) - 1000) * 0.05f; }
};

// Fills the world with 320 varied objects and keeps plain lists of them, so that a test can
// compute the expected answer from the objects' own getters and compare it with what GetObj
// returns.
class GOQueryTest : public GOTestWorld {
protected:
    // The "package 3" row of kQueryCases repeats this number as a literal, so the two must change
    // together.
    static constexpr unsigned kOtherScenePackage = 3;

    void SetUp() override {
        GOTestWorld::SetUp();
        MakePackage(kOtherScenePackage, true);
        // The seed is fixed and the draws below share one sequence, so adding, removing or moving
        // a draw changes each object made after it.
        Lcg rng{12345};
        const GameObjectTypes_e types[] = {kGOType_GameObj, kGOType_3dObj, kGOType_Emitter, kGOType_Light,
                                           kGOType_Camera,  kGOType_Zone,  kGOType_Spline};
        for (int i = 0; i < 300; ++i) {
            GameObjectTypes_e type = types[rng.Below(7)];
            // The compiler chooses the order in which these three arguments are evaluated, so
            // positions can differ between builds. Tests therefore compare against values read
            // back from the objects and hold no coordinates of their own.
            BUVector3 pos(rng.Coord(), rng.Coord(), rng.Coord());
            // About one object in three lands in the other package, so the package filter has both
            // members and non-members to sort.
            unsigned package = rng.Below(3) == 0 ? kOtherScenePackage : kScenePackage;
            GOGameObj* o = MakeObj(type, uint32_t(i), pos, rng.Below(4) != 0, package);
            // Identifiers run from 0 to 5 and masks from 0 to 15. Tests that need an identifier
            // nobody has can use a larger one, as 900 and 12345 do below. A mask of 0 shares no
            // bit with anything.
            o->SetIdentifier(rng.Below(6));
            o->SetIdentifierMask(rng.Below(16));
            if (rng.Below(10) == 0) o->Kill();  // dying, still listed
            mAll.push_back(o);
        }
        // Copies of a few objects (their copied-from handles).
        for (int i = 0; i < 20; ++i) {
            // mAll grows inside this loop, so a later round may pick an earlier copy, or a dying
            // object, as its source.
            GOGameObj* src = mAll[rng.Below(uint32_t(mAll.size()))];
            // The result is dropped on purpose: the call comes before Copy so that the source has
            // a handle for the copy to refer to.
            src->GetHandle();
            GOGameObj* c = Mgr().Copy(src, nullptr, kScenePackage, false, false);
            ASSERT_NE(c, nullptr);
            // Moves the copy away from its source; at the same place the two would tie in every
            // distance test.
            SetPosition(c, BUVector3(rng.Coord(), rng.Coord(), rng.Coord()));
            mAll.push_back(c);
        }
        // Index 300 is the first copy, since the first loop fills 0 to 299. The "copied from" case
        // then has at least that one object to consider. Changing the first loop's count means
        // changing this index.
        mCopySource = mAll[300]->GetCopiedFrom();
        // The manager's walk order: type lists in order, each in registration order.
        for (uint32_t t = 0; t < kGOTypeCount; ++t)
            for (GOGameObj* o : mAll)
                if (o->GetTypeIndex() == t) mWalk.push_back(o);
    }

    // The reference: filters applied one by one, as the record's flags describe them.
    static bool Matches(const GOGameObj* o, const GetObjParams& p, GameObjectTypes_e type, bool includeDying) {
        uint32_t q = p.muiFlags;
        // A record without any list bit means all seven lists, not none: flags of just
        // kGetObj_Identifier give lists = 0x7F.
        uint32_t lists = (q & 0x7F) ? (q & 0x7F) : 0x7F;
        if (o->IsDying() && !includeDying) return false;
        if (type != kGOType_Any && o->GetType() != type) return false;
        // The shift binds tighter than the &. For lights and zones lists is 0x28: type index 3
        // gives 0x28 >> 3 = 5, whose low bit is set, while index 4 gives 2 and is rejected.
        if (!(lists >> o->GetTypeIndex() & 1)) return false;
        if ((q & kGetObj_RunningOnly) && !o->IsRunning()) return false;
        bool idEq = o->GetIdentifier() == p.muiIdentifier;
        // A zero mask on either side shares nothing, so kGetObj_IdentifierMask with a zero mask
        // matches no object.
        bool maskShare = (o->GetIdentifierMask() & p.muiIdentifierMask) != 0;
        // This flag overrides the two single ones. With identifier 4 and mask 0x8, an object with
        // identifier 2 and mask 0xA passes here, although the plain identifier test would reject
        // it even when its flag is set as well.
        if (q & kGetObj_IdentifierOrMask) {
            if (!idEq && !maskShare) return false;
        } else {
            if ((q & kGetObj_Identifier) && !idEq) return false;
            if ((q & kGetObj_IdentifierMask) && !maskShare) return false;
        }
        if ((q & kGetObj_ExcludeMask) && (o->GetIdentifierMask() & p.muiExcludeMask)) return false;
        if ((q & kGetObj_Package) && o->GetPackageIndex() != p.muiPackageIndex) return false;
        if ((q & kGetObj_CopiedFrom) && o->GetCopiedFrom() != p.mhCopiedFrom) return false;
        // Distances are compared squared, which needs no square root and keeps the same order as
        // long as the radius is not negative.
        float d = (o->GetWorldPosition() - p.mvPoint).LengthSq();
        float r2 = p.mfRadius * p.mfRadius;
        // The comparison is strict, so an object exactly on the sphere counts as outside, and a
        // radius of 0 matches nothing, not even an object at the point itself.
        if ((q & kGetObj_InsideRadius) && !(d < r2)) return false;
        // The outside test applies only when the inside flag is clear; with both set the record
        // acts as inside alone.
        if (!(q & kGetObj_InsideRadius) && (q & kGetObj_OutsideRadius) && d < r2) return false;
        return true;
    }

    // Keeps the order of mWalk, which the walk tests compare element by element and Extreme needs
    // for its ties.
    std::vector<GOGameObj*> AllMatches(const GetObjParams& p, GameObjectTypes_e type, bool includeDying) const {
        std::vector<GOGameObj*> out;
        for (GOGameObj* o : mWalk)
            if (Matches(o, p, type, includeDying)) out.push_back(o);
        return out;
    }

    // Nearest keeps the first of equal ones, farthest the last.
    GOGameObj* Extreme(const GetObjParams& p, GameObjectTypes_e type, bool includeDying) const {
        bool nearest = p.muiFlags & kGetObj_Nearest;
        GOGameObj* best = nullptr;
        float bestD = 0;
        for (GOGameObj* o : AllMatches(p, type, includeDying)) {
            float d = (o->GetWorldPosition() - p.mvPoint).LengthSq();
            // With squared distances 9, 4, 4 nearest stays on the first 4, as 4 < 4 is false; with
            // 4, 9, 9 farthest moves on to the last 9, as 9 >= 9 is true.
            if (!best || (nearest ? d < bestD : d >= bestD)) {
                best = o;
                bestD = d;
            }
        }
        return best;
    }

    std::vector<GOGameObj*> mAll;
    // Built once at the end of SetUp. Objects a test makes later are missing here, so tests that
    // use AllMatches or Extreme must not add any.
    std::vector<GOGameObj*> mWalk;
    GameObjHandle mCopySource = kInvalidGameObjHandle;
};

// One query. The test copies identifier, masks, radius and package into the record whatever the
// flags say; they count only when the matching flag is set.
struct QueryCase {
    const char* name;
    uint32_t flags;
    GameObjectTypes_e type;
    bool includeDying;
    uint32_t id, mask, exclude;
    float radius;
    unsigned package;
};

// Rows are positional: name, flags, type, includeDying, id, mask, exclude, radius, package. The
// type argument and the list bits must both allow an object, so asking for splines with only list
// 0 set finds nothing.
const QueryCase kQueryCases[] = {
    {"everything (no list bit)", 0, kGOType_Any, false, 0, 0, 0, 0, 0},
    {"all seven lists", 0x7F, kGOType_Any, false, 0, 0, 0, 0, 0},
    {"dying included", 0x7F, kGOType_Any, true, 0, 0, 0, 0, 0},
    {"lights and zones", (1u << 3) | (1u << 5), kGOType_Any, false, 0, 0, 0, 0, 0},
    {"type argument emitter", 0x7F, kGOType_Emitter, false, 0, 0, 0, 0, 0},
    {"type argument outside the lists", 1u << 0, kGOType_Spline, false, 0, 0, 0, 0, 0},
    {"running only", 0x7F | kGetObj_RunningOnly, kGOType_Any, false, 0, 0, 0, 0, 0},
    {"identifier", kGetObj_Identifier, kGOType_Any, false, 3, 0, 0, 0, 0},
    {"identifier mask", kGetObj_IdentifierMask, kGOType_Any, false, 0, 0x5, 0, 0, 0},
    {"identifier and mask", kGetObj_Identifier | kGetObj_IdentifierMask, kGOType_Any, false, 2, 0x3, 0, 0, 0},
    {"identifier or mask", kGetObj_IdentifierOrMask | kGetObj_Identifier, kGOType_Any, false, 4, 0x8, 0, 0, 0},
    {"exclude mask", kGetObj_ExcludeMask, kGOType_Any, false, 0, 0, 0x6, 0, 0},
    {"identifier minus excluded", kGetObj_Identifier | kGetObj_ExcludeMask, kGOType_Any, false, 1, 0, 0x1, 0, 0},
    {"inside radius", kGetObj_InsideRadius, kGOType_Any, false, 0, 0, 0, 20.0f, 0},
    {"outside radius", kGetObj_OutsideRadius, kGOType_Any, false, 0, 0, 0, 40.0f, 0},
    {"inside and outside acts as inside", kGetObj_InsideRadius | kGetObj_OutsideRadius, kGOType_Any, false, 0, 0, 0,
     25.0f, 0},
    {"zero radius inside", kGetObj_InsideRadius, kGOType_Any, false, 0, 0, 0, 0.0f, 0},
    {"package 3", kGetObj_Package, kGOType_Any, false, 0, 0, 0, 0, 3},
    {"copied from", kGetObj_CopiedFrom, kGOType_Any, false, 0, 0, 0, 0, 0},
    {"running lights in radius", (1u << 3) | kGetObj_RunningOnly | kGetObj_InsideRadius, kGOType_Any, false, 0, 0, 0,
     30.0f, 0},
};

TEST_F(GOQueryTest, WalkHandlesFindEveryMatchInOrder) {
    for (const QueryCase& c : kQueryCases) {
        SCOPED_TRACE(c.name);
        GetObjParams p;
        p.muiFlags = c.flags;
        p.muiIdentifier = c.id;
        p.muiIdentifierMask = c.mask;
        p.muiExcludeMask = c.exclude;
        p.mvPoint = BUVector3(5, -3, 2);
        p.mfRadius = c.radius;
        p.muiPackageIndex = c.package;
        // Set for each case but read only under kGetObj_CopiedFrom.
        p.mhCopiedFrom = mCopySource;
        std::vector<GOGameObj*> want = AllMatches(p, c.type, c.includeDying);

        // 0x80000002 then 0x80000003 until null, as the facade loops.
        std::vector<GOGameObj*> got;
        GOGameObj* o = GOGameObjMgrBC::GetObj(kGameObjHandle_First, &p, nullptr, c.type, false, c.includeDying);
        while (o) {
            got.push_back(o);
            o = GOGameObjMgrBC::GetObj(kGameObjHandle_Next, &p, o, c.type, false, c.includeDying);
            // At most 320 objects can match, so a longer result means the walk is going in
            // circles. Leaving the loop turns a hang into a failed comparison.
            if (got.size() > mAll.size()) break;
        }
        EXPECT_EQ(got, want);
        EXPECT_EQ(p.mpHeldObj, nullptr) << "the failed last step leaves nothing held";

        // 0x80000004 walks from the object the caller passes.
        std::vector<GOGameObj*> got4;
        // Starting from a null previous object yields the first match. The same record serves
        // again, because the finished walk above left nothing held in it.
        for (GOGameObj* prev = nullptr;;) {
            prev = GOGameObjMgrBC::GetObj(kGameObjHandle_NextAfter, &p, prev, c.type, false, c.includeDying);
            if (!prev || got4.size() > mAll.size()) break;
            got4.push_back(prev);
        }
        EXPECT_EQ(got4, want);
    }
}

TEST_F(GOQueryTest, NearestAndFarthest) {
    for (const QueryCase& base : kQueryCases) {
        // Each base query runs once per extreme, so the choice by distance is tested on top of
        // every filter.
        for (uint32_t extreme : {uint32_t(kGetObj_Nearest), uint32_t(kGetObj_Farthest)}) {
            SCOPED_TRACE(std::string(base.name) + (extreme == kGetObj_Nearest ? " nearest" : " farthest"));
            GetObjParams p;
            p.muiFlags = base.flags | extreme;
            p.muiIdentifier = base.id;
            p.muiIdentifierMask = base.mask;
            p.muiExcludeMask = base.exclude;
            p.mvPoint = BUVector3(-7, 4, 11);
            p.mfRadius = base.radius;
            p.muiPackageIndex = base.package;
            p.mhCopiedFrom = mCopySource;
            GOGameObj* want = Extreme(p, base.type, base.includeDying);
            GOGameObj* got = GOGameObjMgrBC::GetObj(kGameObjHandle_First, &p, nullptr, base.type, false, base.includeDying);
            EXPECT_EQ(got, want);
            // When a case matches nothing, as with the zero radius, want is null: the record must
            // then hold null, and the following step must answer null too.
            EXPECT_EQ(p.mpHeldObj, want);
            // With an object held, the next step answers null at once and keeps the held one.
            EXPECT_EQ(GOGameObjMgrBC::GetObj(kGameObjHandle_Next, &p, nullptr, base.type), nullptr);
            EXPECT_EQ(p.mpHeldObj, want);
        }
    }
}

TEST_F(GOQueryTest, NearestAndFarthestTogetherSelectNothing) {
    GetObjParams p;
    p.muiFlags = kGetObj_Nearest | kGetObj_Farthest;
    // No list bit is set, so all lists are open and the null comes from the contradictory pair,
    // not from an empty selection.
    EXPECT_EQ(GOGameObjMgrBC::GetObj(kGameObjHandle_First, &p, nullptr, kGOType_Any), nullptr);
}

TEST_F(GOQueryTest, NearestTieKeepsTheFirstAndFarthestTheLast) {
    // Both lie 500 from the origin on opposite sides, so their squared distances are exactly
    // 250000 and tie without rounding. Identifier 900 keeps the objects of SetUp out of the query.
    GOGameObj* a = MakeObj(kGOType_Light, 0, BUVector3(500, 0, 0));
    GOGameObj* b = MakeObj(kGOType_Light, 0, BUVector3(-500, 0, 0));
    a->SetIdentifier(900);
    b->SetIdentifier(900);
    GetObjParams p;
    p.muiFlags = kGetObj_Identifier | kGetObj_Nearest;
    p.muiIdentifier = 900;
    EXPECT_EQ(GOGameObjMgrBC::GetObj(kGameObjHandle_First, &p, nullptr, kGOType_Any), a);
    p.muiFlags = kGetObj_Identifier | kGetObj_Farthest;
    // The record still holds a from the query before; the first-match handle starts a new search
    // regardless.
    EXPECT_EQ(GOGameObjMgrBC::GetObj(kGameObjHandle_First, &p, nullptr, kGOType_Any), b);
}

TEST_F(GOQueryTest, PackageWhoseObjectsAreHeldIsSearchedInItsOwnList) {
    // The types are chosen against the order of the type lists: h2 has type index 0 and h1 index
    // 5, so a walk by type would give h2 first. Getting h1 first shows that the package's own
    // order is followed.
    GOGameObj* h1 = new GOGameObj(1, kGOType_Zone);
    GOGameObj* h2 = new GOGameObj(2, kGOType_GameObj);
    for (GOGameObj* o : {h1, h2}) {
        o->SetPackageIndex(kHeldPackage);
        mpHeld->AddGameObj(o);
    }
    GetObjParams p;
    p.muiFlags = kGetObj_Package;
    p.muiPackageIndex = kHeldPackage;
    EXPECT_EQ(GOGameObjMgrBC::GetObj(kGameObjHandle_First, &p, nullptr, kGOType_Any), h1);
    // The previous object is null here, so the walk's position comes from the object held in the
    // record.
    EXPECT_EQ(GOGameObjMgrBC::GetObj(kGameObjHandle_Next, &p, nullptr, kGOType_Any), h2);
    EXPECT_EQ(GOGameObjMgrBC::GetObj(kGameObjHandle_Next, &p, nullptr, kGOType_Any), nullptr);
}

TEST_F(GOQueryTest, PackageFilterWithoutAPackageLeavesTheRecordAlone) {
    struct Case {
        const char* name;
        uint32_t index;
    } cases[] = {{"empty slot", 77}, {"index 4096", 4096}, {"huge index", 0xFFFFFFFFu}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GetObjParams p;
        p.muiFlags = kGetObj_Package;
        p.muiPackageIndex = c.index;
        // Planted so that a write to the record would show. An ordinary query without a match
        // clears this pointer, whereas a package index that leads nowhere must leave it.
        p.mpHeldObj = mAll[0];
        EXPECT_EQ(GOGameObjMgrBC::GetObj(kGameObjHandle_First, &p, nullptr, kGOType_Any), nullptr);
        EXPECT_EQ(p.mpHeldObj, mAll[0]);
    }
}

TEST_F(GOQueryTest, PlainHandles) {
    GOGameObj* light = MakeObj(kGOType_Light);
    GOGameObj* dying = MakeObj(kGOType_GameObj);
    dying->Kill();
    // The slot sits in the high 16 bits, so hl + 1 in the "stale" case names the same slot with a
    // different low half, unless that half is 0xFFFF and carries.
    GameObjHandle hl = light->GetHandle();
    GameObjHandle hd = dying->GetHandle();
    struct Case {
        const char* name;
        GameObjHandle h;
        GOGameObj* previous;
        GameObjectTypes_e type;
        bool includeDying;
        GOGameObj* want;
    } cases[] = {
        {"handle", hl, nullptr, kGOType_Any, false, light},
        {"handle of its type", hl, nullptr, kGOType_Light, false, light},
        {"handle of another type", hl, nullptr, kGOType_Camera, false, nullptr},
        {"with a previous object", hl, light, kGOType_Any, false, nullptr},
        {"dying", hd, nullptr, kGOType_Any, false, nullptr},
        {"dying asked for", hd, nullptr, kGOType_Any, true, dying},
        {"zero", 0, nullptr, kGOType_Any, false, nullptr},
        {"unused reserved value", 0x80000005u, nullptr, kGOType_Any, false, nullptr},
        {"stale", hl + 1, nullptr, kGOType_Any, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs twice, without a record and with one: a plain handle needs no record, and
        // passing one must not change the answer.
        EXPECT_EQ(GOGameObjMgrBC::GetObj(c.h, nullptr, c.previous, c.type, false, c.includeDying), c.want);
        GetObjParams p;
        p.mpHeldObj = mAll[1];
        GOGameObj* got = GOGameObjMgrBC::GetObj(c.h, &p, c.previous, c.type, false, c.includeDying);
        EXPECT_EQ(got, c.want);
        // A previous object answers null without touching the record; otherwise the result is held.
        EXPECT_EQ(p.mpHeldObj, c.previous ? mAll[1] : c.want);
    }
    // The invalid handle is kept out of the table because it follows another rule: handle 0 also
    // fails, but replaces the held object by null.
    GetObjParams p;
    p.mpHeldObj = mAll[1];
    EXPECT_EQ(GOGameObjMgrBC::GetObj(kInvalidGameObjHandle, &p, nullptr, kGOType_Any), nullptr);
    EXPECT_EQ(p.mpHeldObj, mAll[1]) << "-1 does not touch the record";
}

TEST_F(GOQueryTest, HeldAndSelfHandles) {
    GetObjParams p;
    p.muiFlags = kGetObj_Identifier;
    p.muiIdentifier = 4;
    GOGameObj* first = GOGameObjMgrBC::GetObj(kGameObjHandle_First, &p, nullptr, kGOType_Any);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GOGameObjMgrBC::GetObj(kGameObjHandle_Held, &p, nullptr, kGOType_Any), first);
    // A loop passes its last result back as the previous object, so a handle that names one object
    // must answer null here or the loop would never end.
    EXPECT_EQ(GOGameObjMgrBC::GetObj(kGameObjHandle_Held, &p, first, kGOType_Any), nullptr)
        << "the held handle resolves once per loop";
    EXPECT_EQ(GOGameObjMgrBC::GetObj(kGameObjHandle_Held, nullptr, nullptr, kGOType_Any), nullptr);
    EXPECT_EQ(GOGameObjMgrBC::GetObj(kGameObjHandle_First, &p, first, kGOType_Any), nullptr)
        << "the first-match handle resolves once per loop";
    // No object has this identifier, so the query fails and clears what the record held.
    p.muiIdentifier = 12345;
    EXPECT_EQ(GOGameObjMgrBC::GetObj(kGameObjHandle_First, &p, nullptr, kGOType_Any), nullptr);
    EXPECT_EQ(GOGameObjMgrBC::GetObj(kGameObjHandle_Held, &p, nullptr, kGOType_Any), nullptr)
        << "after a failed query nothing is held";
    EXPECT_EQ(GOGameObjMgrBC::GetObj(kGameObjHandle_First, nullptr, nullptr, kGOType_Any), nullptr);

    // The running logic's object.
    EXPECT_EQ(GOGameObjMgrBC::GetObj(kGameObjHandle_Self, nullptr, nullptr, kGOType_Any), nullptr);
    GOGameObj* me = MakeObj(kGOType_Camera);
    auto* logic = new GLLogicInstance;
    me->SetLogicInstance(logic);
    // The self handle resolves through the logic pushed last, so the same call that gave null
    // before now gives the object this logic was set on.
    GLLogicMgrBC::PushLogicInstance(logic);
    EXPECT_EQ(GOGameObjMgrBC::GetObj(kGameObjHandle_Self, &p, nullptr, kGOType_Any), me);
    EXPECT_EQ(p.mpHeldObj, me);
    // The type argument filters the running object as well: a camera is not returned when a light
    // is asked for.
    EXPECT_EQ(GOGameObjMgrBC::GetObj(kGameObjHandle_Self, nullptr, nullptr, kGOType_Light), nullptr);
    EXPECT_EQ(GOGameObjMgrBC::GetObj(kGameObjHandle_Self, nullptr, me, kGOType_Any), nullptr);
    // Balances the push; the logic manager is reached through static calls, and an entry left
    // there could outlive this test.
    GLLogicMgrBC::PopLogicInstance();
}

TEST_F(GOQueryTest, StaleHandleAfterDeletionAndSlotReuse) {
    // Otherwise the pass below would free several slots at once and the new object might take a
    // different one from o's.
    Mgr().ProcessKillRequests(false);  // the dying objects of the set-up go first
    GOGameObj* o = MakeObj();
    GameObjHandle h = o->GetHandle();
    o->Kill();
    Mgr().ProcessKillRequests(false);
    // Dying objects are asked for, so null means that the object is gone and not merely filtered
    // out.
    EXPECT_EQ(GOGameObjMgrBC::GetObj(h, nullptr, nullptr, kGOType_Any, false, true), nullptr);
    GOGameObj* n = MakeObj();
    EXPECT_EQ(n->GetHandle() >> 16, h >> 16) << "the slot is reused";
    // The slot is equal but the low half differs, which is what keeps an old handle from resolving
    // to the slot's new owner.
    EXPECT_NE(n->GetHandle(), h);
    EXPECT_EQ(GOGameObjMgrBC::GetObj(h, nullptr, nullptr, kGOType_Any, false, true), nullptr);
}

TEST_F(GOQueryTest, RecordDefaultsAndCopy) {
    GetObjParams p;
    EXPECT_EQ(p.muiTag, 0x33A60000u);
    EXPECT_EQ(p.muiSize, 56u);
    EXPECT_EQ(p.muiFlags, 0x7Fu);
    EXPECT_EQ(p.muiPackageIndex, 0u);
    EXPECT_EQ(p.mhCopiedFrom, kInvalidGameObjHandle);
    EXPECT_EQ(p.mpHeldObj, nullptr);
    p.muiFlags = 0x1234;
    p.mfRadius = 3.0f;
    p.mpHeldObj = mAll[2];
    GetObjParams q;
    // Assigns to a record that already exists, which tests the assignment operator and not the
    // copy constructor. The held pointer goes along, so both records then hold the same object.
    q = p;
    EXPECT_EQ(q.muiFlags, 0x1234u);
    EXPECT_EQ(q.mfRadius, 3.0f);
    EXPECT_EQ(q.mpHeldObj, mAll[2]);
}

}  // namespace
