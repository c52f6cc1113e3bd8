// Filling of one facade table.
#include "Engine/GameLogic/GLBaseAPI.h"

// Fills a table's slots in three steps, clearing first because the last pass recognises an
// unfilled slot by its null.
void GLBaseAPI::Init() {
    const uint32_t count = GetAPISize();
    GLAPIEntryFn* slots = GetAPIStruct();
    for (uint32_t i = 0; i < count; ++i) slots[i] = nullptr;
    InitAPI();
    const GLAPIEntryFn notInit = GetOutputNotInitFn();
    for (uint32_t i = 0; i < count; ++i) {
        if (slots[i] == nullptr) slots[i] = notInit;
    }
}
