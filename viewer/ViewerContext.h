// The shared objects the viewer's views are built with, handed down from the viewer to its
// pages and panels.
#pragma once

#include "viewer/Player.h"
#include "viewer/SoundOutputNotice.h"

namespace stashwick {

class LibraryEditing;
class LibraryModel;
class FileHandOff;
class PreferencesStore;
class Presentation;
class SaveFolder;
class Scheduler;
class SubtitleSource;

struct ViewerContext {
    LibraryModel &model;
    // The same model, for every library edit.
    LibraryEditing &edits;
    Presentation &presentation;
    SaveFolder &saveFolder;
    SubtitleSource &subtitles;
    PreferencesStore &preferences;
    Scheduler &scheduler;
    PlayerFactory makePlayer;
    FileHandOff &handOff;
    SoundOutputNotice &soundOutputNotice = SoundOutputNotice::ofThisRun();
};

} // namespace stashwick
