// Random words given by the test, in order; after the script ends it repeats its last word.
// An empty script gives 1, the smallest word that picks the first of any count without
// being rejected (a zero would be rejected by unbiased picks forever).
#pragma once

#include "platform/Random.h"

#include <algorithm>
#include <vector>

namespace stashwick::test {

class ScriptedRandom : public Random {
public:
    explicit ScriptedRandom(std::vector<std::uint64_t> words = {}) : m_words(std::move(words)) {}

    std::uint64_t nextWord() override
    {
        if (m_words.empty())
            return 1;
        const std::uint64_t word = m_words[std::min(m_next, m_words.size() - 1)];
        ++m_next;
        return word;
    }
    // How many words were taken.
    std::size_t taken() const { return m_next; }

private:
    std::vector<std::uint64_t> m_words;
    std::size_t m_next = 0;
};

} // namespace stashwick::test
