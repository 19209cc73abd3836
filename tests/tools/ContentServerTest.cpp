#include "tools/ContentServer.h"

#include "tools/ToolTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace {

namespace fs = std::filesystem;
using tooltest::rawHttp;
using tooltest::writeFile;

std::string allByteValues() {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    return bytes;
}

std::string pseudoRandomBytes(std::size_t size) {
    std::mt19937 random(42);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xff);
    return bytes;
}

// A site folder with the content layout, next to files that must never be served:
//   scratch/secret.txt, scratch/site-secret/s.txt (a sibling whose name starts like the root's)
class ContentServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(site() / "index.html", "<h1>site</h1>");
        writeFile(site() / "uploads/json/homecontents.json", R"([{"Name":"Cake"}])");
        writeFile(site() / "images/home_contents/cake.png", allByteValues());
        writeFile(site() / "uploads/previewvideo/home_contents/big.mp4", bigFile());
        writeFile(site() / "uploads/android/magic_contents/cake", "package");
        writeFile(site() / "empty.txt", "");
        writeFile(site() / "noindex/a.txt", "a");
        writeFile(site() / "withindex/index.html", "<p>inner</p>");
        fs::create_directories(site() / "trap");
        fs::create_symlink("../uploads/json/homecontents.json", site() / "images/linked.json");
        fs::create_symlink("../secret.txt", site() / "out-file");
        fs::create_symlink("../site-secret", site() / "out-dir");
        fs::create_symlink("../../secret.txt", site() / "trap/index.html");
        writeFile(scratch_.path() / "secret.txt", "TOP-SECRET-1");
        writeFile(scratch_.path() / "site-secret/s.txt", "TOP-SECRET-2");

        server_ = std::make_unique<tools::ContentServer>(tools::ContentServer::Options{site()});
        port_ = server_->start();
    }

    fs::path site() const { return scratch_.path() / "site"; }
    static const std::string& bigFile() {
        static const std::string bytes = pseudoRandomBytes(3 * 1024 * 1024 + 123);  // many stream chunks
        return bytes;
    }

    tooltest::ScratchDir scratch_;
    std::unique_ptr<tools::ContentServer> server_;
    int port_ = 0;
};

TEST_F(ContentServerTest, ServesFilesWithLengthTypeAndExactBytes) {
    struct Case {
        std::string target;
        std::string body;
        std::string type;
    };
    const Case cases[] = {
        {"/uploads/json/homecontents.json", R"([{"Name":"Cake"}])", "application/json"},
        {"/images/home_contents/cake.png", allByteValues(), "image/png"},
        {"/uploads/previewvideo/home_contents/big.mp4", bigFile(), "video/mp4"},
        {"/uploads/android/magic_contents/cake", "package", "application/octet-stream"},
        {"/empty.txt", "", "text/plain; charset=utf-8"},
        {"/uploads/json/homecontents.json?v=3", R"([{"Name":"Cake"}])", "application/json"},
        {"/uploads//json/./homecontents.json", R"([{"Name":"Cake"}])", "application/json"},
        {"/uploads/json/../json/homecontents.json", R"([{"Name":"Cake"}])", "application/json"},
        {"/images/linked.json", R"([{"Name":"Cake"}])", "application/json"},  // symlink inside the site
        {"/", "<h1>site</h1>", "text/html; charset=utf-8"},
        {"/withindex/", "<p>inner</p>", "text/html; charset=utf-8"},
        {"/withindex", "<p>inner</p>", "text/html; charset=utf-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const tooltest::HttpAnswer answer = rawHttp(port_, "GET", c.target);
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.header("content-length"), std::to_string(c.body.size()));
        EXPECT_EQ(answer.header("content-type"), c.type);
        EXPECT_TRUE(answer.body == c.body) << "body of " << answer.body.size() << " bytes differs";
    }
}

TEST_F(ContentServerTest, HeadGivesLengthWithoutBody) {
    const tooltest::HttpAnswer answer = rawHttp(port_, "HEAD", "/uploads/previewvideo/home_contents/big.mp4");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.header("content-length"), std::to_string(bigFile().size()));
    EXPECT_TRUE(answer.body.empty());
}

