#pragma once
// The song request form: the requester's name and e-mail address and the song, singer and movie
// names, sent to the content server as one GET of "api.php?song_request&..." with every value
// percent-encoded.
//
// The send button checks the fields in a fixed order, each failure a short toast that ends the
// click (song name, name, e-mail present, e-mail well formed); singer and movie may be empty.
// A valid form hides the form card, shows the thank-you card, empties the fields and raises
// `requested` with the address: the main controller sends it on its own object, so the request
// lives on when the popup closes, and its outcome comes later as a toast. Showing the popup again
// shows the form card, not the thank-you card of the last send.

#include <chrono>
#include <string>

#include "engine/Event.h"
#include "engine/Reflection.h"
#include "engine/Routine.h"
#include "engine/ui/InputField.h"

class SongRequest : public eng::Component {
    GLIMMORA_COMPONENT(SongRequest)
public:
    eng::Ref<eng::InputField> userName, userEmailName, userSongName, userSingerName, userMovieName;
    eng::Ref<eng::GameObject> popup;        // the form card
    eng::Ref<eng::GameObject> ThanksPopup;  // the thank-you card

    // Raised with the address of each valid request.
    static inline eng::Event<const std::string&> requested;

    void submitBtnClick();
    static bool IsValidEmail(const std::string& email);

    // The request's address on `base`, the keys in their fixed order, `date` as the first value.
    static std::string requestAddress(const std::string& base, const std::string& date, const std::string& email,
                                      const std::string& song, const std::string& singer, const std::string& movie);
    // "dd MMMM,yyyy" of the UTC date at `when`, the month's full name in the device's language
    // ("05 May,2024").
    static std::string requestDate(std::chrono::system_clock::time_point when);
    // A value as a URL query value: UTF-8 bytes, all but letters, digits and "-._~" as %XX.
    static std::string percentEncode(const std::string& value);
    // Sends the request and tells its outcome in a short toast; the answer's body is not read.
    static eng::Routine request(std::string requestURL);

    void onEnable() override;

    static void reflect(eng::TypeBuilder<SongRequest>& t) {
        t.field("userName", &SongRequest::userName)
            .field("userEmailName", &SongRequest::userEmailName)
            .field("userSongName", &SongRequest::userSongName)
            .field("userSingerName", &SongRequest::userSingerName)
            .field("userMovieName", &SongRequest::userMovieName)
            .field("popup", &SongRequest::popup)
            .field("ThanksPopup", &SongRequest::ThanksPopup)
            .method("submitBtnClick", &SongRequest::submitBtnClick);
    }
};
