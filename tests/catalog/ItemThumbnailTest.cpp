// Thumbnails and category icons on the real home screen against the real content server:
// pictures far larger than their cells come out at the size they are drawn at, and a cached
// picture that does not decode is removed so that the next showing fetches it again.

#include <chrono>
#include <thread>
#include <nlohmann/json.hpp>

#include "catalog/HomeVideo_Data.h"
#include "catalog/Home_cat_button.h"
#include "content/ContentTestSupport.h"
#include "content/CryptoHelper.h"
#include "content/ThumbnailCache.h"
#include "engine/ui/RecyclingListView.h"
#include "engine/window/UiSystem.h"
#include "platform/ImageCodec.h"

using namespace contenttest;

namespace {

std::string picture(int w, int h, const std::string& format) {
    platform::Image img{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4, 180)};
    const auto bytes = format == "jpg" ? platform::encodeJpeg(img, 80) : platform::encodePng(img);
    return std::string(bytes.begin(), bytes.end());
}

// The home catalog's templates named by their thumbnails, cached by an earlier run.
void seedCatalog(apptest::AppHarness& app, const std::vector<std::string>& thumbnails) {
    const ConstSettings keys;
    const auto enc = [&](const std::string& v) { return CryptoHelper::encipherWithPassword(v, keys.test_pass); };
    nlohmann::json records = nlohmann::json::array();
    for (std::size_t i = 0; i < thumbnails.size(); ++i)
        records.push_back({{"category", enc("Birthday")},
                           {"image", enc(thumbnails[i])},
                           {"name", enc("T " + std::to_string(i))},
                           {"audio", enc("t" + std::to_string(i) + ".zip")},
                           {"android_asset", enc("t" + std::to_string(i))},
                           {"android_crc", enc("1")}});
    tooltest::writeFile(app.dataRoot / "00HomeData/homecontents.json",
                        CryptoHelper::encipherWithPassword(nlohmann::json{{"HOME_CONTENT", records}}.dump(),
                                                           keys.homeContent_json_DecriptPass));
}

struct ItemThumbnailTest : ContentTest {
    std::unique_ptr<eng::UiSystem> ui;
    std::vector<std::string> thumbnails{"big_0.png", "big_1.jpg", "big_2.png", "big_3.jpg"};

    void SetUp() override {
        seedCatalog(app, thumbnails);
        ContentTest::SetUp();
        eng::UiSystemOptions headless;
        headless.render = false;
        ui = std::make_unique<eng::UiSystem>(*app.engine, headless);
        app.engine->scene().find("Canvas/SplashScreen")->setActive(false);
    }
    void TearDown() override {
        ui.reset();
        ContentTest::TearDown();
    }
    HomeVideo_Data* item(int index) {
        auto* list = app.engine->scene().find("Canvas/MainScreen/CatScrollParent/Birthday_ContentScroll");
        auto* row = list->getComponent<eng::RecyclingListView>()->viewForRow(index / 2);
        return row ? row->find(index % 2 == 0 ? "LeftItem" : "RightItem")->getComponent<HomeVideo_Data>() : nullptr;
    }
    std::string cache(const std::string& name) const { return Const::appDataStorePath + "/00TestData/" + name; }
};

