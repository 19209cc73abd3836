#pragma once
// Sharing and rating, the same from every screen that offers them: the app itself (subject
// "Share", the share text, nothing attached), one recorded video (the file and the share text,
// no subject, a frame later so that the tap's frame finishes first), and rating (the
// store-review prompt where one may be shown, else the store link opened with the system).

#include <string>

#include "engine/Routine.h"

class ShareAndRate {
public:
    // The store's web page of an app, followed by the app's identifier (a setting of ours).
    static constexpr const char* kStorePagePrefix = "https://play.google.com/store/apps/details?id=";
    static constexpr const char* kPackageIdentifier = "com.glimmora.videomaker";

    // "Get free Glimmora Video Maker on " + the store page of the app.
    static std::string shareText();
    // "market://details?id=" + the app's identifier.
    static std::string storeLink();

    static void shareApp();
    // Waits for the end of the frame, then shares the file with the share text.
    static eng::Routine shareVideoPath(std::string path);
    static void rateUs();
};
