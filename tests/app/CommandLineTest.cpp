// The glimmora command line, run as a process: flags, a headless run of N frames, bad input.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/AppHarness.h"
#include "content/CryptoHelper.h"
#include "platform/ImageCodec.h"
#include "tools/ContentServer.h"
#include "tools/ToolTestSupport.h"

namespace {

using tooltest::runTool;
namespace fs = std::filesystem;

// A site with one template, "cake", whose package download the server stops an eighth of the way,
// and the app run on it as a child process: it hides the splash screen, taps the template's
// download button once the home list shows it, and prints the download popup's percentage
// whenever it changes.
struct HeldDownload {
    // This path is handed to the app with --print-text and is also the prefix heldPercent() looks
    // for, so both sides take it from here.
    static constexpr const char* kPercentText = "Canvas/DownloadPopup/Card/ProgressText";
    // One eighth of this is 40000 bytes, and 40000 of 320000 is the 12.5 % that heldPercent()
    // waits for. Another size works as long as it divides by 8. Another fraction in the hold needs
    // other texts there.
    static constexpr std::uint64_t kPackageSize = 320000;
    // Members are initialised in the order they are declared, so the two folders must stay above
    // the paths and the server built from them. Destruction runs the other way, so the server goes
    // before the folder it serves.
    tooltest::ScratchDir dir, site;
    // These are only paths: nothing here creates the folders, so whatever is found in them after a
    // run was put there by the app or by the test itself.
    fs::path data = dir.path() / "data", pictures = dir.path() / "pictures";
    tools::ContentServer server{{site.path(), "127.0.0.1", 0}};

    HeldDownload() {
        // The passwords come from the app's own settings type, so the catalog is enciphered with
        // the values that the program is built with.
        const ConstSettings keys;
        const auto enc = [&](const std::string& v) { return CryptoHelper::encipherWithPassword(v, keys.test_pass); };
        // nlohmann reads a brace list of pairs that start with a string as one object, so array()
        // is spelled out to get a list holding a single record. Each value is enciphered by
        // itself, the empty image too, while the keys stay readable at this level.
        const nlohmann::json records = nlohmann::json::array({{{"category", enc("Birthday")},
                                                               {"image", enc("")},
                                                               {"name", enc("Cake")},
                                                               {"audio", enc("cake.zip")},
                                                               {"android_asset", enc("cake")},
                                                               {"android_crc", enc("1")}}});
        // The second layer: the whole document, with its values already enciphered, is dumped and
        // enciphered again with a different password. A reader has to undo the outer layer first
        // and then each field.
        tooltest::writeFile(site.path() / "uploads/json/homecontents.json",
                            CryptoHelper::encipherWithPassword(nlohmann::json{{"HOME_CONTENT", records}}.dump(),
                                                               keys.homeContent_json_DecriptPass));
        // The category list is plain JSON, unlike the contents. "Birthday" is also the category of
        // the record above and part of the button path in start(), so the three are renamed
        // together.
        tooltest::writeFile(site.path() / "uploads/json/homecategory.json",
                            R"({"HOME_CATEGORY": [{"name": "Birthday", "image": "birthday.png"}]})");
        tooltest::writeFile(site.path() / "index.html", "up");
        // The body is filler and not an archive. That is enough because the tests look no further
        // than the held point, before the download is complete.
        tooltest::writeFile(site.path() / "uploads/music/music_contents/cake.zip", std::string(kPackageSize, 'z'));
        server.start();
        // The pattern is a regular expression, cake\.zip$ once the C++ escape is resolved, so the
        // catalog and index requests are not held. The hold is set before start() launches the
        // app, so the first package request already meets it.
        server.setHold(tools::ContentServer::HoldFault{"cake\\.zip$", kPackageSize / 8});
    }

