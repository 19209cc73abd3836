/*
 * Runs the content tool and pins what its commands promise: exit status, standard output and
 * standard error. Commands expected to end by themselves go through runTool, which takes
 * arguments, input text and sometimes environment values. A working server runs as a ChildProcess
 * instead: the test reads the base URL line, takes the port from it, sends requests, then signals
 * the child and waits for its exit. A few tests call the tools functions directly with string
 * streams. Files that a test writes stay in its own ScratchDir, so the tests do not depend on each
 * other.
 */
#include "tools/ContentTool.h"

#include "content/CryptoHelper.h"
#include "tools/ContentServer.h"
#include "tools/ToolTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using tooltest::runTool;

const std::string kTool = GLIMMORA_CONTENT_TOOL;
const std::string kPassword = "2913487056623194";
const std::map<std::string, std::optional<std::string>> kNoPasswordEnv = {{tools::kPasswordEnv, std::nullopt}};

// Pure ASCII: the doubled backslash leaves the six characters of a JSON escape in the text, not
// the accented letter. With the letter itself encrypt would print a warning, and the round trip
// expects an empty standard error.
const std::string kCatalog =
    "[\n  {\"Name\": \"Cake\", \"Thumb\": \"cake.png\", \"Note\": \"caf\\u00e9\"},\n"
    "  {\"Name\": \"Balloons\", \"Thumb\": \"balloons.png\"}\n]\n";

