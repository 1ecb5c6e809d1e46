// How far a recogniser's words are from what was said: the word-level edit distance after
// lower-casing and dropping punctuation, and the reference texts of Debian's
// pocketsphinx-testdata recordings.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace stashwick::test {

// The words of a text, lower-cased, with every character that is not a letter or a digit
// dropped ("Mister," -> "mister", "I'm" -> "im").
QStringList wordsOf(const QString &text);

// Words substituted, deleted and inserted on the cheapest way from `said` to `heard`.
int wordErrors(const QStringList &said, const QStringList &heard);

// A recording set's reference file, lines of "<s> the words </s> (recording)": the words by
// recording name. Throws std::runtime_error when the file cannot be read.
QHash<QString, QString> referenceTranscripts(const QString &path);

} // namespace stashwick::test
