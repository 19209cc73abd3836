/*
 * Turns a bare package name into an object name and a full path, then runs a routine that loads
 * the package and moves one object from it into the scene. The routine reads both derived strings,
 * so they are set before it starts. started_ keeps isDone from reporting true before then.
 */
#include "themes/OhterPackageAsset.h"

#include <spdlog/spdlog.h>

#include "engine/Engine.h"
#include "engine/Scene.h"
#include "engine/packages/AssetPackage.h"
#include "engine/packages/PackageCache.h"

void OhterPackageAsset::start() {
    mUri += kExtension;
    // A mUri of "snow" gives the name "snow", replacing any name set before, and a path ending in
    // packages/snow.velto3d.
    name = mUri;
    for (auto at = name.find(kExtension); at != std::string::npos; at = name.find(kExtension))
        name.erase(at, std::string(kExtension).size());
    const auto* engine = eng::Engine::current();
    const auto folder = engine ? engine->options().resourcesDir / kFolder : std::filesystem::path(kFolder);
    mUri = (folder / mUri).string();
    started_ = true;
    placing_ = startRoutine(place(), "bundled package");
}

eng::Routine OhterPackageAsset::place() {
    spdlog::info("....{}", mUri);
    auto request = eng::PackageCache::load(mUri);
    co_await request;
    std::shared_ptr<eng::AssetPackage> package;
    if (!request->error().empty())
        spdlog::warn("{}", request->error());
    else {
        package = request->package();
        spdlog::info("Success");
    }
    co_await eng::NextFrame{};
    // A failed load leaves package null, so it ends here too, together with a package that lacks
    // the object.
    if (!package || !package->contains(name)) {
        spdlog::warn("Bundle failed to Load: {}", mUri);
        if (package) package->unload(false);
        co_return;
    }
    auto taken = package->loadObject(name);
    co_await taken;
    // The taken object is the package's copy; it goes under the area, or away without one.
    if (auto* object = taken->object()) {
        if (auto* area = themeArea.get())
            object->setParent(area, true);
        else
            scene()->destroyImmediate(object);
    }
    package->unload(true);
}
