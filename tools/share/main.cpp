// stashwick-share TEXT: puts the link in TEXT into the share inbox that the application
// drains, or says in one sentence why it cannot.
#include "core/ShareInbox.h"
#include "core/SharedLinkReader.h"

#include <QCoreApplication>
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

std::optional<SourceLink> sharedLink(const QString &text)
{
    SharedAttachment attachment;
    attachment.url = WebUrl::parse(text.trimmed());
    attachment.text = text;
    return SharedLinkReader::source({SharedItem{std::nullopt, {attachment}}});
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
    return 0;
}
