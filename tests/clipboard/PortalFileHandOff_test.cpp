// The hand-off against a bus of the test's own: a stand-in portal records the calls and the
// files behind the descriptors it receives, and answers as the test chooses; without a portal
// on the bus, stand-in xdg-email and xdg-mime on the PATH record and answer, or the real
// xdg-email hands a mail to a stand-in mail program. Whatever stops a hand-off reaches the
// user as a sentence, and no file name reaches a mail program's command mangled.
#include "platform/desktop/MailAttachments.h"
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
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <map>
#include <optional>

namespace stashwick::test {
namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");

QString fileBehind(const QDBusUnixFileDescriptor &descriptor)
{
    return QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(descriptor.fileDescriptor()));
}

// The portal's two methods as the desktop has them, recording what they are given and
// answering each call with the next answer the test queued (a success when none is left).
class StandInPortal : public QDBusVirtualObject {
public:
    struct Call {
        QString method;
        QStringList files;
        QVariantMap options;
    };
    struct Answer {
        uint response = 0;
        QString error;        // a refused call's error name
        bool responds = true; // false: the response waits in `held` for the test to send it
    };

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() == QLatin1String("org.freedesktop.portal.Request") &&
            message.member() == QLatin1String("Close")) {
            closed << message.path();
            connection.send(message.createReply());
            return true;
        }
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
        const Answer answer = answers.isEmpty() ? Answer{} : answers.takeFirst();
        if (!answer.error.isEmpty()) {
            connection.send(message.createErrorReply(answer.error, QStringLiteral("Sharing is switched off")));
            return true;
        }
        QString caller = message.service().mid(1);
        caller.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString request =
            QStringLiteral("%1/request/%2/%3")
                .arg(kPortalPath, caller, call.options.value(QStringLiteral("handle_token")).toString());
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        QDBusMessage response = QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"),
                                                           QStringLiteral("Response"));
        response << answer.response << QVariantMap();
        if (answer.responds)
            connection.send(response);
        else
            held << response;
        return true;
    }

    QList<Call> calls;
    QList<Answer> answers;
    QList<QDBusMessage> held;
    // The request objects the program asked to close.
    QStringList closed;
};

// Programs the hand-off runs, found first on the PATH for as long as the fixture lives.
class StandInPrograms {
public:
    explicit StandInPrograms(const TempDir &dir) : m_dir(dir), m_path(qgetenv("PATH"))
    {
        qputenv("PATH", QFile::encodeName(folder()) + ':' + m_path);
    }
    ~StandInPrograms() { qputenv("PATH", m_path); }

    QString folder() const { return m_dir.filePath(QStringLiteral("bin")); }
    // A shell script that records its arguments, one a line, once it has them all.
    QString recorder(const QString &name) const
    {
        const QString record = m_dir.filePath(name + QStringLiteral(".arguments"));
        write(name, QStringLiteral("printf '%s\\n' \"$@\" > '%1.part' && mv '%1.part' '%1'\n").arg(record));
        return record;
    }
    void write(const QString &name, const QString &body) const
    {
        const QString script =
            m_dir.write(QStringLiteral("bin/") + name, (QStringLiteral("#!/bin/sh\n") + body).toUtf8());
        QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner);
    }
    // Only this folder on the PATH: the machine's own tools are not found.
    void alone() const { qputenv("PATH", QFile::encodeName(folder())); }

private:
    const TempDir &m_dir;
    QByteArray m_path;
};

