// Asset packages loaded through a headless engine: an object taken with its sprite, texture and
// font, drawn and read back; a routine that awaits the load; unloading with and without the
// taken objects; animation clips and controllers named from objects; dependencies; the package cache; every refused
// package (which file and what, nothing left loaded or in the scene); and truncated and bit-flipped packages.

#include <gtest/gtest.h>

#include <limits>

#include "engine/SceneFile.h"
#include "engine/animation/Animation.h"
#include "engine/animation/Animator.h"
#include "engine/media/AudioSettings.h"
#include "engine/ui/RectTransform.h"
#include "engine/packages/AssetPackage.h"
#include "engine/packages/PackageCache.h"
#include "engine/render/Font.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Text.h"
#include "packages/PackageTestSupport.h"
#include "platform/MediaTestSupport.h"
#include "tools/ToolTestSupport.h"

using namespace packagetest;
using uitest::Frame;
using uitest::Rgba;

namespace {

// Reads one RGBA pixel from the texture's row-major, four-bytes-a-pixel array, so (1, 0) in a
// 2-wide texture starts at byte 4 and (0, 1) at byte 8. Row 0 is the top row of the picture,
// whereas y in a drawn Frame grows upwards: the checker's row 1 is looked for at the lower y of
// 120. There is no bounds check, so x and y must lie inside the texture.
Rgba texel(const eng::Texture2D& t, int x, int y) {
    const auto i = static_cast<std::size_t>((y * t.width() + x) * 4);
    const auto& p = t.pixels();
    return {p[i], p[i + 1], p[i + 2], p[i + 3]};
}

// The loader a template opening runs: await the package, take the object, unload keeping it.
class PackageLoader : public eng::Component {
    GLIMMORA_COMPONENT(PackageLoader)
public:
    // The first two are set by the test before the routine starts. The last is written by the
    // routine and stays empty when both the load and the take succeed.
    std::string file, objectName, error;
    eng::Ref<eng::GameObject> taken;
    // Polled by the test between frames. It turns true on failure as well, so error has to be
    // checked before taken is used.
    bool finished = false;
    static void reflect(eng::TypeBuilder<PackageLoader>&) {}

