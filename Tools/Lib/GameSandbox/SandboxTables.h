// The facade tables the logic sandbox fills with recording entries: every table but the logic,
// game-object and HUD ones (which stay real) and those of services missing on the console.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GLAPITableInfo;

namespace sandbox {

// The tables that get recording entries, in the logic manager's member order.
const std::vector<const GLAPITableInfo*>& RecordedTables();
// Stores the recording entries into those tables' slots, keeping the real entries. Main thread,
// with the logic manager's tables published; nothing when already installed.
void InstallRecorders();
// Puts the real entries back.
void RestoreTables();
bool RecordersInstalled();
// Calls every recording entry once with value-initialised arguments and adds the
// "<Table>.<Entry>" of each whose answer differs from its `none` column to *wrong. Returns the
// calls made. For the self-tests: needs the recorders installed and nothing answering.
uint32_t CallEveryRecordedEntry(std::vector<std::string>* wrong);

}  // namespace sandbox
