// The web-view module as the program loads it: its fetcher loads pages in a web view, whichever
// thread asks first, and a module that cannot be loaded fails each fetch and
// capture with a sentence that says why, instead of ending the program.
#include "pipeline/WebViewModule.h"

#include "net/LinkVideoError.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestUrls.h"
#include "tests/webview/WebViewTesting.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace stashwick {
namespace {

using test::offGuiThread;

// The thread a call is made from: the GUI thread itself, or a worker while the GUI thread stays
// free.
enum class Asker { GuiThread, Worker };

const char *nameOf(Asker asker)
{
    return asker == Asker::GuiThread ? "GuiThread" : "Worker";
}

void PrintTo(Asker asker, std::ostream *out)
{
    *out << nameOf(asker);
}

// GoogleTest appends this to the test's name, where it accepts only letters, digits and
// underscores.
std::string askerName(const testing::TestParamInfo<Asker> &info)
{
    return nameOf(info.param);
}

// Runs a call that must throw on the asker's thread and returns what it threw.
template <class Error> std::optional<Error> errorOf(Asker asker, const std::function<void()> &call)
{
    // The catch sits inside the lambda, so an error raised on a worker comes back as a plain
    // return value. Only Error is caught: another kind of exception leaves the lambda.
    const auto caught = [call]() -> std::optional<Error> {
        try {
            call();
        } catch (const Error &error) {
            return error;
        }
        // An empty result means that the call returned without throwing.
        return std::nullopt;
    };
    return asker == Asker::GuiThread ? caught() : offGuiThread(caught);
}

class WebViewModuleLoad : public testing::TestWithParam<Asker> {};

TEST_P(WebViewModuleLoad, ItsFetcherLoadsThePageInAWebViewOverTheProgramsRouting)
{
    // The script writes the id without quotes, and the test looks for it with quotes. Only a
    // document that was built and written out again by an engine matches, not the source as
    // served.
    test::pages().page("/module-page", "<html><body><script>document.body.insertAdjacentHTML('beforeend', "
                                       "'<p id=built>made by script</p>');</script></body></html>");
    const SavePipeline::WebViewParts parts = SavePipeline::webViewModuleParts(QStringLiteral(STASHWICK_WEBVIEW_MODULE));
    const auto fetch = [&parts] {
        return parts.webViewFetcher(test::kGuardLimit)
            ->fetch(testUrl("https://www.example.com/module-page"), {}, CancellationToken());
    };
    const FetchedWebPage page = GetParam() == Asker::GuiThread ? fetch() : offGuiThread(fetch);
    EXPECT_TRUE(page.html.contains(u"<p id=\"built\">made by script</p>")) << page.html.toStdString();
    EXPECT_EQ(page.finalURL, testUrl("https://www.example.com/module-page"));
}

TEST_P(WebViewModuleLoad, AModuleThatCannotBeLoadedFailsEachFetchWithTheReason)
{
    // Two ways to fail: a path where no file exists, and a file that exists but holds plain text
    // instead of a library.
    QTemporaryDir folder;
    QFile notALibrary(folder.filePath(QStringLiteral("stashwick-webview.so")));
    ASSERT_TRUE(notALibrary.open(QIODevice::WriteOnly));
    notALibrary.write("not a shared library\n");
    notALibrary.close();
    for (const QString &path : {folder.filePath(QStringLiteral("missing.so")), notALibrary.fileName()}) {
        const SavePipeline::WebViewParts parts = SavePipeline::webViewModuleParts(path);
        // The second round uses the same parts, so a failure that was reported only once would
        // show here.
        for (int attempt = 0; attempt < 2; ++attempt) {
            // The fetcher is made inside the call as well, so an error counts whether making it or
            // fetching throws.
            const auto failure = errorOf<LinkVideoError>(GetParam(), [&parts] {
                parts.webViewFetcher(5)->fetch(testUrl("https://www.example.com/page"), {}, CancellationToken());
            });
            // Stops the test here when nothing was thrown, since the checks below dereference the
            // result.
            ASSERT_TRUE(failure) << path.toStdString();
            EXPECT_TRUE(failure->is(LinkVideoError::Case::ParseFailed)) << failure->what();
            EXPECT_TRUE(failure->reason().startsWith(QStringLiteral("The web-view module could not be loaded")))
                << failure->what();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Askers, WebViewModuleLoad, testing::Values(Asker::GuiThread, Asker::Worker), askerName);

} // namespace
} // namespace stashwick
