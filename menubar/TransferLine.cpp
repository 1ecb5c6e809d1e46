/*
 * Turns a reading of the transfer meter into two texts and shows them in a left and a right label.
 * The wording is in free functions that depend on the reading alone; the widget adds the timing.
 * Both the scheduled poll, which rearms itself, and an outside call to read() end in
 * showReading(), which rewrites both labels from the current meter.
 */
#include "menubar/TransferLine.h"

#include "menubar/MenuBarStyle.h"
#include "views/Palette.h"
#include "views/ShellStyle.h"
#include "views/SummaryLines.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>

#include <cmath>

namespace stashwick {

// Starts at the largest unit that isn't zero and looks at that one and the next: 3900 gives "1h
// 5m", while 3605 gives "1h", as its seconds are a third unit. Zero seconds still give "0s", so
// the text is never empty.
QString remainingTimeText(std::int64_t seconds)
{
    const QLocale locale;
    const std::int64_t units[] = {seconds / 3600, seconds / 60 % 60, seconds % 60};
    const char *suffixes[] = {"h", "m", "s"};
    int first = 0;
    while (first < 2 && units[first] == 0)
        ++first;
    QStringList parts;
    for (int i = first; i < std::min(first + 2, 3); ++i) {
        if (units[i] != 0 || (i == 2 && parts.isEmpty()))
            parts << locale.toString(qlonglong(units[i])) + QLatin1String(suffixes[i]);
    }
    return parts.join(QLatin1Char(' '));
}

TransferTexts transferTexts(const std::optional<TransferMeter::Reading> &reading)
{
    if (!reading)
        return {QStringLiteral("Preparing…"), std::nullopt};
    const QString done = byteCountText(reading->bytes);
    QString progress =
        reading->expected ? QStringLiteral("%1 of %2").arg(done, byteCountText(*reading->expected)) : done;
    const std::optional<double> rate = reading->bytesPerSecond;
    // A rate below one byte a second would read as zero, so it is left out here, though it still
    // counts for the time left.
    if (rate && *rate >= 1.0)
        progress += kPartSeparator + QStringLiteral("%1/s").arg(byteCountText(static_cast<std::int64_t>(*rate)));

    std::optional<QString> timeLeft;
    // Once the bytes reach or pass the expected size there is no time to tell; the rate check also
    // keeps the division from zero.
    if (reading->expected && rate && *rate > 0 && reading->bytes < *reading->expected) {
        // Rounded up, so unfinished work never shows "0s": 3000 bytes left at 700 a second is 4.3,
        // shown as 5s.
        const double seconds = std::ceil(double(*reading->expected - reading->bytes) / *rate);
        // A crawl of a few bytes a second could promise centuries; the line stays readable.
        const auto whole = static_cast<std::int64_t>(std::min(seconds, 1e12));
        timeLeft = QStringLiteral("%1 left").arg(remainingTimeText(whole));
    }
    return {progress, timeLeft};
}

TransferLine::TransferLine(std::shared_ptr<const TransferMeter> meter, Scheduler &scheduler, QWidget *parent)
    : QWidget(parent), m_meter(std::move(meter)), m_scheduler(scheduler)
{
    setObjectName(QStringLiteral("transferLine"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_progress = new QLabel(this);
    m_progress->setObjectName(QStringLiteral("transferProgress"));
    m_timeLeft = new QLabel(this);
    m_timeLeft->setObjectName(QStringLiteral("transferTimeLeft"));
    for (QLabel *label : {m_progress, m_timeLeft}) {
        menubar_style::apply(label, menubar_style::Role::Caption);
        ShellStyle::setTextColour(label, Palette::secondaryText());
    }
    row->addWidget(m_progress);
    row->addStretch(1);
    row->addWidget(m_timeLeft);
    // Comes last because it writes to both labels at once, then starts the polling.
    poll();
}

void TransferLine::read(std::shared_ptr<const TransferMeter> meter)
{
    // The pending poll isn't moved; it will read the new meter when it comes due.
    m_meter = std::move(meter);
    showReading();
}

void TransferLine::poll()
{
    showReading();
    m_next = m_scheduler.after(kPollSeconds, [this] { poll(); });
}

void TransferLine::showReading()
{
    // A null meter reads the same as one that has no reading yet.
    const TransferTexts texts = transferTexts(m_meter ? m_meter->reading() : std::nullopt);
    m_progress->setText(texts.progress);
    m_timeLeft->setText(texts.timeLeft.value_or(QString()));
    m_timeLeft->setVisible(texts.timeLeft.has_value());
}

} // namespace stashwick