class PortalFileHandOffTest : public ::testing::Test {
protected:
    PortalFileHandOffTest()
    {
        qDBusRegisterMetaType<QList<QDBusUnixFileDescriptor>>();
        for (const char *name : {"clip one.mp4", "1.jpg", "2.jpg"})
            files << QFileInfo(media.write(QString::fromLatin1(name), "bytes")).canonicalFilePath();
        makeFifo(media.filePath(QStringLiteral("pipe.mp4")));
        // A mail program is set up unless a test says otherwise.
        programs.write(QStringLiteral("xdg-mime"), QStringLiteral("echo mail.desktop\n"));
    }
    void SetUp() override
    {
        if (bus->address().isEmpty())
            GTEST_SKIP() << "dbus-daemon did not start: the hand-off is not tested";
    }
    void startPortal()
    {
        side = bus->connect(QStringLiteral("portal"));
        ASSERT_TRUE(side.registerVirtualObject(kPortalPath, &portal, QDBusConnection::SubPath));
        ASSERT_TRUE(side.registerService(kPortalService));
    }
    std::unique_ptr<PortalFileHandOff> handOff()
    {
        return std::make_unique<PortalFileHandOff>(
            bus->connect(QStringLiteral("client")),
            [this](const PortalFileHandOff::Failure &failure) { failures << failure; },
            dir.filePath(QStringLiteral("staging")));
    }

    TempDir dir;
    TempDir media;
    StandInPrograms programs{dir};
    std::unique_ptr<PrivateBus> bus = std::make_unique<PrivateBus>();
    QDBusConnection side{QString()};
    StandInPortal portal;
    QStringList files;
    QList<PortalFileHandOff::Failure> failures;
};

TEST_F(PortalFileHandOffTest, AMailGetsEveryRegularFileAsAnOpenDescriptor)
{
    startPortal();
    const auto hand = handOff();
    hand->email(
        {files[1], media.filePath(QStringLiteral("pipe.mp4")), files[2], media.filePath(QStringLiteral("gone.jpg"))});
    ASSERT_TRUE(waitUntil([this] { return !portal.calls.isEmpty(); }));
    EXPECT_EQ(portal.calls[0].method, "org.freedesktop.portal.Email.ComposeEmail");
    EXPECT_EQ(portal.calls[0].files, (QStringList{files[1], files[2]})) << "no pipe, nothing missing";
    EXPECT_EQ(portal.calls[0].options.keys(), QStringList{QStringLiteral("handle_token")})
        << "no subject and no message";
}

TEST_F(PortalFileHandOffTest, OpenWithAsksThePortalToLetTheUserChooseTheProgram)
{
    startPortal();
    const auto hand = handOff();
    hand->openWith(files[0]);
    ASSERT_TRUE(waitUntil([this] { return !portal.calls.isEmpty(); }));
    ASSERT_EQ(portal.calls.size(), 1);
    EXPECT_EQ(portal.calls[0].method, "org.freedesktop.portal.OpenURI.OpenFile");
    EXPECT_EQ(portal.calls[0].files, QStringList{files[0]});
    EXPECT_EQ(portal.calls[0].options.value(QStringLiteral("ask")), true);
}

// A note the hand-off shows while the desktop has not answered.
struct WaitingNote {
    QString message;
    std::function<void()> stop;
    bool closed = false;
};

TEST_F(PortalFileHandOffTest, ARequestTheDesktopHasNotAnsweredShowsThatItWaits)
{
    startPortal();
    QList<std::shared_ptr<WaitingNote>> notes;
    PortalFileHandOff hand(
        bus->connect(QStringLiteral("client")),
        [this](const PortalFileHandOff::Failure &failure) { failures << failure; },
        dir.filePath(QStringLiteral("staging")),
        [&notes](const QString &message, std::function<void()> stop) {
            auto note = std::make_shared<WaitingNote>(WaitingNote{message, std::move(stop)});
            notes << note;
            return [note] { note->closed = true; };
        });
    portal.answers = {{.responds = false}, {.responds = false}};

    // The desktop takes the mail and answers late: the note goes with the answer.
    hand.email({files[1]});
    ASSERT_TRUE(waitUntil([&] { return notes.size() == 1; }));
    EXPECT_EQ(notes[0]->message, QStringLiteral("Waiting for your desktop to start the mail…"));
    ASSERT_EQ(portal.held.size(), 1);
    side.send(portal.held.takeFirst());
    EXPECT_TRUE(waitUntil([&] { return notes[0]->closed; }));

    // The desktop never answers: the user stops waiting, and the desktop is told to close it.
    hand.openWith(files[0]);
    ASSERT_TRUE(waitUntil([&] { return notes.size() == 2; }));
    EXPECT_EQ(notes[1]->message, QStringLiteral("Waiting for your desktop to open the file…"));
    notes[1]->stop();
    ASSERT_TRUE(waitUntil([&] { return !portal.closed.isEmpty(); }));
    EXPECT_EQ(portal.closed, QStringList{portal.held.value(0).path()});
    EXPECT_TRUE(failures.isEmpty());
}

