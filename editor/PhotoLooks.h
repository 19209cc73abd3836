#pragma once
// The looks of the editor's photo layer, as a part of the main controller: a filter (the shader
// settings and beat reactions of a filter source object, copied onto the photo images' own
// components) and a transition (a clip of the photo layer's animation, stretched over the song).
// Both replace the previous one whole and restart playback from the beginning.

#include <memory>
#include <string>

#include "editor/EditorState.h"
#include "editor/VideoEditor.h"
#include "engine/Texture2D.h"

class FilterCheckScript;

class PhotoLooks {
public:
    // How long a transition clip is authored for: it is played at this ÷ the song's length.
    static constexpr float kTransitionSeconds = 30;

    PhotoLooks(eng::Component& host, EditorState& state, VideoEditor& editor)
        : host_(host), s_(state), editor_(editor) {}
    PhotoLooks(const PhotoLooks&) = delete;
    PhotoLooks& operator=(const PhotoLooks&) = delete;

    // The looks of the registered main controller; null while none is registered or alive.
    static PhotoLooks* instance() { return registeredHost_ ? registered_ : nullptr; }
    void registerInstance() {
        registered_ = this;
        registeredHost_ = eng::Ref<eng::Component>(&host_);
    }

    // Applies the filter whose source is `g`: its UI effect's five shader settings, its shake
    // and scale reactions; what the source lacks is turned off on the photos.
    void setNewFiler(eng::GameObject* g);
    // Applies the transition clip of that name with its mask texture. isReverse is accepted and
    // changes nothing.
    void setImages(bool isReverse, const std::string& trnasitionAnimationName,
                   const std::shared_ptr<eng::Texture2D>& maskTexture);

    // The photo layer's image lists (none without a photo layer).
    FilterCheckScript* photoLayer() const;
    // What the pickers preview with: the photo slots (the picture of a slot's first raw image),
    // the photo layer's transition time and the song's length (0 without a song).
    std::size_t slotCount() const { return s_.selectImgsList.size(); }
    std::shared_ptr<eng::Texture2D> slotPhoto(std::size_t slot) const;
    float transitionTime() { return editor_.GetCurrentAnimationTime(); }
    float songSeconds() const { return s_.videoAudioClip ? s_.videoAudioClip->length() : 0.0f; }

private:
    eng::Component& host_;
    EditorState& s_;
    VideoEditor& editor_;

    static inline PhotoLooks* registered_ = nullptr;
    static inline eng::Ref<eng::Component> registeredHost_;
};