    // Waits twice, first for the package and then for the object, each time leaving the engine
    // free to run frames. A failed load skips the take and passes on the request's error, so taken
    // stays unset.
    eng::Routine run(eng::GameObject* parent) {
        auto request = eng::AssetPackage::loadFromFile(file);
        co_await request;
        if (auto package = request->package()) {
            auto object = package->loadObject(objectName, parent);
            co_await object;
            // The object and its error are both copied out before the unload, so nothing has to be
            // asked of the request once the package is gone.
            taken = eng::Ref<eng::GameObject>(object->object());
            error = object->error();
            package->unload(true);
        } else {
            error = request->error();
        }
        // Comes last, after both branches, so that a reader who sees true also finds error and
        // taken in their final state.
        finished = true;
    }
};

TEST(AssetPackage, ARoutineTakesTheObjectWithItsResourcesAndItDrawsAfterTheUnload) {
    tooltest::ScratchDir dir;
    const fs::path file = dir.path() / "Card.velto3d";
    writeZip(file, cardFiles());
    PackageScene s(true);
    auto* loader = s.canvas().addComponent<PackageLoader>();
    loader->file = file.string();
    loader->objectName = "Card";
    loader->startRoutine(loader->run(&s.canvas()));
    // The routine moves on only while frames run, so the test has to drive the engine itself. The
    // count limits a load that never ends: 100000 rounds of at least 50 microseconds give it five
    // seconds or more before the assertion below fails.
    for (int i = 0; i < 100000 && !loader->finished; ++i) {
        s.engine->runFrame();
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    ASSERT_TRUE(loader->finished);
    ASSERT_EQ(loader->error, "");
    eng::GameObject* card = loader->taken.get();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->parent(), &s.canvas());
    // The lookup goes by the package's name, Card, not by its file name, which has an extension
    // here.
    EXPECT_EQ(eng::AssetPackage::loaded("Card"), nullptr) << "unloaded after the take";

    auto& frame = *s.object("Canvas/Card/Frame").getComponent<eng::Image>();
    ASSERT_TRUE(frame.sprite);
    EXPECT_EQ(frame.sprite->name, "package:Card/red");
    EXPECT_EQ(frame.sprite->border.left, 2);
    EXPECT_EQ(texel(*frame.sprite->texture, 3, 3), (Rgba{255, 0, 0, 255}));
    auto& photo = *s.object("Canvas/Card/Photo").getComponent<eng::RawImage>();
    ASSERT_TRUE(photo.texture);
    EXPECT_EQ(texel(*photo.texture, 1, 0), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(texel(*photo.texture, 0, 1), (Rgba{0, 0, 255, 255}));
    auto& title = *s.object("Canvas/Card/Title").getComponent<eng::Text>();
    EXPECT_EQ(title.font, "package:Card/title");
    // A packaged font has no file of its own on disk, so its file() is a label made of the
    // package's path, a colon and the entry inside it.
    EXPECT_EQ(eng::FontLibrary::get(title.font)->file().string(), file.string() + ": fonts/title.ttf");

    const Frame f = s.frame();
    EXPECT_EQ(f.at(200, 200), (Rgba{255, 0, 0, 255})) << "the sliced red frame";
    EXPECT_EQ(f.at(420, 180), (Rgba{255, 0, 0, 255})) << "checker, top left";
    EXPECT_EQ(f.at(480, 180), (Rgba{0, 255, 0, 255})) << "checker, top right";
    EXPECT_EQ(f.at(420, 120), (Rgba{0, 0, 255, 255})) << "checker, bottom left";
    // Each comparison adds 0 or 1, so this counts the pixels with a red value above 128 in a 200
    // by 100 area. Asking for more than 100 of 20000 shows that glyphs are drawn without tying the
    // test to their exact shapes.
    int ink = 0;
    for (int x = 100; x < 300; ++x)
        for (int y = 600; y < 700; ++y) ink += f.at(x, y)[0] > 128;
    EXPECT_GT(ink, 100) << "the title is drawn in the package's font";
}

TEST(AssetPackage, AudioClipsAreDecodedToTheOutputFormatAndUnloadingWithoutKeepingDestroysTheTaken) {
    tooltest::ScratchDir dir;
    Files files = cardFiles();
    json manifest = cardManifest();
    // The manifest entry and the file entry below belong together: a resource whose file is not in
    // the package makes the whole load fail.
    manifest["resources"]["audio"]["pop"] = "audio/pop.mp3";
    files["manifest.json"] = manifest.dump();
    files["audio/pop.mp3"] = readBytes(mediatest::makeToneMp3(dir.path() / "pop.mp3", 440, 0.5, 44100, 1));
    writeZip(dir.path() / "Card", files);
    PackageScene s;
    auto request = s.load(dir.path() / "Card");
    ASSERT_EQ(request->error(), "");
    auto package = request->package();
    EXPECT_EQ(request->progress(), 1.0f);
    auto clip = package->audioClip("pop");
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->frequency(), eng::AudioSettings::outputSampleRate());
    EXPECT_EQ(clip->channels(), 2);
    // The margin leaves room for the padding MP3 encoding adds. A frame of 1152 samples lasts
    // about 0.026 s at 44100 Hz, so 0.06 s is a little over two frames.
    EXPECT_NEAR(clip->length(), 0.5, 0.06);

    auto first = package->loadObject("Card", &s.canvas());
    auto second = package->loadObject("Card", &s.canvas());
    ASSERT_TRUE(first->object() && second->object());
    auto texture = package->texture("red");
    // Counted after both takes, so the drop of 8 below is two cards of four objects each: the card
    // itself and its Frame, Photo and Title.
    const std::size_t before = s.objectCount();
    package->unload(false);
    EXPECT_EQ(first->object(), nullptr);
    EXPECT_EQ(second->object(), nullptr);
    EXPECT_EQ(s.objectCount(), before - 8);
    // The test still holds its own pointers to the texture and the clip, yet unload(false)
    // destroys what they refer to. A holder is left with a texture that reports itself destroyed
    // and a clip of 0 samples, not with a dangling pointer.
    EXPECT_TRUE(texture->isDestroyed());
    EXPECT_EQ(clip->samples(), 0);
    // Asking an unloaded package is answered with a request that carries an error and no object,
    // so callers can handle it like any other failed take.
    auto late = package->loadObject("Card");
    EXPECT_NE(late->error().find("is unloaded"), std::string::npos) << late->error();
    EXPECT_EQ(late->object(), nullptr);
}

// The card with a clip resource (the frame's alpha 0 → 1 over 1 s) that its legacy Animation
// plays, and a controller resource (the photo's x 400 → 700 over 2 s) that its Animator runs.
Files animatedCardFiles() {
    Files files = cardFiles();
    json manifest = cardManifest();
    // Clips and controllers share this one section. Which of the two a resource is depends on the
    // top key of its file, "clip" or "controller".
    manifest["resources"]["animations"] = {{"fade", "animations/fade.json"}, {"mover", "animations/mover.json"}};
    files["manifest.json"] = manifest.dump();
    files["animations/fade.json"] = R"({"clip": {"name": "Fade", "length": 1, "curves": [
        {"path": "Frame", "component": "Image", "field": "color.a",
         "keys": [{"time": 0, "value": 0}, {"time": 1, "value": 1}]}]}})";
    files["animations/mover.json"] = R"({"controller": {
        "clips": [{"name": "Move", "length": 2, "curves": [
            {"path": "Photo", "component": "RectTransform", "field": "anchoredPosition.x",
             "keys": [{"time": 0, "value": 400}, {"time": 2, "value": 700}]}]}],
        "layers": [{"name": "Base", "states": [{"name": "Move", "clip": "Move"}]}]}})";
    json object = cardObject();
    // The order of these two pushes matters: the Animator lands at index 1, and the
    // refused-package cases below edit components/1/controller and expect that path in the error.
    object["objects"][0]["components"].push_back({{"type", "Animator"}, {"controller", "package:mover"}});
    // The two names differ on purpose. "clips" refers to the package's resource, fade, while
    // "clip" picks the one to play by the name written inside the clip's file, Fade.
    object["objects"][0]["components"].push_back(
        {{"type", "Animation"}, {"clips", {"package:fade"}}, {"clip", "Fade"}, {"playAutomatically", true}});
    files["objects/Card.json"] = object.dump();
    return files;
}

