// Downloads through the controller against the real content server: whole files, failures that
// leave nothing, the package download with its popup and faces, and unpacking.

#include "content/ContentTestSupport.h"

#include <nlohmann/json.hpp>

#include "content/Const.h"
#include "content/CryptoHelper.h"

using namespace contenttest;

namespace {

// The folder below Const::appDataStorePath that receives the single-file downloads. The path ends
// in a slash, so a test can append a bare file name.
struct DownloadTest : ContentTest {
    std::string cacheDir() const { return Const::appDataStorePath + "/00TestData/"; }
};

TEST_F(DownloadTest, GeneralDownloadWritesTheWholeFileAndReplacesAnOlderOne) {
    // 3 * 1048576 + 17 = 3145745 bytes, so the last stretch of the body does not fall on a round
    // buffer size, and a lost tail shows in both the content and the totalData check.
    const std::string body = bytesOf(3 * 1024 * 1024 + 17);
    put("uploads/json/big.json", body);
    const std::string path = cacheDir() + "big.json";
    // Something must already be there for the download to replace; its few bytes also make a kept
    // or merely appended-to file differ from the body.
    tooltest::writeFile(path, "old content");
    const std::string url = base + "uploads/json/big.json";
    runToEnd(controller->FireWebRequest(newDownloadBuffer(), path, url, DownloadRequest::standard(url), true, false, {},
                                        {}));
    EXPECT_EQ(readFile(path), body);
    EXPECT_EQ(controller->downloads.totalData, body.size());
    EXPECT_TRUE(platform::Toast::history().empty());
    EXPECT_EQ(controller->downloads.dh, nullptr);
    EXPECT_TRUE(leftovers(Const::appDataStorePath).empty());
}

// Nothing is put at this address, so the server has no such file. The earlier copy has to go as
// well: a file at the path then means that the latest download succeeded.
TEST_F(DownloadTest, NotFoundLeavesNoFileNotEvenTheOldOne) {
    const std::string path = cacheDir() + "gone.json";
    tooltest::writeFile(path, "cached earlier");
    const std::string url = base + "uploads/json/gone.json";
    runToEnd(controller->FireWebRequest(newDownloadBuffer(), path, url, DownloadRequest::standard(url), false, false,
                                        {}, {}));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(leftovers(Const::appDataStorePath).empty());
}

// Gives the controller a popup with its percentage and filler, plus an item button, all built in
// the test's own scene. The raw pointers do not own the objects, so use them only while that scene
// exists.
struct PackageFixture : DownloadTest {
    eng::GameObject* popup = nullptr;
    eng::Text* percent = nullptr;
    eng::Image* filler = nullptr;
    eng::Image* itemButton = nullptr;

    void SetUp() override {
        // Has to come first: the lines below already use the engine's scene and the controller.
        DownloadTest::SetUp();
        auto& scene = app.engine->scene();
        popup = scene.createObject("DownloadPopupForTest");
        percent = scene.createObject("Percent", popup)->addComponent<eng::Text>();
        filler = scene.createObject("Filler", popup)->addComponent<eng::Image>();
        itemButton = scene.createObject("ItemButton")->addComponent<eng::Image>();
        controller->downLoadVideoDataPopup = eng::Ref<eng::GameObject>(popup);
        controller->downloadPercentageText = eng::Ref<eng::Text>(percent);
        controller->downloadFiller = eng::Ref<eng::Image>(filler);
        // The two faces need no picture. They are separate shared objects, and the tests compare
        // the pointers to see which one the button ended up with.
        controller->downloadBtnImg = std::make_shared<eng::Sprite>(eng::Sprite{nullptr, "download"});
        controller->playBtnImg = std::make_shared<eng::Sprite>(eng::Sprite{nullptr, "play"});
    }

