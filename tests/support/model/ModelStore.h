// The writable store behind an application model, which no window is handed: for the tests
// that seed the library beside the model or check what it wrote.
#pragma once

#include "core/LibraryStore.h"
#include "model/AppModel.h"

#include <memory>

namespace stashwick::test {

struct ModelStore {
    // Null until the library has loaded.
    static std::shared_ptr<LibraryStore> of(const AppModel &model) { return model.m_libraryStore; }
};

} // namespace stashwick::test
