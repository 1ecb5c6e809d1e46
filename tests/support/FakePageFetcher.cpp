/*
 * Answers page fetches from a table keyed by address and keeps a log of the requests. serve(),
 * fail() and failCancelled() fill the table, each replacing an earlier answer for the same
 * address, and fetch() looks it up. The mutex guards only the log, so the answers must be in place
 * before other threads fetch.
 */
#include "tests/support/FakePageFetcher.h"

#include <QFile>
#include <gtest/gtest.h>

namespace stashwick {

void FakePageFetcher::serve(const QString &url, const QString &html, const QString &finalURL, HttpCookieJar cookies)
{
    const auto final = WebUrl::parse(finalURL.isEmpty() ? url : finalURL);
    EXPECT_TRUE(final) << finalURL.toStdString();
    m_answers.insert(url, FetchedWebPage{html, final.value_or(WebUrl()), std::move(cookies)});
}

void FakePageFetcher::fail(const QString &url, const LinkVideoError &error)
{
    m_answers.insert(url, error);
}

void FakePageFetcher::failCancelled(const QString &url)
{
    m_answers.insert(url, Cancelled{});
}

FetchedWebPage FakePageFetcher::fetch(const WebUrl &url, const HeaderMap &headers,
                                      const CancellationToken &cancel) const
{
    {
        // Logged before the cancellation check, so requests() also shows a fetch that was
        // cancelled or had no answer.
        std::lock_guard lock(m_mutex);
        m_requests << Request{url, headers};
    }
    cancel.throwIfCancelled();
    const auto found = m_answers.constFind(url.toString());
    if (found == m_answers.constEnd())
        throw LinkVideoError::httpStatus(404);
    if (const auto *page = std::get_if<FetchedWebPage>(&*found))
        return *page;
    if (const auto *error = std::get_if<LinkVideoError>(&*found))
        throw *error;
    throw CancelledError();
}

QList<FakePageFetcher::Request> FakePageFetcher::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

QString fixtureText(const QString &relativePath)
{
    QFile file(QStringLiteral(STASHWICK_FIXTURES_DIR "/") + relativePath);
    if (!file.open(QIODevice::ReadOnly)) {
        // ADD_FAILURE() marks the test as failed without leaving the function, so an empty text is
        // still returned.
        ADD_FAILURE() << "missing fixture " << relativePath.toStdString();
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

} // namespace stashwick
