/*
 * Builds the share text and the store link from the header's constants and hands them to the
 * platform's share sheet, review prompt or link opener.
 */
#include "chrome/ShareAndRate.h"

#include "platform/ShareSheet.h"
#include "platform/SystemLinks.h"

// The page prefix already ends in "id=", so the identifier follows it directly.
std::string ShareAndRate::shareText() {
    return std::string("Get free Glimmora Video Maker on ") + kStorePagePrefix + kPackageIdentifier;
}

std::string ShareAndRate::storeLink() { return std::string("market://details?id=") + kPackageIdentifier; }

void ShareAndRate::shareApp() { platform::ShareSheet::show({"Share", shareText(), "", ""}); }

eng::Routine ShareAndRate::shareVideoPath(std::string path) {
    co_await eng::EndOfFrame{};
    platform::ShareSheet::show({"", shareText(), path, ""});
}

void ShareAndRate::rateUs() {
    if (platform::SystemLinks::reviewPromptAvailable())
        platform::SystemLinks::showReviewPrompt();
    else
        platform::SystemLinks::openUrl(storeLink());
}
