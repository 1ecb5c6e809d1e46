// A screen's main action: a full-width capsule at least 56 pixels high whose label wraps
// onto centred lines instead of being cut.
#pragma once

#include <QAbstractButton>

namespace stashwick {

class PrimaryButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kMinimumHeight = 56;
    static constexpr int kHorizontalPadding = 16;
    static constexpr int kVerticalPadding = 10;

    PrimaryButton(const QString &text, bool prominent, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect labelBounds(int width) const;

    const bool m_prominent;
};

} // namespace stashwick