TEST(AssetPackage, ObjectsPlayTheClipsAndControllersOfTheirPackageAfterTheUnload) {
    tooltest::ScratchDir dir;
    writeZip(dir.path() / "Card", animatedCardFiles());
    PackageScene s;
    auto request = s.load(dir.path() / "Card");
    ASSERT_EQ(request->error(), "");
    auto package = request->package();
    // Kept by the test so that, after the unload, the animators can be compared with the very same
    // controller.
    auto controller = package->animatorController("mover");
    ASSERT_TRUE(controller && package->animationClip("fade"));
    EXPECT_EQ(package->animationClip("mover"), nullptr) << "a controller is not a clip";
    auto first = package->loadObject("Card", &s.canvas());
    auto second = package->loadObject("Card", &s.canvas());
    ASSERT_TRUE(first->object() && second->object());
    package->unload(true);
    // Keeping the taken objects does not keep the package usable: it no longer hands out the
    // controller, although the animators below still hold it.
    EXPECT_EQ(package->animatorController("mover"), nullptr);

    auto* animator = first->object()->getComponent<eng::Animator>();
    auto* animation = first->object()->getComponent<eng::Animation>();
    ASSERT_TRUE(animator && animation);
    EXPECT_EQ(animator->controller, controller) << "the taken objects keep the package's controller";
    EXPECT_EQ(second->object()->getComponent<eng::Animator>()->controller, controller) << "shared, not copied";
    // 30 frames a second; a clip starts in the first frame, which also advances it.
    for (int i = 0; i < 15; ++i) s.engine->runFrame();
    for (auto* card : {first->object(), second->object()}) {
        const auto& frame = *card->find("Frame")->getComponent<eng::Image>();
        const auto& photo = *card->find("Photo")->getComponent<eng::RectTransform>();
        // 15 frames at 30 a second make 0.5 s. The alpha goes from 0 to 1 in 1 s, so it stands at
        // 0.5; x covers a quarter of its 300 units, 400 + 75 = 475. The same quarter is the
        // normalizedTime of 0.25 checked below.
        EXPECT_NEAR(frame.color.a, 0.5f, 1e-4) << "the clip's alpha at 0.5 s";
        EXPECT_NEAR(photo.anchoredPosition.x, 475.0f, 1e-3) << "the controller's x at 0.5 s";
    }
    EXPECT_TRUE(animation->isPlaying("Fade"));
    EXPECT_NEAR(animator->getCurrentAnimatorStateInfo(0).normalizedTime, 0.25f, 1e-5);

    // Written back, the fields name the package's resources rather than copying them.
    const std::string saved = eng::SceneFile::save(s.scene(), {first->object()}, {}, dir.path() / "saved.json");
    // The object file said only "package:mover". The saved reference also carries the package's
    // name, so it stays clear outside the package that it came from.
    EXPECT_NE(saved.find("\"controller\": \"package:Card/mover\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"package:Card/fade\""), std::string::npos) << saved;
}

