/*
 * Compares two texts word by word. Both are first cut into plain words, then the edit distance
 * between the lists is counted; the reference side can come from a transcript file keyed by
 * recording name.
 */
#include "tests/support/WordErrors.h"

#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <stdexcept>
#include <vector>

namespace stashwick::test {

QStringList wordsOf(const QString &text)
{
    QStringList words;
    for (const QString &token : text.toLower().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        QString word;
        for (const QChar c : token) {
            if (c.isLetterOrNumber())
                word += c;
        }
        // A token of punctuation alone, such as a dash, must not count as a word.
        if (!word.isEmpty())
            words += word;
    }
    return words;
}

int wordErrors(const QStringList &said, const QStringList &heard)
{
    // One row of the edit-distance table at a time: row[j] is the cost of turning the first
    // i said words into the first j heard ones.
    std::vector<int> row(std::size_t(heard.size()) + 1);
    for (std::size_t j = 0; j < row.size(); ++j)
        row[j] = int(j);
    for (qsizetype i = 1; i <= said.size(); ++i) {
        // Holds the previous row's value at j - 1, which the loop overwrites. For "a b" against "a
        // c" the row goes 0 1 2, then 1 0 1, then 2 1 1, so the result is 1.
        int diagonal = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= heard.size(); ++j) {
            const int above = row[std::size_t(j)];
            const int substitution = diagonal + (said[i - 1] == heard[j - 1] ? 0 : 1);
            row[std::size_t(j)] = std::min({above + 1, row[std::size_t(j) - 1] + 1, substitution});
            diagonal = above;
        }
    }
    return row.back();
}

QHash<QString, QString> referenceTranscripts(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw std::runtime_error("cannot read " + path.toStdString());
    static const QRegularExpression line(QStringLiteral("^<s>(.*)</s>\\s*\\((.+)\\)\\s*$"));
    QHash<QString, QString> transcripts;
    // Reads at most 1 MiB. Lines of another form are skipped, and a repeated recording name keeps
    // its last text.
    for (const QString &text : QString::fromUtf8(file.read(1 << 20)).split(u'\n')) {
        const QRegularExpressionMatch match = line.match(text.trimmed());
        if (match.hasMatch())
            transcripts.insert(match.captured(2), match.captured(1).trimmed());
    }
    return transcripts;
}

} // namespace stashwick::test