    std::unique_ptr<tooltest::ChildProcess> start(const std::map<std::string, std::optional<std::string>>& env) {
        const std::string button =
            "Canvas/MainScreen/CatScrollParent/Birthday_ContentScroll/Content/RowTemplate 0/"
            "LeftItem/DownloadButton";
        // insert() leaves a key that is already present alone, so the scratch config folder set
        // here wins even if the caller passes its own XDG_CONFIG_HOME. This keeps the settings of
        // the user who runs the tests out of the run.
        std::map<std::string, std::optional<std::string>> all{{"XDG_CONFIG_HOME", dir.path().string()}};
        all.insert(env.begin(), env.end());
        // Unlike the other headless runs this one gets no --frames: the test reads output until it
        // sees what it wants and ends the process by dropping the returned handle. The handle must
        // go before this object, whose server and folders the app is using.
        return std::make_unique<tooltest::ChildProcess>(std::vector<std::string>{GLIMMORA_APP_BINARY,
                                                                                 "--headless",
                                                                                 "--log-level",
                                                                                 "warn",
                                                                                 "--data-root",
                                                                                 data.string(),
                                                                                 "--pictures-dir",
                                                                                 pictures.string(),
                                                                                 "--server",
                                                                                 server.baseUrl(),
                                                                                 "--probe",
                                                                                 server.baseUrl(),
                                                                                 "--hide",
                                                                                 "Canvas/SplashScreen",
                                                                                 "--wait-for",
                                                                                 button,
                                                                                 "--tap",
                                                                                 "2:" + button,
                                                                                 "--print-text",
                                                                                 kPercentText},
                                                        all);
    }

    // Reads the app's output until the percentage shows the point where the server holds the
    // package, in either decimal separator; nullopt when the app ends first.
    static std::optional<std::string> heldPercent(tooltest::ChildProcess& app) {
        // The opening quote is part of the prefix and the closing one is added to each candidate,
        // so the whole shown value is compared and not just its beginning.
        const std::string prefix = std::string("text ") + kPercentText + ": \"";
        // The 60 seconds apply to each line read, not to the whole wait. The matching spelling is
        // returned rather than a bool, so that the caller can tell the comma from the point.
        while (auto line = app.readLine(std::chrono::seconds(60)))
            for (const char* shown : {"12,5 %", "12.5 %"})
                if (line->rfind(prefix + shown + "\"", 0) == 0) return shown;
        return std::nullopt;
    }
};

TEST(CommandLineTest, HelpListsEveryFlagAndUnknownFlagsAreErrors) {
    auto help = runTool({GLIMMORA_APP_BINARY, "--help"}, "");
    EXPECT_EQ(help.status, 0);
    for (const char* flag : {"--headless", "--data-root", "--pictures-dir", "--server", "--font-server", "--probe",
                             "--frames", "--unpaced", "--settings", "--answer", "--low-memory-at-frame", "--wait-for",
                             "--print-text", "--key", "--type"})
        EXPECT_NE(help.out.find(flag), std::string::npos) << flag;
    // --headless is valid, so the failure can only come from the second flag. The check on the
    // message looks for the bare name and leaves its wording free.
    auto bad = runTool({GLIMMORA_APP_BINARY, "--headless", "--frobnicate"}, "");
    EXPECT_NE(bad.status, 0);
    EXPECT_NE(bad.err.find("frobnicate"), std::string::npos);
}

TEST(CommandLineTest, HeadlessRunStartsUpProbesAndQuitsWithStatusZero) {
    tooltest::ScratchDir dir, site;
    tooltest::writeFile(site.path() / "index.html", "up");
    // Port 0 lets the system choose a free port, so the address is read from baseUrl() after
    // start() and is never written out by hand.
    tools::ContentServer server({site.path(), "127.0.0.1", 0});
    server.start();
    const auto data = dir.path() / "data", pictures = dir.path() / "pictures";
    auto run =
        runTool({GLIMMORA_APP_BINARY, "--headless", "--data-root", data.string(), "--pictures-dir", pictures.string(),
                 "--server", server.baseUrl(), "--font-server", server.baseUrl(), "--probe", server.baseUrl(),
                 "--frames", "60", "--fps", "60", "--settings", (dir.path() / "none.toml").string()},
                "");
    // An explicitly named settings file must exist.
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("none.toml"), std::string::npos);

