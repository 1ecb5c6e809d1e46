// stashwick-share TEXT: puts the link in TEXT into the share inbox that the application
// drains, or says in one sentence why it cannot. Then, unless the user turned it off with
// "share.autoOpen", it asks the running application to take the link, or starts it.
#include "core/LinkDetector.h"
#include "core/ShareInbox.h"
#include "core/SharedLinkReader.h"
#include "platform/instance/InstanceChannel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>

#include <algorithm>
#include <system_error>

using namespace stashwick;

namespace {

constexpr int kExitNoLink = 1;
constexpr int kExitNotWritten = 1;
constexpr int kExitUsage = 2;
constexpr int kExitUnreachable = 3;
constexpr int kExitNoAnswer = 4;
constexpr int kExitSocketGone = 5;

// Why the text gives no link, in the sentence the application shows for the same text typed
// into its link field, or one that fits the command's own cases.
QString noLinkMessage(const QString &text)
{
    if (LinkDetector::hidesPartOfALink(text))
        return QStringLiteral("That link has control characters, invisible characters or broken text inside it, so "
                              "part of it is hidden. Share the link on its own.");
    const QList<WebUrl> links = LinkDetector::findLinks(text);
    if (links.isEmpty())
        return QStringLiteral("That doesn't look like a link.");
    const bool webLink = std::any_of(links.cbegin(), links.cend(), [](const WebUrl &url) {
        return url.scheme().compare(u"https", Qt::CaseInsensitive) == 0 ||
               url.scheme().compare(u"http", Qt::CaseInsensitive) == 0;
    });
    if (!webLink)
        return QStringLiteral("Stashwick saves only web links, which start with https:// or http://.");
    return QStringLiteral("Stashwick can't save this link. Copy the link from the video's Share menu.");
}

// The text's link. A text that is one word may be an address as such; any other is read as
// text, line by line and word by word, so that two lines never make one address.
std::optional<SourceLink> sharedLink(const QString &text)
{
    if (LinkDetector::hidesPartOfALink(text))
        return std::nullopt;
    const QString trimmed = text.trimmed();
    const bool oneWord = std::none_of(trimmed.cbegin(), trimmed.cend(), LinkDetector::endsWord);
    SharedAttachment attachment;
    if (oneWord)
        attachment.url = WebUrl::parse(trimmed);
    attachment.text = text;
    return SharedLinkReader::source({SharedItem{std::nullopt, {attachment}}});
}

// Why the inbox could not take the entry, in a sentence: a file where a folder must be is
// named; any other failure is told as the system words it.
QString inboxFailureMessage(const std::system_error &error, const QString &folder)
{
    for (QFileInfo info(folder); info.path() != info.filePath(); info = QFileInfo(info.path())) {
        if (info.exists() && !info.isDir())
            return QStringLiteral("couldn't add the link: %1 is a file where Stashwick's share inbox needs a folder.")
                .arg(info.filePath());
    }
    return QStringLiteral("couldn't add the link to %1: %2.")
        .arg(folder, QString::fromLocal8Bit(error.code().message()));
}

// The application's program: beside this one when installed or built, else on the PATH.
QString applicationProgram()
{
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("stashwick"));
    if (QFileInfo(beside).isExecutable())
        return beside;
    return QStandardPaths::findExecutable(QStringLiteral("stashwick"));
}

enum class BringUp { Done, NotStarted, Unreachable, NoAnswer, SocketGone };

// The running application takes the link at once; a new one drains the inbox once its
// library has loaded. One that runs where this command cannot reach it takes the link only
// when it next starts: starting another would only hand over to it in vain.
BringUp bringApplicationUp(const QString &dataFolder)
{
    switch (InstanceChannel::deliver(InstanceChannel::socketPath(), dataFolder,
                                     InstanceChannel::Request::TakeSharedLinks)) {
    case InstanceChannel::Delivery::Delivered: return BringUp::Done;
    case InstanceChannel::Delivery::Unreachable: return BringUp::Unreachable;
    case InstanceChannel::Delivery::NoAnswer: return BringUp::NoAnswer;
    case InstanceChannel::Delivery::SocketGone: return BringUp::SocketGone;
    case InstanceChannel::Delivery::NoCopyRuns: break;
    }
    const QString program = applicationProgram();
    if (program.isEmpty())
        return BringUp::NotStarted;
    // The application outlives this command: on our output, which whoever ran us may close
    // once we end, its first line of log would end it by a broken pipe.
    QProcess application;
    application.setProgram(program);
    application.setStandardInputFile(QProcess::nullDevice());
    application.setStandardOutputFile(QProcess::nullDevice());
    application.setStandardErrorFile(QProcess::nullDevice());
    return application.startDetached() ? BringUp::Done : BringUp::NotStarted;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        err << "usage: stashwick-share URL\n";
        return kExitUsage;
    }
    const QString text = arguments.at(1);
    const auto link = sharedLink(text);
    if (!link) {
        err << "stashwick-share: " << noLinkMessage(text) << '\n';
        return kExitNoLink;
    }
    const auto root = ShareInbox::root();
    if (!root) {
        err << "stashwick-share: there is no data folder to put the link in.\n";
        return kExitNotWritten;
    }
    try {
        ShareInbox::enqueue(*link, *root);
    } catch (const std::system_error &error) {
        err << "stashwick-share: " << inboxFailureMessage(error, ShareInbox::inboxFolder(*root)) << '\n';
        return kExitNotWritten;
    } catch (const std::exception &) {
        err << "stashwick-share: couldn't add the link to " << ShareInbox::inboxFolder(*root) << ".\n";
        return kExitNotWritten;
    }
    const auto settings = ShareInbox::defaults();
    const BringUp bringUp =
        ShareInbox::opensAppAfterSharing(settings.get()) ? bringApplicationUp(*root) : BringUp::Done;
    if (bringUp == BringUp::Unreachable) {
        err << "stashwick-share: the link is in the share inbox, but Stashwick runs where this command can't reach "
               "it (started in another session, or without a private runtime folder), so it takes the link only "
               "when it next starts.\n";
        return kExitUnreachable;
    }
    if (bringUp == BringUp::NoAnswer) {
        err << "stashwick-share: the link is in the share inbox, but Stashwick didn't answer: it is busy, or has "
               "stopped responding. It takes the link once it answers again; if it doesn't, quit it (or end it in "
               "your system monitor) and start it again.\n";
        return kExitNoAnswer;
    }
    if (bringUp == BringUp::SocketGone) {
        err << "stashwick-share: the link is in the share inbox, but Stashwick can't be reached: it runs, but "
               "someone removed the socket it is reached through. Quit it and start it again to reconnect; it "
               "takes the link when it starts.\n";
        return kExitSocketGone;
    }
    out << "Added " << link->url().toString() << " to Stashwick's share inbox.\n";
    if (bringUp == BringUp::NotStarted)
        err << "stashwick-share: Stashwick isn't running and couldn't be started; it takes the link when it next "
               "starts.\n";
    return 0;
}
