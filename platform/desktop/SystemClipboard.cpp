#include "platform/desktop/SystemClipboard.h"

#include <QClipboard>
#include <QDateTime>
#include <QMimeData>
#include <QUrl>

namespace stashwick {

SystemClipboard::SystemClipboard(QClipboard *clipboard, QObject *parent)
    // Counting from the time of start keeps a count handled in an earlier run from matching
    // a change of this one.
    : QObject(parent), m_clipboard(clipboard), m_changeCount(QDateTime::currentMSecsSinceEpoch())
{
    connect(m_clipboard, &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard)
            onChanged();
    });
}

void SystemClipboard::onChanged()
{
    if (m_ownText) {
        if (m_clipboard->text(QClipboard::Clipboard) == *m_ownText)
            return;
        m_ownText.reset();
    }
    ++m_changeCount;
}

bool SystemClipboard::offersLinkTypes(const QMimeData *content)
{
    if (!content)
        return false;
    const QStringList types = content->formats();
    if (!types.contains(kTextType) && !types.contains(kUrlType))
        return false;
    for (const QString &marker : kMarkerTypes)
        if (types.contains(marker))
            return false;
    return content->data(kPasswordManagerHint).trimmed() != "secret";
}

bool SystemClipboard::hasProbableLink() const
{
    return offersLinkTypes(m_clipboard->mimeData(QClipboard::Clipboard));
}

std::optional<QString> SystemClipboard::string() const
{
    const QMimeData *content = m_clipboard->mimeData(QClipboard::Clipboard);
    if (!content)
        return std::nullopt;
    // QMimeData's text() would also join the addresses: ask for the text type itself.
    if (content->formats().contains(kTextType))
        return content->text();
    if (content->hasUrls() && !content->urls().isEmpty())
        return content->urls().constFirst().toString();
    return std::nullopt;
}

std::int64_t SystemClipboard::setString(const QString &text)
{
    m_ownText = text;
    auto *content = new QMimeData;
    content->setText(text);
    m_clipboard->setMimeData(content, QClipboard::Clipboard);
    return ++m_changeCount;
}

std::int64_t SystemClipboard::setFiles(const QStringList &paths)
{
    QList<QUrl> urls;
    QByteArray copiedFiles("copy");
    for (const QString &path : paths) {
        urls << QUrl::fromLocalFile(path);
        copiedFiles += '\n' + urls.last().toEncoded();
    }
    auto *content = new QMimeData;
    content->setUrls(urls);
    // What GNOME's and KDE's file managers read when pasting copied files.
    content->setData(QStringLiteral("x-special/gnome-copied-files"), copiedFiles);
    // The content reads back as the clipboard words it, known only once it is there; the
    // change signal it sends meanwhile is this one change.
    const std::int64_t written = m_changeCount + 1;
    m_clipboard->setMimeData(content, QClipboard::Clipboard);
    m_ownText = m_clipboard->text(QClipboard::Clipboard);
    m_changeCount = written;
    return written;
}

} // namespace stashwick
