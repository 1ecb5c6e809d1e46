// The About tab's texts: the version line, the block of facts about the computer and the
// program that a support mail starts with, and the mail link that carries them.
#pragma once

#include "views/SupportTexts.h"

#include <QString>
#include <QUrl>
#include <optional>

namespace stashwick {

struct AboutFacts {
    std::optional<QString> version;
    std::optional<QString> build;
    QString computerModel; // "Computer" when it cannot be read
    QString systemVersion; // the kernel's release
    QString locale;
    std::optional<QString> firstLanguage;

    // This program on this computer.
    static AboutFacts ofThisProgram();
};

// "2.1 (57)"; a missing part reads "?".
QString versionText(const AboutFacts &facts);
QString diagnostics(const AboutFacts &facts);
// A mailto link to `address` with the subject "Stashwick Support" and `body`, every
// character outside the unreserved set percent-encoded so that no text of the body can end
// the field or add another.
QUrl supportMailUrl(const QString &address, const QString &body);
QString mailNotSetUpMessage(const QString &address);
// The computer's model as its firmware names it; "Computer" when unreadable or empty.
QString computerModel(const QString &productNameFile = QStringLiteral("/sys/devices/virtual/dmi/id/product_name"));

} // namespace stashwick
