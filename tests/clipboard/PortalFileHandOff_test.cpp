// The hand-off against a bus of the test's own: a stand-in portal records the calls and the
// files behind the descriptors it receives; without a portal on the bus a stand-in xdg-email
// on the PATH records its arguments.
#include "platform/desktop/PortalFileHandOff.h"
#include "tests/support/SpecialFiles.h"
#include "tests/support/TempDir.h"
#include "tests/support/dbus/PrivateBus.h"
#include "tests/support/widgets/WaitUntil.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace stashwick::test {
namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");

QString fileBehind(const QDBusUnixFileDescriptor &descriptor)
{
    return QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(descriptor.fileDescriptor()));
}

// The portal's two methods as the desktop has them, recording what they are given.
class StandInPortal : public QDBusVirtualObject {
public:
    struct Call {
        QString method;
        QStringList files;
        QVariantMap options;
    };

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QVariantList arguments = message.arguments();
        Call call{message.interface() + QLatin1Char('.') + message.member(), {}, {}};
        if (message.member() == QLatin1String("ComposeEmail") && arguments.size() == 2) {
            call.options = qdbus_cast<QVariantMap>(arguments[1]);
            QList<QDBusUnixFileDescriptor> attachments;
            call.options.take(QStringLiteral("attachment_fds")).value<QDBusArgument>() >> attachments;
            for (const QDBusUnixFileDescriptor &attachment : attachments)
                call.files << fileBehind(attachment);
        } else if (message.member() == QLatin1String("OpenFile") && arguments.size() == 3) {
            call.files << fileBehind(arguments[1].value<QDBusUnixFileDescriptor>());
            call.options = qdbus_cast<QVariantMap>(arguments[2]);
        }
        calls << call;
        connection.send(message.createReply(
            QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/freedesktop/portal/desktop/request/1/t")))));
        return true;
    }

    QList<Call> calls;
};

class PortalFileHandOffTest : public ::testing::Test {
protected:
    PortalFileHandOffTest()
    {
        qDBusRegisterMetaType<QList<QDBusUnixFileDescriptor>>();
        for (const char *name : {"clip one.mp4", "1.jpg", "2.jpg"})
            files << QFileInfo(media.write(QString::fromLatin1(name), "bytes")).canonicalFilePath();
        makeFifo(media.filePath(QStringLiteral("pipe.mp4")));
    }
    void startPortal()
    {
        QDBusConnection side = bus.connect(QStringLiteral("portal"));
        ASSERT_TRUE(side.registerVirtualObject(kPortalPath, &portal));
        ASSERT_TRUE(side.registerService(kPortalService));
    }

    TempDir dir;
    TempDir media;
    PrivateBus bus;
    StandInPortal portal;
    QStringList files;
};

TEST_F(PortalFileHandOffTest, AMailGetsEveryRegularFileAsAnOpenDescriptor)
{
    startPortal();
    PortalFileHandOff handOff(bus.connect(QStringLiteral("client")));
    handOff.email(
        {files[1], media.filePath(QStringLiteral("pipe.mp4")), files[2], media.filePath(QStringLiteral("gone.jpg"))});
    ASSERT_TRUE(waitUntil([this] { return !portal.calls.isEmpty(); }));
    EXPECT_EQ(portal.calls[0].method, "org.freedesktop.portal.Email.ComposeEmail");
    EXPECT_EQ(portal.calls[0].files, (QStringList{files[1], files[2]})) << "no pipe, nothing missing";
    EXPECT_TRUE(portal.calls[0].options.isEmpty()) << "no subject and no message";
}

TEST_F(PortalFileHandOffTest, OpenWithAsksThePortalToLetTheUserChooseTheProgram)
{
    startPortal();
    PortalFileHandOff handOff(bus.connect(QStringLiteral("client")));
    handOff.openWith(media.filePath(QStringLiteral("pipe.mp4")));
    handOff.openWith(files[0]);
    ASSERT_TRUE(waitUntil([this] { return !portal.calls.isEmpty(); }));
    ASSERT_EQ(portal.calls.size(), 1) << "a pipe is never handed on";
    EXPECT_EQ(portal.calls[0].method, "org.freedesktop.portal.OpenURI.OpenFile");
    EXPECT_EQ(portal.calls[0].files, QStringList{files[0]});
    EXPECT_EQ(portal.calls[0].options, (QVariantMap{{QStringLiteral("ask"), true}}));
}

TEST_F(PortalFileHandOffTest, WithoutAPortalAMailGoesThroughXdgEmailWithoutAShell)
{
    const QString record = dir.filePath(QStringLiteral("arguments"));
    const QString script = dir.write(
        QStringLiteral("bin/xdg-email"),
        QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.part' && mv '%1.part' '%1'\n").arg(record).toUtf8());
    QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(dir.filePath(QStringLiteral("bin"))) + ':' + path);

    PortalFileHandOff handOff(bus.connect(QStringLiteral("client")));
    handOff.email({files[0], files[1]});
    const bool ran = waitUntil([&record] { return QFileInfo::exists(record); });
    qputenv("PATH", path);
    ASSERT_TRUE(ran);
    EXPECT_EQ(dir.read(QStringLiteral("arguments")),
              QStringLiteral("--attach\n%1\n--attach\n%2\n").arg(files[0], files[1]).toUtf8());
}

} // namespace
} // namespace stashwick::test
