#pragma once
#include <cstdint>

// A small generator whose sequence is fixed by its seed on every compiler and standard
// library (the standard distributions are not), so the demo data is the same everywhere.
class DemoRandom {
public:
    explicit DemoRandom(uint64_t seed) : m_state(seed) {}

    uint64_t next()
    {
        // SplitMix64.
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // A value in [low, high], both included.
    int64_t between(int64_t low, int64_t high)
    {
        if (high <= low)
            return low;
        const uint64_t span = uint64_t(high - low) + 1;
        return low + int64_t(next() % span);
    }

    // True with the given chance in percent.
    bool percent(int chance) { return between(0, 99) < chance; }

    template <typename T, int N>
    const T &pick(const T (&items)[N])
    {
        return items[between(0, N - 1)];
    }

private:
    uint64_t m_state;
};
