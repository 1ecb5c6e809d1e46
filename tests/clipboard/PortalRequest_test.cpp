// One portal request against a stand-in portal on a bus of the test's own: the answer is
// taken where the portal names its request, a failed call and a portal that never answers
// both end the request with a sentence.
#include "platform/desktop/PortalRequest.h"
#include "tests/support/dbus/PrivateBus.h"
#include "tests/support/widgets/WaitUntil.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <gtest/gtest.h>
#include <optional>

namespace stashwick::test {
namespace {

using namespace std::chrono_literals;

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// A portal method that replies at once, with the request path it chooses or an error; the
// test then sends the request's Response.
class StandInMethod : public QDBusVirtualObject {
public:
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.member() != QLatin1String("Ask"))
            return false;
        if (!errorName.isEmpty()) {
            connection.send(message.createErrorReply(errorName, QStringLiteral("Not now, thank you")));
        } else {
            const auto options = qdbus_cast<QVariantMap>(message.arguments().value(0));
            QString caller = message.service().mid(1);
            caller.replace(QLatin1Char('.'), QLatin1Char('_'));
            requestPath =
                QStringLiteral("%1/request/%2/%3")
                    .arg(kPortalPath, caller,
                         ownPaths ? QStringLiteral("own1") : options.value(QStringLiteral("handle_token")).toString());
            if (respondsFirst) {
                QDBusMessage response = QDBusMessage::createSignal(
                    requestPath, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
                response << PortalRequest::kSuccess << QVariantMap{{QStringLiteral("choice"), 3}};
                connection.send(response);
            }
            connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(requestPath))));
        }
        asked = true;
        return true;
    }

    // As a portal that predates the caller's token does: its requests have paths of its own.
    bool ownPaths = false;
    // Sends the request's success before its reply to the call, as a portal that needs no
    // dialog may.
    bool respondsFirst = false;
    QString errorName;
    bool asked = false;
    QString requestPath;
};

class PortalRequestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (bus.address().isEmpty())
            GTEST_SKIP() << "dbus-daemon did not start: portal requests are not tested";
        client = bus.connect(QStringLiteral("client"));
    }
    void startPortal()
    {
        side = bus.connect(QStringLiteral("portal"));
        ASSERT_TRUE(side.registerVirtualObject(kPortalPath, &portal));
        ASSERT_TRUE(side.registerService(kPortalService));
    }
    void send(std::chrono::milliseconds timeLimit = 5min)
    {
        PortalRequest::send(
            client,
            QDBusMessage::createMethodCall(kPortalService, kPortalPath, QStringLiteral("test.Portal"),
                                           QStringLiteral("Ask")),
            {}, timeLimit, [this](const PortalRequest::Answer &given) { answers << given; }, &owner);
    }
    void respond(uint response, const QVariantMap &results = {}) const
    {
        QDBusMessage signal = QDBusMessage::createSignal(
            portal.requestPath, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        signal << response << results;
        side.send(signal);
    }
    // The request's one answer, once it came.
    std::optional<PortalRequest::Answer> answer() const
    {
        if (!waitUntil([this] { return !answers.isEmpty(); }))
            return std::nullopt;
        return answers.first();
    }

    PrivateBus bus;
    QDBusConnection client{QString()};
    QDBusConnection side{QString()};
    StandInMethod portal;
    QObject owner;
    QList<PortalRequest::Answer> answers;
};

TEST_F(PortalRequestTest, TheResponseIsTakenOnThePathThePortalNames)
{
    for (const bool ownPaths : {false, true}) {
        answers.clear();
        portal.asked = false;
        portal.ownPaths = ownPaths;
        if (!side.isConnected())
            startPortal();
        send();
        ASSERT_TRUE(waitUntil([this] { return portal.asked; }));
        // The program listens at the named path only once it has read the reply: the portal
        // says its answer until it is heard, as a user answers a dialog in their own time.
        ASSERT_TRUE(waitUntil([&] {
            respond(PortalRequest::kSuccess, {{QStringLiteral("choice"), 7}});
            return !answers.isEmpty();
        })) << "own paths: "
            << ownPaths;
        EXPECT_EQ(answers[0].response, PortalRequest::kSuccess);
        EXPECT_EQ(answers[0].results.value(QStringLiteral("choice")).toInt(), 7);
        EXPECT_TRUE(answers[0].problem.isEmpty());
    }
}

