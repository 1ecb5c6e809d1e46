/*
 * Draws each 64-bit word from Qt's system generator, which needs no seeding.
 */
#include "platform/Random.h"

#include <QRandomGenerator>

namespace stashwick {

std::uint64_t SystemRandom::nextWord()
{
    return QRandomGenerator::system()->generate64();
}

} // namespace stashwick
