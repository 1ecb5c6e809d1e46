// Lays out a small alert: its title in bold, then its messages and fields, then its buttons
// at the trailing end of the bottom row. Used while a dialog builds itself.
#pragma once

#include <QString>

class QDialog;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace stashwick {

class AlertFrame {
public:
    static constexpr int kWidth = 300;

    AlertFrame(QDialog &dialog, const QString &title);

    QLabel *addMessage(const QString &text);
    void addWidget(QWidget *widget);
    QPushButton *addButton(const QString &text, const QString &objectName);

private:
    QDialog &m_dialog;
    QVBoxLayout *m_content;
    QHBoxLayout *m_buttons;
};

} // namespace stashwick