TEST_F(PortalFileHandOffTest, APortalTheBusStartsOnDemandIsAsked)
{
    // The bus starts the portal when the first call comes: its start script says so, and
    // ends once this test has put the portal on the bus in its place.
    const QString asked = dir.filePath(QStringLiteral("asked"));
    const QString serving = dir.filePath(QStringLiteral("serving"));
    dir.write(QStringLiteral("services/portal.service"),
              QStringLiteral("[D-BUS Service]\nName=%1\nExec=/bin/sh %2\n")
                  .arg(kPortalService, dir.filePath(QStringLiteral("start-portal.sh")))
                  .toUtf8());
    dir.write(QStringLiteral("start-portal.sh"),
              QStringLiteral("touch '%1'\nfor tick in $(seq 3000); do [ -e '%2' ] && exit 0; sleep 0.01; done\n")
                  .arg(asked, serving)
                  .toUtf8());
    bus = std::make_unique<PrivateBus>(dir.filePath(QStringLiteral("services")));
    ASSERT_FALSE(bus->address().isEmpty());
    const QString record = programs.recorder(QStringLiteral("xdg-email"));

    const auto hand = handOff();
    hand->email({files[1]});
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(asked); }));
    startPortal();
    dir.write(QStringLiteral("serving"), "");
    ASSERT_TRUE(waitUntil([this] { return !portal.calls.isEmpty(); }));
    EXPECT_EQ(portal.calls[0].files, QStringList{files[1]});
    EXPECT_FALSE(QFileInfo::exists(record)) << "xdg-email is only for a desktop without a portal";
}

TEST_F(PortalFileHandOffTest, WithoutAPortalAMailGoesThroughXdgEmailWithoutAShell)
{
    const QString record = programs.recorder(QStringLiteral("xdg-email"));
    const auto hand = handOff();
    hand->email({files[0], files[1]});
    ASSERT_TRUE(waitUntil([&record] { return QFileInfo::exists(record); }));
    EXPECT_EQ(dir.read(QStringLiteral("xdg-email.arguments")),
              QStringLiteral("--utf8\n--attach\n%1\n--attach\n%2\n").arg(files[0], files[1]).toUtf8());
    EXPECT_TRUE(failures.isEmpty());
}

TEST_F(PortalFileHandOffTest, WithoutAPortalAFileOpensInTheProgramNamedForItsType)
{
    programs.write(QStringLiteral("xdg-mime"), QStringLiteral("printf '%s\\n' \"$@\" > '%1'\necho player.desktop\n")
                                                   .arg(dir.filePath(QStringLiteral("xdg-mime.arguments"))));
    const QString opened = programs.recorder(QStringLiteral("xdg-open"));
    const auto hand = handOff();
    hand->openWith(files[0]);
    ASSERT_TRUE(waitUntil([&opened] { return QFileInfo::exists(opened); }));
    EXPECT_EQ(dir.read(QStringLiteral("xdg-mime.arguments")), "query\ndefault\nvideo/mp4\n");
    EXPECT_EQ(dir.read(QStringLiteral("xdg-open.arguments")), (files[0] + QLatin1Char('\n')).toUtf8());
    EXPECT_TRUE(failures.isEmpty());
}

