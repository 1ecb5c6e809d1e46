// Adding a local video or sound file: the user picks one, and the model imports a copy of it
// that staging places in the library's staging folder. The user's own file is only read.
#pragma once

#include "model/SaveAttemptModel.h"
#include "platform/FileChooser.h"

namespace stashwick {

// A staging operation that copies `file` (never moves it) into a new folder inside the
// staging folder it is given, refusing files above the import size cap.
SaveAttemptModel::StageOperation stageCopyOf(const QString &file);

// Asks for one file and starts its import; false when the user cancelled or the model
// refused (a save is busy, the sheet is being dismissed, no library is open).
bool chooseFileToImport(SaveAttemptModel &model, FileChooser &chooser);

} // namespace stashwick
