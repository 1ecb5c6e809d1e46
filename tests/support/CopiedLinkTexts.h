// Texts as people copy them out of chats and notes: a link, then a line of text, emoji, tags or
// another link; or a link that a line break or another white space cut. Each comes with the
// one link a link detector takes from it, as the text shows it.
#pragma once

#include <QList>
#include <QString>

#include <ostream>

namespace stashwick::test {

struct CopiedLinkText {
    QString name;
    QString text;
    QString link; // the address taken, as saved
};

QList<CopiedLinkText> copiedLinkTexts();

inline void PrintTo(const CopiedLinkText &text, std::ostream *out)
{
    *out << text.name.toStdString();
}

} // namespace stashwick::test