TEST(AssetPackage, ResourcesComeFromDependenciesThatAreLoaded) {
    tooltest::ScratchDir dir;
    writeZip(dir.path() / "Base", {{"manifest.json", json{{"format", 1},
                                                          {"name", "Base"},
                                                          {"objects", json::object()},
                                                          {"resources", {{"textures", {{"dot", "dot.png"}}}}}}
                                                         .dump()},
                                   {"dot.png", solidPng(4, 4, 0, 0, 255)}});
    json object = cardObject();
    // Replaces the card's own children, so nothing is left that refers to its textures or font.
    // The two new ones name the same sprite in both ways: without a package name, which has to be
    // found through the dependency, and with Base spelled out.
    object["objects"][0]["children"] =
        json::array({{{"name", "Dot"}, {"components", {{{"type", "Image"}, {"sprite", "package:dot"}}}}},
                     {{"name", "Same"}, {"components", {{{"type", "Image"}, {"sprite", "package:Base/dot"}}}}}});
    writeZip(
        dir.path() / "Uses",
        {{"manifest.json",
          json{{"format", 1}, {"name", "Uses"}, {"objects", {{"Uses", "o.json"}}}, {"dependencies", {"Base"}}}.dump()},
         {"o.json", object.dump()}});
    PackageScene s;
    // A dependency is not loaded on demand. With Base absent the load is refused, and the same
    // file loads once Base is there.
    auto without = s.load(dir.path() / "Uses");
    EXPECT_NE(without->error().find("needs the package 'Base', which is not loaded"), std::string::npos)
        << without->error();
    auto base = s.load(dir.path() / "Base");
    ASSERT_EQ(base->error(), "");
    auto uses = s.load(dir.path() / "Uses");
    ASSERT_EQ(uses->error(), "");
    auto taken = uses->package()->loadObject("Uses");
    ASSERT_TRUE(taken->object()) << taken->error();
    // "Uses" is the key in the manifest, but the object in the scene bears the name from its JSON,
    // Card. It was taken without a parent, so its path has no Canvas in front.
    auto* dot = s.object("Card/Dot").getComponent<eng::Image>();
    // Compares pointers: the object uses Base's own sprite, not a copy made for the package Uses.
    EXPECT_EQ(dot->sprite, base->package()->sprite("dot"));
    EXPECT_EQ(s.object("Card/Same").getComponent<eng::Image>()->sprite, dot->sprite);
    // Loading a package a second time is refused and does not hand back the first one, which stays
    // loaded and is unloaded below.
    auto again = s.load(dir.path() / "Base");
    EXPECT_NE(again->error().find("already loaded"), std::string::npos) << again->error();
    uses->package()->unload(true);
    base->package()->unload(true);
    EXPECT_TRUE(eng::AssetPackage::allLoaded().empty());
}