TEST_F(ContentServerTest, MissingFilesAndDirectoriesWithoutIndexAre404) {
    for (const char* target : {"/nope.json", "/uploads/json/missing.json", "/uploads/json/", "/noindex",
                               "/noindex/", "/empty.txt/more"}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(rawHttp(port_, "GET", target).status, 404);
    }
}

TEST_F(ContentServerTest, NothingOutsideTheRootIsServed) {
    const std::string absoluteSecret = (scratch_.path() / "secret.txt").string();
    struct Case {
        std::string target;
        int status;
    };
    const Case cases[] = {
        {"/../secret.txt", 403},
        {"/%2e%2e/secret.txt", 403},
        {"/%2E%2E%2Fsecret.txt", 403},
        {"/..%2fsecret.txt", 403},
        {"/uploads/../../secret.txt", 403},
        {"/uploads/json/%2e%2e/%2e%2e/../secret.txt", 403},
        {"/../site-secret/s.txt", 403},  // sibling folder sharing the root's name as a prefix
        {"/../site/../secret.txt", 403},
        {"/out-file", 403},              // symlink to a file outside
        {"/out-dir/s.txt", 403},         // through a symlinked folder outside
        {"/trap/", 403},                 // index.html is a symlink outside
        {"/secret.txt%00.json", 403},
        // An absolute path is taken relative to the root, where it does not exist.
        {"/" + absoluteSecret, 404},
        {"/%2F" + absoluteSecret.substr(1), 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const tooltest::HttpAnswer answer = rawHttp(port_, "GET", c.target);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.body.find("TOP-SECRET"), std::string::npos);
    }
}

TEST_F(ContentServerTest, OtherMethodsAreNotAllowed) {
    EXPECT_EQ(rawHttp(port_, "DELETE", "/uploads/json/homecontents.json").status, 405);
    EXPECT_TRUE(fs::exists(site() / "uploads/json/homecontents.json"));
}

TEST_F(ContentServerTest, ServesConcurrentClients) {
    std::vector<std::thread> clients;
    std::vector<int> ok(6, 0);
    for (std::size_t i = 0; i < ok.size(); ++i) {
        clients.emplace_back([&, i] {
            const tooltest::HttpAnswer answer = rawHttp(port_, "GET", "/uploads/previewvideo/home_contents/big.mp4");
            ok[i] = answer.status == 200 && answer.body == bigFile();
        });
    }
    for (std::thread& t : clients) t.join();
    for (int result : ok) EXPECT_TRUE(result);
}

TEST_F(ContentServerTest, LifecycleAndAddresses) {
    EXPECT_GT(port_, 0);
    EXPECT_TRUE(server_->isRunning());
    EXPECT_EQ(server_->baseUrl(), "http://127.0.0.1:" + std::to_string(port_) + "/");
    EXPECT_EQ(server_->root(), fs::canonical(site()));

    tools::ContentServer clash({site(), "127.0.0.1", port_});
    EXPECT_THROW(clash.start(), std::runtime_error);
    EXPECT_THROW(server_->start(), std::runtime_error);  // already running

    server_->stop();
    EXPECT_FALSE(server_->isRunning());
    server_->stop();  // harmless twice
    EXPECT_THROW(rawHttp(port_, "GET", "/"), std::runtime_error);

    port_ = server_->start();  // and it starts again
    EXPECT_EQ(rawHttp(port_, "GET", "/empty.txt").status, 200);

    EXPECT_THROW(tools::ContentServer({scratch_.path() / "no-such-folder"}), std::runtime_error);
    EXPECT_THROW(tools::ContentServer({scratch_.path() / "secret.txt"}), std::runtime_error);
}

TEST(ContentServerTypes, ContentTypeFromExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"a.json", "application/json"},  {"a.png", "image/png"},      {"a.jpg", "image/jpeg"},
        {"A.JPG", "image/jpeg"},         {"a.jpeg", "image/jpeg"},    {"a.mp4", "video/mp4"},
        {"a.mp3", "audio/mpeg"},         {"a.zip", "application/zip"}, {"a.html", "text/html; charset=utf-8"},
        {"a.txt", "text/plain; charset=utf-8"}, {"a", "application/octet-stream"},
        {"a.unity3d", "application/octet-stream"}, {"json", "application/octet-stream"},
    };
    for (const auto& [name, type] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(tools::ContentServer::contentTypeFor(name), type);
    }
}

}  // namespace
