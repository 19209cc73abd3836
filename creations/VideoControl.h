#pragma once
// An inline video card: it plays a moment to bring its first frame up, then rests on it until a
// tap on its button plays it; later taps pause and play; after the end a tap plays it again from
// the start. The player is the card's third child's, the button its fourth child's.

#include "engine/media/MediaPlayer.h"
#include "engine/Reflection.h"
#include "engine/ui/Button.h"

class VideoControl : public eng::Component {
    GLIMMORA_COMPONENT(VideoControl)
public:
    eng::Ref<eng::MediaPlayer> mediaPlayer;
    eng::Ref<eng::Button> button;
    bool IsFinish = false;
    bool first = true;

    void onButtonClick();

    void awake() override;
    void start() override;
    void update() override;

    static void reflect(eng::TypeBuilder<VideoControl>& t) {
        t.field("IsFinish", &VideoControl::IsFinish).method("onButtonClick", &VideoControl::onButtonClick);
    }

private:
    eng::Subscription playerEvents_, clicks_;
};