    // The same command without the settings file. XDG_CONFIG_HOME points to the scratch folder,
    // since the app looks there for glimmora/settings.toml by default and must not pick up a real
    // one. 60 frames at 60 fps give the 1 s in the summary.
    run = runTool({GLIMMORA_APP_BINARY, "--headless", "--data-root", data.string(), "--pictures-dir", pictures.string(),
                   "--server", server.baseUrl(), "--font-server", server.baseUrl(), "--probe", server.baseUrl(),
                   "--frames", "60", "--fps", "60"},  // paced: one second, time for the probe
                  "", {{"XDG_CONFIG_HOME", dir.path().string()}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("frames run: 60 (1 s of app time)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("connectivity: online"), std::string::npos) << run.out << run.err;
    EXPECT_NE(run.out.find("data root: " + data.string()), std::string::npos);
    // Both parents were mere paths until now, so these checks show that the start creates the
    // whole folder chain.
    EXPECT_TRUE(fs::is_directory(data / "00HomeData"));
    EXPECT_TRUE(fs::is_directory(pictures / "Glimmora Video Maker"));
}

TEST(CommandLineTest, HeadlessScriptsTapObjectsAndWriteTheFramesAsked) {
    tooltest::ScratchDir dir;
    // A category catalog from an earlier run keeps the offline scene where it is (no dialog).
    tooltest::writeFile(dir.path() / "data/00TestData/homecategory.json",
                        R"({"HOME_CATEGORY": [{"name": "Birthday", "image": "birthday.png"}]})");
    // The runs share one scratch folder, so the catalog written above serves them all. The probe
    // goes to a closed port, which makes each run offline. All scripted frames have to fit into
    // the 12 run here.
    const auto base = [&](std::vector<std::string> extra) {
        std::vector<std::string> args{GLIMMORA_APP_BINARY,
                                      "--headless",
                                      "--unpaced",
                                      "--frames",
                                      "12",
                                      "--data-root",
                                      (dir.path() / "data").string(),
                                      "--pictures-dir",
                                      (dir.path() / "pictures").string(),
                                      "--probe",
                                      apptest::closedPortUrl(),
                                      "--hide",
                                      "Canvas/SplashScreen"};
        args.insert(args.end(), extra.begin(), extra.end());
        return runTool(args, "", {{"XDG_CONFIG_HOME", dir.path().string()}});
    };
    // Each value breaks the form in its own way: no colon at all, a frame that is not a number,
    // nothing after the colon, and nothing before it.
    for (const char* bad : {"Canvas/MainScreen", "x:Canvas", "5:", ":Canvas"}) {
        auto run = base({"--tap", bad});
        EXPECT_EQ(run.status, 2) << bad;
        EXPECT_NE(run.err.find("--tap wants FRAME:VALUE"), std::string::npos) << run.err;
    }
    // The form is right here and the frame is within the run, but no object has this path. That
    // also ends with status 2, and the message names the object.
    auto missing = base({"--tap", "2:Canvas/NoSuchButton"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("NoSuchButton"), std::string::npos) << missing.err;

    // Gestures: each wants its frame and points (or a positive scale).
    struct BadGesture {
        const char* flag;
        const char* value;
        const char* says;
    };
    // The drags lack a second point, lack its Y, and have letters for numbers; the pinches have a
    // scale of 0 and no scale. The last one fails earlier: the text before its colon is "360,640",
    // which is no frame number, so the general FRAME:VALUE message appears instead of the one for
    // pinches.
    for (const BadGesture& g : {BadGesture{"--drag", "3:10,10", "--drag wants FRAME:X1,Y1:X2,Y2"},
                                BadGesture{"--drag", "3:10,10:20", "--drag wants FRAME:X1,Y1:X2,Y2"},
                                BadGesture{"--drag", "3:a,b:1,2", "--drag wants FRAME:X1,Y1:X2,Y2"},
                                BadGesture{"--pinch", "3:360,640:0", "--pinch wants FRAME:X,Y:SCALE"},
                                BadGesture{"--pinch", "3:360,640", "--pinch wants FRAME:X,Y:SCALE"},
                                BadGesture{"--pinch", "360,640:2", "--pinch wants FRAME:VALUE"}}) {
        auto bad = base({g.flag, g.value});
        EXPECT_EQ(bad.status, 2) << g.flag << " " << g.value;
        EXPECT_NE(bad.err.find(g.says), std::string::npos) << bad.err;
    }
    // Well-formed gestures are accepted even though nothing is checked about their effect. The
    // picture named by --pick is not created by this test, and the run is still expected to end
    // with status 0.
    auto gestures = base({"--drag", "2:100,600:500,600", "--pinch", "3:360,640:1.5", "--pick", "/none.png"});
    EXPECT_EQ(gestures.status, 0) << gestures.err;

    // The drawer is shut in frame 2 and open in frame 10, after the tap of frame 3.
    const fs::path before = dir.path() / "before.png", after = dir.path() / "after.png";
    // The first screenshot precedes the tap by one frame and the second follows it by seven, still
    // inside the 12 frames. --screenshot-at is given twice, so one run yields both pictures.
    auto run = base({"--screenshot-at", "2:" + before.string(), "--tap", "3:Canvas/MainScreen/TopBar/DrawerButton",
                     "--screenshot-at", "10:" + after.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    // An assertion and not an expectation, because the brightness check below decodes both files.
    ASSERT_TRUE(fs::exists(before) && fs::exists(after));
    // Where the drawer's bright header lands, left of the middle below the top bar.
    const auto brightness = [](const fs::path& png) {
        const platform::Image image = platform::decodeImageFile(png);
        // Row 150, column 400, four bytes per pixel: in an image 720 wide this is (150 * 720 +
        // 400) * 4 = byte 433600. The image must be more than 400 pixels wide and more than 150
        // high for the index to be valid.
        const std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(150) * image.width + 400) * 4];
        // Alpha is left out, so the sum runs from 0 for black to 765 for white. The margin of 150
        // used below means about 50 levels per channel.
        return p[0] + p[1] + p[2];
    };
    EXPECT_GT(brightness(after), brightness(before) + 150);
}

// With no flags to skip it the splash screen goes after its seconds (frame 240 at 30 fps); then
// a script presses back (the exit popup) and taps "Yes" (the app quits), or types into the
// search field it tapped. A dialog that nothing answers stays open and the summary says so.
TEST(CommandLineTest, HeadlessScriptsPressBackAndTypeIntoTheFocusedField) {
    tooltest::ScratchDir dir;
    // `cached` decides whether a category catalog exists before the start. With one the offline
    // scene stays as it is; without one the app opens its "No Internet Connection" dialog.
    const auto run = [&](bool cached, std::vector<std::string> extra) {
        if (cached)
            tooltest::writeFile(dir.path() / "data/00TestData/homecategory.json",
                                R"({"HOME_CATEGORY": [{"name": "Birthday", "image": "birthday.png"}]})");
        // 320 frames leave 80 after the splash screen goes at frame 240, and the scripts below act
        // between frames 250 and 270. --unpaced spares the test the ten or so seconds this would
        // take at 30 fps.
        std::vector<std::string> args{GLIMMORA_APP_BINARY,
                                      "--headless",
                                      "--unpaced",
                                      "--frames",
                                      "320",
                                      "--data-root",
                                      (dir.path() / "data").string(),
                                      "--pictures-dir",
                                      (dir.path() / "pictures").string(),
                                      "--probe",
                                      apptest::closedPortUrl()};
        args.insert(args.end(), extra.begin(), extra.end());
        auto r = runTool(args, "", {{"XDG_CONFIG_HOME", dir.path().string()}});
        // Every run starts from an empty data folder. Without this the catalog of a cached run
        // would still be there for the later run(false, ...) calls, and their dialog would not
        // open.
        fs::remove_all(dir.path() / "data");
        return r;
    };
    auto quit = run(true, {"--key", "250:back", "--tap", "270:Canvas/ExitPopup/YesButton"});
    EXPECT_EQ(quit.status, 0) << quit.err;
    // This matches any count from 270 to 279: the app may take a few frames to quit after the tap
    // of frame 270, but it must not go on to frame 320.
    EXPECT_NE(quit.out.find("frames run: 27"), std::string::npos) << quit.out;

    auto early = run(true, {"--key", "100:back", "--tap", "270:Canvas/ExitPopup/YesButton"});
    EXPECT_EQ(early.status, 2);  // back under the splash screen does nothing: no popup to tap
    EXPECT_NE(early.err.find("ExitPopup/YesButton' is not shown"), std::string::npos) << early.err;

    const std::string field = "Canvas/MainScreen/SearchBar/SearchInput";
    // The tap at frame 250 gives the field the focus, and the text follows three frames later.
    // What is printed is the field's Text child, where the typed characters show.
    auto typed = run(true, {"--tap", "250:" + field, "--type", "253:cake", "--print-text", field + "/Text"});
    EXPECT_EQ(typed.status, 0) << typed.err;
    EXPECT_NE(typed.out.find("text " + field + "/Text: \"cake\""), std::string::npos) << typed.out;

    // The frame part is valid, so it is the key name that is refused.
    auto badKey = run(true, {"--key", "250:escape"});
    EXPECT_EQ(badKey.status, 2);
    EXPECT_NE(badKey.err.find("--key knows back"), std::string::npos) << badKey.err;

    // Without a catalog and without a connection the dialog opens. Leaving it open does not make
    // the run fail: status 0, and the scene was loaded only the once.
    auto unanswered = run(false, {});
    EXPECT_EQ(unanswered.status, 0) << unanswered.err;
    EXPECT_NE(unanswered.out.find("dialog: \"No Internet Connection\" still open, not answered"), std::string::npos)
        << unanswered.out;
    EXPECT_NE(unanswered.out.find("scene: Main, loaded 1 time(s)"), std::string::npos) << unanswered.out;
    // The load count tells the two runs apart: answering "Retry" loads the scene again, so 1
    // becomes 2.
    auto answered = run(false, {"--answer", "Retry"});
    EXPECT_NE(answered.out.find("dialog: \"No Internet Connection\" answered \"Retry\""), std::string::npos)
        << answered.out;
    EXPECT_NE(answered.out.find("scene: Main, loaded 2 time(s)"), std::string::npos) << answered.out;
}

TEST(CommandLineTest, BaseAddressesWithoutTheirFinalSlashAreRefusedWhereverTheyComeFrom) {
    tooltest::ScratchDir dir;
    const std::string bad = "http://127.0.0.1:9/uploads";
    struct Case {
        std::vector<std::string> flags;
        std::map<std::string, std::optional<std::string>> env;
        std::string file, source;
    } cases[] = {
        {{"--server", bad}, {}, "", "--server"},
        {{"--font-server", bad}, {}, "", "--font-server"},
        {{}, {{"GLIMMORA_SERVER_URL", bad}}, "", "GLIMMORA_SERVER_URL"},
        {{}, {{"GLIMMORA_FONT_SERVER_URL", bad}}, "", "GLIMMORA_FONT_SERVER_URL"},
        {{}, {}, "probe_url = \"http://p/\"\nserver_url = \"" + bad + "\"\n", "settings.toml: line 2: server_url"},
        {{}, {}, "font_server_url = \"" + bad + "\"\n", "settings.toml: line 1: font_server_url"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        // Written in every round, even with empty text. The sixth case needs the fifth's text
        // replaced, and an empty file has to pass as valid settings for the first four cases to
        // report their flag or variable.
        tooltest::writeFile(dir.path() / "glimmora/settings.toml", c.file);
        std::vector<std::string> args{
            GLIMMORA_APP_BINARY,           "--headless", "--unpaced", "--frames", "1", "--data-root",
            (dir.path() / "data").string()};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        // The case is const, so its map is copied before the config folder is added.
        auto env = c.env;
        env["XDG_CONFIG_HOME"] = dir.path().string();
        auto run = runTool(args, "", env);
        EXPECT_EQ(run.status, 2);
        // The message names where the value came from, the value, and what to write instead.
        EXPECT_NE(run.err.find(c.source + ": the base address \"" + bad + "\" must end in \"/\""), std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("write \"" + bad + "/\""), std::string::npos) << run.err;
        // The address is checked before any folder is made. The scratch folder is shared by all
        // cases, so a data folder made in one round would also fail the rounds after it.
        EXPECT_FALSE(fs::exists(dir.path() / "data"));
    }
}

TEST(CommandLineTest, ADataRootThatCannotBeMadeEndsTheStartUnlessItsFallbackWorks) {
    tooltest::ScratchDir dir;
    // No folder can be made below a regular file, whoever runs the test. Taking away write
    // permission would not stop root.
    tooltest::writeFile(dir.path() / "plain-file", "not a folder");
    const fs::path unmakeable = dir.path() / "plain-file" / "data", fallback = dir.path() / "persistent";
    const auto run = [&](std::vector<std::string> extra) {
        std::vector<std::string> args{GLIMMORA_APP_BINARY,
                                      "--headless",
                                      "--unpaced",
                                      "--frames",
                                      "3",
                                      "--probe",
                                      apptest::closedPortUrl(),
                                      "--pictures-dir",
                                      (dir.path() / "pictures").string(),
                                      "--data-root",
                                      unmakeable.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return runTool(args, "", {{"XDG_CONFIG_HOME", dir.path().string()}});
    };
    // The fallback is the persistent-data folder, which is the data root itself unless given.
    auto failed = run({});
    // Status 1 stands for a start that failed on the system. The malformed flags and settings in
    // the other tests give 2.
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("glimmora: no data folder: private folder " + unmakeable.string()), std::string::npos)
        << failed.err;
    EXPECT_NE(failed.err.find("the persistent-data folder " + unmakeable.string() + " cannot be used either"),
              std::string::npos)
        << failed.err;
    // The pictures folder could have been made, so its absence shows that the start ended at the
    // data root and did not go on.
    EXPECT_FALSE(fs::exists(dir.path() / "pictures"));

    auto fellBack = run({"--persistent-dir", fallback.string()});
    EXPECT_EQ(fellBack.status, 0) << fellBack.err;
    // The newline after the path makes the comparison cover the whole path, not just a beginning
    // that a longer one would share.
    EXPECT_NE(fellBack.out.find("data root: " + fallback.string() + "\n"), std::string::npos) << fellBack.out;
    EXPECT_TRUE(fs::is_directory(fallback / "00HomeData"));
}

// The progress is shown in the number format of the user's locale (only its LC_NUMERIC matters),
// a locale generated for the test and found through LOCPATH.
TEST(CommandLineTest, TheDownloadPopupShowsTheUsersDecimalSeparator) {
    HeldDownload site;
    const fs::path locales = site.dir.path() / "locales";
    fs::create_directories(locales);
    // An output name with a slash makes localedef write a folder at that place instead of adding
    // to the system's locales, so no special rights are needed. The C library looks under LOCPATH
    // for a folder named after the locale, so this name has to agree with the LC_NUMERIC value
    // below.
    const auto made =
        runTool({"/usr/bin/localedef", "-i", "de_DE", "-f", "UTF-8", (locales / "de_DE.UTF-8").string()}, "");
    ASSERT_EQ(made.status, 0) << "no German locale data (the locales package, scripts/install-deps.sh): " << made.err;

    // LC_ALL would override every other category, so it is given no value. LC_NUMERIC then takes
    // precedence over LANG for numbers alone, and the rest stays in the C locale.
    auto app = site.start(
        {{"LOCPATH", locales.string()}, {"LC_ALL", std::nullopt}, {"LANG", "C.UTF-8"}, {"LC_NUMERIC", "de_DE.UTF-8"}});
    EXPECT_EQ(HeldDownload::heldPercent(*app), "12,5 %") << app->err();
}

// A run killed while it downloads leaves its temporary file behind; the next start removes every
// temporary whose process is gone or is another program by now, and keeps those of a run of ours
// that still goes on (here the test's own process stands for one).
TEST(CommandLineTest, TheNextStartRemovesTheTemporariesOfRunsThatEnded) {
    HeldDownload site;
    auto app = site.start({});
    ASSERT_EQ(HeldDownload::heldPercent(*app), "12.5 %") << app->err();
    // The id is read while the handle still exists, since the leftover names below are built from
    // it after the process is gone.
    const std::string killed = std::to_string(app->pid());
    app.reset();  // killed mid-download
    std::vector<fs::path> partFiles;
    // The name ends in a number this test does not fix, so only its beginning is compared. The
    // dash after the id keeps process 12 from matching a file of process 123.
    for (const auto& e : fs::directory_iterator(site.data / "00HomeData_Video"))
        if (e.path().filename().string().rfind(".cake.zip.part-" + killed + "-", 0) == 0) partFiles.push_back(e.path());
    // Exactly one is needed, because partFiles[0] is used as a leftover below.
    ASSERT_EQ(partFiles.size(), 1u);

    // A live process that is not the app, to stand for an id the system has given out again. It
    // has to outlast the app run below, or its file would just count as one of an ended process.
    tooltest::ChildProcess otherProgram({"/bin/sleep", "60"});
    const std::string other = std::to_string(otherProgram.pid()), ours = std::to_string(::getpid());
    const fs::path output = site.pictures / "Glimmora Video Maker";
    // A temporary's name is a dot, the final name, ".part-", the process id, a dash and a number.
    // The last two entries miss this by one detail each, an id of "12a" and no leading dot, so
    // they stay although no such run exists.
    struct Leftover {
        fs::path path;
        bool kept;
    } leftovers[] = {
        {partFiles[0], false},
        {site.data / ("00HomeData_Audio/.song.part-" + killed + "-7/inner.mp3"), false},  // an unpack
        {site.data / (".stored_settings.json.part-" + killed + "-1"), false},
        {output / (".Glimmora_2024.mp4.part-" + killed + "-0"), false},           // a recording
        {site.data / ("00TestData/.icon.png.part-" + other + "-0"), false},       // the id is reused
        {site.data / ("00HomeData_Video/.other.zip.part-" + ours + "-0"), true},  // still running
        {site.data / "00TestData/.notes.part-12a-1", true},                       // not a temporary's name
        {site.data / ("00TestData/icon.png.part-" + killed + "-0"), true},
    };
    // The real part file is left exactly as the killed download left it; the other entries are
    // made up here.
    for (const auto& l : leftovers)
        if (!fs::exists(l.path)) tooltest::writeFile(l.path, "left over");

    // This start gets the same data and pictures folders, as one leftover lies in the output
    // folder and the rest under the data root. Three frames are enough for the cleanup to have
    // happened.
    auto run =
        runTool({GLIMMORA_APP_BINARY, "--headless", "--unpaced", "--frames", "3", "--data-root", site.data.string(),
                 "--pictures-dir", site.pictures.string(), "--probe", apptest::closedPortUrl()},
                "", {{"XDG_CONFIG_HOME", site.dir.path().string()}});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const auto& l : leftovers) EXPECT_EQ(fs::exists(l.path), l.kept) << l.path;
    // The temporary of an unpack is a folder. The loop above only sees that its inner file is
    // gone; this checks that the folder went with it.
    EXPECT_FALSE(fs::exists(site.data / ("00HomeData_Audio/.song.part-" + killed + "-7")));
    EXPECT_NE(run.err.find("removed " + partFiles[0].string() + ", left by a run that ended"), std::string::npos)
        << run.err;
}

TEST(CommandLineTest, BrokenSettingsFileStopsWithItsLine) {
    tooltest::ScratchDir dir;
    tooltest::writeFile(dir.path() / "glimmora" / "settings.toml", "server_url = \"http://a/\"\nprobe_url = [\n");
    auto run =
        runTool({GLIMMORA_APP_BINARY, "--headless", "--frames", "1", "--data-root", (dir.path() / "data").string()}, "",
                {{"XDG_CONFIG_HOME", dir.path().string()}});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("settings.toml: line 2"), std::string::npos) << run.err;
    // The settings are read before the data folder is made, so a broken file leaves nothing
    // behind.
    EXPECT_FALSE(fs::exists(dir.path() / "data"));
}

}  // namespace
