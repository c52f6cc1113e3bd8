// Global pointers of the never-initialised tables.
#include "Engine/GameLogic/GLAPIEmptyTables.h"

// Defines the table pointers for services absent on this console; they stay null until assigned
// elsewhere.
APIWindows* gpAPIWindows = nullptr;
APIWII* gpAPIWII = nullptr;
APIXBOX360* gpAPIXBOX360 = nullptr;
APINetwork* gpAPINetwork = nullptr;
APIMoveRecognition* gpAPIMoveRecognition = nullptr;
APIDataMining* gpAPIDataMining = nullptr;
APIPS3* gpAPIPS3 = nullptr;
