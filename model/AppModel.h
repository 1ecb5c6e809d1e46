// The application model: the one save attempt on show, the library and history the
// windows read, and the edits they ask for. Lives on the GUI thread.
#pragma once

namespace stashwick {
} // namespace stashwick
