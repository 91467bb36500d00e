#pragma once
#include <cstdint>

// A right is granted only by the one-character short text "Y": length byte 1, then 'Y'.
// Lower case, empty and longer flags refuse it.
inline bool FlagGrants(const uint8_t (&flag)[2]) { return flag[0] == 1 && flag[1] == 'Y'; }
