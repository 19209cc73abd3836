#pragma once
// An OpenGL ES 3 context through EGL with no window surface: Mesa's surfaceless platform where
// it exists (no display or GPU needed: llvmpipe draws), else the default display. Everything is
// drawn into framebuffer objects, so the context needs no surface of its own.

#include <stdexcept>
#include <string>

namespace eng {

class RenderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class GlContext {
public:
    GlContext();  // throws RenderError
    // A context on the same display that shares `other`'s objects (textures, sync objects), for
    // another thread: current on the calling thread, which must also destroy it.
    explicit GlContext(const GlContext& other);
    ~GlContext();
    GlContext& operator=(const GlContext&) = delete;

    void makeCurrent();
    const std::string& description() const { return description_; }

private:
    void* display_ = nullptr;
    void* context_ = nullptr;
    std::string description_;
};

}  // namespace eng
