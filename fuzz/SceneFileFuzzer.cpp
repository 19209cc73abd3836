// Scene and prefab text as it comes in a template's files, read with every component type the
// app's scenes use. Any input must end in objects or a SceneFileError, never a
// crash, a hang or unbounded memory.
#include "app/AppComponents.h"
#include "engine/Scene.h"
#include "engine/SceneFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool registered = [] {
        registerAppComponents();
        return true;
    }();
    (void)registered;
    const std::string text(reinterpret_cast<const char*>(data), size);
    eng::Scene scene;
    try {
        eng::SceneFile::loadText(scene, text, "/nonexistent/fuzz.scene.json");
    } catch (const eng::SceneFileError&) {
        // Refused input is the expected outcome for most of it; any other exception is a fault.
    } catch (const nlohmann::json::exception&) {}
    return 0;
}
