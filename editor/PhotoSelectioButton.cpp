/*
 * Turns a tap on a photo button into a call on the registered PhotoSlots, passing the number
 * parsed from the object's name.
 */
#include "editor/PhotoSelectioButton.h"

#include <charconv>

#include <spdlog/spdlog.h>

#include "editor/PhotoSlots.h"

int PhotoSelectioButton::index() const {
    const std::string& name = gameObject()->name;
    int value = 0;
    const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), value);
    // from_chars stops at the first character that is no digit, so the check on end makes "3a"
    // give 0, not 3.
    return ec == std::errc() && end == name.data() + name.size() && !name.empty() ? value : 0;
}

void PhotoSelectioButton::photoSelectFromGallery() {
    if (PhotoSlots* slots = PhotoSlots::instance())
        slots->PickImage(index());
    else
        spdlog::warn("photo button {}: no editor to pick for", gameObject()->name);
}

void PhotoSelectioButton::deleteSelectedPhotoBtn() {
    if (PhotoSlots* slots = PhotoSlots::instance()) slots->deleteSelectedPhoto(index());
}
