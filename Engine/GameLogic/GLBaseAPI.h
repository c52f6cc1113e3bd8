// Base of the facade's function tables: one object per engine service holding a table of entry
// functions that game code calls through the service's global table pointer.
#pragma once

#include <cstdint>
#include <cstring>

// One word of a table. Entries have their own signatures; the table is also seen as an array
// of these words so that empty slots can be filled generically.
using GLAPIEntryFn = int (*)();

class GLBaseAPI {
public:
    // Address of the first entry of the table.
    virtual GLAPIEntryFn* GetAPIStruct() = 0;
    // Number of entries of the table.
    virtual uint32_t GetAPISize() = 0;
    // Stores the table's own entry functions into their slots.
    virtual void InitAPI() = 0;
    // The function stored into every slot that InitAPI left empty.
    virtual GLAPIEntryFn GetOutputNotInitFn() = 0;

    // Clears every slot, runs InitAPI, then points every slot still empty at the
    // not-initialised function. Called once per table by the logic manager's constructor.
    void Init();

protected:
    ~GLBaseAPI() = default;
};

// The shared implementation of one table: T is the table's entry struct (a plain struct of
// function pointers in slot order), Name the table's name ("APILogic", ...).
template <class T, const char* Name>
class GLBaseAPI_t : public GLBaseAPI {
public:
    static_assert(sizeof(T) % sizeof(GLAPIEntryFn) == 0, "a table holds whole entry words");

    GLAPIEntryFn* GetAPIStruct() override { return reinterpret_cast<GLAPIEntryFn*>(&mTable); }
    uint32_t GetAPISize() override { return uint32_t(sizeof(T) / sizeof(GLAPIEntryFn)); }
    GLAPIEntryFn GetOutputNotInitFn() override { return &OutputNotInitError; }

    // The entry of a missing service: does nothing and returns 0.
    static int OutputNotInitError() { return 0; }

    // The entry table, as published through the service's global pointer.
    T* GetTable() { return &mTable; }
    static const char* GetName() { return Name; }

protected:
    // Stores fn into every slot (used by the tables of services that do not exist here).
    void FillAll(GLAPIEntryFn fn) {
        GLAPIEntryFn* slots = GetAPIStruct();
        for (uint32_t i = 0; i < GetAPISize(); ++i) slots[i] = fn;
    }

    T mTable;
};
