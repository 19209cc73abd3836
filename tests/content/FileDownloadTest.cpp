// The one download routine against the real content server: every way a download can end, and
// the same verdict and the same files for each (a whole file under its name; otherwise none,
// not even an older copy, and no temporary file).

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
    struct Case {
        const char* what;
        const char* address;
        tools::ContentServer::Faults faults;
        Interruption interruption;
        bool succeeds;
    } cases[] = {
        {"whole", "uploads/json/file.bin", {}, Interruption::None, true},
        {"not found", "uploads/json/missing.bin", {}, Interruption::None, false},
        {"server error", "uploads/json/file.bin", {.statusFor = {{"file", 500}}}, Interruption::None, false},
        {"body cut", "uploads/json/file.bin", {.closeAfterBytes = 100000}, Interruption::None, false},
        {"handler cancelled",
         "uploads/json/file.bin",
         {.bytesPerSecond = 300000},
         Interruption::HandlerCancelled,
         false},
        {"user left", "uploads/json/file.bin", {.bytesPerSecond = 300000}, Interruption::UserLeft, false},
        {"routine stopped", "uploads/json/file.bin", {.bytesPerSecond = 300000}, Interruption::RoutineStopped, false},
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
        EXPECT_FALSE(fs::exists(path));  // the older copy is gone from the start

        if (c.interruption != Interruption::None) {
            ASSERT_TRUE(app.runUntil([&] { return request->bytesReceived() > 0; }));
            EXPECT_FALSE(leftovers(Const::appDataStorePath).empty());  // the temporary file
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
            EXPECT_EQ(download->succeeded(), c.succeeds);
        }
        if (c.succeeds)
            EXPECT_EQ(readFile(path), body);
        else
            EXPECT_FALSE(fs::exists(path));
        EXPECT_TRUE(leftovers(Const::appDataStorePath).empty());
    }
}

}  // namespace
