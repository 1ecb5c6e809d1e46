#include "library/LibraryWindow.h"
#include "menubar/AddLinkSheet.h"
#include "tests/shell/ShellFixture.h"

#include <QBuffer>
#include <QImage>

namespace stashwick::test {
namespace {

using PreparedCovers = ShellTest;

// PNG is lossless, so a pixel read back from the decoded cover can be compared for exact equality
// with the fill colour.
QByteArray pngOf(QColor colour)
{
    QImage picture(6, 8, QImage::Format_RGB32);
    picture.fill(colour);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return data;
}

// Keeps the submitted link as the source of the prepared save, which is what the fetch log is
// later compared against.
SavePipeline::Prepared preparedVideo(const SourceLink &link)
{
    const ResolvedLinkVideo video{.mediaURL = *WebUrl::parse("https://cdn.example.com/v.mp4"),
                                  .suggestedFilename = "v.mp4",
                                  .contentType = "public.mpeg-4",
                                  .posterURL = WebUrl::parse("https://cdn.example.com/poster.jpg"),
                                  .duration = 3.0,
                                  .pixelWidth = 720,
                                  .pixelHeight = 1280,
                                  .sourceID = QStringLiteral("7301234567890123456"),
                                  .creator = QStringLiteral("maker"),
                                  .caption = QStringLiteral("A caption")};
    return {link, video, false, std::nullopt};
}

// Null while the panel has no prepared row, so a caller can poll it.
PreviewCover *panelCover(Application &app)
{
    QWidget *row = app.tray().panel().findChild<QWidget *>("preparedRow");
    return row ? row->findChild<PreviewCover *>() : nullptr;
}

// Null until the library window exists and holds the sheet.
PreviewCover *sheetCover(Application &app)
{
    auto *sheet = app.libraryWindow() ? app.libraryWindow()->findChild<AddLinkSheet *>() : nullptr;
    return sheet ? sheet->findChild<PreviewCover *>("previewCover") : nullptr;
}

// A resolved link shows its fetched cover in the panel's row and in the save sheet alike,
// each fetch made for the prepared save the model holds.
TEST_F(PreparedCovers, ThePanelAndTheSheetShowTheCoverOfTheResolvedLink)
{
    const QByteArray red = pngOf(Qt::red);
    auto asked = std::make_shared<InspectLog>();
    // The log is shared and captured by value, so a fetch that runs late still has a valid one to
    // write to.
    preview = [asked, red](const SavePipeline::Prepared &prepared,
                           const CancellationToken &) -> std::optional<QByteArray> {
        asked->add(prepared.source);
        return red;
    };
    prepare = preparedVideo;
    acceptTermsBeforeLaunch();
    Application &app = compose();
    ASSERT_EQ(app.finishLaunching({"stashwick"}), Application::Launch::Running);
    AppModel &model = app.services().model();
    ASSERT_TRUE(waitUntil([&] { return model.isLibraryLoaded(); }));

    app.openLibrary();
    app.services().presentation().setLinkSheetPresented(true);
    const QString address = QStringLiteral("https://www.tiktok.com/@maker/video/7301234567890123456");
    model.submit(address);
    ASSERT_TRUE(waitUntil([&] { return model.saveState().is<SaveState::Ready>(); }));

    // The cover is looked up again on each poll, since its widget may not exist yet or may still
    // have a null image.
    for (PreviewCover *(*cover)(Application &) : {panelCover, sheetCover}) {
        ASSERT_TRUE(waitUntil([&] { return cover(app) && !cover(app)->image().isNull(); }));
        EXPECT_EQ(cover(app)->image().pixelColor(0, 0), QColor(Qt::red));
    }
    for (const QString &link : asked->links())
        EXPECT_EQ(link, address);
}

} // namespace
} // namespace stashwick::test
