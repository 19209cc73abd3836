// The transitions of the photo layer, chosen by taps on their buttons in the editor's beat panel:
// each clip (authored for 30 s) spans the 60 s song at half speed, and each brings the first
// photo in through its mask image in its own way, read back as drawn at known moments (the
// photo is the template's green picture, the stage behind it black). A transition button's
// preview runs its clip in step with the photo layer, on the user's photos.

#include <gtest/gtest.h>

#include "editor/EditorTestSupport.h"
#include "editor/FilterCheckScript.h"
#include "editor/TransitionEffect.h"
#include "engine/animation/Animation.h"
#include "engine/render/Renderer.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"

namespace {

using namespace editortest;

const std::string kEditor = "Canvas/VideoEditingScreen";
const std::string kTransitions = kEditor + "/VideoEditing/BeatSelection/TransitionList/";

struct TransitionsTest : EditorTest {
    void startRendering() {
        startWith({{.asset = "looks"}});
        ui.reset();
        eng::UiSystemOptions options;
        options.render = true;
        ui = std::make_unique<eng::UiSystem>(*app.engine, options);
        open("looks");
        tap(kEditor + "/VideoEditing/BottomBtn/BeatTab");
    }
    // Whether the green photo shows at a point of the stage (0..1 from its lower-left corner).
    bool photoAt(float u, float v) {
        app.engine->runFrame();
        uitest::Frame f{ui->renderer()->width(), ui->renderer()->height(), {}};
        ui->renderer()->readPixels(f.px);
        const auto corners = eng::RectTransform::of(find(kEditor + "/TemplateAnchor/Stage"))->worldCorners();
        const auto c = f.at(static_cast<int>(corners[0].x + (corners[2].x - corners[0].x) * u),
                            static_cast<int>(corners[0].y + (corners[2].y - corners[0].y) * v));
        return c[1] > 150 && c[0] < 60 && c[2] < 60;
    }
    // Runs the editor until the music has played that long since its start.
    void playTo(double seconds) {
        while (controller->video_audioSource->time() + 1e-6 < seconds) app.engine->runFrame();
    }
};

TEST_F(TransitionsTest, EachTransitionBringsThePhotoInItsWayOverTheSong) {
    startRendering();
    struct Row {
        const char* button;
        const char* clip;
        double music;  // seconds since the tap restarted playback
        float u, v;    // a point of the stage
        bool photo;    // the photo shows there
    };
    const Row rows[] = {
        // The plain slideshow: the first photo fills the stage from the start.
        {"Slideshow", "None", 0.4, 0.5f, 0.5f, true},
        {"Slideshow", "None", 0.4, 0.04f, 0.5f, true},
        // A disc that grows from the middle over the clip's first second (the song's first two).
        {"Circle", "Circle", 0.4, 0.5f, 0.5f, true},
        {"Circle", "Circle", 0.4, 0.5f, 0.75f, false},
        {"Circle", "Circle", 4.0, 0.5f, 0.75f, true},
        // A band that widens from the middle.
        {"Wipe", "Wipe", 0.4, 0.5f, 0.5f, true},
        {"Wipe", "Wipe", 0.4, 0.3f, 0.5f, false},
        {"Wipe", "Wipe", 4.0, 0.3f, 0.5f, true},
        // In from the right.
        {"Slide", "Slide", 0.4, 0.9f, 0.5f, true},
        {"Slide", "Slide", 0.4, 0.5f, 0.5f, false},
        {"Slide", "Slide", 4.0, 0.5f, 0.5f, true},
        // Growing from a third of its size.
        {"Zoom", "Zoom", 0.4, 0.5f, 0.5f, true},
        {"Zoom", "Zoom", 0.4, 0.1f, 0.5f, false},
        {"Zoom", "Zoom", 4.0, 0.1f, 0.5f, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.button) + " at " + std::to_string(row.music) + " s");
        tap(kTransitions + row.button);
        EXPECT_EQ(controller->currentTransitionName, row.clip);
        EXPECT_LT(controller->GetCurrentAnimationTime(), 0.1f) << "restarted from its start";
        playTo(row.music);
        EXPECT_NEAR(controller->GetCurrentAnimationTime(), controller->video_audioSource->time() / 2, 0.05);
        EXPECT_EQ(photoAt(row.u, row.v), row.photo) << "at (" << row.u << ", " << row.v << ")";
    }
}

TEST_F(TransitionsTest, ButtonPreviewsRunInStepWithThePhotoLayer) {
    startRendering();
    tap(kTransitions + std::string("Circle"));
    playTo(3);
    // Shown again, each button's preview takes up the photo layer's time at the song's pace.
    tap(kEditor + "/VideoEditing/BottomBtn/PhotoTab");
    tap(kEditor + "/VideoEditing/BottomBtn/BeatTab");
    const float now = controller->GetCurrentAnimationTime();
    auto* first = controller->selectImgsList.at(0).selectedImgs.at(0).get();
    for (const char* name : {"Slideshow", "Circle", "Wipe", "Slide", "Zoom"}) {
        SCOPED_TRACE(name);
        auto* preview = find(kTransitions + name + "/Frame/Preview");
        ASSERT_NE(preview, nullptr);
        auto* effect = find(kTransitions + name)->getComponent<TransitionEffect>();
        auto* state = preview->getComponent<eng::Animation>()->state(effect->trnasitionAnimationName);
        ASSERT_NE(state, nullptr);
        EXPECT_TRUE(state->playing());
        EXPECT_NEAR(state->time, now, 0.05);
        EXPECT_FLOAT_EQ(state->speed, 0.5f);
        for (auto& photo : preview->getComponent<FilterCheckScript>()->obj)
            EXPECT_EQ(photo->getComponent<eng::RawImage>()->texture, first->texture) << "the user's first photo";
    }
    EXPECT_EQ(find(kTransitions + std::string("Circle/Label"))->getComponent<eng::Text>()->color.g,
              find(kTransitions + std::string("Circle"))->getComponent<TransitionEffect>()->selectColor.g)
        << "the chosen one's name in the accent colour";
}

}  // namespace
