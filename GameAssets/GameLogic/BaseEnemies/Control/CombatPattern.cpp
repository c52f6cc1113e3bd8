// Pattern records read from a loader's parameter block.
#include "GameAssets/GameLogic/BaseEnemies/Control/CombatPattern.h"

#include <cstdio>

#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "Platform/Os/Log.h"

// Stops at the first requirement of kind 1 and ignores its value; a role without requirements
// gives false.
bool CombatPatternRole::TakesAll() const {
    for (uint32_t i = 0; i < uiRequirementCount; ++i) {
        if (aRequirements[i].uiKind == 1) return true;
    }
    return false;
}

// Looks only at the first uiRoleCount entries. The rest of the array keeps the default class 0 and
// would otherwise be counted for c = 0. Roles of classes 4, 4 and 7 give 2 for c = 4.
uint32_t CombatPattern::RolesOfClass(uint32_t c) const {
    uint32_t n = 0;
    for (uint32_t i = 0; i < uiRoleCount; ++i) n += aRoles[i].uiClass == c ? 1 : 0;
    return n;
}

namespace combatpattern {
namespace {

// Valid class numbers are 0 to 39; roles and class conditions with a higher one are dropped while
// reading.
constexpr uint32_t kClassCount = 40;
using ParamDescBlocks::PatternArgs;
using ParamDescBlocks::PatternParticipantRequirementArgs;
using ParamDescBlocks::TimeEventArgs;
// Record sizes handed to ArrayElement as the element size. Each must cover the last word read from
// its record: 20 + 4 = 24 for a role and for a count condition, 16 + 4 = 20 for a target
// condition, 28 + 4 = 32 for a class condition.
constexpr uint32_t kRoleBytes = 24;
constexpr uint32_t kTargetCondBytes = 20, kCountCondBytes = 24, kClassCondBytes = 32;

// Values of a scalar array (u32 each after the table's stride word); false when they do not fit.
bool ScalarAt(const camparams::Reader& r, uint32_t header, uint32_t i, uint32_t& value) {
    uint32_t count = 0;
    const uint32_t table = r.ArrayElement(header, 0, 4, &count);
    // The sum is made in 64 bits so that a large table offset or index cannot wrap past the size
    // test. For i = 2 the value lies at table + 12 and its end, table + 16, must not pass the
    // block's size.
    if (table == 0 || i >= count || uint64_t(table) + 4 + uint64_t(i + 1) * 4 > r.Size()) return false;
    value = r.U32(table + 4 + 4 * i, 0);
    return true;
}

// Asks for element 0 with size 0 and drops the returned offset, since only the count is wanted. It
// stays 0 if the reader does not set it.
uint32_t Count(const camparams::Reader& r, uint32_t header) {
    uint32_t count = 0;
    r.ArrayElement(header, 0, 0, &count);
    return count;
}

void ReadRole(const camparams::Reader& r, uint32_t at, const char* name, CombatPatternRole& role) {
    role.uiClass = r.U32(at + 12, 0);
    const uint32_t bands = Count(r, at + 16);
    for (uint32_t i = 0; i < bands; ++i) {
        uint32_t band = 0;
        // A value that does not fit ends the list, and the bands read before it stay.
        if (!ScalarAt(r, at + 16, i, band)) break;
        // Tests both the band's value and the room left, as aucBands holds six entries. Repeated
        // bands are kept and each takes an entry, so the order of the data is preserved.
        if (band >= CombatPatternRole::kMaxBands || role.uiBandCount >= CombatPatternRole::kMaxBands) {
            VK_LOG("combat", "F%u pattern %s band %u skipped", camlog::Frame(), name, band);
            continue;
        }
        role.aucBands[role.uiBandCount++] = uint8_t(band);
    }
    const uint32_t reqs = Count(r, at + 20);
    for (uint32_t i = 0; i < reqs; ++i) {
        const uint32_t e = r.ArrayElement(at + 20, i, PatternParticipantRequirementArgs::kSize, nullptr);
        if (e == 0) break;
        if (role.uiRequirementCount >= CombatPatternRole::kMaxRequirements) {
            VK_LOG("combat", "F%u pattern %s: requirements beyond %u skipped", camlog::Frame(), name,
                   CombatPatternRole::kMaxRequirements);
            // Leaving the loop here, where a bad band only moves on to the next, gives one log
            // line per role however many requirements are left over.
            break;
        }
        role.aRequirements[role.uiRequirementCount++] = {r.U32(e + PatternParticipantRequirementArgs::kOffKind, 0),
                                                         r.U32(e + PatternParticipantRequirementArgs::kOffValue, 0)};
    }
}

void ReadConditions(const camparams::Reader& r, uint32_t at, const char* name, CombatPattern& p) {
    // The three condition lists share one cap of 16 and are read in the order target, enemy count,
    // class count. With 10 target conditions and 8 active enemy conditions, 6 of the latter are
    // kept and no class condition is. A later list that still has entries logs the full state
    // again.
    auto room = [&]() {
        if (p.conditions.size() < CombatPattern::kMaxConditions) return true;
        VK_LOG("combat", "F%u pattern %s: conditions beyond %u skipped", camlog::Frame(), name, CombatPattern::kMaxConditions);
        return false;
    };
    for (uint32_t i = 0, n = Count(r, at + PatternArgs::kOffTargetConditions); i < n; ++i) {
        const uint32_t e = r.ArrayElement(at + PatternArgs::kOffTargetConditions, i, kTargetCondBytes, nullptr);
        if (e == 0 || !room()) break;
        CombatPatternCondition c;
        c.eKind = CombatPatternCondition::kKind_TargetState;
        c.uiBit = r.U32(e + 12, 0) & 0xFFu;
        // Read as signed because the sign matters: a stored 0xFFFFFFFF becomes -1, which asks for
        // a clear bit.
        c.iValue = int32_t(r.U32(e + 16, 0));
        p.conditions.push_back(c);
    }
    for (uint32_t i = 0, n = Count(r, at + PatternArgs::kOffEnemyConditions); i < n; ++i) {
        const uint32_t e = r.ArrayElement(at + PatternArgs::kOffEnemyConditions, i, kCountCondBytes, nullptr);
        if (e == 0 || !room()) break;
        // Only a stored 0 makes the entry active; the fallback of 1 makes an unreadable word count
        // as inactive.
        if (r.U32(e + 12, 1) != 0) continue;  // inactive
        CombatPatternCondition c;
        c.eKind = CombatPatternCondition::kKind_EnemyCount;
        c.uiCompare = r.U32(e + 16, 0);
        c.uiCount = r.U32(e + 20, 0);
        p.conditions.push_back(c);
    }
    for (uint32_t i = 0, n = Count(r, at + PatternArgs::kOffClassConditions); i < n; ++i) {
        const uint32_t e = r.ArrayElement(at + PatternArgs::kOffClassConditions, i, kClassCondBytes, nullptr);
        if (e == 0 || !room()) break;
        if (r.U32(e + 12, 1) != 0) continue;
        CombatPatternCondition c;
        c.eKind = CombatPatternCondition::kKind_ClassCount;
        c.uiCompare = r.U32(e + 16, 0);
        c.uiCount = r.U32(e + 20, 0);
        c.uiClass = r.U32(e + 28, 0);
        // Tested before the push, so a rejected condition uses none of the 16 places.
        if (c.uiClass >= kClassCount) {
            VK_LOG("combat", "F%u pattern %s: class condition of class %u skipped", camlog::Frame(), name, c.uiClass);
            continue;
        }
        for (uint32_t b = 0, nb = Count(r, e + 24); b < nb; ++b) {
            uint32_t band = 0;
            if (!ScalarAt(r, e + 24, b, band)) break;
            // Bands 1 and 3 give 2 | 8 = 10, and a repeated band changes nothing. The limit also
            // keeps the shift within the 32-bit mask; bands from 6 up are left out without a log
            // line.
            if (band < CombatPatternRole::kMaxBands) c.uiBandMask |= 1u << band;
        }
        p.conditions.push_back(c);
    }
}

}  // namespace

// Appends to `out` without clearing it, so several arrays can be gathered in one vector; the
// result counts this call's records alone. Growing the vector may move earlier records, so
// pointers to them must not be held across calls.
uint32_t ReadPatterns(const void* block, uint32_t arrayOffset, const char* owner, std::vector<CombatPattern>& out) {
    const camparams::Reader r(block, "PatternLoader");
    uint32_t read = 0;
    const uint32_t n = Count(r, arrayOffset);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t at = r.ArrayElement(arrayOffset, i, PatternArgs::kSize, nullptr);
        // The first element that does not fit ends the read; patterns already appended stay.
        if (at == 0) {
            VK_LOG("combat", "F%u %s: pattern %u does not fit its block", camlog::Frame(), owner, i);
            break;
        }
        CombatPattern p;
        // Set before the roles, events and conditions are read, since their log lines use it.
        // Names longer than 39 characters are cut, which can drop the index at the end.
        std::snprintf(p.szName, sizeof p.szName, "%s#%u", owner != nullptr ? owner : "patterns", i);
        p.pBlock = static_cast<const uint8_t*>(block);
        p.uiBlockSize = r.Size();
        p.bEnabled = r.U32(at + PatternArgs::kOffEnabled, 0) != 0;
        p.uiKind = r.U32(at + PatternArgs::kOffKind, 0);
        p.fCooldown = r.F32(at + PatternArgs::kOffCooldown, 0.0f);
        p.fInitialDelay = r.F32(at + PatternArgs::kOffInitialDelay, 0.0f);
        p.bDivideCooldown = r.U32(at + PatternArgs::kOffDivideCooldown, 0) != 0;
        // Stores the offset of the list's header, not of its first element. An empty list becomes
        // 0, which no real list can have because `at` is not 0 here.
        p.uiStartActions = Count(r, at + PatternArgs::kOffStartActions) != 0 ? at + PatternArgs::kOffStartActions : 0;
        p.uiEndActions = Count(r, at + PatternArgs::kOffEndActions) != 0 ? at + PatternArgs::kOffEndActions : 0;
        for (uint32_t k = 0, nr = Count(r, at + PatternArgs::kOffRoles); k < nr; ++k) {
            const uint32_t e = r.ArrayElement(at + PatternArgs::kOffRoles, k, kRoleBytes, nullptr);
            if (e == 0) break;
            if (p.uiRoleCount >= CombatPattern::kMaxRoles) {
                VK_LOG("combat", "F%u pattern %s: roles beyond %u skipped", camlog::Frame(), p.szName, CombatPattern::kMaxRoles);
                break;
            }
            CombatPatternRole role;
            ReadRole(r, e, p.szName, role);
            // The role is read into a local first, so a rejected one takes none of the ten places
            // in aRoles.
            if (role.uiClass >= kClassCount) {
                VK_LOG("combat", "F%u pattern %s: role of class %u skipped", camlog::Frame(), p.szName, role.uiClass);
                continue;
            }
            p.aRoles[p.uiRoleCount++] = role;
        }
        // Events keep the order of the data; nothing here sorts them by time.
        for (uint32_t k = 0, ne = Count(r, at + PatternArgs::kOffEvents); k < ne; ++k) {
            const uint32_t e = r.ArrayElement(at + PatternArgs::kOffEvents, k, TimeEventArgs::kSize, nullptr);
            if (e == 0) break;
            if (p.events.size() >= CombatPattern::kMaxEvents) {
                VK_LOG("combat", "F%u pattern %s: events beyond %u skipped", camlog::Frame(), p.szName, CombatPattern::kMaxEvents);
                break;
            }
            CombatPatternEvent ev;
            ev.uiRole = r.U32(e + TimeEventArgs::kOffRole, 0);
            ev.uiKind = r.U32(e + TimeEventArgs::kOffKind, 0);
            ev.fTime = r.F32(e + TimeEventArgs::kOffTime, 0.0f);
            ev.uiMoveMode = r.U32(e + TimeEventArgs::kOffMoveMode, 0);
            ev.fAngleStep = r.F32(e + TimeEventArgs::kOffAngleStep, 0.0f);
            // Keeps the low byte only: 0x102 is stored as 2.
            ev.ucBand = uint8_t(r.U32(e + TimeEventArgs::kOffBand, 0) & 0xFFu);
            ev.uiWait = r.U32(e + TimeEventArgs::kOffWait, 0);
            ev.uiSubType = r.U32(e + TimeEventArgs::kOffSubType, 0);
            ev.uiMoveStyle = r.U32(e + TimeEventArgs::kOffMoveStyle, 0);
            p.events.push_back(ev);
        }
        ReadConditions(r, at, p.szName, p);
        out.push_back(p);
        ++read;
    }
    return read;
}

}  // namespace combatpattern
