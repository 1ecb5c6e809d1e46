// A pane's explanation when it has nothing to show: a symbol over a bold label, a quieter
// description, and at most one button.
#pragma once

#include "views/SymbolIcons.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace stashwick {

class EmptyStateView : public QWidget {
    Q_OBJECT

public:
    explicit EmptyStateView(QWidget *parent = nullptr);

    // An empty action hides the button.
    void show(Symbol symbol, const QString &label, const QString &description, const QString &action = {});

    QPushButton &actionButton() { return *m_action; }

signals:
    void actionTriggered();

private:
    QLabel *m_symbol = nullptr;
    QLabel *m_label = nullptr;
    QLabel *m_description = nullptr;
    QPushButton *m_action = nullptr;
};

} // namespace stashwick
