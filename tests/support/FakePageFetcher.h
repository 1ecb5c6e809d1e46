// A page fetcher that serves pages from memory: tests state which address answers with
// which page (or error) and read back every request the code under test made.
#pragma once

#include "net/LinkVideoError.h"
#include "net/WebPageFetching.h"

#include <QList>
#include <QMap>
#include <QString>
#include <mutex>
#include <variant>

namespace stashwick {

class FakePageFetcher : public WebPageFetching {
public:
    struct Request {
        WebUrl url;
        HeaderMap headers;
    };

    // Serves `html` for `url`; the final address is `finalURL` when given (a redirect).
    void serve(const QString &url, const QString &html, const QString &finalURL = {}, HttpCookieJar cookies = {});
    void fail(const QString &url, const LinkVideoError &error);
    void failCancelled(const QString &url);

    // Unknown addresses fail with httpStatus(404), as a server without the page would.
    FetchedWebPage fetch(const WebUrl &url, const HeaderMap &headers, const CancellationToken &cancel) const override;

    QList<Request> requests() const;

private:
    struct Cancelled {};
    using Answer = std::variant<FetchedWebPage, LinkVideoError, Cancelled>;
    QMap<QString, Answer> m_answers;
    mutable std::mutex m_mutex;
    mutable QList<Request> m_requests;
};

// A jar holding these cookies, as a page fetch would have collected them.
inline HttpCookieJar cookieJar(std::initializer_list<HttpCookieJar::Cookie> cookies)
{
    HttpCookieJar jar;
    for (const HttpCookieJar::Cookie &cookie : cookies)
        jar.add(cookie);
    return jar;
}

// The text of tests/fixtures/<relativePath>; fails the calling test when it is missing.
QString fixtureText(const QString &relativePath);
// The text of the page fixture tests/fixtures/pages/<name>.
inline QString fixturePage(const char *name)
{
    return fixtureText(QStringLiteral("pages/") + QString::fromUtf8(name));
}

} // namespace stashwick
