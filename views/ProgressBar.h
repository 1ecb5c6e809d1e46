// A save's progress: a thin capsule filled in the accent colour to the fraction done, or a
// running indicator while the total is not known. Changes slide over a quarter second.
#pragma once

#include <QWidget>
#include <optional>

class QProgressBar;
class QVariantAnimation;

namespace stashwick {

class ProgressBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 6;
    static constexpr int kSlideMs = 250;

    explicit ProgressBar(QWidget *parent = nullptr);

    void setFraction(std::optional<double> fraction);
    std::optional<double> fraction() const { return m_fraction; }
    bool isIndeterminate() const { return !m_fraction.has_value(); }
    const QVariantAnimation &slide() const { return *m_slide; }

    // How much of `width` is filled for a fraction: clamped to 0 and 1.
    static int filledWidth(double fraction, int width);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<double> m_fraction;
    double m_shown = 0;
    QProgressBar *m_running = nullptr;
    QVariantAnimation *m_slide = nullptr;
};

} // namespace stashwick
