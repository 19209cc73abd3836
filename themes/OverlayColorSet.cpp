/*
 * Links the listed animators to the editor's pause event from enable to disable.
 */
#include "themes/OverlayColorSet.h"

#include "themes/EditorEvents.h"

void OverlayColorSet::onEnable() {
    if (animators.empty()) return;
    songPaused_ = EditorEvents::SongPaused.subscribe([this](bool paused) { onSongPaused(paused); });
}

void OverlayColorSet::onDisable() { songPaused_.reset(); }

void OverlayColorSet::onSongPaused(bool paused) {
    for (auto& r : animators) {
        auto* a = r.get();
        if (!a) continue;
        if (paused) {
            a->speed = 0;
        } else {
            // Resuming sets 1 whatever speed the animator had before the pause; null entries were
            // skipped above.
            a->speed = 1;
            a->setEnabled(true);
        }
    }
}
