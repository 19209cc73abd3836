#pragma once
// The music library: fetches and caches the two music catalogs (categories, plain JSON; tracks,
// enciphered), builds a category button and a track list per category from the cached copies,
// searches the track titles, and plays the previews on its one preview source. Built once per
// run, after the catalog synchronisation; reused every time the music sheet opens.
//
// Every category of the catalog gets its button, and each list holds the tracks of its own
// category in catalog order. The button named "Love" starts switched on; without one, the app's
// category; without that, the first. A category's list is shown exactly while its button is on.
//
// The trimmer cuts a window of whatever the preview source holds: a track's preview, or, when no
// preview was played, a copy of the editor's music. The cut is kept with the track it came from,
// so that "use" of that track (or the trimmer's own "use") hands the window to the editor.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Event.h"
#include "engine/Reflection.h"
#include "engine/Subscription.h"
#include "engine/media/AudioSource.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Toggle.h"

class AudioContent_ScrollData;

class AudioManager : public eng::Component {
    GLIMMORA_COMPONENT(AudioManager)
public:
    static inline eng::Ref<AudioManager> _instance;

    eng::Ref<eng::ToggleGroup> toggleGroup;
    eng::Ref<eng::GameObject> catButton, catScrollParent, catScrollPrefab, searchCateHomeContent, searchCatScrollParent,
        searchIcon, GridWithNameElements2;
    eng::Ref<eng::InputField> searchExistingVideoNameInput;
    eng::Ref<eng::AudioSource> _audSourceFromList;
    // The editor's music source: what the trimmer cuts when no preview was played.
    eng::Ref<eng::AudioSource> editorMusic;
    std::vector<eng::Ref<eng::GameObject>> homeContentScrollingObject;
    // Every listed track, index-aligned: title and package file name, in catalog order.
    std::vector<std::string> homeContent_videoName, homeContent_videodataZip;
    // The search results: the results list's own data.
    eng::Ref<AudioContent_ScrollData> searchResults;
    // Shown in place of the results while a search finds no track.
    eng::Ref<eng::GameObject> noResults;

    void downLoadAudioJSON();
    int downLoadAudioJSONCalls() const { return downLoadAudioJSONCalls_; }
    // The lists hold every track of the content catalog (or the catalogs were read and hold none).
    bool isBuilt() const { return built_; }
    // The build has ended either way: built, or the catalogs could be neither fetched nor read
    // from the cache. Only then does an empty library mean that there are no tracks.
    bool isSettled() const { return settled_; }
    eng::Routine GetWebLinkText(std::string URL);
    eng::Routine GetContentWebLinkText(std::string URL);
    void setData();
    void searchVideoSong();
    void resetInputSearch();
    void onInputFieldSelectForSearch(bool isSelect);

    // Previews: one at a time on the preview source. A new one replaces the clip (the old one is
    // destroyed); stopping destroys it too.
    void playPreview(std::shared_ptr<eng::AudioClip> clip, const std::string& zip);
    void stopPreview();
    bool isPreviewing(const std::string& zip) const;
    // Raised when a preview starts: whatever else plays music (the editor) stops.
    static inline eng::Event<> previewStarted;
    // A track chosen for the open editor: its lyrics file and its MP3, both checked.
    void useTrack(const std::string& lyricsPath, const std::string& audioPath,
                  std::shared_ptr<eng::AudioClip> window = nullptr, float windowStart = 0);
    // The clip is the trimmed window (nullptr: the whole MP3 at audioPath) and windowStart where
    // the window begins in the track, for the lyrics. An empty lyrics path keeps the editor's.
    static inline eng::Event<std::string, std::string, std::shared_ptr<eng::AudioClip>, float> trackChosen;

    // A window cut by the trimmer from the clip the preview source holds; `zip` is the track's
    // package ("" when it is the editor's music).
    struct Cut {
        std::shared_ptr<eng::AudioClip> clip;
        std::string zip;
        float from = 0, to = 0;
    };
    // Puts a copy of the editor's music on the preview source when it holds nothing, for the
    // trimmer; false when there is nothing to trim.
    bool offerEditorMusicForTrim();
    void clipCut(std::shared_ptr<eng::AudioClip> clip, float from, float to);
    const std::optional<Cut>& cut() const { return cut_; }
    // The cut of that track (or of the editor's music, for ""), taken off the preview source.
    std::optional<Cut> takeCut(const std::string& zip);
    // The trimmer's "use": the cut goes to the editor, with its track's lyrics.
    void useCut();
    // The package name of the library track the open editor plays; empty while it plays its
    // template's own music. The track rows mark it.
    const std::string& trackInUse() const { return trackInUse_; }
    void setTrackInUse(std::string zip) { trackInUse_ = std::move(zip); }

    // The connectivity test; leaves ConnectivityTest::isInternetAvailable as it is.
    eng::Routine checkInternetConnection(std::function<void(bool)> action);

    void awake() override;
    void update() override;
    static void reflect(eng::TypeBuilder<AudioManager>& t);

private:
    std::vector<AudioContent_ScrollData*> buildCategories(const std::string& categoryFile);
    void listTracks(const std::vector<AudioContent_ScrollData*>& lists, const std::vector<std::string>& names);
    int downLoadAudioJSONCalls_ = 0;
    bool built_ = false, settled_ = false, setDataRan_ = false;
    // The track whose clip the preview source holds (kept after it stopped, for the trimmer).
    std::string previewZip_;
    std::string trackInUse_;
    std::optional<Cut> cut_;
    eng::Subscription searchTextChanged_;
};
