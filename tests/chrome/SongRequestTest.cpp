// The song request form through the app's real scene: typed into its fields and sent with its
// button, against the real content server, which logs each request's query as it decoded it.
// The checks of the form in their order with their toasts, the query's seven keys in their order
// with values that survive "&", "=", "+", "%", spaces and line breaks, the thank-you card, and
// the outcome toast of a request the server fails.

#include <fstream>
#include <regex>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/AppHarness.h"
#include "catalog/HomeContent_Cat_Button_Handler.h"
#include "chrome/SongRequest.h"
#include "engine/window/InputDriver.h"
#include "engine/window/UiSystem.h"
#include "tools/ContentServer.h"

namespace {

namespace fs = std::filesystem;

const std::string kPopup = "Canvas/SongRequestPopup";
const std::string kForm = kPopup + "/Form";

// Fixture that starts the app against a content server of its own, opens the request popup and
// drives it through simulated taps and typing. A test fills fields, calls send() and then looks at
// three things: which objects are active, the toast history, and the server's log read back by
// logged().
struct SongRequestTest : ::testing::Test {
    apptest::AppHarness app;
    tooltest::ScratchDir site;
    // Initialised from site, so it has to stay declared after it.
    fs::path songLog = site.path() / "songs.jsonl";
    std::unique_ptr<tools::ContentServer> server;
    std::unique_ptr<eng::UiSystem> ui;

    // The order matters: the server must be running before its address goes to app.start(), and
    // the UI system is built on the engine that start leaves behind. The first address is a closed
    // port while the second is the real server, so the catalogs come from the seeded cache but the
    // form's request still reaches a server.
    void SetUp() override {
        tooltest::writeFile(site.path() / "index.html", "up");
        tools::ContentServer::Options options{site.path() / ""};
        options.songRequestLog = songLog;
        server = std::make_unique<tools::ContentServer>(options);
        server->start();
        app.seedHomeCategory();
        app.start(apptest::closedPortUrl(), server->baseUrl());
        eng::UiSystemOptions headless;
        headless.render = false;
        ui = std::make_unique<eng::UiSystem>(*app.engine, headless);
        at("Canvas/SplashScreen").setActive(false);
        // Waits until the home catalog has built its buttons, so that start-up work is over before
        // the popup opens.
        ASSERT_TRUE(app.runUntil([] { return HomeContent_Cat_Button_Handler::_instance->setButtonsCalls() > 0; }));
        // Opened as the drawer's entry opens it.
        at(kPopup).setActive(true);
        settle();
    }
    // Takes things down in reverse: the UI system refers to the engine, so it goes before the app
    // stops, and the server outlives the app that may still be talking to it.
    void TearDown() override {
        ui.reset();
        app.stop();
        server.reset();
    }

