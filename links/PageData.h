// The data that pages carry for their scripts, found in the page text: the script blocks
// that hold JSON documents, JSON strings written after a key, and the text of an array
// after a key. Every search here reads the page once, left to right, whatever the page
// holds; the documents themselves are read by PageValue.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

namespace stashwick::PageData {

// Where `needle` next stands at or after `from`, letters compared ignoring case as
// QString::indexOf compares them. Its first character must be one that case leaves alone
// ("<", a quote): candidates are found at the speed of a plain search for it.
qsizetype indexOfIgnoringCase(QStringView text, QStringView needle, qsizetype from = 0);

// The script block that follows the first `marker` anywhere in the page: the text from the
// first ">" after the marker to the first "</script>" after that, white space trimmed.
std::optional<QStringView> scriptAfter(QStringView html, QStringView marker);
// scriptAfter the attribute id="<id>".
std::optional<QStringView> scriptWithId(QStringView html, QStringView id);
// The texts of every <script> whose start tag names `type` (ASCII letters in any case), in
// page order; a block without its end tag ends the list.
QList<QStringView> scriptsOfType(QStringView html, QStringView type);

// How far a string written after a key runs.
enum class StringEnd {
    // To the next quote, whatever comes before it: a quote written "\"" ends it too.
    NextQuote,
    // To the first quote that no backslash escapes: a JSON string body.
    ClosingQuote,
};

// The text of the first string written as the value of `key` ("key":"text", no space), in
// page order: the key compared ignoring ASCII letter case when `sensitivity` says so, the
// text as written, escapes undecoded. An empty text is passed over for NextQuote strings.
std::optional<QString> stringAfter(QStringView text, QStringView key, StringEnd end,
                                   Qt::CaseSensitivity sensitivity = Qt::CaseInsensitive);
// Every NextQuote string after `key` (compared with its case), in page order.
QStringList stringsAfter(QStringView text, QStringView key);

// A JSON string body (the text between a string's quotes) decoded; nothing when it is none.
std::optional<QString> decodedStringBody(QStringView body);

// The text from the first "[" after the first `key` to the "]" that balances it, both
// included; brackets inside strings count like any other. Nothing without a key, a "[" after
// it or a balancing "]".
std::optional<QStringView> bracketsAfter(QStringView text, QStringView key);

} // namespace stashwick::PageData
