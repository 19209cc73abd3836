#include "editor/FilterImageSetup.h"

#include "editor/PhotoLooks.h"
#include "editor/PhotoSlots.h"
#include "engine/ui/RawImage.h"

void FilterImageSetup::setFilter() {
    auto* looks = PhotoLooks::instance();
    if (!looks) return;
    looks->setNewFiler(filterImge.get());
    eng::GameObject* row = gameObject()->parent();
    if (!row) return;
    for (const auto& child : row->children())
        if (auto* button = child->getComponent<FilterImageSetup>())
            if (auto* mark = button->selectedMark.get()) mark->setActive(button == this);
}

void FilterImageSetup::onEnable() {
    auto* looks = PhotoLooks::instance();
    auto* source = filterImge.get();
    auto* raw = source ? source->getComponent<eng::RawImage>() : nullptr;
    // The preview's shape is not the photo's: the photo is cut to it, never stretched.
    if (looks && raw && looks->slotCount() > 0) PhotoSlots::showCovering(*raw, looks->slotPhoto(0));
}

void FilterImageSetup::onDisable() {
    // The preview holds the user's photo only while the picker is shown.
    auto* source = filterImge.get();
    if (auto* raw = source ? source->getComponent<eng::RawImage>() : nullptr) raw->texture = nullptr;
}
