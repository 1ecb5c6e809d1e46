// The one-line readout under a running download's progress bar: bytes so far, of how many,
// at what rate, and how long is left. It reads the transfer meter twice a second as well as at
// each progress report, so the numbers move on while reports are far apart.
#pragma once

#include "pipeline/TransferMeter.h"
#include "platform/Scheduler.h"

#include <QWidget>

#include <memory>
#include <optional>

class QLabel;

namespace stashwick {

struct TransferTexts {
    QString progress;
    std::optional<QString> timeLeft;
    friend bool operator==(const TransferTexts &, const TransferTexts &) = default;
};

// What the line says for a reading of the meter; "Preparing…" before the first byte.
TransferTexts transferTexts(const std::optional<TransferMeter::Reading> &reading);
// Whole seconds in at most two units, zero units left out ("1h 5m", "2m", "45s").
QString remainingTimeText(std::int64_t seconds);

class TransferLine : public QWidget {
    Q_OBJECT

public:
    static constexpr double kPollSeconds = 0.5;

    TransferLine(std::shared_ptr<const TransferMeter> meter, Scheduler &scheduler, QWidget *parent = nullptr);

    // Reads the meter now, along with a progress report; a new save brings a new meter.
    void read(std::shared_ptr<const TransferMeter> meter);

private:
    void poll();
    void showReading();

    std::shared_ptr<const TransferMeter> m_meter;
    Scheduler &m_scheduler;
    ScheduledCall m_next;
    QLabel *m_progress = nullptr;
    QLabel *m_timeLeft = nullptr;
};

} // namespace stashwick
