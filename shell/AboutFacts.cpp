/*
 * Gathers facts about the program and the computer, and formats them for a support mail.
 * ofThisProgram() does the gathering, with computerModel() reading a file for it, while
 * versionText() and diagnostics() work only from the struct they are given. Missing optional
 * values stay empty in the struct and turn into placeholders when formatted.
 */
#include "shell/AboutFacts.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QSysInfo>

namespace stashwick {

namespace {

const QString kRule = QString(16, u'=');
const QString kSeparator = QStringLiteral(" \u00B7 ");
constexpr qint64 kMaxModelBytes = 256;

std::optional<QString> nonEmpty(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

AboutFacts AboutFacts::ofThisProgram()
{
    const QStringList languages = QLocale().uiLanguages();
    // Fills the struct by position, so the order must follow the fields of AboutFacts; two swapped
    // strings would still compile.
    return {nonEmpty(QCoreApplication::applicationVersion()),
            nonEmpty(QStringLiteral(STASHWICK_BUILD_NUMBER)),
            stashwick::computerModel(),
            QSysInfo::kernelVersion(),
            QLocale().name(),
            languages.isEmpty() ? std::nullopt : std::optional(languages.first())};
}

QString versionText(const AboutFacts &facts)
{
    // Passing both values to one arg() call replaces both markers in a single pass, so a "%2"
    // inside the version would stay as text.
    return QStringLiteral("%1 (%2)").arg(facts.version.value_or(QStringLiteral("?")),
                                         facts.build.value_or(QStringLiteral("?")));
}

QString diagnostics(const AboutFacts &facts)
{
    return QStringLiteral("\n\n") + kRule + u'\n' + QStringLiteral("Computer: ") + facts.computerModel + kSeparator +
           QStringLiteral("Linux ") + facts.systemVersion + u'\n' + QStringLiteral("App: ") + versionText(facts) +
           kSeparator + QStringLiteral("Direct") + u'\n' + QStringLiteral("Locale: ") + facts.locale + kSeparator +
           facts.firstLanguage.value_or(QStringLiteral("-")) + u'\n' + kRule + u'\n';
}

QUrl supportMailUrl(const QString &address, const QString &body)
{
    // A body of "a&b" becomes "a%26b", so its ampersand can't start another field; the address
    // keeps its "@" readable.
    const QByteArray encoded = "mailto:" + QUrl::toPercentEncoding(address, "@") +
                               "?subject=" + QUrl::toPercentEncoding(QStringLiteral("Stashwick Support")) +
                               "&body=" + QUrl::toPercentEncoding(body);
    // The bytes are already percent-encoded, and fromEncoded() takes them as such instead of
    // encoding the percent signs again.
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

QString mailNotSetUpMessage(const QString &address)
{
    return QStringLiteral("Set up a mail account on this computer, or write to us at %1.").arg(address);
}

QString computerModel(const QString &productNameFile)
{
    QFile file(productNameFile);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("Computer");
    // Trimming drops the line feed at the end, and a name of nothing but white space becomes empty
    // and gets the fallback.
    const QString model = QString::fromUtf8(file.read(kMaxModelBytes)).trimmed();
    return model.isEmpty() ? QStringLiteral("Computer") : model;
}

} // namespace stashwick
