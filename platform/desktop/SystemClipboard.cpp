#include "platform/desktop/SystemClipboard.h"

#include "platform/desktop/ClipboardText.h"

#include <QClipboard>
#include <QDateTime>
#include <QMimeData>
#include <QUrl>

namespace stashwick {

namespace {

// What the program's own copies are told apart by: the text, else the addresses a line each.
std::optional<QString> comparableText(const QMimeData *content)
{
    if (std::optional<QString> text = clipboard_text::textOf(content))
        return text;
    if (!content || !content->hasUrls())
        return std::nullopt;
    QStringList addresses;
    for (const QUrl &url : content->urls())
        addresses << url.toString();
    return addresses.join(QLatin1Char('\n'));
}

} // namespace

SystemClipboard::SystemClipboard(QClipboard *clipboard, bool sameContentIsNoChange, QObject *parent)
    // Counting from the time of start keeps a count handled in an earlier run from matching
    // a change of this one.
    : QObject(parent), m_clipboard(clipboard), m_sameContentIsNoChange(sameContentIsNoChange),
      m_changeCount(QDateTime::currentMSecsSinceEpoch())
{
    connect(m_clipboard, &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard)
            ++m_unsettled;
    });
}

std::int64_t SystemClipboard::changeCount() const
{
    settle();
    return m_changeCount;
}

QByteArray SystemClipboard::fingerprintOf(const QMimeData *content)
{
    if (!content)
        return {};
    const QStringList types = content->formats();
    QByteArray fingerprint = types.join(QLatin1Char('\n')).toUtf8();
    fingerprint += '\0' + clipboard_text::textOf(content).value_or(QString()).toUtf8();
    if (types.contains(kUrlType))
        fingerprint += '\0' + content->data(kUrlType);
    return fingerprint;
}

void SystemClipboard::settle() const
{
    const int changes = std::exchange(m_unsettled, 0);
    if (changes == 0)
        return;
    if (m_ownText) {
        if (comparableText(m_clipboard->mimeData(QClipboard::Clipboard)) == m_ownText)
            return;
        m_ownText.reset();
    }
    if (m_sameContentIsNoChange) {
        QByteArray fingerprint = fingerprintOf(m_clipboard->mimeData(QClipboard::Clipboard));
        if (fingerprint == m_fingerprint)
            return;
        m_fingerprint = std::move(fingerprint);
    }
    m_changeCount += changes;
}

bool SystemClipboard::offersLinkTypes(const QMimeData *content)
{
    if (!content)
        return false;
    const QStringList types = content->formats();
    if (!clipboard_text::bestType(types) && !types.contains(kUrlType))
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
    // QMimeData's text() would also join the addresses, and knows fewer text types.
    if (std::optional<QString> text = clipboard_text::textOf(content))
        return text;
    if (content->hasUrls() && !content->urls().isEmpty())
        return content->urls().constFirst().toString();
    return std::nullopt;
}

std::int64_t SystemClipboard::setString(const QString &text)
{
    settle();
    m_ownText = text;
    auto *content = new QMimeData;
    content->setText(text);
    m_clipboard->setMimeData(content, QClipboard::Clipboard);
    return ownChange();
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
    settle();
    m_clipboard->setMimeData(content, QClipboard::Clipboard);
    m_ownText = comparableText(m_clipboard->mimeData(QClipboard::Clipboard));
    return ownChange();
}

std::int64_t SystemClipboard::ownChange()
{
    // What was there before is gone: copied again, it is a change like any other content.
    m_fingerprint = fingerprintOf(m_clipboard->mimeData(QClipboard::Clipboard));
    m_unsettled = 0;
    return ++m_changeCount;
}

} // namespace stashwick
