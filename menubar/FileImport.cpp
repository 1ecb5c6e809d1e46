/*
 * Lets the user pick a media file and hands the model an operation that stages a copy of it.
 */
#include "menubar/FileImport.h"

#include "pipeline/LocalImport.h"

namespace stashwick {

SaveAttemptModel::StageOperation stageCopyOf(const QString &file)
{
    // Captures the path by value, because the operation may outlive the caller's string.
    return [file](const QString &stagingFolder, const CancellationToken &token) {
        return SavePipeline::stageImport(file, stagingFolder, SavePipeline::kLargestImport, false, token);
    };
}

bool chooseFileToImport(SaveAttemptModel &model, FileChooser &chooser)
{
    const std::optional<QString> file = chooser.chooseMediaFile();
    if (!file || file->isEmpty())
        return false;
    return model.importFile(stageCopyOf(*file));
}

} // namespace stashwick