// Also at a path of the portal's own, which the program learns only from the reply after it.
TEST_F(PortalRequestTest, AResponseSentBeforeTheReplyIsHeard)
{
    portal.respondsFirst = true;
    startPortal();
    for (const bool ownPaths : {false, true}) {
        SCOPED_TRACE(ownPaths ? "the portal's own path" : "the path of the program's token");
        answers.clear();
        portal.ownPaths = ownPaths;
        send();
        const auto given = answer();
        ASSERT_TRUE(given);
        EXPECT_EQ(given->response, PortalRequest::kSuccess);
        EXPECT_EQ(given->results.value(QStringLiteral("choice")).toInt(), 3);
    }
}

TEST_F(PortalRequestTest, EveryOtherEndComesWithASentence)
{
    startPortal();
    const struct {
        const char *end;
        uint response;
        uint given;
        const char *problem;
    } cases[] = {
        {"the user cancelled", 1, PortalRequest::kCancelled, ""},
        {"the portal failed", 2, PortalRequest::kOtherEnd, "Your desktop couldn't carry out the request."},
        {"a response the portal's version added", 3, PortalRequest::kOtherEnd,
         "Your desktop couldn't carry out the request."},
    };
    for (const auto &test : cases) {
        answers.clear();
        portal.asked = false;
        send();
        ASSERT_TRUE(waitUntil([this] { return portal.asked; }));
        ASSERT_TRUE(waitUntil([&] {
            respond(test.response);
            return !answers.isEmpty();
        })) << test.end;
        EXPECT_EQ(answers[0].response, test.given) << test.end;
        EXPECT_EQ(answers[0].problem, QString::fromUtf8(test.problem)) << test.end;
    }
}

TEST_F(PortalRequestTest, AFailedCallEndsWithItsErrorAndASentence)
{
    const struct {
        const char *portal;
        bool onBus;
        const char *errorName;
        bool noPortal;
        const char *problem;
    } cases[] = {
        {"none on the bus", false, "", true, "Your desktop has no portal that offers this."},
        {"one without the method", true, "org.freedesktop.DBus.Error.UnknownMethod", true,
         "Your desktop has no portal that offers this."},
        {"one that refuses", true, "org.freedesktop.portal.Error.NotAllowed", false,
         "Your desktop refused the request (Not now, thank you)."},
    };
    for (const auto &test : cases) {
        answers.clear();
        portal.errorName = QString::fromLatin1(test.errorName);
        if (test.onBus && !side.isConnected())
            startPortal();
        send();
        const auto given = answer();
        ASSERT_TRUE(given) << test.portal;
        EXPECT_EQ(given->response, PortalRequest::kOtherEnd) << test.portal;
        EXPECT_TRUE(given->error.isValid()) << test.portal;
        EXPECT_EQ(PortalRequest::meansNoPortal(given->error), test.noPortal) << test.portal;
        EXPECT_EQ(given->problem, QString::fromUtf8(test.problem)) << test.portal;
    }
}

TEST_F(PortalRequestTest, APortalThatNeverAnswersIsGivenUpAtTheTimeLimit)
{
    startPortal();
    send(50ms);
    const auto given = answer();
    ASSERT_TRUE(given);
    EXPECT_TRUE(portal.asked);
    EXPECT_EQ(given->response, PortalRequest::kOtherEnd);
    EXPECT_FALSE(given->error.isValid());
    EXPECT_EQ(given->problem, QStringLiteral("Your desktop didn't answer in time."));
    EXPECT_TRUE(waitUntil([this] { return owner.children().isEmpty(); })) << "the request is gone";
}

} // namespace
} // namespace stashwick::test
