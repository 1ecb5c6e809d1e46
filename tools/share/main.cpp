// stashwick-share TEXT: puts the link in TEXT into the share inbox that the application
// drains, or says in one sentence why it cannot. Then, unless the user turned it off with
// "share.autoOpen", it asks the running application to take the link, or starts it.
#include "core/ShareInbox.h"
#include "core/SharedLinkReader.h"
#include "platform/instance/InstanceChannel.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>

using namespace stashwick;

namespace {

constexpr int kExitNoLink = 1;
constexpr int kExitNotWritten = 1;
constexpr int kExitUsage = 2;

// The sentence the application shows for the same text typed into its link field.
QString noLinkMessage(const QString &text)
{
    try {
        SourceLink::fromText(text);
    } catch (const SourceLinkError &error) {
        if (error.kind() == SourceLinkError::Case::MissingLink)
            return QStringLiteral("That doesn't look like a link.");
    } catch (const std::exception &) {
    }
    return QStringLiteral("Stashwick can't save this link. Copy the link from the video's Share menu.");
}

// The text as one address. A link wrapped over lines (by a terminal or a mail) is one link
// when the text holds nothing else, no space and one scheme: its line breaks go, rather than
// the link being cut at the first of them.
std::optional<WebUrl> wholeTextAddress(const QString &text)
{
    QString address = text.trimmed();
    if (!address.contains(u' ') && !address.contains(u'\t') && address.count(QStringLiteral("://")) == 1)
        address.remove(u'\n').remove(u'\r');
    return WebUrl::parse(address);
}

std::optional<SourceLink> sharedLink(const QString &text)
{
    SharedAttachment attachment;
    attachment.url = wholeTextAddress(text);
    attachment.text = text;
    return SharedLinkReader::source({SharedItem{std::nullopt, {attachment}}});
}

// The application's program: beside this one when installed or built, else on the PATH.
QString applicationProgram()
{
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("stashwick"));
    if (QFileInfo(beside).isExecutable())
        return beside;
    return QStandardPaths::findExecutable(QStringLiteral("stashwick"));
}

// The running application takes the link at once; a new one drains the inbox once its
// library has loaded.
bool bringApplicationUp()
{
    if (InstanceChannel::send(InstanceChannel::socketPath(), InstanceChannel::Request::TakeSharedLinks))
        return true;
    const QString program = applicationProgram();
    if (program.isEmpty())
        return false;
    // The application outlives this command: on our output, which whoever ran us may close
    // once we end, its first line of log would end it by a broken pipe.
    QProcess application;
    application.setProgram(program);
    application.setStandardInputFile(QProcess::nullDevice());
    application.setStandardOutputFile(QProcess::nullDevice());
    application.setStandardErrorFile(QProcess::nullDevice());
    return application.startDetached();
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
    } catch (const std::exception &error) {
        err << "stashwick-share: couldn't add the link to " << ShareInbox::inboxFolder(*root) << ": " << error.what()
            << '\n';
        return kExitNotWritten;
    }
    out << "Added " << link->url().toString() << " to Stashwick's share inbox.\n";
    const auto settings = ShareInbox::defaults();
    if (ShareInbox::opensAppAfterSharing(settings.get()) && !bringApplicationUp())
        err << "stashwick-share: Stashwick isn't running and couldn't be started; it takes the link when it next "
               "starts.\n";
    return 0;
}
