#pragma once
// The app's own picker, for a desktop without a file chooser: while the in-app picker has a pick
// waiting, the screen lists the images of the pictures folder (PNG and JPEG, by name, at most
// kMaxItems) as rows of a thumbnail and the file name; a tap on a row answers the pick with that
// file, the close button cancels it. It sits on an object that stays active and shows `screen`.

#include <filesystem>
#include <memory>
#include <vector>

#include "engine/Reflection.h"
#include "engine/Routine.h"
#include "platform/GalleryPicker.h"

class GalleryScreen : public eng::Component {
    GLIMMORA_COMPONENT(GalleryScreen)
public:
    static constexpr std::size_t kMaxItems = 60;

    eng::Ref<eng::GameObject> screen;        // the panel
    eng::Ref<eng::GameObject> content;       // the rows' parent
    eng::Ref<eng::GameObject> rowTemplate;   // a button with a raw image "Thumb" and a text "Name"
    eng::Ref<eng::GameObject> emptyMessage;  // shown when the folder holds no image

    // The images a pick offers, sorted by name.
    static std::vector<std::filesystem::path> imagesIn(const std::filesystem::path& folder);

    void update() override;
    void cancelPick();

    static void reflect(eng::TypeBuilder<GalleryScreen>& t) {
        t.field("screen", &GalleryScreen::screen)
            .field("content", &GalleryScreen::content)
            .field("rowTemplate", &GalleryScreen::rowTemplate)
            .field("emptyMessage", &GalleryScreen::emptyMessage)
            .method("cancelPick", &GalleryScreen::cancelPick);
    }

private:
    void open(std::shared_ptr<platform::PickTicket> ticket);
    void close(std::optional<std::filesystem::path> answer);
    eng::Routine loadThumbnail(eng::Ref<eng::GameObject> row, std::filesystem::path file);
    std::shared_ptr<platform::PickTicket> ticket_;
    std::vector<eng::Subscription> rowClicks_;
};
