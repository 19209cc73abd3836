#pragma once
// Loading an audio clip from a "file://" address, as a routine waits for a web request:
//
//   auto request = eng::AudioClipRequest::load("file://" + folder + "/song.mp3");
//   co_await request;
//   if (request->error().empty()) clip = request->clip();
//
// The file is decoded on a worker thread and converted to the output's sample rate and channel
// count (AudioSettings), so that the mixer plays it sample for sample. A missing, unreadable or
// damaged file gives an error text (also logged) and no clip. The clip is named after the file
// without its extension.

#include <memory>
#include <string>

#include "engine/media/AudioClip.h"
#include "engine/BackgroundTask.h"

namespace eng {

class AudioClipRequest {
public:
    // Starts loading at once. Addresses other than "file://PATH" fail with an error.
    static std::shared_ptr<AudioClipRequest> load(const std::string& address);

    const std::string& address() const { return address_; }
    bool isDone() const { return task_ ? task_->isDone() : true; }
    // Empty while loading and on success.
    std::string error() const;
    // The clip once done without error; empty otherwise.
    std::shared_ptr<AudioClip> clip() const;

private:
    std::string address_;
    std::string immediateError_;  // an address that was refused before any work started
    std::shared_ptr<BackgroundTask<std::shared_ptr<AudioClip>>> task_;
};

}  // namespace eng
