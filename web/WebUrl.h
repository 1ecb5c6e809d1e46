// An absolute web address split into its RFC 3986 components, kept as written.
// Unlike QUrl it never lower-cases, repairs or re-encodes what the address holds, so the
// address checks see exactly what the user or the server gave.
#pragma once

#include <QHash>
#include <QSharedData>
#include <QSharedDataPointer>
#include <QString>
#include <optional>

namespace stashwick {

class WebUrl {
public:
    WebUrl() = default;

    // Parses an absolute address ("scheme:..."). Characters that may not stand in an
    // address are refused, except non-ASCII text and a few stray marks in the path, query
    // and fragment, which are percent-encoded; a non-ASCII host becomes its ASCII form.
    static std::optional<WebUrl> parse(const QString &text);

    // Resolves a reference (absolute or relative) against this address (RFC 3986 5.2), dot
    // segments taken out of every path; none where the result would be no address.
    std::optional<WebUrl> resolved(const QString &reference) const;

    bool isValid() const { return !m_scheme.isEmpty(); }

    const QString &scheme() const { return m_scheme; }
    bool hasAuthority() const { return m_hasAuthority; }
    const std::optional<QString> &user() const { return rare().user; }
    const std::optional<QString> &password() const { return rare().password; }
    // The host as written (percent-encoded form; IPv6 literals keep their brackets).
    const std::optional<QString> &host() const { return m_host; }
    QString lowercaseHost() const { return m_host ? m_host->toLower() : QString(); }
    const std::optional<int> &port() const { return rare().port; }
    const QString &path() const { return m_path; }
    QString decodedPath() const;
    const std::optional<QString> &query() const { return rare().query; }
    const std::optional<QString> &fragment() const { return rare().fragment; }

    void setScheme(const QString &scheme) { m_scheme = scheme; }
    void setHost(const QString &host)
    {
        m_host = host;
        m_hasAuthority = true;
    }
    void setPath(const QString &path) { m_path = path; }
    void setQuery(std::optional<QString> query);
    void setFragment(std::optional<QString> fragment);

    QString toString() const;

    friend bool operator==(const WebUrl &a, const WebUrl &b) { return a.toString() == b.toString(); }

private:
    // The parts most addresses leave out, kept apart and shared between copies: a library
    // holds an address in each of its items, and an address without them is then less than
    // half the size.
    struct RareParts : QSharedData {
        std::optional<QString> user;
        std::optional<QString> password;
        std::optional<int> port;
        std::optional<QString> query;
        std::optional<QString> fragment;
    };
    const RareParts &rare() const;
    RareParts &rareToChange();

    QString m_scheme;
    bool m_hasAuthority = false;
    std::optional<QString> m_host;
    QString m_path;
    QSharedDataPointer<RareParts> m_rare; // null while every one is absent
};

// Decodes %XX escapes as UTF-8; malformed escapes stay as written.
QString percentDecoded(const QString &text);

// `text` with each character that `kept` takes as it is and every other one as the %XX
// escapes of its UTF-8 bytes (upper-case hexadecimal digits); the text of non-ASCII letters
// and marks a page hands over may run to megabytes, so it goes a run of characters at a time.
QString percentEncoded(QStringView text, bool (*kept)(QChar));

inline size_t qHash(const WebUrl &url, size_t seed = 0)
{
    return qHash(url.toString(), seed);
}

} // namespace stashwick
