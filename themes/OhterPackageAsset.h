#pragma once
// Content that ships with the app instead of coming from the content server: when it starts, the
// component loads the package mUri + ".velto3d" from the app's read-only resources (the engine's
// resources folder, under "packages/"), takes the object named like the package and places it
// under themeArea, keeping its world placement. No network and no catalog; a missing or unreadable
// package, or one without that object, is only logged and places nothing.

#include <string>

#include "engine/GameObject.h"
#include "engine/Reflection.h"
#include "engine/Routine.h"

class OhterPackageAsset : public eng::Component {
    GLIMMORA_COMPONENT(OhterPackageAsset)
public:
    static constexpr const char* kExtension = ".velto3d";
    static constexpr const char* kFolder = "packages";

    std::string mUri;  // the package's base name; the full path once started
    std::string name;  // the object inside the package
    eng::Ref<eng::GameObject> themeArea;

    void start() override;
    // The placing has ended (placed or not).
    bool isDone() const { return started_ && placing_.done(); }
    static void reflect(eng::TypeBuilder<OhterPackageAsset>& t) {
        t.field("mUri", &OhterPackageAsset::mUri)
            .field("name", &OhterPackageAsset::name)
            .field("themeArea", &OhterPackageAsset::themeArea);
    }

private:
    eng::Routine place();
    eng::RoutineHandle placing_;
    bool started_ = false;
};