TEST_F(PortalFileHandOffTest, AHandOffThatComesToNothingIsToldInASentence)
{
    using Answer = StandInPortal::Answer;
    const QString mail = QStringLiteral("Couldn't Start an Email");
    const QString open = QStringLiteral("Couldn't Open the File");
    const QString pipe = media.filePath(QStringLiteral("pipe.mp4"));
    const struct {
        const char *what;
        std::optional<QList<Answer>> portalAnswers; // none: no portal on the bus
        std::function<void(PortalFileHandOff &)> handOff;
        std::function<void()> desktop;
        QString title;
        QString message;
    } cases[] = {
        {"the portal fails the mail",
         QList<Answer>{{.response = 2}},
         [&](PortalFileHandOff &hand) { hand.email({files[1]}); },
         {},
         mail,
         QStringLiteral("Your desktop couldn't carry out the request.")},
        {"the portal refuses to open the file",
         QList<Answer>{{.error = QStringLiteral("org.freedesktop.portal.Error.NotAllowed")}},
         [&](PortalFileHandOff &hand) { hand.openWith(files[0]); },
         {},
         open,
         QStringLiteral("Your desktop refused the request (Sharing is switched off).")},
        // Only the second choice fails: had the first said anything, it would have come first.
        {"the user closes the program chooser",
         QList<Answer>{{.response = 1}, {.response = 2}},
         [&](PortalFileHandOff &hand) {
             hand.openWith(files[0]);
             hand.openWith(files[0]);
         },
         {},
         open,
         QStringLiteral("Your desktop couldn't carry out the request.")},
        {"no portal and no mail program set up", std::nullopt, [&](PortalFileHandOff &hand) { hand.email({files[1]}); },
         [&] { programs.write(QStringLiteral("xdg-mime"), QStringLiteral("exit 0\n")); },
         QStringLiteral("Mail Not Set Up"), QStringLiteral("No mail program is set up on this computer.")},
        {"no portal and no program for the file's type", std::nullopt,
         [&](PortalFileHandOff &hand) { hand.openWith(files[0]); },
         [&] {
             programs.write(QStringLiteral("xdg-mime"),
                            QStringLiteral("[ \"$3\" = x-scheme-handler/mailto ] && echo mail.desktop\nexit 0\n"));
         },
         open, QStringLiteral("No program on this computer opens this kind of file.")},
        {"no portal and no xdg-utils", std::nullopt, [&](PortalFileHandOff &hand) { hand.email({files[1]}); },
         [&] {
             QFile::remove(programs.folder() + QStringLiteral("/xdg-mime"));
             programs.alone();
         },
         mail, QStringLiteral("No mail program could be started: xdg-email, from the package xdg-utils, is missing.")},
        {"every file gone from the library",
         QList<Answer>{},
         [&](PortalFileHandOff &hand) {
             hand.email({pipe, media.filePath(QStringLiteral("gone.jpg"))});
         },
         {},
         mail,
         QStringLiteral("The files are no longer in your library.")},
        {"a pipe in the file's place",
         QList<Answer>{},
         [&](PortalFileHandOff &hand) { hand.openWith(pipe); },
         {},
         open,
         QStringLiteral("The file is no longer in your library.")},
    };
    const QByteArray path = qgetenv("PATH");
    for (const auto &test : cases) {
        qputenv("PATH", path);
        programs.write(QStringLiteral("xdg-mime"), QStringLiteral("echo mail.desktop\n"));
        failures.clear();
        portal.calls.clear();
        bus = std::make_unique<PrivateBus>();
        if (test.portalAnswers) {
            portal.answers = *test.portalAnswers;
            startPortal();
        }
        if (test.desktop)
            test.desktop();
        const auto hand = handOff();
        test.handOff(*hand);
        ASSERT_TRUE(waitUntil([this] { return !failures.isEmpty(); })) << test.what;
        EXPECT_EQ(failures.size(), 1) << test.what;
        EXPECT_EQ(failures[0].title, test.title) << test.what;
        EXPECT_EQ(failures[0].message, test.message) << test.what;
    }
}

// Names a library file may hold, and what a mail program's command would make of them.
const QString kInjecting = QStringLiteral("a',to='attacker@example.com',attachment='file:///etc/passwd.jpg");
const QString kBackslash = QStringLiteral("a\\c.jpg");

