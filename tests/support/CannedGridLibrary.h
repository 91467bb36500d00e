#pragma once
#include "contracts/Tervalo.h"

#include <cstdint>

// What the canned grid library saw; the test reads it through the exported cannedRecord
// while it holds the library loaded itself.
struct CannedRecord {
    enum Export { None, Locate, Filter, Columns, Select };
    static constexpr int TextSize = 256;
    int calls = 0;
    int restores = 0;
    int callsAtRestore = 0;
    int lastExport = None;
    TApplication *application = nullptr;
    void *grid = nullptr;
    char filterProperty[TextSize] = {};
    char table[TextSize] = {};
    char fields[TextSize] = {};
    char captions[TextSize] = {};
    int32_t lengths[3] = {};
    int32_t zero = -1;
};