TEST_F(ItemThumbnailTest, PicturesFarLargerThanTheirCellsAreKeptAtTheSizeTheyAreShownAt) {
    for (std::size_t i = 0; i < thumbnails.size(); ++i)
        put("images/home_contents/" + thumbnails[i], picture(2560, 2560, i % 2 ? "jpg" : "png"));
    app.engine->run(2);
    for (int i = 0; i < static_cast<int>(thumbnails.size()); ++i) {
        SCOPED_TRACE(thumbnails[static_cast<std::size_t>(i)]);
        HomeVideo_Data* it = item(i);
        ASSERT_NE(it, nullptr);
        eng::RawImage* image = it->thumbnai_img.get();
        ASSERT_TRUE(app.runUntil([&] { return image->texture != nullptr; }));
        const auto shown = ThumbnailCache::shownPixelSize(image);
        ASSERT_LT(shown.width, ThumbnailCache::kMaxShownSide);  // laid out: a cell of a few hundred pixels
        ASSERT_LT(shown.height, ThumbnailCache::kMaxShownSide);
        // A square picture covers its cell with one side and is no larger than the longer side.
        const int longer = std::max(shown.width, shown.height);
        EXPECT_EQ(image->texture->width(), longer);
        EXPECT_EQ(image->texture->height(), longer);
        EXPECT_NEAR(image->texture->pixels()[0], 180, 3);
    }
}

TEST_F(ItemThumbnailTest, ACachedThumbnailThatDoesNotDecodeIsRemovedAndFetchedAgainAtTheNextShowing) {
    struct Case {
        const char* what;
        std::string cached;  // what an earlier run left in the cache
    };
    const std::string whole = picture(64, 48, "png");
    const std::vector<Case> cases{{"cut short", whole.substr(0, whole.size() / 2)},
                                  {"an error page", "<html>Moved</html>"}};
    // The first showings' fetches (nothing on the server yet) are over after these frames.
    for (int i = 0; i < 100; ++i) {
        app.engine->runFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        HomeVideo_Data* it = item(static_cast<int>(i));
        ASSERT_NE(it, nullptr);
        const std::string name = thumbnails[i];
        put("images/home_contents/" + name, picture(64, 48, name.ends_with("jpg") ? "jpg" : "png"));
        // The item shows the bad cached file: it does not decode, and goes.
        tooltest::writeFile(cache(name), cases[i].cached);
        it->gameObject()->setActive(false);
        it->gameObject()->setActive(true);
        ASSERT_TRUE(app.runUntil([&] { return !fs::exists(cache(name)); }));
        app.engine->run(5);
        EXPECT_EQ(it->thumbnai_img->texture, nullptr);
        EXPECT_FALSE(fs::exists(cache(name)));
        // Scrolled out of view and back: fetched from the server and shown.
        it->gameObject()->setActive(false);
        it->gameObject()->setActive(true);
        ASSERT_TRUE(app.runUntil([&] { return it->thumbnai_img->texture != nullptr; }));
        EXPECT_EQ(it->thumbnai_img->texture->width(), 64);
        EXPECT_TRUE(fs::exists(cache(name)));
    }
}

TEST_F(ItemThumbnailTest, ACachedIconThatDoesNotDecodeIsRemovedAndTheNextStartFetchesIt) {
    put("images/thumbs/home_category_thumb/birthday.png", picture(40, 40, "png"));
    ui.reset();
    app.stop();
    tooltest::writeFile(app.dataRoot / "00TestData/birthday.png", "<html>Not Found</html>");
    for (const char* run : {"the bad icon goes", "the next start fetches it"}) {
        SCOPED_TRACE(run);
        app.start(apptest::closedPortUrl(), base);  // offline: a cached icon is shown without a request
        ASSERT_TRUE(app.runUntil([] { return HomeContent_Cat_Button_Handler::_instance->setButtonsCalls() > 0; }));
        auto* button = app.engine->scene()
                           .find("Canvas/MainScreen/CategoryBar/CategoryButtons/Birthday")
                           ->getComponent<Home_cat_button>();
        if (std::string(run) == "the bad icon goes") {
            ASSERT_TRUE(app.runUntil([&] { return !fs::exists(app.dataRoot / "00TestData/birthday.png"); }));
            app.engine->run(5);
            EXPECT_EQ(button->image->texture, nullptr);
        } else {
            ASSERT_TRUE(app.runUntil([&] { return button->image->texture != nullptr; }));
            EXPECT_EQ(button->image->texture->width(), 40);
        }
        app.stop();
    }
}

}  // namespace