TEST_F(PortalFileHandOffTest, ANameAMailProgramWouldMisreadGoesAsAPlainNamedCopy)
{
    const QString record = programs.recorder(QStringLiteral("xdg-email"));
    QStringList attached{media.write(kInjecting, "first"), files[1], media.write(kBackslash, "second"),
                         media.write(QStringLiteral("d\"e,f.jpg"), "third")};
    const auto hand = handOff();
    hand->email(attached);
    ASSERT_TRUE(waitUntil([&record] { return QFileInfo::exists(record); }));
    EXPECT_TRUE(failures.isEmpty());
    QStringList given = QString::fromUtf8(dir.read(QStringLiteral("xdg-email.arguments"))).split(QLatin1Char('\n'));
    given.removeAll(QString());
    given.removeAll(QStringLiteral("--attach"));
    given.removeAll(QStringLiteral("--utf8"));
    ASSERT_EQ(given.size(), attached.size());
    EXPECT_EQ(given[1], files[1]) << "a plain name goes as it is";
    const QString staging = QFileInfo(dir.filePath(QStringLiteral("staging"))).canonicalFilePath();
    for (const qsizetype index : {0, 2, 3}) {
        EXPECT_TRUE(MailAttachments::isPlain(given[index])) << given[index].toStdString();
        EXPECT_TRUE(given[index].startsWith(staging + QLatin1Char('/'))) << given[index].toStdString();
        QFile copy(given[index]);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << given[index].toStdString();
        QFile original(attached[index]);
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), original.readAll()) << given[index].toStdString();
    }
    // The quotes of the first sit in its folders' names: the plain copy keeps only the file's.
    EXPECT_EQ(QFileInfo(given[0]).fileName(), QStringLiteral("passwd.jpg"));
    EXPECT_EQ(QFileInfo(given[2]).fileName(), QStringLiteral("a_c.jpg"));
    EXPECT_EQ(QFileInfo(QFileInfo(given[0]).path()).path(), QFileInfo(QFileInfo(given[2]).path()).path())
        << "one private folder per mail";
    // A link keeps the file's own permissions: the folder keeps others out.
    const QFileInfo mailFolder(QFileInfo(given[0]).path() + QStringLiteral("/.."));
    EXPECT_EQ(mailFolder.permissions() & (QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther), 0);
}

TEST(MailAttachments, PlainNamesAndPaths)
{
    const struct {
        QString name;
        bool plain;
        QString madePlain;
    } cases[] = {
        {QStringLiteral("clip one.mp4"), true, QStringLiteral("clip one.mp4")},
        {QStringLiteral("Café-2_x.jpg"), true, QStringLiteral("Café-2_x.jpg")},
        {kBackslash, false, QStringLiteral("a_c.jpg")},
        {QStringLiteral("it's, mine.jpg"), false, QStringLiteral("it_s_ mine.jpg")},
        {QStringLiteral("line\nbreak.jpg"), false, QStringLiteral("line_break.jpg")},
        {QStringLiteral("100%.jpg"), false, QStringLiteral("100_.jpg")},
        {QStringLiteral(".hidden"), true, QStringLiteral("attachment.hidden")},
        {QStringLiteral("$(x).jpg"), false, QStringLiteral("__x_.jpg")},
    };
    for (const auto &test : cases) {
        EXPECT_EQ(MailAttachments::isPlain(QStringLiteral("/home/user/") + test.name), test.plain)
            << test.name.toStdString();
        EXPECT_EQ(MailAttachments::plainName(test.name), test.madePlain) << test.name.toStdString();
    }
}

