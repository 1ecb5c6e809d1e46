// No door a window is handed reaches the writable library store, checked when this compiles:
// from the line below LibraryFiles on, the store's name is an error, so none of the doors, nor
// anything they include, can name it. A member that hands the store out, under any name and
// through any type that holds it, has to name it, and a door that includes the model or the
// store itself stops here too.
#include "model/LibraryFiles.h" // the windows' read-only view: it holds the store as const

#pragma GCC poison LibraryStore

#include "model/HistoryModel.h"
#include "model/LibraryEditing.h"
#include "model/LibraryModel.h"
#include "model/LibraryWrites.h"
#include "model/SaveAttemptModel.h"