// Counts line breaks, so an expected count of 1 also demands that the message ends with one.
int lineCount(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

TEST(ContentToolTest, EncryptThenDecryptThroughTheBinary) {
    const tooltest::ToolRun encrypted = runTool({kTool, "encrypt", "--password", kPassword}, kCatalog, kNoPasswordEnv);
    ASSERT_EQ(encrypted.status, 0) << encrypted.err;
    EXPECT_EQ(encrypted.out, CryptoHelper::encipherWithPassword(kCatalog, kPassword));  // one line, no newline
    EXPECT_EQ(encrypted.out.find('\n'), std::string::npos);
    EXPECT_TRUE(encrypted.err.empty()) << encrypted.err;

    // The password from the environment, and a final line break as a catalog file may have.
    const tooltest::ToolRun decrypted =
        runTool({kTool, "decrypt"}, encrypted.out + "\n", {{tools::kPasswordEnv, kPassword}});
    ASSERT_EQ(decrypted.status, 0) << decrypted.err;
    EXPECT_EQ(decrypted.out, kCatalog);
}

TEST(ContentToolTest, CommandLinePasswordWinsOverEnvironment) {
    const std::string cipher = CryptoHelper::encipherWithPassword("Birthday", kPassword);
    const tooltest::ToolRun run =
        runTool({kTool, "decrypt", "--password", kPassword}, cipher, {{tools::kPasswordEnv, "something-else"}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Birthday");
}

TEST(ContentToolTest, DecryptFailuresExitOneWithOneLineAndNoOutput) {
    const std::string good = CryptoHelper::encipherWithPassword("exactly16chars!!", kPassword);
    struct Case {
        const char* what;
        std::string input;
    };
    // Encryption gives the same result each time for the same text and password, so the
    // wrong-password case does not depend on chance. The truncated case keeps 24 Base64
    // characters, which stand for 18 bytes: no multiple of 8 or 16, so the cut falls inside a
    // cipher block.
    const Case cases[] = {
        {"invalid Base64", "not*base64"},
        {"not whole blocks", "AAAAAAAAAAAAAAAAAAAA"},  // 15 bytes
        {"wrong password", CryptoHelper::encipherWithPassword("exactly16chars!!", "5192746031864250")},
        {"empty input", ""},
        {"truncated", good.substr(0, 24)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const tooltest::ToolRun run = runTool({kTool, "decrypt", "--password", kPassword}, c.input);
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_EQ(lineCount(run.err), 1) << run.err;
        // rfind with start position 0 can match only at the very beginning, which makes this a
        // starts-with check.
        EXPECT_EQ(run.err.rfind("glimmora-content decrypt: ", 0), 0u) << run.err;
        EXPECT_EQ(run.err.find(kPassword), std::string::npos);
    }
}

TEST(ContentToolTest, MissingPasswordIsAUsageError) {
    for (const char* command : {"encrypt", "decrypt"}) {
        SCOPED_TRACE(command);
        const tooltest::ToolRun run = runTool({kTool, command}, "text", kNoPasswordEnv);
        EXPECT_EQ(run.status, tools::kExitUsage);
        EXPECT_TRUE(run.out.empty());
        EXPECT_NE(run.err.find(tools::kPasswordEnv), std::string::npos) << run.err;
    }
}

TEST(ContentToolTest, HelpListsSubcommandsAndUnknownOnesFail) {
    const tooltest::ToolRun help = runTool({kTool, "--help"}, "");
    EXPECT_EQ(help.status, 0);
    for (const char* command : {"encrypt", "decrypt", "serve"}) EXPECT_NE(help.out.find(command), std::string::npos);

    // One mistake per entry. Port 70000 is above 65535, codes 99 and 600 lie just outside 100 to
    // 599, 5o3 contains a letter, a lone parenthesis is no valid regular expression, and =500 has
    // no pattern. serve has to refuse these before it starts: once running it stays up until a
    // signal, and runTool would have no exit to report.
    for (const std::vector<std::string>& argv :
         std::vector<std::vector<std::string>>{{kTool},
                                               {kTool, "frobnicate"},
                                               {kTool, "encrypt", "--pasword", "x"},
                                               {kTool, "serve"},
                                               {kTool, "serve", "/no/such/folder"},
                                               {kTool, "serve", ".", "--port", "70000"},
                                               {kTool, "serve", ".", "--fault-status", "no-code"},
                                               {kTool, "serve", ".", "--fault-status", "x=99"},
                                               {kTool, "serve", ".", "--fault-status", "x=600"},
                                               {kTool, "serve", ".", "--fault-status", "x=5o3"},
                                               {kTool, "serve", ".", "--fault-status", "(=500"},
                                               {kTool, "serve", ".", "--fault-status", "=500"},
                                               {kTool, "serve", ".", "--fault-delay", "-1"},
                                               {kTool, "serve", ".", "--fault-close-after", "-5"},
                                               {kTool, "serve", ".", "--fault-close-after", "many"},
                                               {kTool, "serve", ".", "--fault-hold", "("}}) {
        SCOPED_TRACE(argv.back());
        const tooltest::ToolRun run = runTool(argv, "");
        EXPECT_NE(run.status, 0);
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_FALSE(run.err.empty());
    }
}

TEST(ContentToolTest, EncryptWarnsAboutNonAscii) {
    // The bytes c3 a9 are one character in UTF-8 and the expected text has one question mark for
    // them, so replacement goes by character, not by byte. The status stays 0: this is a warning,
    // not a failure.
    std::istringstream in("caf\xc3\xa9");
    std::ostringstream out, err;
    EXPECT_EQ(tools::encryptCommand(kPassword, in, out, err), 0);
    EXPECT_EQ(out.str(), CryptoHelper::encipherWithPassword("caf?", kPassword));
    EXPECT_NE(err.str().find("non-ASCII"), std::string::npos);
}

TEST(ContentToolTest, ServeInProcessPrintsBaseUrlFirst) {
    tooltest::ScratchDir scratch;
    tooltest::writeFile(scratch.path() / "uploads/json/homecategory.json", "[]");
    std::ostringstream out, err;
    int fetched = 0;
    // Port 0 lets the system choose a free port. The last argument is called while the server is
    // up and after the URL line is written, which is why it can read the port from out;
    // serveCommand returns its status once the callback is done.
    const int status = tools::serveCommand({scratch.path(), "127.0.0.1", 0}, out, err, [&] {
        const std::string url = out.str();
        // The last colon is the one before the port, the first belongs to the scheme. stoi stops
        // at the slash, so 54321/ gives 54321.
        const int port = std::stoi(url.substr(url.rfind(':') + 1));
        fetched = tooltest::rawHttp(port, "GET", "/uploads/json/homecategory.json").status;
    });
    EXPECT_EQ(status, 0) << err.str();
    EXPECT_EQ(fetched, 200);
    EXPECT_EQ(out.str().rfind("http://127.0.0.1:", 0), 0u);
    EXPECT_EQ(out.str().back(), '\n');
}

TEST(ContentToolTest, ServeBinaryPrintsBaseUrlAndStopsCleanlyOnSignal) {
    tooltest::ScratchDir scratch;
    tooltest::writeFile(scratch.path() / "uploads/json/homecategory.json", R"([{"Name":"Birthday"}])");
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        tooltest::ChildProcess child({kTool, "serve", scratch.path().string(), "--port", "0"});
        // The URL line doubles as the ready sign: a request sent earlier might find nobody
        // listening. The 20 seconds are only an upper bound that keeps a hung server from blocking
        // the run.
        const std::optional<std::string> line = child.readLine(std::chrono::seconds(20));
        ASSERT_TRUE(line.has_value()) << "no base URL line";
        ASSERT_EQ(line->rfind("http://127.0.0.1:", 0), 0u) << *line;
        ASSERT_EQ(line->back(), '/');
        const int port = std::stoi(line->substr(line->rfind(':') + 1));

        const tooltest::HttpAnswer answer = tooltest::rawHttp(port, "GET", "/uploads/json/homecategory.json");
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.body, R"([{"Name":"Birthday"}])");

        ::kill(child.pid(), signal);
        // An empty result means the child was still running when the time ran out, which is
        // reported apart from a wrong exit status.
        const std::optional<int> status = child.waitFor(std::chrono::seconds(20));
        ASSERT_TRUE(status.has_value()) << "serve did not stop";
        EXPECT_EQ(*status, 0);
    }
}

TEST(ContentToolTest, StatusFaultsSplitAtTheLastEquals) {
    // The pattern itself holds an equals sign. A split at the first one would leave b=404 as the
    // code; a split at the last keeps a=b in the pattern and gives 404.
    const auto fault = tools::parseStatusFault(R"(^/api\.php\?a=b=404)");
    ASSERT_TRUE(fault.has_value());
    EXPECT_EQ(fault->pattern, R"(^/api\.php\?a=b)");
    EXPECT_EQ(fault->status, 404);
    // In order: no equals sign twice, no code, no pattern, codes on either side of 100 to 599, a
    // trailing space, and an open bracket that does not compile. The space shows that the whole
    // rest must be a number, not just its start.
    for (const char* bad : {"", "x", "x=", "=503", "x=99", "x=600", "x=503 ", "[=503"}) {
        EXPECT_FALSE(tools::parseStatusFault(bad).has_value()) << bad;
    }
}

// Every serve flag, through the binary; the fault switches as the tests of other parts use them.
TEST(ContentToolTest, ServeBinaryFlagsForLogsAndFaults) {
    tooltest::ScratchDir scratch;
    const fs::path site = scratch.path() / "site";
    tooltest::writeFile(site / "uploads/json/homecategory.json", "[]");
    tooltest::writeFile(site / "images/home_contents/cake.png", "png");
    tooltest::writeFile(site / "uploads/music/music_contents/cake.zip", std::string(100, 'z'));
    tooltest::writeFile(site / "uploads/previewvideo/home_contents/huge.mp4", std::string(24 * 1024 * 1024, 'v'));
    const fs::path songs = scratch.path() / "songs.jsonl", access = scratch.path() / "access.log";

    // The path decides which fault shows: homecategory.json meets the 503 rule, paths under
    // /images/ the 404 rule, and cake.zip neither, so it shows the length and close faults.
    // --fault-status may be repeated, one rule each time.
    tooltest::ChildProcess child({kTool, "serve", site.string(), "--port", "0", "--song-request-log", songs.string(),
                                  "--access-log", access.string(), "--fault-status", R"(homecategory\.json$=503)",
                                  "--fault-status", "^/images/=404", "--fault-head-no-length", "--fault-close-after",
                                  "10", "--fault-delay", "1"});
    const std::optional<std::string> line = child.readLine(std::chrono::seconds(20));
    ASSERT_TRUE(line.has_value()) << "no base URL line";
    const int port = std::stoi(line->substr(line->rfind(':') + 1));

    EXPECT_EQ(tooltest::rawHttp(port, "GET", "/uploads/json/homecategory.json").status, 503);
    // The picture exists in the site folder, so this 404 comes from the rule, and HEAD requests
    // are subject to it too.
    EXPECT_EQ(tooltest::rawHttp(port, "HEAD", "/images/home_contents/cake.png").status, 404);
    const tooltest::HttpAnswer head = tooltest::rawHttp(port, "HEAD", "/uploads/music/music_contents/cake.zip");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.headers.count("content-length"), 0u);
    // GET keeps the length header that HEAD loses: 100 bytes are promised and 10 arrive, as in a
    // download that breaks off.
    const tooltest::HttpAnswer cut = tooltest::rawHttp(port, "GET", "/uploads/music/music_contents/cake.zip");
    EXPECT_EQ(cut.header("content-length"), "100");
    EXPECT_EQ(cut.body, std::string(10, 'z'));
    // The site folder has no api.php, so the server answers this path itself. %20 is a space and
    // %2C a comma; the log checked below must hold the decoded text.
    EXPECT_EQ(tooltest::rawHttp(port, "GET", "/api.php?song_request&request_name=01%20May%2C2025").status, 200);
    // A client that goes away in the middle of a body does not end the server.
    for (int i = 0; i < 2; ++i) {
        tooltest::RawConnection client(port, 4096);
        client.send("GET", "/uploads/previewvideo/home_contents/huge.mp4");
        EXPECT_EQ(client.receive(false, 5).status, 200);
        // The first pass just lets the connection go out of scope, the second aborts it. The
        // request after the loop shows that the server outlived both.
        if (i) client.abort();
    }
    EXPECT_EQ(tooltest::rawHttp(port, "GET", "/uploads/json/homecategory.json").status, 503);

    ::kill(child.pid(), SIGTERM);
    const std::optional<int> status = child.waitFor(std::chrono::seconds(20));
    ASSERT_TRUE(status.has_value()) << "serve did not stop";
    EXPECT_EQ(*status, 0);

    // Read only after the child has ended, so no entry can still be waiting in its buffers.
    std::ifstream songLog(songs);
    std::string entry;
    ASSERT_TRUE(std::getline(songLog, entry));
    EXPECT_EQ(nlohmann::json::parse(entry).at("params").at("request_name"), "01 May,2025");
    std::ifstream accessLog(access);
    std::string first;
    ASSERT_TRUE(std::getline(accessLog, first));
    EXPECT_EQ(first, "GET /uploads/json/homecategory.json 503 18");
}

TEST(ContentToolTest, ServeHoldsMatchingRequestsUntilItStops) {
    tooltest::ScratchDir scratch;
    const fs::path site = scratch.path() / "site";
    tooltest::writeFile(site / "uploads/json/homecategory.json", "[]");
    tooltest::writeFile(site / "images/home_contents/cake.png", "png");
    tooltest::ChildProcess child({kTool, "serve", site.string(), "--port", "0", "--fault-hold", "^/uploads/"});
    const std::optional<std::string> line = child.readLine(std::chrono::seconds(20));
    ASSERT_TRUE(line.has_value()) << "no base URL line";
    const int port = std::stoi(line->substr(line->rfind(':') + 1));

    tooltest::RawConnection held(port);
    held.send("GET", "/uploads/json/homecategory.json");
    // Without this wait the signal could overtake the request, and the test would no longer cover
    // a stop with a request pending.
    ASSERT_TRUE(child.waitForError("holding GET /uploads/json/homecategory.json", std::chrono::seconds(20)))
        << child.err();
    EXPECT_EQ(tooltest::rawHttp(port, "GET", "/images/home_contents/cake.png").body, "png");

    ::kill(child.pid(), SIGTERM);
    // The held client gets a proper answer at shutdown, not merely a closed connection.
    EXPECT_EQ(held.receive(false).status, 503);
    const std::optional<int> status = child.waitFor(std::chrono::seconds(20));
    ASSERT_TRUE(status.has_value()) << "serve did not stop";
    EXPECT_EQ(*status, 0);
}

TEST(ContentToolTest, ServeFailsWhenALogCannotBeOpened) {
    tooltest::ScratchDir scratch;
    for (const char* flag : {"--song-request-log", "--access-log"}) {
        SCOPED_TRACE(flag);
        // The folder no/such does not exist and is not created for the log. The empty output shows
        // that no base URL is announced before the failure.
        const tooltest::ToolRun run = runTool(
            {kTool, "serve", scratch.path().string(), "--port", "0", flag, (scratch.path() / "no/such/x.log").string()},
            "");
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.out.empty());
        EXPECT_NE(run.err.find("cannot open log file"), std::string::npos) << run.err;
    }
}

