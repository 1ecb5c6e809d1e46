// A pane of the library window whose items the menus' item commands act on: the grid with
// its selection, the viewer with its item on show. The window publishes what the pane on
// show offers, whichever of the two it is.
#pragma once

#include "views/Presentation.h"

#include <QWidget>
#include <optional>

namespace stashwick {

class ItemCommandsPane : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

    virtual std::optional<ItemCommands> itemCommands() const = 0;

signals:
    // What the commands would act on changed: the selection, the items shown, the item on show.
    void itemCommandsChanged();
};

} // namespace stashwick