// The real xdg-email, as a desktop without a portal runs it, handing the mail to a mail
// program of the kind whose command it writes itself; the stand-in program records it.
TEST_F(PortalFileHandOffTest, TheMailProgramsCommandHoldsEachAttachmentWhole)
{
    const QString xdgEmail = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (xdgEmail.isEmpty())
        GTEST_SKIP() << "xdg-email (package xdg-utils) is missing: its mail command is not checked";
    QFile::remove(programs.folder() + QStringLiteral("/xdg-mime"));
    const QString record = programs.recorder(QStringLiteral("thunderbird"));
    dir.write(QStringLiteral("config/mimeapps.list"),
              "[Default Applications]\nx-scheme-handler/mailto=thunderbird.desktop\n");
    dir.write(QStringLiteral("data/applications/thunderbird.desktop"),
              QStringLiteral("[Desktop Entry]\nType=Application\nName=Mail\nExec=%1 %u\n")
                  .arg(programs.folder() + QStringLiteral("/thunderbird"))
                  .toUtf8());
    // The desktop's settings are the test's own, and the desktop a generic one, whose road
    // through xdg-email every desktop without a portal of its own shares for this program.
    std::map<QByteArray, QByteArray> saved;
    const std::map<QByteArray, QString> environment{
        {"XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config"))},
        {"XDG_CONFIG_DIRS", dir.filePath(QStringLiteral("config"))},
        {"XDG_DATA_HOME", dir.filePath(QStringLiteral("data"))},
        {"XDG_DATA_DIRS", dir.filePath(QStringLiteral("data"))},
        {"XDG_CURRENT_DESKTOP", QStringLiteral("X-Generic")},
        {"MAILER", {}},
        // A locale that is no UTF-8, where xdg-email reads paths as ASCII unless told.
        {"LC_ALL", QStringLiteral("C")},
        {"LANG", QStringLiteral("C")},
    };
    for (const auto &[name, value] : environment) {
        saved[name] = qgetenv(name.constData());
        if (value.isEmpty())
            qunsetenv(name.constData());
        else
            qputenv(name.constData(), QFile::encodeName(value));
    }
    // A library reached through a link whose target's name a mail program would misread:
    // xdg-email follows the link, so the target's path is what reaches the command.
    const QString misreadFolder = media.filePath(QStringLiteral("it's, here"));
    QDir().mkpath(misreadFolder);
    ASSERT_TRUE(QFile::link(misreadFolder, media.filePath(QStringLiteral("linked"))));
    media.write(QStringLiteral("it's, here/clip.mp4"), "linked");
    const QStringList attached{media.write(kInjecting, "first"),
                               media.write(kBackslash, "second"),
                               files[0],
                               media.write(QStringLiteral("caf\u00e9.jpg"), "caf\u00e9"),
                               media.write(QStringLiteral("\u5199\u771f.jpg"), "photo"),
                               media.filePath(QStringLiteral("linked/clip.mp4"))};
    const auto hand = handOff();
    hand->email(attached);
    const bool ran = waitUntil([&record] { return QFileInfo::exists(record); });
    for (const auto &[name, value] : saved)
        value.isNull() ? qunsetenv(name.constData()) : qputenv(name.constData(), value);
    ASSERT_TRUE(ran);
    const QStringList command =
        QString::fromUtf8(dir.read(QStringLiteral("thunderbird.arguments"))).split(QLatin1Char('\n'));
    ASSERT_GE(command.size(), 2);
    EXPECT_EQ(command[0], QStringLiteral("-compose"));
    // The command is one field: the attachments, each path whole, none of them another field.
    const QString fields = command[1];
    ASSERT_TRUE(fields.startsWith(QStringLiteral("attachment='"))) << fields.toStdString();
    ASSERT_TRUE(fields.endsWith(QLatin1Char('\''))) << fields.toStdString();
    const QStringList paths = fields.mid(12, fields.size() - 13).split(QLatin1Char(','));
    ASSERT_EQ(paths.size(), attached.size()) << fields.toStdString();
    const QList<QByteArray> contents{"first", "second", "bytes", "caf\u00e9", "photo", "linked"};
    for (qsizetype index = 0; index < paths.size(); ++index) {
        QFile given(paths[index]);
        ASSERT_TRUE(given.open(QIODevice::ReadOnly)) << paths[index].toStdString();
        EXPECT_EQ(given.readAll(), contents[index]) << paths[index].toStdString();
    }
    EXPECT_EQ(paths[2], files[0]);
    EXPECT_EQ(paths[3], QFileInfo(attached[3]).canonicalFilePath()) << "a name of letters goes as it is";
}

} // namespace
} // namespace stashwick::test
