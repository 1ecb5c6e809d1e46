// Finds the web addresses in free text that a user typed, pasted or copied, in the order
// they stand. It only finds candidates; which of them are usable is the caller's call.
//
// Rules:
// - Only the first kMaxScannedLength characters of the text are looked at, so that a huge
//   paste cannot stall the application; a link cut by that limit is taken as far as it goes.
//   The limit is above the longest argument a program can be given.
// - White space of every kind (plain, tab, no-break, narrow and wide spaces, line and
//   paragraph breaks) ends a link, as it shows the reader where the link ends: a link at the
//   end of a line is that link whatever the next line says, and a link broken over two lines
//   is taken as far as its first line goes ("https://a.example/AB\nC1" gives
//   "https://a.example/AB").
// - Terminal control sequences (colours, titles), control characters and the characters that
//   show as nothing (format characters such as zero-width spaces, soft hyphens and direction
//   marks; the replacement character that stands for bytes that were no text) are skipped as
//   white space, except inside a link: when they alone stand between two stretches of text and
//   the text read without them gives another link, neither stretch yields a link, since the
//   part of an address before or after them may name another post and nothing shows the
//   reader the cut ("https://a.example/AB\e[31mC1" is no "https://a.example/AB"). Colour
//   around a link, after a label ("Link:\e[32mhttps://...") or before its closing full stop is
//   fine.
// - Text splits into tokens at white space, at control characters, at "<", ">", "\"", "`", "{", "}", "|", "\\",
//   "^" and at non-ASCII punctuation (curly quotes, ideographic full stops and the like).
//   A token yields at most one link.
// - A token holding "://" after a scheme (a letter, then letters, digits, "+", "-", ".")
//   yields a scheme link from the scheme to the end of the token, whatever the scheme.
// - Any other token yields a bare link from its first ASCII letter or digit on, given the
//   scheme "https://", when its host (up to the first "/", "?", "#" or ":") has two or more
//   dot-separated labels of ASCII letters, digits and "-" ending in a name of two or more
//   letters, and the host starts with "www.", or a path, query, fragment or port follows it,
//   or its last label is a country code (two letters) or a common generic name (com, net,
//   org, ...). So "notes.txt" or "e.g." in a sentence are no links, "example.com" is.
// - A bare token holding "@" before its host ends is an e-mail address: no link.
// - Trailing ".", ",", ":", ";", "!", "?", "'" and "*" are trimmed, and so is a closing ")"
//   or "]" that has no opening partner in the link, repeatedly; "https://a.example/x_(y)"
//   keeps its bracket, "(see https://a.example/x)." loses ")" and ".".
// - A link that does not parse as a web address, or that is no more than its scheme, is
//   not reported.
#pragma once

#include "web/WebUrl.h"

#include <QList>
#include <QStringView>

namespace stashwick::LinkDetector {

inline constexpr qsizetype kMaxScannedLength = 256 * 1024;

QList<WebUrl> findLinks(QStringView text);

// Whether hidden characters or terminal sequences cut a link of the text, by the rules above.
bool hidesPartOfALink(QStringView text);

// Whether the character ends a word: white space and the hidden characters above.
bool endsWord(QChar c);

} // namespace stashwick::LinkDetector