TEST(ContentToolTest, ServeFailsWhenThePortIsTaken) {
    tooltest::ScratchDir scratch;
    // Lives in the test process until the test ends, so its port is still taken when the child
    // tries to listen there.
    tools::ContentServer holder({scratch.path()});
    const int port = holder.start();
    const tooltest::ToolRun run =
        runTool({kTool, "serve", scratch.path().string(), "--port", std::to_string(port)}, "");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.empty());
    EXPECT_NE(run.err.find("cannot listen"), std::string::npos) << run.err;
}

std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ContentToolTest, SceneCheckFailsOnFilesNotCanonicalAndFmtRewritesThem) {
    tooltest::ScratchDir scratch;
    const fs::path messy = scratch.path() / "Messy.scene.json";
    const fs::path clean = scratch.path() / "Clean.scene.json";
    const fs::path broken = scratch.path() / "Broken.scene.json";
    // Two spaces per level, a short number array on one line, 0.0 written as 0, and a final line
    // break. The messy file's anchorMin of [0, 0] does not appear here at all.
    const std::string canonical =
        "{\n  \"objects\": [\n    {\n      \"name\": \"Panel\",\n      \"components\": [\n"
        "        {\n          \"type\": \"RectTransform\",\n          \"pivot\": [0, 1]\n        }\n"
        "      ]\n    }\n  ]\n}\n";
    tooltest::writeFile(messy, R"({"objects": [{"name": "Panel", "components": [{"type": "RectTransform",
        "anchorMin": [0, 0], "pivot": [
          0.0,
          1
        ]}]}]})");
    tooltest::writeFile(clean, canonical);
    tooltest::writeFile(broken, R"({"objects": [{"name": "Panel", "components": [{"type": "NoSuchType"}]}]})");

    tooltest::ToolRun check = runTool({kTool, "scene", "check", messy.string(), clean.string(), broken.string()}, "");
    EXPECT_EQ(check.status, 1);
    // Findings go to standard output in argument order, and the clean file is not mentioned. The
    // slashed part is a path into the JSON: first object, its first component, field type.
    EXPECT_EQ(check.out, messy.string() + ": not in canonical form (glimmora-content scene fmt rewrites it)\n" +
                             broken.string() + ": does not load: " + broken.string() +
                             ": /objects/0/components/0/type: unknown component type 'NoSuchType'\n");

    const std::string brokenText = readText(broken);
    const tooltest::ToolRun fmt = runTool({kTool, "scene", "fmt", messy.string(), broken.string()}, "");
    EXPECT_EQ(fmt.status, 1);  // the broken file is named and left as it is
    EXPECT_NE(fmt.err.find(broken.string()), std::string::npos) << fmt.err;
    EXPECT_EQ(readText(messy), canonical);
    EXPECT_EQ(readText(broken), brokenText);

    // What fmt writes has to satisfy check, or the two commands would never settle.
    check = runTool({kTool, "scene", "check", messy.string(), clean.string()}, "");
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_TRUE(check.out.empty()) << check.out;
}

TEST(ContentToolTest, EveryCommittedSceneFileIsCanonical) {
    std::vector<fs::path> files;
    // extension starts at the last dot, so Main.scene.json counts as .json. Folder order is
    // unspecified; the sort below keeps the report the same from run to run.
    for (auto& entry : fs::recursive_directory_iterator(fs::path(GLIMMORA_SOURCE_RESOURCES) / "scenes"))
        if (entry.is_regular_file() && entry.path().extension() == ".json") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    // Keeps the test from passing on an empty list, where the check below would have nothing to
    // find wrong.
    ASSERT_NE(std::find(files.begin(), files.end(), fs::path(GLIMMORA_SOURCE_RESOURCES) / "scenes" / "Main.scene.json"),
              files.end());
    std::ostringstream out, err;
    EXPECT_EQ(tools::sceneCheckCommand(files, out, err), tools::kExitOk) << out.str() << err.str();
    EXPECT_EQ(out.str(), "");
}

}  // namespace