TEST(AssetPackage, TheCacheAnswersAnUnchangedFileAndClearEmptiesIt) {
    tooltest::ScratchDir dir;
    const fs::path file = dir.path() / "Card";
    writeZip(file, cardFiles());
    PackageScene s;
    EXPECT_TRUE(eng::PackageCache::ready());
    // Unloads each time because a package that is still loaded may not be loaded again; without
    // that the second call would end in an error instead of a cache hit.
    auto loadOnce = [&] {
        auto r = eng::PackageCache::load(file);
        s.waitFor(r);
        EXPECT_EQ(r->error(), "");
        if (auto p = r->package()) p->unload(true);
    };
    loadOnce();
    EXPECT_EQ(eng::PackageCache::entryCount(), 1u);
    EXPECT_EQ(eng::PackageCache::hits(), 0u);
    EXPECT_GT(eng::PackageCache::storedBytes(), fs::file_size(file)) << "unpacked storage";
    loadOnce();
    EXPECT_EQ(eng::PackageCache::hits(), 1u);

    // Set before the clear, so that the next load stores its entry in the new form. The stored
    // size then equals the file's size exactly, whereas the unpacked entry was larger than the
    // file.
    eng::PackageCache::setCompressed(true);
    EXPECT_TRUE(eng::PackageCache::clear());
    EXPECT_EQ(eng::PackageCache::entryCount(), 0u);
    loadOnce();
    // The hit count is not reset by clear(), so it stays at 1 here: the load after the clear was a
    // miss. The later counts build on this running total.
    EXPECT_EQ(eng::PackageCache::hits(), 1u) << "cleared: read from the file again";
    EXPECT_EQ(eng::PackageCache::storedBytes(), fs::file_size(file)) << "compressed: the file's bytes";
    loadOnce();
    EXPECT_EQ(eng::PackageCache::hits(), 2u);

    // A file written again (another download) is read again; so is another version.
    Files changed = cardFiles();
    changed["textures/red.png"] = solidPng(8, 8, 0, 255, 0);
    writeZip(file, changed);
    // Moves the time clearly forward, since the second write may fall within the same tick of a
    // coarse file clock and leave the file looking unchanged.
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(2));
    auto r = eng::PackageCache::load(file);
    s.waitFor(r);
    ASSERT_EQ(r->error(), "");
    EXPECT_EQ(texel(*r->package()->texture("red"), 0, 0), (Rgba{0, 255, 0, 255}));
    r->package()->unload(true);
    // Still 2, so the rewritten file was a miss; the green texel above shows that the new content
    // was read.
    EXPECT_EQ(eng::PackageCache::hits(), 2u);
    auto v1 = eng::PackageCache::load(file, 1);
    s.waitFor(v1);
    v1->package()->unload(true);
    EXPECT_EQ(eng::PackageCache::hits(), 2u);
    // The rewritten file and the other version each took the place of the earlier entry for this
    // path, so one entry remains rather than three.
    EXPECT_EQ(eng::PackageCache::entryCount(), 1u);
}

struct BadCase {
    // Shown through SCOPED_TRACE when a check fails, to tell which case it was.
    const char* what;
    // Edits a fresh set of the plain card's files in place, before they are zipped.
    std::function<void(Files&)> change;
    // Each part is searched for on its own, so their order in the error is not checked.
    std::vector<std::string> said;  // in the error, after the package's file
};

