#pragma once
// The editor's opening, playback, name text and closing, as a part of the main controller: it
// opens an installed template (manifest, photo buttons, placeholder thumbnail, music, asset
// package, the template object under the template anchor timed to the music), starts and stops
// playback, applies the name typed in the name popup and closes the editor again, releasing
// everything the open template held.
//
// Opening runs as two routines on the host, the music loader and the template loader, which meet
// only through EditorState::videoAudioClip. An opening that cannot finish (music or package that
// does not load, an object the package does not hold) ends the wait, returns to the home screen
// and says so in a toast; nothing of it stays behind.
//
// Lower folders reach the registered controller's editor through instance() (the name label of
// a template asks it to open the name popup).

#include <memory>
#include <string>

#include "editor/EditorState.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Texture2D.h"
#include "engine/animation/AnimationClip.h"

class ThumbnailCache;

namespace eng {
class AssetPackage;
}

// The main controller's screens that the editor shows and hides.
struct EditorScreens {
    eng::Ref<eng::GameObject>& mainScreen;
    eng::Ref<eng::GameObject>& loadingScreen;
    eng::Ref<eng::GameObject>& videoEditingScreen;
    eng::Ref<eng::GameObject>& bottomBtn;
    eng::Ref<eng::GameObject>& photoSelection;
    eng::Ref<eng::GameObject>& beatSelection;
    eng::Ref<eng::GameObject>& magicSelection;
    eng::Ref<eng::GameObject>& lyricsSelection;
    eng::Ref<eng::GameObject>& TextEditPopup;
};

class VideoEditor {
public:
    // The toast of an opening that could not finish.
    static constexpr const char* kOpenFailed = "Something Went Wrong. Please Try Again...";
    // The toast of the name control on a template without a name label.
    static constexpr const char* kNoNameLabel = "This theme not supported to Your Name.";
    // The stored name, and its value while no name was given.
    static constexpr const char* kNameKey = "EnterName";
    static constexpr const char* kNoName = "Name";

    // Routines run on host; songPaused is raised with true when playback stops, false when it
    // starts.
    VideoEditor(eng::Component& host, EditorState& state, EditorScreens screens, ThumbnailCache& thumbnails,
                eng::Event<bool>& songPaused);
    VideoEditor(const VideoEditor&) = delete;
    VideoEditor& operator=(const VideoEditor&) = delete;

    // The editor of the registered main controller; null while none is registered or alive.
    static VideoEditor* instance() { return registeredHost_ ? registered_ : nullptr; }
    void registerInstance();

    // Opens an installed template: its folder (ending in "/"), its thumbnail's name, its asset
    // package's name; the checksum is accepted and not used. A folder without a manifest is left
    // alone; a manifest that cannot be read, or that names files outside the folder, opens nothing
    // and says so.
    void setVideoData(std::string directoryVideoData, std::string thubnail_Name, std::string velto_theme_path,
                      std::string velto_theme_path_crc);
    // With a template placed, starts playback; otherwise starts the music and template loaders.
    void onDoneCropActivity();
    eng::Routine loadMusic();
    eng::Routine loadTemplate();

    // The overlay background takes the beat colours of a template object's OverlayColorSet (one
    // with no beat colours turns it clear and still); without that component it stays as it was.
    void takeOverlayColors(eng::GameObject* object);
    // Starts everything from the beginning: lyrics, vector animations, transition, music, the
    // template clip.
    void playMusicPlayer();
    void stopAllVideoActivity();
    void BUTTON_PlayPause(bool isCheck);
    // The time of the photo layer's playing transition (the last one found playing), 0 without one.
    float GetCurrentAnimationTime();
    // The clip of the animator's current state on layer 0; empty without one.
    static std::shared_ptr<const eng::AnimationClip> getAnimatorClipInfo(const eng::Animator* n_Animator);

    // The name popup: opened for a template with a name label, and the typed name applied.
    void EditText();
    void addName();

    // Closes the editor: every photo, photo button, slot texture, the music clip and the template
    // object released; the home screen shown. Tolerates every missing piece (runs twice, or on a
    // template still loading).
    void backBtnClickToEditScreen();

    // The placeholder photo: the texture on every image of the first six photo slots.
    void setPlaceholder(const std::shared_ptr<eng::Texture2D>& texture);

    // The open template's lyrics block; null without one.
    LyricalSync* currentLyrics() const { return s_._lyrics.get(); }

    // Whether an opening is under way (loaders running).
    bool isOpening() const;

private:
    void releaseOpening();
    // Ends an opening that cannot finish: back to the home screen with a toast.
    eng::Routine failOpening(std::string why);
    void showEditorScreen();
    eng::GameObject* templateObject();

    eng::Component& host_;
    EditorState& s_;
    EditorScreens screens_;
    ThumbnailCache& thumbnails_;
    eng::Event<bool>& songPaused_;

    eng::RoutineHandle musicLoader_, templateLoader_;
    bool musicFailed_ = false;                    // the music loader ended without a clip
    bool lyricsAnswered_ = false;                 // this opening's lyric component has answered
    std::shared_ptr<eng::AssetPackage> package_;  // held while the template loader takes its object

    static inline VideoEditor* registered_ = nullptr;
    static inline eng::Ref<eng::Component> registeredHost_;
};
