// Random 64-bit words. The mascot's picks go through this, so tests can script them.
#pragma once

#include <cstdint>

namespace stashwick {

class Random {
public:
    virtual ~Random() = default;
    virtual std::uint64_t nextWord() = 0;
};

// Words from the operating system's generator.
class SystemRandom : public Random {
public:
    std::uint64_t nextWord() override;
};

} // namespace stashwick
