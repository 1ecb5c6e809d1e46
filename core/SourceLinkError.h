// Why text or an address gave no source link: no link at all, or none that is usable.
#pragma once

#include <QHashFunctions>
#include <exception>

namespace stashwick {

class SourceLinkError : public std::exception {
public:
    enum class Case { MissingLink, UnsupportedLink };

    static SourceLinkError missingLink() { return SourceLinkError(Case::MissingLink); }
    static SourceLinkError unsupportedLink() { return SourceLinkError(Case::UnsupportedLink); }

    Case kind() const { return m_case; }
    const char *what() const noexcept override
    {
        return m_case == Case::MissingLink ? "the text holds no link" : "no usable public web link";
    }

    friend bool operator==(const SourceLinkError &a, const SourceLinkError &b) { return a.m_case == b.m_case; }

private:
    explicit SourceLinkError(Case c) : m_case(c) {}

    Case m_case;
};

inline size_t qHash(const SourceLinkError &error, size_t seed = 0)
{
    return ::qHash(int(error.kind()), seed);
}

} // namespace stashwick
