// Thumbnails and category icons: fetched into the cache once, shown from it, and icons checked
// against the server's size when online.

#include "catalog/HomeVideo_Data.h"
#include "catalog/Home_cat_button.h"
#include "content/ContentTestSupport.h"
#include "platform/ImageCodec.h"

using namespace contenttest;

namespace {

// Pictures of known sizes are served or placed in the cache, and the width of the texture that
// appears tells which of them was shown. Thumbnails are asked for through the controller's
// fetchImgHomeData, icons by a Home_cat_button that starts by itself once it is active. Both use
// one cache folder, where a file is named by the last part of its address. Loading runs over
// several frames, so tests pump the engine until a texture or a log line appears, or for a fixed
// number of frames where nothing is expected to.
std::string png(int w, int h, std::uint8_t shade) {
    platform::Image img;
    img.width = w;
    img.height = h;
    // One value fills all four channels, alpha included; the tests compare sizes and bytes, not
    // colours.
    img.rgba.assign(static_cast<std::size_t>(w * h * 4), shade);
    auto bytes = platform::encodePng(img);
    return std::string(bytes.begin(), bytes.end());
}

// The image and the item sit on one scene object, and each test starts with no texture loaded.
struct ThumbnailTest : ContentTest {
    eng::RawImage* image = nullptr;
    HomeVideo_Data* item = nullptr;
    void SetUp() override {
        ContentTest::SetUp();
        auto* obj = app.engine->scene().createObject("Item");
        image = obj->addComponent<eng::RawImage>();
        item = obj->addComponent<HomeVideo_Data>();
    }
    // Asks for a thumbnail and waits until it is shown. The old texture is dropped first, or the
    // wait would end at once on the previous picture. A failed ASSERT here leaves only this
    // helper, so the calling test goes on to its own checks.
    void show(const std::string& url) {
        image->texture.reset();
        item->checkImg_Download = false;
        controller->fetchImgHomeData(url, eng::Ref<eng::RawImage>(image), eng::Ref<HomeVideo_Data>(item));
        ASSERT_TRUE(app.runUntil([&] { return image->texture != nullptr; }, 2000));
    }
    std::string cache(const std::string& name) const { return Const::appDataStorePath + "/00TestData/" + name; }
};

TEST_F(ThumbnailTest, FetchedOnceThenShownFromTheCacheWithoutARequest) {
    put("images/home_contents/cake.png", png(40, 30, 200));
    show(base + "images/home_contents/cake.png");
    EXPECT_EQ(image->texture->width(), 40);
    EXPECT_EQ(image->texture->height(), 30);
    // The helper lowered this flag before the request, so the fetch must have raised it.
    EXPECT_TRUE(item->checkImg_Download);
    ASSERT_TRUE(fs::exists(cache("cake.png")));

    // Were a request made now, the download would first remove the cached file and then fail.
    fs::remove(site.path() / "images/home_contents/cake.png");
    show(base + "images/home_contents/cake.png");
    EXPECT_TRUE(fs::exists(cache("cake.png")));
    EXPECT_EQ(image->texture->width(), 40);
}

// The cache looks at the file name alone: the server's second picture is 16 wide, yet the 8 wide
// one cached as same.png is shown. Contents that differ therefore need names that differ.
TEST_F(ThumbnailTest, SameFileNameInTwoFoldersSharesOneCacheFile) {
    put("images/home_contents/a/same.png", png(8, 8, 10));
    put("images/home_contents/b/same.png", png(16, 16, 20));
    show(base + "images/home_contents/a/same.png");
    show(base + "images/home_contents/b/same.png");
    EXPECT_EQ(image->texture->width(), 8);  // the second address found the first one's file
}

TEST_F(ThumbnailTest, TwoItemsAskingForOneThumbnailAtOnceDownloadItOnce) {
    put("images/home_contents/twin.png", png(12, 12, 90));
    auto* other = app.engine->scene().createObject("Other")->addComponent<eng::RawImage>();
    const std::string url = base + "images/home_contents/twin.png";
    // Both requests are made before the engine runs a frame, so the second comes while nothing is
    // cached yet. The empty item reference is allowed: a thumbnail can be fetched for an image
    // alone.
    controller->fetchImgHomeData(url, eng::Ref<eng::RawImage>(image), {});
    controller->fetchImgHomeData(url, eng::Ref<eng::RawImage>(other), {});
    ASSERT_TRUE(app.runUntil([&] { return image->texture && other->texture; }, 2000));
    EXPECT_EQ(other->texture->width(), 12);
    EXPECT_TRUE(leftovers(Const::appDataStorePath).empty());
}

TEST_F(ThumbnailTest, FailedDownloadShowsNothingAndTheNextShowingTriesAgain) {
    const std::string url = base + "images/home_contents/late.png";
    controller->fetchImgHomeData(url, eng::Ref<eng::RawImage>(image), eng::Ref<HomeVideo_Data>(item));
    // No texture will come to wait for, so a fixed 30 frames give the request time to fail.
    app.engine->run(30);
    EXPECT_EQ(image->texture, nullptr);
    EXPECT_FALSE(fs::exists(cache("late.png")));
    // The picture is published only now. Showing the same address again succeeds, so the earlier
    // failure was not remembered.
    put("images/home_contents/late.png", png(4, 4, 1));
    show(url);
    EXPECT_EQ(image->texture->width(), 4);
}

// A partial or wrong body kept in the cache would be shown from then on without a new request, so
// each fault must leave no file and the next showing must fetch the whole picture.
TEST_F(ThumbnailTest, AThumbnailNotDeliveredWholeIsNotCachedAndTheNextShowingFetchesItAgain) {
    const std::string picture = png(64, 64, 120);
    put("images/home_contents/half.png", picture);
    const struct {
        const char* what;
        tools::ContentServer::Faults faults;
    } cases[] = {
        // 200 without Content-Length, the connection closed halfway.
        {"cut without a length", {.getWithoutContentLength = true, .closeAfterBytes = picture.size() / 2}},
        // A final 301 without Location: a short text body.
        {"final redirect", {.statusFor = {{"half", 301}}}},
    };
    const std::string url = base + "images/home_contents/half.png";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server->setFaults(c.faults);
        image->texture.reset();
        apptest::LogCapture log;
        controller->fetchImgHomeData(url, eng::Ref<eng::RawImage>(image), eng::Ref<HomeVideo_Data>(item));
        // The texture is empty from the start and says nothing about progress; the log line marks
        // the moment the download has failed.
        ASSERT_TRUE(app.runUntil([&] { return !log.lines("half.png failed").empty(); }));
        // A few more frames, so that a texture set late would still be caught.
        app.engine->run(3);
        EXPECT_EQ(image->texture, nullptr);
        EXPECT_FALSE(fs::exists(cache("half.png")));
        EXPECT_TRUE(leftovers(Const::appDataStorePath).empty());

        // The server must be sound again before the second showing, which waits for a picture.
        server->setFaults({});
        show(url);
        EXPECT_EQ(readFile(cache("half.png")), picture);
        EXPECT_EQ(image->texture->width(), 64);
        // Without this the next case would find the picture in the cache and never meet its fault.
        fs::remove(cache("half.png"));
    }
}