TEST(AssetPackage, BadPackagesAreRefusedNamingTheFileAndLeaveNothingBehind) {
    // Wraps an edit of the parsed manifest into a change of the file set, parsing and writing back
    // around it. The inner lambda copies edit, because it runs long after this call has returned.
    auto manifestWith = [](std::function<void(json&)> edit) {
        return [edit](Files& f) {
            json m = json::parse(f["manifest.json"]);
            edit(m);
            f["manifest.json"] = m.dump();
        };
    };
    auto objectWith = [](std::function<void(json&)> edit) {
        return [edit](Files& f) {
            json o = json::parse(f["objects/Card.json"]);
            edit(o);
            f["objects/Card.json"] = o.dump();
        };
    };
    // The animated card, then the change.
    auto animatedWith = [](std::function<void(Files&)> edit) {
        // Overwrites the whole set with the animated card, so an edit always finds the animation
        // files and the Animator at component 1.
        return [edit](Files& f) {
            f = animatedCardFiles();
            edit(f);
        };
    };
    const std::vector<BadCase> cases{
        {"no manifest", [](Files& f) { f.erase("manifest.json"); }, {"no manifest.json in the package"}},
        {"manifest not JSON",
         [](Files& f) { f["manifest.json"] = "{\"format\": 1,"; },
         {"manifest.json", "not valid JSON"}},
        {"manifest number out of range",
         [](Files& f) { f["manifest.json"] = R"({"format": 1e999})"; },
         {"manifest.json", "not valid JSON"}},
        {"object number out of range",
         [](Files& f) { f["objects/Card.json"] = R"({"objects": [{"name": "Card", "x": -1e999}]})"; },
         {"objects/Card.json", "not valid JSON"}},
        {"animation number out of range",
         animatedWith([](Files& f) { f["animations/fade.json"] = R"({"clip": 1e999})"; }),
         {"animations/fade.json: not valid JSON"}},
        {"newer format",
         manifestWith([](json& m) { m["format"] = 2; }),
         {"manifest.json: /format", "format 2 is not supported: it is newer than this engine reads (1)"}},
        // The largest number JSON holds is too new, not a small or negative one.
        {"huge format",
         manifestWith([](json& m) { m["format"] = std::numeric_limits<std::uint64_t>::max(); }),
         {"manifest.json: /format", "format 18446744073709551615 is not supported: it is newer"}},
        {"format zero",
         manifestWith([](json& m) { m["format"] = 0; }),
         {"manifest.json: /format", "format 0 is not supported (formats start at 1)"}},
        {"unknown manifest key",
         manifestWith([](json& m) { m["scripts"] = json::array(); }),
         {"/scripts: unknown key"}},
        {"object file missing",
         [](Files& f) { f.erase("objects/Card.json"); },
         {"/objects/Card: no file 'objects/Card.json'"}},
        {"texture file missing",
         [](Files& f) { f.erase("textures/red.png"); },
         {"/resources/textures/red: no file 'textures/red.png'"}},
        {"path outside",
         manifestWith([](json& m) { m["resources"]["textures"]["checker"] = "../checker.png"; }),
         {"/resources/textures/checker", "leads outside the package"}},
        {"missing resource",
         objectWith([](json& o) { o["objects"][0]["children"][0]["components"][1]["sprite"] = "package:nothing"; }),
         {"objects/Card.json: /objects/0/children/0/components/1/sprite", "no resource 'nothing'"}},
        {"unknown component",
         objectWith([](json& o) {
             o["objects"][0]["components"].push_back({{"type", "Wobble"}});
         }),
         {"objects/Card.json", "Wobble"}},
        {"unknown field",
         objectWith([](json& o) { o["objects"][0]["children"][1]["components"][1]["wobble"] = 1; }),
         {"objects/Card.json", "wobble"}},
        {"two top objects",
         objectWith([](json& o) {
             o["objects"].push_back({{"name", "Other"}});
         }),
         {"objects/Card.json", "exactly one top object"}},
        {"prefab",
         objectWith([](json& o) {
             // The card already has three children, so this one gets index 3, the number the
             // expected path ends in.
             o["objects"][0]["children"].push_back({{"prefab", "/etc/x.json"}});
         }),
         {"objects/Card.json: /objects/0/children/3: prefab instances are not allowed"}},
        {"oversized image",
         [](Files& f) { f["textures/red.png"] = solidPng(5000, 1, 1, 2, 3); },
         {"textures/red.png: 5000 x 1 pixels, larger than the 4096"}},
        {"damaged image",
         [](Files& f) { f["textures/red.png"] = f["textures/red.png"].substr(0, 40); },
         {"textures/red.png: not a picture"}},
        {"not a font",
         [](Files& f) { f["fonts/title.ttf"] = "hello, I am text, not a font at all"; },
         {"fonts/title.ttf: not a TrueType"}},
        {"animation file missing",
         manifestWith([](json& m) { m["resources"]["animations"]["spin"] = "spin.json"; }),
         {"/resources/animations/spin: no file 'spin.json'"}},
        {"animation not JSON",
         animatedWith([](Files& f) { f["animations/fade.json"] = "{\"clip\": "; }),
         {"animations/fade.json: not valid JSON"}},
        {"animation of no kind",
         animatedWith([](Files& f) { f["animations/fade.json"] = R"({"sprite": {}})"; }),
         {"animations/fade.json: expected {\"clip\": {...}} or {\"controller\": {...}}"}},
        {"malformed clip",
         animatedWith([](Files& f) {
             // The second key lies at 0.5, before the first at 1, which breaks the rule that times
             // increase.
             f["animations/fade.json"] = R"({"clip": {"name": "Fade", "curves": [{"component": "Image",
                 "field": "color.a", "keys": [{"time": 1, "value": 0}, {"time": 0.5, "value": 1}]}]}})";
         }),
         {"animations/fade.json: /clip: curves[0]", "key times must increase"}},
        {"malformed controller",
         animatedWith([](Files& f) {
             // The controller declares no clips, so the state's "Gone" cannot be resolved.
             f["animations/mover.json"] =
                 R"({"controller": {"layers": [{"states": [{"name": "A", "clip": "Gone"}]}]}})";
         }),
         {"animations/mover.json: /controller: ", "Gone"}},
        {"unknown animation name",
         animatedWith([](Files& f) {
             json o = json::parse(f["objects/Card.json"]);
             o["objects"][0]["components"][1]["controller"] = "package:nothing";
             f["objects/Card.json"] = o.dump();
         }),
         {"objects/Card.json: /objects/0/components/1/controller", "no resource 'nothing'"}},
        {"clip where a controller goes",
         animatedWith([](Files& f) {
             json o = json::parse(f["objects/Card.json"]);
             // The name exists but stands for a clip, so the error is about the kind of resource
             // and not about a missing one.
             o["objects"][0]["components"][1]["controller"] = "package:fade";
             f["objects/Card.json"] = o.dump();
         }),
         {"objects/Card.json", "'package:Card/fade' names no animator controller"}},
        {"object file nested too deep",
         [](Files& f) {
             json o = json::parse(f["objects/Card.json"]);
             // A marker that is replaced in the dumped text: its three characters, quotes
             // included, give way to 200000 opening and as many closing brackets. The brackets
             // balance, so depth is the only thing wrong with the file.
             o["objects"][0]["children"][1]["components"][1]["texture"] = "@";
             std::string text = o.dump();
             text.replace(text.find("\"@\""), 3, std::string(200000, '[') + std::string(200000, ']'));
             f["objects/Card.json"] = text;
         },
         {"objects/Card.json: not valid JSON", "nested deeper than 512 levels"}},
        {"manifest nested too deep",
         [](Files& f) {
             std::string text = f["manifest.json"];
             // The last brace closes the manifest, so the new key goes in just before it and the
             // text stays well formed apart from its depth.
             text.insert(text.rfind('}'), ", \"deep\": " + std::string(5000, '[') + std::string(5000, ']'));
             f["manifest.json"] = text;
         },
         {"manifest.json: not valid JSON", "nested deeper than 512 levels"}},
        {"animation nested too deep",
         animatedWith([](Files& f) {
             // A brace directly inside a brace is not valid JSON at any depth, yet the depth
             // message is expected, so the limit has to be noticed before the grammar error.
             f["animations/fade.json"] =
                 "{\"clip\": {\"name\": " + std::string(100000, '{') + std::string(100000, '}') + "}}";
         }),
         {"animations/fade.json: not valid JSON", "nested deeper than 512 levels"}},
        {"pictures over the package's budget",
         [](Files& f) {
             // Three real 4096 x 4096 pictures (each within the side limit), a few hundred KB
             // zipped, 192 MiB decoded.
             static const std::string big = solidPng(4096, 4096, 9, 8, 7);
             json m = json::parse(f["manifest.json"]);
             // Three pictures of 4096 x 4096 are 50331648 pixels; the other 68 in the expected
             // total are the card's own textures. The limit of 33554432 equals two such pictures,
             // so the sum over the package is what fails, not a single picture.
             for (const char* name : {"big1", "big2", "big3"}) {
                 m["resources"]["textures"][name] = std::string("textures/") + name + ".png";
                 f[std::string("textures/") + name + ".png"] = big;
             }
             f["manifest.json"] = m.dump();
         },
         {"manifest.json: the package's pictures come to 50331716 pixels, more than the 33554432 a package may hold"}},
        {"entry leads outside", [](Files& f) { f["../evil.txt"] = "x"; }, {"not a package", "\"..\" in the path"}},
        {"not a zip",
         [](Files& f) {
             // An empty entry name marks content that the loop below writes as it is, without
             // zipping it.
             f = {{"", "this is not a zip archive, only some text"}};
         },
         {"not a package", "not a zip"}},
    };
    tooltest::ScratchDir dir;
    // One engine and scene serve all cases, so anything a refused package leaves behind shows up
    // in the counts after it.
    PackageScene s;
    const std::size_t objects = s.objectCount();
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        Files files = cardFiles();
        c.change(files);
        const fs::path file = dir.path() / "bad.velto3d";
        if (files.size() == 1 && files.count(""))
            writeBytes(file, files[""]);
        else
            writeZip(file, files);
        auto request = s.load(file);
        const std::string error = request->error();
        EXPECT_EQ(request->package(), nullptr);
        // The error must name the package's file, at its start or further in.
        EXPECT_EQ(error.rfind(file.string(), 0) == 0 || error.find(file.string()) != std::string::npos, true) << error;
        for (auto& part : c.said) EXPECT_NE(error.find(part), std::string::npos) << error;
        EXPECT_TRUE(eng::AssetPackage::allLoaded().empty());
        EXPECT_EQ(s.objectCount(), objects);
    }
    // A good package asked for an object it does not hold.
    writeZip(dir.path() / "Card", cardFiles());
    // Also shows that loading still works in this scene after all the refusals.
    auto good = s.load(dir.path() / "Card");
    auto none = good->package()->loadObject("Nobody");
    EXPECT_NE(none->error().find("no object 'Nobody' in the package (it holds: Card)"), std::string::npos)
        << none->error();
    EXPECT_EQ(s.objectCount(), objects);
    good->package()->unload(false);
}

