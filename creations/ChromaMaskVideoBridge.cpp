/*
 * Gives the mask the player's current frame texture. Player events and a check in each late update
 * both lead to handOver, which passes a texture on only when it differs from the last one.
 */
#include "creations/ChromaMaskVideoBridge.h"

#include <spdlog/spdlog.h>

bool ChromaMaskVideoBridge::partsPresent(const char* when) const {
    if (!videoPlayer) {
        spdlog::error("chroma mask bridge on {} ({}): no video player", gameObject()->path(), when);
        return false;
    }
    if (!mask) {
        spdlog::error("chroma mask bridge on {} ({}): no chroma-key mask", gameObject()->path(), when);
        return false;
    }
    return true;
}

void ChromaMaskVideoBridge::onEnable() {
    // Without both parts there is no subscription, and lateUpdate then does nothing either; parts
    // set later take effect at the next enable.
    if (!partsPresent("enabled")) return;
    eng::Ref<ChromaMaskVideoBridge> self(this);
    playerEvents_ =
        videoPlayer->addEventListener([self](eng::MediaPlayer&, platform::VideoEvent kind, platform::VideoError) {
            ChromaMaskVideoBridge* me = self.get();
            if (me && (kind == platform::VideoEvent::ReadyToPlay || kind == platform::VideoEvent::FirstFrameReady))
                me->handOver();
        });
}

void ChromaMaskVideoBridge::onDisable() { playerEvents_.reset(); }

void ChromaMaskVideoBridge::lateUpdate() {
    // A new picture size brings a new texture; the events do not announce it.
    if (!playerEvents_) return;
    if (eng::MediaPlayer* player = videoPlayer.get(); player && player->texture() && player->texture() != lastTexture_)
        handOver();
}

void ChromaMaskVideoBridge::handOver() {
    if (!partsPresent("frame")) return;
    const std::shared_ptr<eng::Texture2D>& texture = videoPlayer->texture();
    if (!texture || texture == lastTexture_) return;
    // Holding the texture also keeps its address from being reused, so comparing pointers reliably
    // tells a new one.
    lastTexture_ = texture;
    mask->setSourceTexture(texture);
}