// Builds category buttons that fetch their own icon. The object is inactive while the address and
// image are filled in, so the button cannot start without them.
struct IconTest : ThumbnailTest {
    Home_cat_button* addButton(const std::string& url) {
        auto* obj = app.engine->scene().createObject("CategoryButton");
        auto* icon = obj->addComponent<eng::RawImage>();
        obj->setActive(false);
        auto* button = obj->addComponent<Home_cat_button>();
        button->catImg_path = url;
        button->image = eng::Ref<eng::RawImage>(icon);
        obj->setActive(true);  // starts in the next frame and fetches its icon
        return button;
    }
};

// Online, the cached icon's size is compared with the server's: a different size brings a new
// download, an equal one keeps the cached file. Only sizes are compared, so a changed icon of
// equal length goes unnoticed.
TEST_F(IconTest, OnlineACachedIconOfAnotherSizeIsFetchedAgainAnEqualOneIsKept) {
    FetchServerData::isInternetAvailable = true;
    // A local string that hides the fixture's server inside this test.
    const std::string server = png(20, 20, 50);
    put("images/thumbs/home_category_thumb/birthday.png", server);
    const std::string url = base + "/images/thumbs/home_category_thumb/birthday.png";

    tooltest::writeFile(cache("birthday.png"), png(6, 6, 1));  // stale: another size
    auto* button = addButton(url);
    ASSERT_TRUE(app.runUntil([&] { return button->image->texture != nullptr; }, 2000));
    EXPECT_EQ(button->image->texture->width(), 20);
    EXPECT_EQ(readFile(cache("birthday.png")), server);
    EXPECT_FALSE(button->needDeleting);

    // Same length on both sides: the cached file is shown as it is.
    std::string sameLength = server;
    // As many bytes as the cached icon, but not a picture. Had it been fetched, the cached file
    // would hold x's and no longer match.
    put("images/thumbs/home_category_thumb/birthday.png", std::string(server.size(), 'x'));
    auto* again = addButton(url);
    ASSERT_TRUE(app.runUntil([&] { return again->image->texture != nullptr; }, 2000));
    EXPECT_EQ(readFile(cache("birthday.png")), sameLength);
}

TEST_F(IconTest, OfflineACachedIconIsShownWithoutAnyRequest) {
    // The flag is static and outlives a test, so each icon test sets it before adding a button.
    FetchServerData::isInternetAvailable = false;
    tooltest::writeFile(cache("music.png"), png(9, 9, 3));
    // With the server stopped a request could only fail, so the icon must come from the cache.
    server->stop();
    auto* button = addButton(base + "/images/thumbs/home_category_thumb/music.png");
    ASSERT_TRUE(app.runUntil([&] { return button->image->texture != nullptr; }, 2000));
    EXPECT_EQ(button->image->texture->width(), 9);
}

TEST_F(IconTest, ADestroyedButtonCancelsItsDownload) {
    FetchServerData::isInternetAvailable = false;
    put("images/thumbs/home_category_thumb/big.png", png(600, 600, 77));
    auto* button = addButton(base + "/images/thumbs/home_category_thumb/big.png");
    // Waits until the button holds a download handler, so that it is destroyed with its download
    // under way.
    ASSERT_TRUE(app.runUntil([&] { return button->dh != nullptr; }, 200));
    // The button is gone after this call and its pointer must not be used again; the checks below
    // look at the disk alone.
    app.engine->scene().destroyImmediate(button->gameObject());
    // The button can no longer report an end, so a fixed number of frames gives the cancelled
    // download time to clear its files.
    app.engine->run(20);
    EXPECT_FALSE(fs::exists(cache("big.png")));
    EXPECT_TRUE(leftovers(Const::appDataStorePath).empty());
}

}  // namespace
