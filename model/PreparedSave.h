// What the model reads off a prepared save: the kind the library stores it as, and the
// title its history entry takes before there is an item.
#pragma once

#include "core/SavedItem.h"
#include "pipeline/SavePipeline.h"

#include <QString>
#include <optional>

namespace stashwick {

// Photo sets stay photo sets; sounds, and anything saved as audio, are audio.
MediaKind mediaKind(const SavePipeline::Prepared &prepared, SavePipeline::Format format);
// The caption of a post or the title of a sound, else the creator.
std::optional<QString> mediaTitle(const SavePipeline::Prepared &prepared);
// The caption of a saved item, else its creator.
std::optional<QString> itemTitle(const SavedItem &item);

} // namespace stashwick
