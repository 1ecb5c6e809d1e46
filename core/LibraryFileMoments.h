// The moments inside a read or a write of the library file at which another program's write
// does the most harm. A test sets a watcher that acts as that program at exactly that moment,
// so that each window is hit every time rather than by luck; nothing else sets one, and
// unset it costs one load.
#pragma once

namespace stashwick {

enum class LibraryFileMoment {
    Read,     // the file's bytes are read, its state after the read not yet looked at
    Copying,  // a write is about to take the texts of the items it keeps from the file last seen
    Checked,  // a write found the file as it last saw it and is about to put the new one in its place
    Replaced, // the new file is in place, its state not yet looked at
};

using LibraryFileWatcher = void (*)(LibraryFileMoment moment);

// The watcher called at every moment from then on, on the thread that reads or writes; none
// to stop.
void watchLibraryFile(LibraryFileWatcher watcher);
void passLibraryFileMoment(LibraryFileMoment moment);

} // namespace stashwick
