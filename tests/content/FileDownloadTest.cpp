// The one download routine against the real content server: every way a download can end, and
// the same verdict and the same files for each (a whole file under its name; otherwise none, not
// even an older copy, and no temporary file). An older copy stays while the download runs, and
// stays for good when the download is stopped with its owner (the app quitting).

#include "content/ContentTestSupport.h"
#include "content/FileDownload.h"
#include "engine/WebRequest.h"

using namespace contenttest;

namespace {

// The wait of a caller whose user leaves before the body is in.
eng::Routine waitUntilLeft(std::shared_ptr<platform::HttpRequest> request, std::shared_ptr<bool> left) {
    co_await eng::WaitUntil{[request, left] { return *left || request->isDone(); }};
}

eng::Routine runDownload(std::shared_ptr<FileDownload> download) { co_await download->run(); }

struct FileDownloadTest : ContentTest {};

TEST_F(FileDownloadTest, GivesOneVerdictForEveryEnding) {
    const std::string body = bytesOf(300000);
    put("uploads/json/file.bin", body);
    enum class Interruption { None, HandlerCancelled, UserLeft, RoutineStopped };
    enum class Left { Body, Nothing, OlderCopy };
    struct Case {
        const char* what;
        const char* address;
        tools::ContentServer::Faults faults;
        Interruption interruption;
        Left left;
    } cases[] = {
        {"whole", "uploads/json/file.bin", {}, Interruption::None, Left::Body},
        {"not found", "uploads/json/missing.bin", {}, Interruption::None, Left::Nothing},
        {"server error", "uploads/json/file.bin", {.statusFor = {{"file", 500}}}, Interruption::None, Left::Nothing},
        // A final redirect without a Location: its short text body is not the file.
        {"final 301", "uploads/json/file.bin", {.statusFor = {{"file", 301}}}, Interruption::None, Left::Nothing},
        {"body cut", "uploads/json/file.bin", {.closeAfterBytes = 100000}, Interruption::None, Left::Nothing},
        // Without a Content-Length and without a probe, a body that ends with its connection may
        // be cut or whole: neither counts.
        {"no length, cut",
         "uploads/json/file.bin",
         {.getWithoutContentLength = true, .closeAfterBytes = 100000},
         Interruption::None,
         Left::Nothing},
        {"no length, whole",
         "uploads/json/file.bin",
         {.getWithoutContentLength = true},
         Interruption::None,
         Left::Nothing},
        {"handler cancelled",
         "uploads/json/file.bin",
         {.bytesPerSecond = 300000},
         Interruption::HandlerCancelled,
         Left::Nothing},
        {"user left", "uploads/json/file.bin", {.bytesPerSecond = 300000}, Interruption::UserLeft, Left::Nothing},
        // Its owner went away (the app quits): the download never ended, the older copy stays.
        {"routine stopped",
         "uploads/json/file.bin",
         {.bytesPerSecond = 300000},
         Interruption::RoutineStopped,
         Left::OlderCopy},
    };
    const std::string path = Const::appDataStorePath + "/00TestData/file.bin";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server->setFaults(c.faults);
        tooltest::writeFile(path, "an older copy");
        auto download = std::make_shared<FileDownload>(base + c.address, path);
        std::shared_ptr<ToFileDownloadHandler> tracked;
        std::shared_ptr<platform::HttpRequest> request;
        download->onStart = [&](const auto& handler, const auto& r) {
            tracked = handler;
            request = r;
        };
        auto left = std::make_shared<bool>(false);
        if (c.interruption == Interruption::UserLeft)
            download->waitWith = [left](auto r) { return waitUntilLeft(std::move(r), left); };
        auto handle = controller->startRoutine(runDownload(download));
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(readFile(path), "an older copy");  // until the download has ended

        if (c.interruption != Interruption::None) {
            ASSERT_TRUE(app.runUntil([&] { return request->bytesReceived() > 0; }));
            EXPECT_FALSE(leftovers(Const::appDataStorePath).empty());  // the temporary file
            EXPECT_EQ(readFile(path), "an older copy");
            if (c.interruption == Interruption::HandlerCancelled) tracked->Cancel();
            if (c.interruption == Interruption::UserLeft) *left = true;
            if (c.interruption == Interruption::RoutineStopped) handle.stop();
        }
        ASSERT_TRUE(app.runUntil([&] { return handle.done(); }));
        if (c.interruption == Interruption::RoutineStopped) {
            EXPECT_EQ(request->error(), "aborted");
            download.reset();  // what the stopped routine's frame held
            tracked.reset();
        } else {
            EXPECT_EQ(download->succeeded(), c.left == Left::Body);
        }
        if (c.left == Left::Body) EXPECT_EQ(readFile(path), body);
        if (c.left == Left::OlderCopy) EXPECT_EQ(readFile(path), "an older copy");
        if (c.left == Left::Nothing) EXPECT_FALSE(fs::exists(path));
        EXPECT_TRUE(leftovers(Const::appDataStorePath).empty());
    }
}

// A chunked answer announces no length, but its framing marks the end: whole, it counts; cut
// before its last chunk, curl sees the break and it does not.
TEST_F(FileDownloadTest, AChunkedBodyCountsWhenItsLastChunkArrived) {
    const std::string body = bytesOf(200000);
    httplib::Server chunked;
    for (const auto& [route, pieces] : {std::pair{"/whole.bin", 4}, std::pair{"/cut.bin", 2}})
        chunked.Get(route, [&body, pieces = pieces](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream",
                                             [&body, pieces](std::size_t offset, httplib::DataSink& sink) {
                                                 if (offset >= body.size() / 4 * pieces) {
                                                     if (pieces == 4) sink.done();
                                                     return pieces == 4;  // false: the connection closes
                                                 }
                                                 sink.write(body.data() + offset, body.size() / 4);
                                                 return true;
                                             });
        });
    const int port = chunked.bind_to_any_port("127.0.0.1");
    std::thread listener([&] { chunked.listen_after_bind(); });
    while (!chunked.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
    for (const auto& [name, whole] : {std::pair{"whole.bin", true}, std::pair{"cut.bin", false}}) {
        SCOPED_TRACE(name);
        const std::string path = Const::appDataStorePath + "/00TestData/" + name;
        auto download = std::make_shared<FileDownload>(url + name, path);
        runToEnd(runDownload(download));
        EXPECT_EQ(download->succeeded(), whole);
        EXPECT_EQ(fs::exists(path), whole);
        if (whole) EXPECT_EQ(readFile(path), body);
    }
    chunked.stop();
    listener.join();
}
}  // namespace
