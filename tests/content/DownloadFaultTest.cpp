// Downloads meeting a misbehaving server: no Content-Length on HEAD, a body cut off, a user who
// cancels or leaves while the bytes are still coming.

#include "content/ContentTestSupport.h"

using namespace contenttest;

namespace {

// Most tests here publish a file on the local content server, set a fault on it, run one of the
// controller's download routines, then check the disk and what the controller was left holding.
// Where only the outcome matters, runToEnd drives the routine to its finish. The two tests that
// interrupt a download use startRoutine instead, pump the engine until the server holds the
// request, call the controller's cancel or back method, and pump again until the handle is done.
// The fault has to be in place before the routine starts, because the request must meet it.
struct DownloadFaultTest : ContentTest {
    std::string cacheDir() const { return Const::appDataStorePath + "/00TestData/"; }
};

// The length probe and the transfer are judged apart: a HEAD that gives no length costs the user
// one toast, but the GET still runs and its file is kept.
TEST_F(DownloadFaultTest, HeadWithoutContentLengthToastsButTheFileArrivesWhole) {
    const std::string body = bytesOf(200000);
    put("uploads/json/homecategory.json", body);
    server->setHeadWithoutContentLength(true);
    const std::string url = base + "uploads/json/homecategory.json", path = cacheDir() + "homecategory.json";
    runToEnd(controller->FireWebRequest(newDownloadBuffer(), path, url, DownloadRequest::standard(url), true, false, {},
                                        {}));
    EXPECT_EQ(readFile(path), body);
    // No length was learned, so the total stays 0 although 200000 bytes were written.
    EXPECT_EQ(controller->downloads.totalData, 0u);
    // ASSERT rather than EXPECT, as the next line indexes the history and must not run on an empty
    // one.
    ASSERT_EQ(platform::Toast::history().size(), 1u);
    EXPECT_EQ(platform::Toast::history()[0].text, "Something Went Wrong. Please Try Again...");
}

TEST_F(DownloadFaultTest, ABodyCutOffLeavesNoFile) {
    put("uploads/json/cut.json", bytesOf(500000));
    // The connection closes after 100000 of the 500000 bytes, so a fifth of the body has arrived
    // when the download fails.
    server->setCloseAfterBytes(100000);
    const std::string url = base + "uploads/json/cut.json", path = cacheDir() + "cut.json";
    runToEnd(controller->FireWebRequest(newDownloadBuffer(), path, url, DownloadRequest::standard(url), false, false,
                                        {}, {}));
    // Both checks are needed: the first covers the final name, the second a partial file left
    // under another name.
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(leftovers(Const::appDataStorePath).empty());
}

TEST_F(DownloadFaultTest, CancellingThePackageDownloadDeletesThePartAndResetsTheFaces) {
    auto& scene = app.engine->scene();
    auto* popup = scene.createObject("Popup");
    auto* percent = scene.createObject("Percent", popup)->addComponent<eng::Text>();
    auto* filler = scene.createObject("Filler", popup)->addComponent<eng::Image>();
    auto* button = scene.createObject("Button")->addComponent<eng::Image>();
    // The routine and the cancel reach the popup, text, filler and sprite through these controller
    // fields, so they are filled in before the download starts.
    controller->downLoadVideoDataPopup = eng::Ref<eng::GameObject>(popup);
    controller->downloadPercentageText = eng::Ref<eng::Text>(percent);
    controller->downloadFiller = eng::Ref<eng::Image>(filler);
    controller->downloadBtnImg = std::make_shared<eng::Sprite>(eng::Sprite{nullptr, "download"});

    // The server holds the body before its first byte (the HEAD for the length is answered): the
    // download is in flight (its file made) when the user cancels.
    put("uploads/music/music_contents/slow.zip", bytesOf(4 << 20));
    server->setHold(tools::ContentServer::HoldFault{"slow\\.zip$", 0});
    const std::string url = base + "uploads/music/music_contents/slow.zip";
    auto handle = controller->startRoutine(controller->FireWebRequestForVideoZipDownload(
        newDownloadBuffer(), Const::appDataStorePath + "/00HomeData_Video/", "slow.zip", url,
        DownloadRequest::standard(url), eng::Ref<eng::Image>(button)));
    // Cancelling before the server holds the request would test a download that never got under
    // way.
    ASSERT_TRUE(app.runUntil([&] { return server->heldCount() == 1; }));
    app.engine->run(5);
    ASSERT_NE(controller->downloads._zipVeltoWebRequest, nullptr);
    // Kept in a local because the error is read after the cancel, when the controller's field may
    // no longer hold this request.
    auto request = controller->downloads._zipVeltoWebRequest;
    EXPECT_FALSE(leftovers(Const::appDataStorePath).empty());  // the partial file
    // Made active so that the inactive popup found below can be put down to the cancel.
    popup->setActive(true);
    controller->cancelAllVideoData();
    // The files are checked only once the routine has ended, since its clean-up may take further
    // frames after the cancel call returns.
    ASSERT_TRUE(app.runUntil([&] { return handle.done(); }));
    EXPECT_EQ(request->error(), "aborted");
    EXPECT_FALSE(fs::exists(Const::appDataStorePath + "/00HomeData_Video/slow.zip"));
    // A package unpacks into a folder named after the zip without its extension; a cancelled one
    // must not get that far.
    EXPECT_FALSE(fs::exists(Const::appDataStorePath + "/00HomeData_Video/slow"));
    EXPECT_TRUE(leftovers(Const::appDataStorePath).empty());
    EXPECT_EQ(controller->downloads._zipDownloadHandler, nullptr);
    EXPECT_FALSE(popup->activeSelf());
    // The reset text has no decimal, unlike NumberFormat::percent1(0), which gives "0.0 %".
    EXPECT_EQ(percent->text, "0 %");
    EXPECT_EQ(filler->fillAmount, 0);
    EXPECT_EQ(button->sprite, controller->downloadBtnImg);
}

TEST_F(DownloadFaultTest, LeavingThePreviewLoadingScreenDeletesThePartAndPlaysNothing) {
    app.engine->scene().find("Canvas/VideoPreviewBG")->setActive(true);  // the user waits on its loading overlay
    auto* progress = app.engine->scene().createObject("Progress")->addComponent<eng::Text>();
    controller->DownloadVideoProgressText = eng::Ref<eng::Text>(progress);
    put("uploads/previewvideo/home_contents/cake.mp4", bytesOf(4 << 20));
    server->setHold(tools::ContentServer::HoldFault{"cake\\.mp4$", 0});  // still buffering when the user leaves
    const std::string url = base + "uploads/previewvideo/home_contents/cake.mp4";
    const std::string path = Const::appDataStorePath + "/00HomeData_Video/cake.mp4";
    apptest::LogCapture log;
    auto handle = controller->startRoutine(
        controller->FireWebRequestForVideoDownload(newDownloadBuffer(), path, url, DownloadRequest::standard(url)));
    // The flag is down while the preview loads, so finding it up at the end shows that the back
    // button raised it.
    EXPECT_FALSE(controller->isBackLoadingPreview);
    ASSERT_TRUE(app.runUntil([&] { return server->heldCount() == 1; }));
    app.engine->run(5);
    // The body is held at its first byte, so progress is 0 of 4194304 bytes.
    EXPECT_EQ(progress->text, "Buffering... 0.0 %");
    EXPECT_FALSE(leftovers(Const::appDataStorePath).empty());  // the partial file
    controller->previewLoadingVideoBackBtn();
    ASSERT_TRUE(app.runUntil([&] { return handle.done(); }));
    EXPECT_TRUE(controller->isBackLoadingPreview);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(leftovers(Const::appDataStorePath).empty());
    // This log line stands for a preview about to play; it must not appear once the user has left,
    // even though the routine ran to its end.
    EXPECT_TRUE(log.lines("preview video ready").empty());
    EXPECT_EQ(controller->downloads._dhVideo, nullptr);
}

// A GET without a length cannot tell a cut body from a whole one by itself. The routine compares
// what arrived with the length from the HEAD: 150000 of 300000 bytes is refused, 300000 of 300000
// is accepted.
TEST_F(DownloadFaultTest, APreviewWithoutContentLengthCountsOnlyWithTheLengthItsProbeAnnounced) {
    app.engine->scene().find("Canvas/VideoPreviewBG")->setActive(true);  // the user waits on its loading overlay
    const std::string body = bytesOf(300000);
    put("uploads/previewvideo/home_contents/nolength.mp4", body);
    const std::string url = base + "uploads/previewvideo/home_contents/nolength.mp4";
    const std::string path = Const::appDataStorePath + "/00HomeData_Video/nolength.mp4";
    const struct {
        const char* what;
        std::optional<std::uint64_t> cutAfter;
        // The cut case comes first and both share one path, so no whole file from an earlier round
        // can be mistaken for its result. An empty cutAfter lets the body through to its end.
        bool ready;
    } cases[] = {{"cut halfway", body.size() / 2, false}, {"whole", std::nullopt, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The HEAD still announces the whole length; the GET carries none and ends by closing.
        server->setFaults({.getWithoutContentLength = true, .closeAfterBytes = c.cutAfter});
        // A new capture for each case keeps the count of "ready" lines from adding up across
        // rounds.
        apptest::LogCapture log;
        runToEnd(
            controller->FireWebRequestForVideoDownload(newDownloadBuffer(), path, url, DownloadRequest::standard(url)));
        // The total comes from the HEAD, so it is the full size even when the body is cut.
        EXPECT_EQ(controller->downloads.totalData, body.size());
        EXPECT_EQ(fs::exists(path), c.ready);
        if (c.ready) EXPECT_EQ(readFile(path), body);
        EXPECT_EQ(log.lines("preview video ready").size(), c.ready ? 1u : 0u);
        EXPECT_TRUE(leftovers(Const::appDataStorePath).empty());
    }
}

// The same routine without a fault: it logs the "ready" line exactly once, which gives the missing
// line in the tests above its meaning.
TEST_F(DownloadFaultTest, APreviewThatArrivesIsReadyToPlay) {
    app.engine->scene().find("Canvas/VideoPreviewBG")->setActive(true);  // the user waits on its loading overlay
    const std::string body = bytesOf(300000);
    put("uploads/previewvideo/home_contents/ok.mp4", body);
    const std::string url = base + "uploads/previewvideo/home_contents/ok.mp4";
    const std::string path = Const::appDataStorePath + "/00HomeData_Video/ok.mp4";
    apptest::LogCapture log;
    runToEnd(
        controller->FireWebRequestForVideoDownload(newDownloadBuffer(), path, url, DownloadRequest::standard(url)));
    EXPECT_EQ(readFile(path), body);
    EXPECT_EQ(log.lines("preview video ready").size(), 1u);
}

}  // namespace
