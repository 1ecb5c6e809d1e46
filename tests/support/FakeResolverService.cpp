/*
 * Serves canned resolver replies and media bytes through handlers installed on a
 * LoopbackHttpsServer. The constructor registers the handlers, answer() and serveStream() fill the
 * tables they read, and calls() returns a copy of the log of resolve requests. One mutex guards
 * the tables and the log, so answers may be added while requests are handled. The handlers keep a
 * pointer to this object, which must outlive their use.
 */
#include "tests/support/FakeResolverService.h"

#include <httplib.h>

#include <QJsonDocument>
#include <QJsonObject>

namespace stashwick::test {

FakeResolverService::FakeResolverService(LoopbackHttpsServer &server) : m_server(server)
{
    const auto route = [this](const httplib::Request &request, httplib::Response &response) {
        Call call;
        call.route = QString::fromStdString(request.path);
        // A body that is no JSON object, or has no "url" string, gives an empty link instead of an
        // error.
        call.link = QJsonDocument::fromJson(QByteArray::fromStdString(request.body))
                        .object()
                        .value(QStringLiteral("url"))
                        .toString();
        call.contentType = QString::fromStdString(request.get_header_value("Content-Type"));
        call.accept = QString::fromStdString(request.get_header_value("Accept"));
        Reply reply{404, R"({"error":{"code":"test.no_answer"}})", {}};
        {
            std::lock_guard lock(m_mutex);
            m_calls.append(call);
            // The most specific reply wins: first the one for "/v1/resolve", a space and the link,
            // then the one for "/v1/resolve" alone, then the 404 set above.
            reply = m_answers.value(call.route + u' ' + call.link, m_answers.value(call.route, reply));
        }
        // The lock is released by now, so a delayed reply holds up neither other handlers nor
        // calls(), which already shows this request.
        if (reply.delay.count() > 0 && !m_server.pause(reply.delay))
            return;
        response.status = reply.status;
        response.set_content(reply.body.toStdString(), "application/json");
    };
    for (const char *path : {"/v1/resolve", "/v1/instagram/audio/resolve", "/v1/instagram/stories/resolve"})
        server.routes().Post(path, route);
    server.routes().Get("/v1/stream", [this](const httplib::Request &request, httplib::Response &response) {
        std::lock_guard lock(m_mutex);
        const QString id = QString::fromStdString(request.get_param_value("id"));
        if (!m_streams.contains(id)) {
            response.status = 404;
            return;
        }
        response.set_content(m_streams.value(id).toStdString(), "application/octet-stream");
    });
}

WebUrl FakeResolverService::base()
{
    return *WebUrl::parse(QStringLiteral("https://") + host());
}

void FakeResolverService::answer(const QString &route, Reply reply)
{
    std::lock_guard lock(m_mutex);
    m_answers.insert(route, std::move(reply));
}

void FakeResolverService::answer(const QString &route, const QString &link, Reply reply)
{
    std::lock_guard lock(m_mutex);
    m_answers.insert(route + u' ' + link, std::move(reply));
}

void FakeResolverService::serveStream(const QString &id, QByteArray bytes)
{
    std::lock_guard lock(m_mutex);
    m_streams.insert(id, std::move(bytes));
}

QList<FakeResolverService::Call> FakeResolverService::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

} // namespace stashwick::test
