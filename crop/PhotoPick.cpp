/*
 * Runs a photo pick as a routine: ask the current picker for a ticket, wait until it is answered,
 * decode on a background task, then report through done. A flag in the engine context's state
 * blocks overlapping picks. The two covering functions are plain geometry and do not touch that
 * state.
 */
#include "crop/PhotoPick.h"

#include <spdlog/spdlog.h>

#include "engine/BackgroundTask.h"
#include "engine/EngineContext.h"
#include "platform/GalleryPicker.h"
#include "platform/LogText.h"
#include "platform/PhotoFile.h"
#include "platform/Toast.h"

namespace {
struct PickState {
    bool open = false;
};
PickState& state() { return eng::EngineContext::currentState<PickState>(); }

// Marks the pick open for as long as the routine runs (also when it is ended early).
struct OpenPick {
    // The flag is tied to this object's life, so destroying the routine while it is suspended
    // clears it as well.
    OpenPick() { state().open = true; }
    ~OpenPick() { state().open = false; }
    OpenPick(const OpenPick&) = delete;
    OpenPick& operator=(const OpenPick&) = delete;
};
}  // namespace

bool PhotoPick::busy() { return state().open; }

eng::Routine PhotoPick::pick(Done done) {
    // This check must come before OpenPick is built: an ignored pick that built one would clear
    // the running pick's flag on its way out.
    if (busy()) {
        spdlog::info("gallery already open: the tap is ignored");
        co_return;
    }
    OpenPick open;
    std::shared_ptr<platform::PickTicket> ticket;
    try {
        ticket = platform::GalleryPicker::current().pickImage(kTitle, kMimeType);
    } catch (const std::exception& e) {
        spdlog::warn("gallery picker failed: {}", e.what());
    }
    if (!ticket) co_return;
    // The lambda shares ownership of the ticket, so the condition can be tested in later frames.
    co_await eng::WaitUntil{[ticket] { return ticket->answered(); }};
    const auto file = ticket->picked();
    if (!file) {
        done(Outcome::Cancelled, nullptr);
        co_return;
    }
    auto decode = eng::BackgroundTask<std::shared_ptr<eng::Texture2D>>::run([path = *file] {
        platform::Image image = platform::decodePhotoFile(path);
        return std::make_shared<eng::Texture2D>(image.width, image.height, std::move(image.rgba),
                                                path.filename().string());
    });
    co_await decode;
    // An error thrown while decoding is reported here, through the task.
    if (decode->failed()) {
        spdlog::warn("photo {} refused: {}", platform::printable(file->string()), decode->errorText());
        platform::Toast::show(kRefusedToast);
        done(Outcome::Refused, nullptr);
        co_return;
    }
    spdlog::info("photo {} loaded, {} x {}", platform::printable(file->string()), decode->get()->width(),
                 decode->get()->height());
    // The pick still counts as open while done runs, so busy() is true inside the callback.
    done(Outcome::Picked, decode->get());
}

eng::Routine PhotoPick::pickAndLoad(std::function<void(std::shared_ptr<eng::Texture2D>)> picked) {
    return pick([picked = std::move(picked)](Outcome outcome, std::shared_ptr<eng::Texture2D> texture) {
        // For a cancelled or refused pick the callback is not called at all, so callers need no
        // null case for those.
        if (outcome == Outcome::Picked) picked(std::move(texture));
    });
}

// In a 300 x 300 frame, a 4000 x 3000 photo gets 400 x 300. A 3000 x 4000 photo would be only 225
// wide at full height, so it is fitted by width to 300 x 400.
eng::Vec2 PhotoPick::coveringSize(float photoWidth, float photoHeight, float frameWidth, float frameHeight) {
    if (photoWidth <= 0 || photoHeight <= 0) return {frameWidth, frameHeight};
    const float width = frameHeight / photoHeight * photoWidth;
    if (width >= frameWidth) return {width, frameHeight};
    return {frameWidth, frameWidth / photoWidth * photoHeight};
}

// A 4000 x 3000 photo in a square frame keeps 0.75 of its width, starting at 0.125, and its full
// height. Any size that is zero or negative yields the whole photo.
eng::Rect PhotoPick::coveringUv(float photoWidth, float photoHeight, float frameWidth, float frameHeight) {
    if (photoWidth <= 0 || photoHeight <= 0 || frameWidth <= 0 || frameHeight <= 0) return {0, 0, 1, 1};
    const float photo = photoWidth / photoHeight, frame = frameWidth / frameHeight;
    if (photo > frame) return {(1 - frame / photo) / 2, 0, frame / photo, 1};
    return {0, (1 - photo / frame) / 2, 1, photo / frame};
}
