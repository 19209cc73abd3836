/*
 * Checks the song request form, turns its fields into a GET address and sends it. A click reads
 * the fields and either shows the first problem found or builds the address and raises it through
 * the static event. The request routine then does the sending apart from the form and reports the
 * outcome. The small helpers accept unset references, reading them as empty text or doing nothing.
 */
#include "chrome/SongRequest.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <iomanip>
#include <locale>
#include <regex>
#include <sstream>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "content/Const.h"
#include "engine/WebRequest.h"
#include "platform/LogText.h"
#include "platform/Toast.h"

namespace {

std::string textOf(const eng::Ref<eng::InputField>& field) {
    const eng::InputField* f = field.get();
    return f ? f->text : std::string();
}

// An empty string counts as blank too, since all_of holds over no characters. The unsigned char
// matters because isspace is undefined for negative values, which UTF-8 bytes can give as plain
// char.
bool blank(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

void clear(const eng::Ref<eng::InputField>& field) {
    if (eng::InputField* f = field.get()) f->setText("");
}

void setShown(const eng::Ref<eng::GameObject>& object, bool shown) {
    if (eng::GameObject* o = object.get()) o->setActive(shown);
}

// The user's locale for dates (LC_ALL, LC_TIME, LANG), or the classic one when it is not installed.
std::locale deviceTimeLocale() {
    // Only the time category is taken from the environment. std::locale("") throws when the locale
    // named there is not installed, and the classic locale then gives English month names.
    try {
        return std::locale(std::locale::classic(), std::locale(""), std::locale::time);
    } catch (const std::exception&) {
        return std::locale::classic();
    }
}

}  // namespace

bool SongRequest::IsValidEmail(const std::string& email) {
    static const std::regex pattern(
        R"(^[-!#$%&'*+/0-9=?A-Z^_a-z{|}~](\.?[-!#$%&'*+/0-9=?A-Z^_a-z{|}~])*@[a-zA-Z](-?[a-zA-Z0-9])*(\.[a-zA-Z](-?[a-zA-Z0-9])*)+$)");
    return std::regex_match(email, pattern);
}

// Works byte by byte, so a character of several UTF-8 bytes becomes several escapes: "A&B é" gives
// "A%26B%20%C3%A9".
std::string SongRequest::percentEncode(const std::string& value) {
    std::string out;
    for (const unsigned char c : value) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~')
            out += static_cast<char>(c);
        else
            out += fmt::format("%{:02X}", c);
    }
    return out;
}

// The base is joined without a separator, so it must bring its own trailing slash. Only the values
// are encoded, which leaves the "&" and "=" between them as separators.
std::string SongRequest::requestAddress(const std::string& base, const std::string& date, const std::string& email,
                                        const std::string& song, const std::string& singer, const std::string& movie) {
    return base + "api.php?song_request&request_name=" + percentEncode(date) +
           "&request_email=" + percentEncode(email) + "&request_song_name=" + percentEncode(song) +
           "&request_singer_name=" + percentEncode(singer) + "&request_movie_name=" + percentEncode(movie) +
           "&request_plateform=" + percentEncode("Android");
}

std::string SongRequest::requestDate(std::chrono::system_clock::time_point when) {
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    // gmtime_r fills the local struct, where gmtime would use a buffer shared by the whole
    // process.
    gmtime_r(&t, &utc);
    std::ostringstream out;
    // put_time takes the month name for %B from the stream's locale, so this has to come before
    // the output.
    out.imbue(deviceTimeLocale());
    out << std::put_time(&utc, "%d %B,%Y");
    return out.str();
}

void SongRequest::onEnable() {
    setShown(popup, true);
    setShown(ThanksPopup, false);
}

void SongRequest::submitBtnClick() {
    const std::string name = textOf(userName), email = textOf(userEmailName), song = textOf(userSongName);
    // The first case that holds wins, so a wholly empty form gets a single toast, about the song
    // name.
    const char* problem = blank(song)            ? "Please Enter your favourite song name."
                          : blank(name)          ? "Please Enter your name."
                          : blank(email)         ? "Please Enter your Email ID."
                          : !IsValidEmail(email) ? "Please Enter your Valid Email ID."
                                                 : nullptr;
    if (problem) {
        platform::Toast::show(problem);
        return;
    }
    // Built before the fields are cleared below, because the singer and movie names are read only
    // here.
    const std::string address = requestAddress(Const::serverUrl, requestDate(std::chrono::system_clock::now()), email,
                                               song, textOf(userSingerName), textOf(userMovieName));
    setShown(popup, false);
    setShown(ThanksPopup, true);
    for (const auto* field : {&userName, &userEmailName, &userSongName, &userSingerName, &userMovieName}) clear(*field);
    if (requested.subscriberCount() == 0) {
        spdlog::warn("song request not sent: no controller to send it");
        return;
    }
    requested.raise(address);
}

// Takes the address by value, because the routine can outlive the string that the event passes by
// reference.
eng::Routine SongRequest::request(std::string requestURL) {
    auto sent = eng::sendWebRequest(platform::HttpRequest::get(requestURL));
    // The guard lives in the routine's frame, so stopping the routine during the wait also ends
    // the unfinished request.
    eng::AbortUnlessDone abortIfStopped(sent);
    co_await sent;
    if (sent->failed()) {
        // With no error text the status is logged instead, for example "HTTP 404".
        spdlog::warn("song request failed: {}", sent->error().empty() ? fmt::format("HTTP {}", sent->status())
                                                                      : platform::printable(sent->error()));
        platform::Toast::show("Sorry, Something went wrong.");
    } else {
        spdlog::info("song request sent (HTTP {})", sent->status());
        platform::Toast::show("Thanks for Requesting us.");
    }
}
