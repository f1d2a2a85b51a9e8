// Random generator interface and the xoroshiro128+ generator (Blackman & Vigna, constants 24, 16, 37).
#pragma once

#include <cstdint>

namespace Kestrune {

class PRNGAbstractAdapter {
public:
    virtual ~PRNGAbstractAdapter() = default;
    // Uniform-ish value in [lo, hi] (multiply-high reduction, no rejection step). Requires lo <= hi.
    virtual std::uint64_t getRandomNumber(std::uint64_t lo, std::uint64_t hi) = 0;
    std::uint64_t operator()() { return getRandomNumber(0, UINT64_MAX - 1); }
};

class Xoroshiro128Plus final : public PRNGAbstractAdapter {
public:
    Xoroshiro128Plus(std::uint64_t s0, std::uint64_t s1) noexcept : m_s0(s0), m_s1(s1) {}
    // Seeded from the clocks: s0 = steady count, s1 = steady count (read again) * wall seconds.
    static Xoroshiro128Plus fromClocks() noexcept;

    // Raw output s0 + s1, then the state advances.
    std::uint64_t next() noexcept;
    std::uint64_t getRandomNumber(std::uint64_t lo, std::uint64_t hi) override;

private:
    std::uint64_t m_s0;
    std::uint64_t m_s1;
};

}  // namespace Kestrune
