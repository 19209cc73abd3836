#pragma once
// The app's real scene with the editor's photo panel on screen, rendering headless, driven by
// taps, drags and pinches; the gallery answers from a script. The six photo buttons are made the
// way opening a template makes them, beside a stand-in template object, so that photo picking,
// cropping and the slots can be looked at on their own; the slots are the editor scene's own (its
// photo layer).

#include <memory>
#include <string>
#include <vector>

#include "app/AppHarness.h"
#include "crop/PhotoPick.h"
#include "crop/PhotoTestSupport.h"
#include "crop/SR_RenderCamera.h"
#include "editor/PhotoSelectioButton.h"
#include "engine/Scene.h"
#include "engine/window/InputDriver.h"
#include "engine/window/UiSystem.h"
#include "platform/GalleryPicker.h"

namespace phototest {

namespace fs = std::filesystem;

inline const std::string kButtonRow = "Canvas/VideoEditingScreen/VideoEditing/PhotoSelection/PhotoButtons";
inline const std::string kButtons = kButtonRow + "/Content";
inline const std::string kCrop = "Canvas/CropScreen";
inline const std::string kConfirm = "Canvas/CropScreen/TopBar/ConfirmButton";
inline const std::string kCropBack = "Canvas/CropScreen/TopBar/BackButton";
inline const std::string kPicture = "Canvas/CropScreen/CropFrame/ZoomScroll/ImageToZoom";

class PhotoEditor : public apptest::AppHarness {
public:
    std::unique_ptr<eng::UiSystem> ui;
    fs::path photos = scratch.path() / "photos";

    void open() {
        seedHomeCategory();  // an offline start that builds from the cache, asking nothing
        start(apptest::closedPortUrl());
        eng::UiSystemOptions o;
        o.render = true;
        ui = std::make_unique<eng::UiSystem>(*engine, o);
        scene().find("Canvas/SplashScreen")->setActive(false);
        scene().find("Canvas/VideoEditingScreen")->setActive(true);
        scene().find("Canvas/VideoEditingScreen/VideoEditing/PhotoSelection")->setActive(true);
        FetchServerData& main = *FetchServerData::_instance.get();
        eng::GameObject* content = scene().find(kButtons);
        eng::GameObject* prefab = scene().find(kButtonRow + "/PhotoButtonTemplate");
        for (int i = 0; i < 6; ++i) {
            eng::GameObject* button = scene().instantiate(*prefab, content);
            button->name = std::to_string(i);
            button->setActive(true);
            eng::RectTransform::of(button)->setAnchoredPosition({24.0f + 168.0f * static_cast<float>(i), 0});
            main.photoSelectionSetRaw.push_back(eng::Ref<eng::GameObject>(button));
        }
        // A placed template object, as after an opening (the photos do not need its content).
        eng::GameObject* anchor = main.veltoassetBundleParent.get();
        main.currentAssetBundleObject = eng::Ref<eng::GameObject>(scene().createObject("Template", anchor));
        engine->run(2);
    }

    eng::Scene& scene() { return engine->scene(); }
    FetchServerData& main() { return *FetchServerData::_instance.get(); }
    bool shown(const std::string& path) {
        const eng::GameObject* o = scene().find(path);
        return o && o->activeInHierarchy();
    }
    eng::RawImage& picture() { return *scene().find(kPicture)->getComponent<eng::RawImage>(); }
    std::string button(int i) const { return kButtons + "/" + std::to_string(i); }
    eng::RawImage& buttonPhoto(int i) {
        return *scene().find(button(i))->getComponent<PhotoSelectioButton>()->selectedPhoto.get();
    }
    std::shared_ptr<eng::Texture2D> slotTexture(int i) {
        return main().selectImgsList.at(i).selectedImgs.at(0)->texture;
    }

    // The gallery's next answers.
    void galleryAnswers(std::vector<fs::path> files) {
        platform::GalleryPicker::install(std::make_unique<platform::ScriptedPicker>(std::move(files)));
    }
    fs::path photoFile(const std::string& name, const platform::Image& image) {
        write(photos / name, platform::encodePng(image));
        return photos / name;
    }

    void tap(const std::string& path) {
        eng::InputDriver(scene()).tap(path);
        settle();
    }
    void settle() {
        while (eng::InputDriver::framesQueued() > 0) engine->runFrame();
        engine->runFrame();
    }
    // A tap on a photo button (the row dragged first when the button lies off screen), and the
    // picked picture on the crop screen (or the answer handled).
    void tapButton(int i) {
        const float x = eng::InputDriver::centerOf(*scene().find(button(i))).x;
        if (x < 90 || x > 630) {
            eng::InputDriver(scene()).dragObject(kButtonRow, {x < 90 ? 1000.0f : -1000.0f, 0});
            settle();
            engine->run(90);  // the row settles against its end
        }
        tap(button(i));
    }
    void pickFor(int i) {
        tapButton(i);
        runUntil([] { return !PhotoPick::busy(); });
        engine->run(1);
    }
    // The confirm button, and frames until the crop has been handed over (or refused).
    void confirm() {
        const std::size_t toasts = platform::Toast::history().size();
        tap(kConfirm);
        runUntil([&] { return !shown(kCrop) || platform::Toast::history().size() > toasts; });
        engine->run(1);
    }
    // Picks the file for button i and confirms the crop.
    void addPhoto(int i, const fs::path& file) {
        galleryAnswers({file});
        pickFor(i);
        ASSERT_TRUE(shown(kCrop)) << file;
        confirm();
    }
    std::vector<fs::path> cropFiles() {
        std::vector<fs::path> out;
        if (fs::exists(SR_RenderCamera::cropFolder()))
            for (const auto& e : fs::directory_iterator(SR_RenderCamera::cropFolder())) out.push_back(e.path());
        std::sort(out.begin(), out.end());
        return out;
    }
};

}  // namespace phototest