    // Throws on an unknown path instead of returning null, so a renamed scene object fails the
    // test with its path in the message.
    eng::GameObject& at(const std::string& path) {
        eng::GameObject* o = app.engine->scene().find(path);
        if (!o) throw std::runtime_error("no object " + path);
        return *o;
    }
    // Input is queued by frame, so this runs frames until the queue is empty, then one more; at
    // least one frame runs even when nothing was queued.
    void settle() {
        while (eng::InputDriver::framesQueued() > 0) app.engine->runFrame();
        app.engine->runFrame();
    }
    // Taps the field first so that the typing lands in it. It does not clear old text, and an
    // empty text leaves just the tap.
    void fill(const std::string& field, const std::string& text) {
        eng::InputDriver in(app.engine->scene());
        in.tap(kForm + "/" + field);
        if (!text.empty()) in.type(text);
        settle();
    }
    std::string fieldText(const std::string& field) {
        return at(kForm + "/" + field).getComponent<eng::InputField>()->text;
    }
    void send() {
        eng::InputDriver(app.engine->scene()).tap(kForm + "/SendButton");
        settle();
    }
    // The log holds one JSON object per line. ordered_json keeps the keys as logged, where plain
    // json would sort them and hide their order. If the log file doesn't exist the result is
    // empty, which is what the tests for unsent requests rely on.
    std::vector<nlohmann::ordered_json> logged() {
        std::vector<nlohmann::ordered_json> out;
        std::ifstream in(songLog);
        for (std::string line; std::getline(in, line);) out.push_back(nlohmann::ordered_json::parse(line));
        return out;
    }
    // Looks through the whole history for an exact match, so a later toast doesn't hide the one
    // sought.
    bool toastShown(const std::string& text) {
        for (const auto& t : platform::Toast::history())
            if (t.text == text) return true;
        return false;
    }
};

TEST_F(SongRequestTest, EachMissingOrMalformedFieldHasItsMessageAndNothingIsSent) {
    struct Case {
        std::string song, name, email, message;
    };
    // Each row passes the checks before the one it names, which pins their order: song, name,
    // email present, email valid. The first row breaks several at once and must get the song
    // message; the rows of spaces show that blanks count as missing.
    for (const Case& c : {Case{"", "", "", "Please Enter your favourite song name."},
                          Case{"   ", "Asha", "asha@example.org", "Please Enter your favourite song name."},
                          Case{"Song", "", "asha@example.org", "Please Enter your name."},
                          Case{"Song", "Asha", "  ", "Please Enter your Email ID."},
                          Case{"Song", "Asha", "asha@example", "Please Enter your Valid Email ID."},
                          Case{"Song", "Asha", ".asha@example.org", "Please Enter your Valid Email ID."}}) {
        SCOPED_TRACE(c.message + " for '" + c.song + "' '" + c.name + "' '" + c.email + "'");
        // A rejected form keeps its text, so the previous row's values are emptied here before
        // typing.
        for (const char* field : {"SongName", "UserName", "UserEmail"})
            at(kForm + "/" + field).getComponent<eng::InputField>()->setText("");
        fill("SongName", c.song);
        fill("UserName", c.name);
        fill("UserEmail", c.email);
        // Exactly one more toast is expected, so a form that went on to report a second bad field
        // would fail.
        const std::size_t toastsBefore = platform::Toast::history().size();
        send();
        ASSERT_EQ(platform::Toast::history().size(), toastsBefore + 1);
        EXPECT_EQ(platform::Toast::history().back().text, c.message);
        EXPECT_TRUE(at(kForm).activeSelf());
        EXPECT_FALSE(at(kPopup + "/ThankYouPopup").activeSelf());
        EXPECT_EQ(fieldText("SongName"), c.song);
        EXPECT_EQ(fieldText("UserEmail"), c.email);
    }
    // Gives a request sent by mistake some frames to get out before the log is checked.
    app.engine->run(10);
    EXPECT_TRUE(logged().empty());
}

// SingerName is left unfilled on purpose: its key must still arrive, with an empty value.
TEST_F(SongRequestTest, ASentRequestArrivesWithItsSevenKeysInOrderAndItsValuesIntact) {
    fill("UserName", "Asha Rao");
    fill("UserEmail", "asha.rao@example.org");
    fill("SongName", "Tum & Hum=1+1 ?");
    fill("MovieName", "Line #2 at 100%");
    const std::string today = SongRequest::requestDate(std::chrono::system_clock::now());
    send();
    EXPECT_FALSE(at(kForm).activeSelf());
    EXPECT_TRUE(at(kPopup + "/ThankYouPopup").activeSelf());
    for (const char* field : {"UserName", "UserEmail", "SongName", "SingerName", "MovieName"})
        EXPECT_EQ(fieldText(field), "") << field;
    // The log is read only after the outcome toast, since the card appears before the server has
    // answered.
    ASSERT_TRUE(app.runUntil([&] { return toastShown("Thanks for Requesting us."); }));

    const auto requests = logged();
    ASSERT_EQ(requests.size(), 1u);
    const nlohmann::ordered_json& params = requests[0]["params"];
    std::vector<std::string> keys;
    for (const auto& [key, value] : params.items()) keys.push_back(key);
    // Keys are compared letter for letter, including the spelling of the last one.
    EXPECT_EQ(keys, (std::vector<std::string>{"song_request", "request_name", "request_email", "request_song_name",
                                              "request_singer_name", "request_movie_name", "request_plateform"}));
    EXPECT_EQ(params["song_request"], "");
    EXPECT_EQ(params["request_name"], today);  // the date, not the name typed
    // The month's form is left open: "01 Jan,2026" would match, "1 Jan 2026" would not.
    EXPECT_TRUE(std::regex_match(today, std::regex(R"(\d{2} \S+,\d{4})"))) << today;
    EXPECT_EQ(params["request_email"], "asha.rao@example.org");
    EXPECT_EQ(params["request_song_name"], "Tum & Hum=1+1 ?");
    EXPECT_EQ(params["request_singer_name"], "");
    EXPECT_EQ(params["request_movie_name"], "Line #2 at 100%");
    EXPECT_EQ(params["request_plateform"], "Android");

    // Showing the popup again shows the form, not the last thank-you.
    at(kPopup).setActive(false);
    at(kPopup).setActive(true);
    EXPECT_TRUE(at(kForm).activeSelf());
    EXPECT_FALSE(at(kPopup + "/ThankYouPopup").activeSelf());
}

TEST_F(SongRequestTest, ARequestTheServerFailsEndsInTheSorryToast) {
    // Only the path /api.php answers 500; the pattern is anchored at both ends.
    server->setStatusFor({{"^/api\\.php$", 500}});
    fill("UserName", "Asha");
    fill("UserEmail", "asha@example.org");
    fill("SongName", "A song");
    send();
    EXPECT_TRUE(at(kPopup + "/ThankYouPopup").activeSelf());  // shown before the outcome is known
    ASSERT_TRUE(app.runUntil([&] { return toastShown("Sorry, Something went wrong."); }));
    EXPECT_FALSE(toastShown("Thanks for Requesting us."));
    EXPECT_TRUE(logged().empty());
}

TEST(SongRequestEmail, AcceptsAddressesWithADottedDomainOnly) {
    struct Case {
        const char* email;
        bool valid;
    };
    for (const Case c :
         {Case{"a@b.co", true}, Case{"first.last+tag@mail.example.org", true}, Case{"o'neil@ex-ample.com", true},
          Case{"a@b", false}, Case{".a@b.co", false}, Case{"a..b@c.de", false}, Case{"a@-b.co", false},
          Case{"a@b.c1", true}, Case{"a b@c.de", false}, Case{"", false}})
        EXPECT_EQ(SongRequest::IsValidEmail(c.email), c.valid) << c.email;
}

}  // namespace