// A few hundred deterministic damaged copies of a small package (with a clip): each either loads (and its
// object can be taken and dropped) or is refused with an error; nothing crashes or stays.
TEST(AssetPackage, TruncatedAndBitFlippedPackagesNeverCrashOrLeaveAnything) {
    tooltest::ScratchDir dir;
    Files files = cardFiles();
    files.erase("fonts/title.ttf");  // keeps the package small, so every part of it gets hit
    json manifest = cardManifest();
    // The manifest entry has to go along with the font file, and so does the title's font field
    // below; otherwise even the undamaged package would be refused.
    manifest["resources"].erase("fonts");
    manifest["resources"]["animations"]["fade"] = "animations/fade.json";
    files["manifest.json"] = manifest.dump();
    files["animations/fade.json"] = animatedCardFiles()["animations/fade.json"];
    json object = cardObject();
    object["objects"][0]["children"][2]["components"][1].erase("font");
    object["objects"][0]["components"].push_back(
        {{"type", "Animation"}, {"clips", {"package:fade"}}, {"clip", "Fade"}, {"playAutomatically", true}});
    files["objects/Card.json"] = object.dump();
    const fs::path good = dir.path() / "good";
    writeZip(good, files);
    const std::string bytes = readBytes(good);

    PackageScene s;
    const std::size_t objects = s.objectCount();
    int loaded = 0, refused = 0;
    // A fixed seed and unsigned arithmetic that wraps at 32 bits give the same damage on each run,
    // so a failing variant number can be reproduced.
    std::uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int variant = 0; variant < 300; ++variant) {
        std::string damaged = bytes;
        if (variant < 100) {
            // Cuts the file to variant percent of its length: variant 0 is an empty file, variant
            // 99 lacks about the last hundredth, and the full length does not occur.
            damaged.resize(bytes.size() * static_cast<std::size_t>(variant) / 100);
        } else {
            // One to three flips, by the variant number: 100 % 3 is 1, so variant 100 gets two.
            const int flips = 1 + variant % 3;
            // Each round inverts one bit of one byte. The right side of the assignment is
            // evaluated first, so the bit is drawn before the position, and the sequence does not
            // depend on the compiler.
            for (int i = 0; i < flips; ++i) damaged[next() % damaged.size()] ^= static_cast<char>(1u << (next() % 8));
        }
        const fs::path file = dir.path() / ("v" + std::to_string(variant));
        writeBytes(file, damaged);
        auto request = s.load(file);
        if (auto package = request->package()) {
            ++loaded;
            // Whether an object came out is left open, since the damage may have spoiled it. The
            // frame after it runs the scene with whatever was taken before the package is dropped.
            auto taken = package->loadObject("Card", &s.canvas());
            s.engine->runFrame();
            package->unload(false);
        } else {
            ++refused;
            EXPECT_NE(request->error(), "") << "variant " << variant;
        }
        // Asserted inside the loop, so the test stops at the first variant that leaves something
        // behind instead of blaming the ones after it.
        ASSERT_TRUE(eng::AssetPackage::allLoaded().empty()) << "variant " << variant;
        ASSERT_EQ(s.objectCount(), objects) << "variant " << variant;
        fs::remove(file);
    }
    // There are 100 truncated copies, so even if all of them are refused, at least one bit-flipped
    // copy has to be refused too.
    EXPECT_GT(refused, 100);
    EXPECT_GT(loaded, 0) << "some flips land where they change nothing that matters";
}

}  // namespace
