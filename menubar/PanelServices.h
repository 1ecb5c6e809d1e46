// What the panel and its cards are built over: the shared objects they read and call, and
// the few actions only the shell can take (opening windows, quitting, the terms card).
#pragma once

#include "views/PreviewCover.h"

#include <QUrl>

#include <functional>

class QWidget;

namespace stashwick {

class Clipboard;
class MenuBarSave;
class MenuBarTibbit;
class Presentation;
class SaveAttemptModel;
class SaveFolder;
class Scheduler;

struct PanelServices {
    SaveAttemptModel &model;
    MenuBarSave &menuBar;
    SaveFolder &saveFolder;
    Presentation &presentation;
    MenuBarTibbit &tibbit;
    Scheduler &scheduler;
    Clipboard &clipboard;
};

struct PanelActions {
    // Brings the application forward and opens (or raises) the library window.
    std::function<void()> openLibrary;
    std::function<void()> openSettings;
    std::function<void()> quit;
    // The terms card with its "Continue", made by the shell that owns it.
    std::function<QWidget *(QWidget *parent)> makeAgreementCard;
    // The preview image of a prepared save for its cover.
    PreviewCover::Preview preview;
};

} // namespace stashwick
