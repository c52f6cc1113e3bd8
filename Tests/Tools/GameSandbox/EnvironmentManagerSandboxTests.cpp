// The environment manager in the logic sandbox: each action's operation on the environment, the
// collision materials, the packages and the levels, and every failed lookup, -1 name, empty
// package or short record leaving the action unhandled with no operation.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "Support/ChildProcess.h"
#include "Support/TestTempDir.h"
#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/GameSandbox/LogicSandbox.h"

namespace envmanagertest {

// Sends the manager one kMsg_DoAction per case and judges it by the value Send returns and by the
// calls recorded at the engine's facade entries. The table holds finished action records together
// with the calls expected from them. Lookups by CRC are answered with fixed numbers, which then
// reappear as arguments of the resulting operation; a case can name one lookup that answers -1
// instead. The answers are set before the sandbox starts, and each case has its own sandbox in a
// child process, so recorded calls do not mix.
constexpr uint32_t kEnv = 0xE0u, kName = 0xA0u;
// All four differ so that a mix-up shows in the arguments: passing the occluder's 3 where the
// material's 2 belongs fails the comparison.
constexpr int64_t kEnvHandle = 5, kMaterial = 2, kOccluder = 3, kColMaterial = 4;

// A sized action record: the action, then its parameter words from byte 12.
std::vector<uint8_t> Record(uint32_t action, const std::vector<uint32_t>& words) {
    // The size follows the word count, which is how the short records arise: two words make 20
    // bytes with words at 12 and 16, while one word makes 16 bytes and leaves no room for a
    // material name.
    tools::ParamBlockBuilder b(12 + 4 * words.size(), action);
    for (size_t i = 0; i < words.size(); ++i) b.U32(12 + 4 * i, words[i]);
    return tools::PakParamBlock::Blob(b.Bytes());
}

// The collision-flags record: environment, material and the list of {bit, set}.
std::vector<uint8_t> ColFlagsRecord(const std::vector<std::pair<uint32_t, uint32_t>>& bits) {
    tools::ParamBlockBuilder b(24, kAction_ColMaterialSetFlags);
    b.U32(12, kEnv);
    b.U32(16, kName);
    // The list field sits at byte 20 of the 24-byte head; its entries take 20 bytes each, and List
    // returns the offset at which each one starts.
    const std::vector<size_t> at = b.List(20, uint32_t(bits.size()), 20);
    // The comma joins both writes into one statement, so the loop without braces covers the bit at
    // +12 and the switch at +16.
    for (size_t i = 0; i < bits.size(); ++i) b.U32(at[i] + 12, bits[i].first), b.U32(at[i] + 16, bits[i].second);
    return tools::PakParamBlock::Blob(b.Bytes());
}

// An expected operation. With values it must have been called exactly once with these leading
// arguments; with an empty list it must not have been called at all.
struct Op {
    const char* key;                // the operation's facade entry ("" none)
    std::vector<int64_t> values;    // its arguments, in order
};

TEST(EnvironmentManagerSandbox, ActionsAndFailedLookups) {
    struct Case {
        const char* name;
        // The order of words in a record need not be that of the call: the package render mask
        // record {3, 7} holds the mask first and must lead to the arguments (7, 3).
        std::vector<uint8_t> record;
        const char* failingLookup;  // answered -1 ("" none)
        // Compared with the return value of Send: 1 when the action was carried out, 0 when it was
        // left unhandled.
        int32_t handled;
        // With no entries, as for the level that is not loaded, the case checks the return value
        // alone.
        std::vector<Op> ops;
    };
    const char* const kFind = "APIEnvironment.FindEnvironmentFromCRC";
    // In the collision-flags case, {2, 1} sets bit 2, so 1 << 2 = 0x4 goes to the add call, and
    // {5, 0} clears bit 5, so 1 << 5 = 0x20 goes to the remove call. In the basic-flags case the
    // record holds three switches, the material name and a fourth switch; the two that are on add
    // 0x5, and the removed mask 0x80100 shares no bit with it.
    const Case cases[] = {
        {"material off", Record(kAction_EnvMaterialDisable, {kEnv, kName}), "", 1,
         {{"APIEnvironment.MaterialSetEnable", {kEnvHandle, kMaterial, 0}}}},
        {"material on", Record(kAction_EnvMaterialEnable, {kEnv, kName}), "", 1,
         {{"APIEnvironment.MaterialSetEnable", {kEnvHandle, kMaterial, 1}}}},
        {"material not found", Record(kAction_EnvMaterialEnable, {kEnv, kName}),
         "APIEnvironment.FindMaterialIndexFromCRC", 0, {{"APIEnvironment.MaterialSetEnable", {}}}},
        {"environment not found", Record(kAction_EnvMaterialEnable, {kEnv, kName}), kFind, 0,
         {{"APIEnvironment.MaterialSetEnable", {}}}},
        {"a -1 material name", Record(kAction_EnvMaterialEnable, {kEnv, 0xFFFFFFFFu}), "", 0,
         {{"APIEnvironment.MaterialSetEnable", {}}}},
        {"a record without the material word", Record(kAction_EnvMaterialEnable, {kEnv}), "", 0,
         {{"APIEnvironment.MaterialSetEnable", {}}}},
        {"environment off", Record(kAction_EnvDeactivate, {kEnv}), "", 1, {{"APIEnvironment.Activate", {kEnvHandle, 0}}}},
        {"environment on", Record(kAction_EnvActivate, {kEnv}), "", 1, {{"APIEnvironment.Activate", {kEnvHandle, 0x3F}}}},
        {"environment on, not found", Record(kAction_EnvActivate, {kEnv}), kFind, 0, {{"APIEnvironment.Activate", {}}}},
        {"occluder in", Record(kAction_EnvOccluderRegister, {kEnv, kName}), "", 1,
         {{"APIEnvironment.OccluderRegister", {kEnvHandle, kOccluder}}}},
        {"occluder out", Record(kAction_EnvOccluderUnregister, {kEnv, kName}), "", 1,
         {{"APIEnvironment.OccluderUnregister", {kEnvHandle, kOccluder}}}},
        {"occluder not found", Record(kAction_EnvOccluderRegister, {kEnv, kName}),
         "APIEnvironment.FindOccluderIndexFromCRC", 0, {{"APIEnvironment.OccluderRegister", {}}}},
        {"environment render mask", Record(kAction_EnvSetRenderCamMask, {kEnv, 0xA}), "", 1,
         {{"APIEnvironment.SetRenderCamMask", {kEnvHandle, 0xA}}}},
        {"package off", Record(kAction_PackageDeactivate, {7}), "", 1, {{"APIPackage.Activate", {7, 0}}}},
        {"no package", Record(kAction_PackageDeactivate, {0xFFFF}), "", 0, {{"APIPackage.Activate", {}}}},
        {"package render mask", Record(kAction_PackageSetRenderCamMask, {3, 7}), "", 1,
         {{"APIPackage.SetRenderCamMask", {7, 3}}}},
        {"package render mask, no package", Record(kAction_PackageSetRenderCamMask, {3, 0xFFFF}), "", 0,
         {{"APIPackage.SetRenderCamMask", {}}}},
        {"a level not loaded", Record(kAction_LevelActivate, {42}), "", 0, {}},
        {"collision flags: bit 2 set, bit 5 cleared", ColFlagsRecord({{2, 1}, {5, 0}}), "", 1,
         {{"APIPhysic.ColMaterialRemoveCollisionFlags", {kEnvHandle, kColMaterial, 0x20}},
          {"APIPhysic.ColMaterialAddCollisionFlags", {kEnvHandle, kColMaterial, 0x4}}}},
        {"collision flags, material not found", ColFlagsRecord({{2, 1}}), "APIPhysic.ColMaterialFindIndexFromCRC", 0,
         {{"APIPhysic.ColMaterialAddCollisionFlags", {}}}},
        {"basic flags: the first and third switches on", Record(kAction_ColMaterialSetBasicFlags, {kEnv, 1, 0, 1, kName, 0}),
         "", 1,
         {{"APIPhysic.ColMaterialRemoveCollisionFlags", {kEnvHandle, kColMaterial, 0x80100}},
          {"APIPhysic.ColMaterialAddCollisionFlags", {kEnvHandle, kColMaterial, 0x5}}}},
        {"basic flags without the last switch", Record(kAction_ColMaterialSetBasicFlags, {kEnv, 1, 0, 1, kName}), "", 0,
         {{"APIPhysic.ColMaterialAddCollisionFlags", {}}}},
        {"an action of another class", Record(kAction_RelayOpen, {kEnv}), "", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunInChildProcess([&c] {
            testsupport::TestTempDir dir("envmanager");
            sandbox::LogicSandbox sb(dir.Path());
            const sandbox::Obj o = sb.Spawn("EnvironmentManager");
            const std::pair<const char*, int64_t> answers[] = {
                {"APIEnvironment.FindEnvironmentFromCRC", kEnvHandle},
                {"APIEnvironment.FindMaterialIndexFromCRC", kMaterial},
                {"APIEnvironment.FindOccluderIndexFromCRC", kOccluder},
                {"APIPhysic.ColMaterialFindIndexFromCRC", kColMaterial}};
            for (const auto& [key, value] : answers) {
                // Only the named lookup fails while the others still succeed, so a case tests that
                // one failure. The key is made a std::string so that the text is compared and not
                // two pointers; an empty failingLookup matches no key.
                sb.AnswerValue(key, sandbox::Value::Int(std::string(key) == c.failingLookup ? -1 : value));
            }
            ASSERT_TRUE(sb.Start());
            DoActionData data{};
            data.hSender = 0xFFFFFFFFu;
            // The message carries this raw pointer, not the record itself, so the record must stay
            // alive during the Send; it belongs to the table, which outlives the call.
            data.pAction = c.record.data();
            std::vector<uint8_t> bytes(sizeof data);
            std::memcpy(bytes.data(), &data, sizeof data);
            // Send delivers at once and returns the handler's result, so the calls can be read
            // below without a Step.
            EXPECT_EQ(sb.Send(o, kMsg_DoAction, bytes), c.handled);
            for (const Op& op : c.ops) {
                SCOPED_TRACE(op.key);
                const std::vector<sandbox::Call> calls = sb.Calls(op.key);
                if (op.values.empty()) {
                    // A return value of 0 alone would not show that the environment was left
                    // untouched, so the missing call is checked as well.
                    EXPECT_TRUE(calls.empty());
                    continue;
                }
                // Must be an ASSERT, since calls[0] is read next and would be out of range with no
                // call recorded.
                ASSERT_EQ(calls.size(), 1u);
                // The recorded call may have more arguments than the case lists; only the leading
                // ones are compared.
                ASSERT_GE(calls[0].values.size(), op.values.size());
                for (size_t i = 0; i < op.values.size(); ++i) EXPECT_EQ(calls[0].values[i].i, op.values[i]) << i;
            }
        });
    }
}

}  // namespace envmanagertest
