#pragma once
// A template seen as the editor shows it, rendered by our own engine headless (EGL offscreen, on
// the fixed-step virtual clock): its object taken from its asset package and placed over a
// sample photo in the editor's photo slot, its music playing, its animator timed to the music
// (the template clip's length over the music's), its lyric block showing the music's lines as
// the editor has it do (the lines handed to its LyricalSync in a lyrics file, started with the
// music), and the engine's frames read back: as still
// frames (thumbnails, tests), or recorded with the sound into an MP4 (the preview video).
//
// One stage runs at a time (it owns the process's engine while it lives). Throws
// std::runtime_error when the package does not load or holds no object of its name, and the
// engine's RenderError when no OpenGL ES context can be made.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/ImageCodec.h"
#include "tools/SampleSitePacker.h"

namespace eng {
class GameObject;
}

namespace tools {

class TemplatePreview {
public:
    struct Options {
        int width = 360, height = 640;  // the screen; the canvas maps 720 × 1280 onto it
        int frameRate = 30;
    };

    // `music`: interleaved stereo samples at `sampleRate`; `lyrics`: its lines.
    TemplatePreview(const std::filesystem::path& packageFile, const std::string& assetName, std::vector<float> music,
                    int sampleRate, const std::vector<SampleSitePacker::LyricLine>& lyrics, Options options);
    ~TemplatePreview();
    TemplatePreview(const TemplatePreview&) = delete;
    TemplatePreview& operator=(const TemplatePreview&) = delete;

    // Playback runs from the start to `seconds` and that frame is read back. Times must not go
    // backwards.
    platform::Image frameAt(double seconds);
    // Records playback from the start for `seconds` into an MP4 (H.264 + AAC, small and
    // compressed) and gives the frame at `stillAt` (within those seconds) read back on the way.
    platform::Image record(const std::filesystem::path& mp4, double seconds, double stillAt);

    // The template object on the stage.
    eng::GameObject& object();

    // The part of a frame a thumbnail shows: a window of the thumbnail's shape from the top
    // (the title and the framed photo slot), scaled to
    // `width` × `height`.
    static platform::Image thumbnailOf(const platform::Image& frame, int width, int height);

private:
    struct Stage;
    std::unique_ptr<Stage> stage_;
};

}  // namespace tools
