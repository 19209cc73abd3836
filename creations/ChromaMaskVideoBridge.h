#pragma once
// Hands a playing video's frames to a chroma-key mask: the mask keys its colour out of the video,
// so a template can lay a filmed effect over its own picture.
//
// While enabled it listens to the player; when the player is ready (and when its first frame is
// ready: the player's frame texture exists only from then) and whenever the player's frame
// texture is a different one than last handed over (a new size), the mask gets it as its source.
// The texture's pixels change in place with every frame, so the mask shows the video playing.
// Without a player or a mask it logs an error naming what is missing and the mask keeps its
// previous source.

#include <memory>

#include "engine/media/MediaPlayer.h"
#include "engine/Reflection.h"
#include "engine/ui/ChromaKeyMask.h"

class ChromaMaskVideoBridge : public eng::Component {
    GLIMMORA_COMPONENT(ChromaMaskVideoBridge)
public:
    eng::Ref<eng::ChromaKeyMask> mask;
    eng::Ref<eng::MediaPlayer> videoPlayer;

    const std::shared_ptr<eng::Texture2D>& handedOver() const { return lastTexture_; }

    void onEnable() override;
    void onDisable() override;
    void lateUpdate() override;

    static void reflect(eng::TypeBuilder<ChromaMaskVideoBridge>& t) {
        t.field("mask", &ChromaMaskVideoBridge::mask).field("videoPlayer", &ChromaMaskVideoBridge::videoPlayer);
    }

private:
    bool partsPresent(const char* when) const;
    void handOver();

    std::shared_ptr<eng::Texture2D> lastTexture_;
    eng::Subscription playerEvents_;
};
