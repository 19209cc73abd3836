/*
 * Opens an EGL display, creates an OpenGL ES 3 context on it and makes that current on the
 * constructing thread. Both constructors go through createContext() and makeCurrent(); they differ
 * in whether they open a display or take over another context's. Failures surface as RenderError.
 */
#include "engine/render/GlContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>
#include <spdlog/spdlog.h>

namespace eng {

namespace {

EGLDisplay openDisplay() {
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    // Asking without a display lists the client extensions; the answer is null where EGL does not
    // support that query. The extension is checked besides the function pointer, because
    // eglGetProcAddress may return a pointer for a function that is not supported.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    const bool surfaceless =
        clientExtensions && std::string(clientExtensions).find("EGL_MESA_platform_surfaceless") != std::string::npos;
    if (getPlatformDisplay && surfaceless) {
        EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (d != EGL_NO_DISPLAY && eglInitialize(d, nullptr, nullptr)) return d;
    }
    // Reached as well when the surfaceless platform exists but does not initialise.
    EGLDisplay d = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (d != EGL_NO_DISPLAY && eglInitialize(d, nullptr, nullptr)) return d;
    return EGL_NO_DISPLAY;
}

EGLContext createContext(EGLDisplay display, EGLContext shareWith) {
    // The bound API is state of the calling thread, so it is set on each call.
    if (!eglBindAPI(EGL_OPENGL_ES_API)) throw RenderError("EGL has no OpenGL ES");
    const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                    EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    eglChooseConfig(display, configAttribs, &config, 1, &count);
    const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
    // `count` stays 0 when no config matches; the context is then requested without one.
    // EGL_NO_CONTEXT as `shareWith` means it shares with nobody.
    EGLContext context = eglCreateContext(display, count > 0 ? config : EGL_NO_CONFIG_KHR, shareWith, contextAttribs);
    if (context == EGL_NO_CONTEXT)
        throw RenderError("no OpenGL ES 3 context (EGL error " + std::to_string(eglGetError()) + ")");
    return context;
}

}  // namespace

GlContext::GlContext() {
    EGLDisplay display = openDisplay();
    if (display == EGL_NO_DISPLAY) throw RenderError("no EGL display (is Mesa's EGL installed?)");
    display_ = display;
    context_ = createContext(display, EGL_NO_CONTEXT);
    // glGetString answers only with a context current, so this comes before the description.
    makeCurrent();
    description_ = std::string(reinterpret_cast<const char*>(glGetString(GL_RENDERER))) + ", " +
                   reinterpret_cast<const char*>(glGetString(GL_VERSION));
    spdlog::debug("rendering with {}", description_);
}

// Makes a new context in the same share group rather than a second handle to the old one, so each
// object destroys its own.
GlContext::GlContext(const GlContext& other) : display_(other.display_) {
    context_ = createContext(display_, other.context_);
    makeCurrent();
    description_ = other.description_;
}

GlContext::~GlContext() {
    if (display_) {
        // A context that is still current would only be marked for deletion, so it is released
        // from the calling thread first.
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context_) eglDestroyContext(display_, context_);
        // The display stays initialised: Mesa shares it per process, and terminating it under a
        // second live context (a test creating renderers one after another) would pull it away.
    }
}

// Binds no draw or read surface. EGL refuses a context that is current on another thread, which
// ends in the throw.
void GlContext::makeCurrent() {
    if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_))
        throw RenderError("the OpenGL ES context cannot be made current (EGL error " + std::to_string(eglGetError()) +
                          ")");
}

}  // namespace eng
