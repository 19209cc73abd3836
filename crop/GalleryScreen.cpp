/*
 * Shows a pending in-app pick as a list of picture files and sends back the user's choice. While
 * idle, update polls the picker; open then takes the ticket, rebuilds the rows and starts one
 * thumbnail routine per row. A row tap, a cancel or an answer given elsewhere all end in close,
 * which drops the ticket and so lets update poll again.
 */
#include "crop/GalleryScreen.h"

#include <algorithm>
#include <cctype>

#include <spdlog/spdlog.h>

#include "crop/PhotoPick.h"
#include "engine/Scene.h"
#include "engine/TextureLoader.h"
#include "engine/ui/Button.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Text.h"
#include "platform/HostFolders.h"

namespace fs = std::filesystem;

std::vector<fs::path> GalleryScreen::imagesIn(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    // The error_code overloads keep a missing or unreadable folder from throwing here: the loop
    // ends and the images found so far are returned.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string ext = it->path().extension().string();
        // The unsigned char parameter matters, as std::tolower is undefined for negative char
        // values. It makes ".JPG" match too.
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        if ((ext == ".png" || ext == ".jpg" || ext == ".jpeg") && it->is_regular_file(ec)) out.push_back(it->path());
    }
    // Directory order is unspecified, so sorting must come before the cut; otherwise the 60 files
    // kept would be arbitrary.
    std::sort(out.begin(), out.end());
    if (out.size() > kMaxItems) out.resize(kMaxItems);
    return out;
}

void GalleryScreen::update() {
    // A held ticket means the screen is busy, so no other pick is taken up until close has run.
    if (ticket_) {
        if (ticket_->answered()) close(std::nullopt);  // answered elsewhere (a newer pick)
        return;
    }
    auto* picker = dynamic_cast<platform::InAppPicker*>(&platform::GalleryPicker::current());
    if (picker)
        if (auto pending = picker->pending()) open(std::move(pending));
}

void GalleryScreen::open(std::shared_ptr<platform::PickTicket> ticket) {
    ticket_ = std::move(ticket);
    eng::GameObject* parent = content.get();
    eng::GameObject* proto = rowTemplate.get();
    // The old rows' click subscriptions go before the rows themselves are destroyed.
    rowClicks_.clear();
    if (parent)
        for (const auto& row : parent->children()) scene()->destroy(row.get());
    fs::path folder;
    // Failing to find the folder is not fatal: the path stays empty, the list is empty and the
    // screen still opens with its empty message, so the user can cancel.
    try {
        folder = platform::HostFolders::picturesDir();
    } catch (const std::exception& e) {
        spdlog::warn("gallery: no pictures folder ({})", e.what());
    }
    const auto files = folder.empty() ? std::vector<fs::path>{} : imagesIn(folder);
    spdlog::info("gallery: {} picture(s) in {}", files.size(), folder.string());
    for (std::size_t i = 0; parent && proto && i < files.size(); ++i) {
        eng::GameObject* row = scene()->instantiate(*proto, parent);
        row->name = std::to_string(i);
        row->setActive(true);
        if (auto* name = row->find("Name") ? row->find("Name")->getComponent<eng::Text>() : nullptr)
            name->text = files[i].filename().string();
        if (auto* button = row->getComponent<eng::Button>()) {
            eng::Ref<GalleryScreen> self(this);
            // The listener holds its own copy of the path because files is local to open, and a
            // Ref to the screen that is checked again at click time.
            rowClicks_.push_back(button->onClick.addListener([self, file = files[i]] {
                if (GalleryScreen* me = self.get()) me->close(file);
            }));
        }
        startRoutine(loadThumbnail(eng::Ref<eng::GameObject>(row), files[i]), "gallery thumbnail");
    }
    if (eng::GameObject* empty = emptyMessage.get()) empty->setActive(files.empty());
    if (eng::GameObject* panel = screen.get()) panel->setActive(true);
}

eng::Routine GalleryScreen::loadThumbnail(eng::Ref<eng::GameObject> row, fs::path file) {
    auto task = eng::TextureLoader::loadCoveringAsync(file, 160, 160);
    co_await task;
    // The row may have been destroyed while the thumbnail was loading, for example by a newer pick
    // rebuilding the list, so it is resolved only after the wait.
    eng::GameObject* r = row.get();
    eng::GameObject* thumb = r ? r->find("Thumb") : nullptr;
    auto* image = thumb ? thumb->getComponent<eng::RawImage>() : nullptr;
    if (!image) co_return;
    if (task->failed()) {
        spdlog::info("gallery: no thumbnail for {}: {}", file.string(), task->errorText());
        co_return;
    }
    image->texture = task->get();
    if (const auto* rect = eng::RectTransform::of(thumb))
        image->uvRect =
            PhotoPick::coveringUv(static_cast<float>(image->texture->width()),
                                  static_cast<float>(image->texture->height()), rect->size().x, rect->size().y);
}

void GalleryScreen::cancelPick() { close(std::nullopt); }

// The answer is taken by value, so it does not depend on the path held by a row's listener when
// rowClicks_ is cleared.
void GalleryScreen::close(std::optional<fs::path> answer) {
    if (ticket_) ticket_->answer(std::move(answer));
    ticket_.reset();
    rowClicks_.clear();
    if (eng::GameObject* panel = screen.get()) panel->setActive(false);
}
