// The date of a cookie's "Expires" attribute, read the forgiving way browsers read it: servers
// send it in every format ever used for HTTP dates (RFC 1123, RFC 850 with two-digit years,
// asctime) and in many that none defines, so the reader picks a time, a day, a month and a
// year out of whatever tokens the text holds.
#pragma once

#include <QStringView>
#include <QtGlobal>
#include <optional>

namespace stashwick::CookieDate {

// Seconds since the epoch (UTC) of the date `text` names, or nothing when it names no valid
// date: a part missing or out of range, a day the month does not have, a year before 1601.
// Linear in the length of `text`.
std::optional<qint64> parse(QStringView text);

} // namespace stashwick::CookieDate
