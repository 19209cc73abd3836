#pragma once
// What the editor works on: the editor scene's references (set in the scene on the main
// controller, which inherits these fields) and the state of the open template. The editor's
// parts (opening and playback, the photo slots) share one EditorState, so each reads the same
// photo buttons, slots and template object.

#include <memory>
#include <string>
#include <vector>

#include "beats/AudioSyncColor.h"
#include "editor/VeltoAssetbundleData.h"
#include "engine/GameObject.h"
#include "engine/animation/Animation.h"
#include "engine/animation/Animator.h"
#include "engine/media/AudioClip.h"
#include "engine/media/AudioSource.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RawImage.h"
#include "themes/LyricalSync.h"

struct EditorState {
    // The editor scene.
    eng::Ref<eng::GameObject> veltoassetBundleParent;  // the template anchor: no child, or the template object
    eng::Ref<eng::Animation> mainAnimator;             // the photo layer's transitions
    eng::Ref<eng::AudioSource> video_audioSource;      // plays the open template's music
    eng::Ref<AudioSyncColor> overlayBg;                // the background that flashes on the beat
    eng::Ref<eng::GameObject> playBtn;                 // shown while playback is stopped
    eng::Ref<eng::GameObject> photoSelectionButtonPrefab, photoSelectionButtonParent;
    eng::Ref<eng::InputField> inputName;  // the name popup's field
    // The photo slots: each a group of raw images that show one photo.
    std::vector<selectedImages> selectImgsList;

    // The open template.
    std::string fetchDataStringPath;  // its folder, ending in "/"
    std::string lyrics_path;          // the lyrics file's full path
    float lyricsStart = 0;            // where the music (a trimmed window) starts in lyrics_path's timing
    std::string audio_path;           // the music's file name in the folder
    std::string velto_asset_path;     // the asset package's name, also the name of its object
    std::string total_no_photos;      // the number of photo buttons, "6"
    std::vector<eng::Ref<eng::GameObject>> photoSelectionSetRaw;  // the photo buttons, "0" to "5"
    std::shared_ptr<eng::AudioClip> videoAudioClip;               // the music once loaded
    eng::Ref<eng::GameObject> currentAssetBundleObject;           // the template object
    eng::Ref<LyricalSync> _lyrics;
    eng::Ref<eng::Animator> videoAnimator;
    std::string m_ClipName;  // the template clip, played from its start on every playback start
    // The photo layer's transition that playback restarts: empty until a template was closed,
    // then "None" until one is chosen.
    std::string currentTransitionName;
    bool isDone1 = false;  // the lyric component reported that its lyrics are loaded
    std::string clip;      // the last photo-layer state found playing

    // The picked photos, in button order (each the photo image of a photo button), the position
    // the photo being picked takes, and the button being filled.
    std::vector<eng::Ref<eng::RawImage>> seletecPhotoImage;
    int currentPhotoSelectIndex = 0;
    eng::Ref<eng::GameObject> currentButtonTexture;
};