    // Only starts the routine; the caller must run the app until the handle is done before looking
    // at files or the popup. fileName goes into both the address and the local target, so an odd
    // name reaches both.
    eng::RoutineHandle startPackage(const std::string& fileName) {
        const std::string url = base + "uploads/music/music_contents/" + fileName;
        return controller->startRoutine(controller->FireWebRequestForVideoZipDownload(
            newDownloadBuffer(), Const::appDataStorePath + "/00HomeData_Video/", fileName, url,
            DownloadRequest::standard(url), eng::Ref<eng::Image>(itemButton)));
    }
};

TEST_F(PackageFixture, InstallsIntoAFolderWithoutTheZipNamesAndResetsThePopup) {
    const std::string lyrics = bytesOf(5000, 3);
    const ConstSettings keys;
    // One record in the MUSIC_CONTENT list, its two paths enciphered with the settings' test_pass.
    // It names song.mp3, which the zip below does not hold, and the install is still expected to
    // end with the play face.
    const std::string manifest =
        nlohmann::json{{"MUSIC_CONTENT",
                        {{{"music_json_file", CryptoHelper::encipherWithPassword("lyrics/song.txt", keys.test_pass)},
                          {"music_mp3_file", CryptoHelper::encipherWithPassword("song.mp3", keys.test_pass)}}}}}
            .dump();
    writeZip(site.path() / "uploads/music/music_contents/cake.zip.zip",
             {{"system_log.json", manifest}, {"lyrics/song.txt", lyrics}});
    // Shown beforehand, so that finding it inactive at the end means the routine closed it.
    popup->setActive(true);
    auto handle = startPackage("cake.zip.zip");
    ASSERT_TRUE(app.runUntil([&] { return handle.done(); }));
    // Both endings are dropped: cake.zip.zip unpacks into cake, and the downloaded archive is gone
    // afterwards.
    const fs::path folder = Const::appDataStorePath + "/00HomeData_Video/cake";
    EXPECT_EQ(readFile(folder / "system_log.json"), manifest);
    EXPECT_EQ(readFile(folder / "lyrics/song.txt"), lyrics);
    EXPECT_FALSE(fs::exists(Const::appDataStorePath + "/00HomeData_Video/cake.zip.zip"));
    EXPECT_FALSE(popup->activeSelf());
    EXPECT_EQ(percent->text, "0 %");
    EXPECT_EQ(filler->fillAmount, 0);
    EXPECT_EQ(itemButton->sprite, controller->playBtnImg);
    EXPECT_TRUE(leftovers(Const::appDataStorePath).empty());
}

// From 00HomeData_Video/evil, the entry ../../escaped.txt climbs two folders and would land
// directly in appDataStorePath, which is where the test looks for it.
TEST_F(PackageFixture, AHostilePackageLeavesNoFolderAndSaysSo) {
    writeZip(site.path() / "uploads/music/music_contents/evil.zip",
             {{"system_log.json", "{}"}, {"../../escaped.txt", "out"}});
    auto handle = startPackage("evil.zip");
    ASSERT_TRUE(app.runUntil([&] { return handle.done(); }));
    EXPECT_FALSE(fs::exists(Const::appDataStorePath + "/00HomeData_Video/evil"));
    EXPECT_FALSE(fs::exists(Const::appDataStorePath + "/escaped.txt"));
    EXPECT_FALSE(fs::exists(Const::appDataStorePath + "/00HomeData_Video/evil.zip"));
    EXPECT_EQ(itemButton->sprite, controller->downloadBtnImg);
    // Stops the test when there is no message, because back() on an empty history is undefined.
    ASSERT_FALSE(platform::Toast::history().empty());
    EXPECT_EQ(platform::Toast::history().back().text, "Something Went Wrong. Please Try Again...");
    EXPECT_TRUE(leftovers(Const::appDataStorePath).empty());
}

TEST_F(PackageFixture, NamesThatLeaveTheirFolderAreRefused) {
    // Dropping the ending from .zip leaves an empty folder name, which would mean 00HomeData_Video
    // itself, while ../x.zip points one folder above it.
    for (const char* name : {"..", "../x.zip", ".zip"}) {
        SCOPED_TRACE(name);
        auto handle = startPackage(name);
        ASSERT_TRUE(app.runUntil([&] { return handle.done(); }));
        EXPECT_EQ(itemButton->sprite, controller->downloadBtnImg);
    }
    EXPECT_FALSE(fs::exists(Const::appDataStorePath + "/00HomeData/x.zip"));
    EXPECT_FALSE(fs::exists(Const::appDataStorePath + "/x.zip"));
}

}  // namespace
