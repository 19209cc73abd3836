/*
 * Loads a package in two stages. A background task reads, unpacks and decodes the file, reporting
 * through a shared progress value; then the first isDone call that finds the task complete runs
 * finish, which hands the contents to AssetPackage::finish. The accessors error and package go
 * through isDone too, so polling is what completes a load, and it belongs on the main thread.
 */
#include "engine/packages/AssetPackageRequest.h"

#include <fstream>

#include <spdlog/spdlog.h>

#include "engine/media/AudioSettings.h"
#include "engine/packages/AssetPackage.h"
#include "platform/ZipReader.h"

namespace eng {

namespace {

// A package file larger than this is refused before it is read.
constexpr std::uintmax_t kMaxPackageBytes = 256ull << 20;

// Checks the size before allocating; a file of exactly the limit is still accepted. A file that
// shrinks between the size check and the read fails as unreadable.
std::shared_ptr<const std::string> readPackageFile(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) throw PackageError(file.string() + ": no such package file");
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec) throw PackageError(file.string() + ": cannot be read: " + ec.message());
    if (size > kMaxPackageBytes)
        throw PackageError(file.string() + ": " + std::to_string(size) + " bytes, more than the limit of " +
                           std::to_string(kMaxPackageBytes));
    std::ifstream in(file, std::ios::binary);
    auto bytes = std::make_shared<std::string>(static_cast<std::size_t>(size), '\0');
    if (!in.read(bytes->data(), static_cast<std::streamsize>(size)))
        throw PackageError(file.string() + ": cannot be read");
    return bytes;
}

}  // namespace

std::shared_ptr<AssetPackageRequest> AssetPackageRequest::start(const std::filesystem::path& file, Stored from,
                                                                std::function<void(const Stored&)> onLoaded) {
    auto request = std::shared_ptr<AssetPackageRequest>(new AssetPackageRequest());
    request->file_ = file;
    request->onLoaded_ = std::move(onLoaded);
    PackageContents::DecodeSettings settings;
    // The audio settings are read here, on the caller's thread, and go to the worker as a copy.
    settings.audioRate = AudioSettings::outputSampleRate();
    settings.audioChannels = channelCountOf(AudioSettings::speakerMode());
    // The task shares the progress value and does not capture the request itself.
    auto progress = request->progress_;
    request->task_ = BackgroundTask<Loaded>::run([file, from, settings, progress] {
        const std::string label = file.string();
        Loaded loaded;
        loaded.stored = from;
        // Work already stored is skipped: unpacked files go straight to decoding, while bytes
        // alone save only the disk read.
        if (!loaded.stored.files) {
            if (!loaded.stored.bytes) loaded.stored.bytes = readPackageFile(file);
            progress->store(0.1f);
            try {
                loaded.stored.files = std::make_shared<const std::map<std::string, std::string>>(
                    platform::ZipReader::readAll(*loaded.stored.bytes, "archive", {}));
            } catch (const platform::ZipError& e) {
                throw PackageError(label + ": not a package: " + e.what());
            }
        }
        progress->store(0.2f);
        // Decoding fills the range from 0.2 to 0.95: a fraction of 0.5 shows as 0.575. The final
        // 1.0 appears only once finish has run.
        loaded.contents = PackageContents::decode(*loaded.stored.files, label, settings,
                                                  [&](float f) { progress->store(0.2f + 0.75f * f); });
        return loaded;
    });
    return request;
}

bool AssetPackageRequest::isDone() const {
    if (finished_) return true;
    if (!task_->isDone()) return false;
    finish();
    return true;
}

void AssetPackageRequest::finish() const {
    // Set before the work, so a callback that asks isDone gets true instead of starting finish
    // again.
    finished_ = true;
    try {
        Loaded& loaded = task_->get();
        package_ = AssetPackage::finish(file_, loaded.contents);
        // Called only after the package is registered, with the bytes and files that a later start
        // can take as its stored input.
        if (onLoaded_) onLoaded_(loaded.stored);
    } catch (const std::exception& e) {
        error_ = e.what();
        package_.reset();
        spdlog::error("asset package not loaded: {}", error_);
    }
    // The decoded data now belong to the package (or are dropped with a failure).
    if (!task_->failed()) task_->get() = {};
}

float AssetPackageRequest::progress() const { return finished_ ? 1.0f : progress_->load(); }

// Empty means either not done yet or no error, so check isDone to tell them apart.
std::string AssetPackageRequest::error() const { return isDone() ? error_ : std::string(); }

std::shared_ptr<AssetPackage> AssetPackageRequest::package() const { return isDone() ? package_ : nullptr; }

}  // namespace eng
