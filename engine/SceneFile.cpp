#include "engine/SceneFile.h"

#include <fstream>
#include <set>
#include <sstream>

#include <spdlog/spdlog.h>

namespace eng {

using nlohmann::json;

namespace {

struct PendingComponent {
    Component* component;
    const json* source;
    std::string where;
};

class Builder : public ReferenceResolver {
public:
    Builder(Scene& scene, const std::string& file, const TypeRegistry& types)
        : scene_(scene), file_(file), types_(types) {}

    std::vector<std::shared_ptr<GameObject>> roots;
    std::vector<PendingComponent> pending;

    std::shared_ptr<GameObject> buildObject(const json& j, const std::string& where) {
        if (!j.is_object()) fail(where, "expected an object");
        static const std::set<std::string> keys{"name", "active", "transform", "components", "children"};
        for (auto& [k, v] : j.items())
            if (!keys.count(k)) fail(where + "/" + k, "unknown key '" + k + "' of an object");
        if (!j.contains("name") || !j["name"].is_string()) fail(where, "an object needs a \"name\" string");
        const std::string name = j["name"].get<std::string>();
        if (name.empty() || name.find('/') != std::string::npos)
            fail(where + "/name", "an object name must be non-empty and hold no '/'");

        auto obj = std::make_shared<GameObject>(name, &scene_);
        if (j.contains("active")) {
            if (!j["active"].is_boolean()) fail(where + "/active", "expected true or false");
            obj->SetActive(j["active"].get<bool>());
        }
        if (j.contains("transform")) readTransform(*obj, j["transform"], where + "/transform");
        if (j.contains("components")) {
            const json& list = j["components"];
            if (!list.is_array()) fail(where + "/components", "expected an array");
            for (std::size_t i = 0; i < list.size(); ++i)
                buildComponent(*obj, list[i], where + "/components/" + std::to_string(i));
        }
        if (j.contains("children")) {
            const json& list = j["children"];
            if (!list.is_array()) fail(where + "/children", "expected an array");
            for (std::size_t i = 0; i < list.size(); ++i) {
                auto child = buildObject(list[i], where + "/children/" + std::to_string(i));
                child->setParentForBuild(obj.get());
            }
        }
        return obj;
    }

    void setFields() {
        for (auto& p : pending) {
            const TypeInfo& type = p.component->typeInfo();
            for (auto& [key, value] : p.source->items()) {
                if (key == "type" || key == "enabled") continue;
                const FieldInfo* f = type.field(key);
                if (!f) fail(p.where + "/" + key, "unknown field '" + key + "' of " + type.name);
                try {
                    f->read(*p.component, value, *this);
                } catch (const FieldError& e) {
                    fail(p.where + "/" + key, e.what());
                } catch (const json::exception& e) {
                    fail(p.where + "/" + key, e.what());
                }
            }
        }
    }

    GameObject* resolveObject(const std::string& path) override {
        const std::size_t slash = path.find('/');
        const std::string first = path.substr(0, slash);
        GameObject* found = nullptr;
        for (auto& r : roots) {
            if (r->name != first) continue;
            GameObject* candidate = slash == std::string::npos ? r.get() : r->find(path.substr(slash + 1));
            if (!candidate) continue;
            if (found) throw FieldError("the path '" + path + "' names more than one object");
            found = candidate;
        }
        if (found && slash != std::string::npos) checkUnambiguous(path);
        if (!found) throw FieldError("no object at path '" + path + "' in this file");
        return found;
    }

    [[noreturn]] void fail(const std::string& where, const std::string& what) const {
        throw SceneFileError(file_, where, what);
    }

private:
    void readTransform(GameObject& obj, const json& t, const std::string& where) {
        if (!t.is_object()) fail(where, "expected an object");
        NullResolver none;
        try {
            for (auto& [k, v] : t.items()) {
                if (k == "position")
                    FieldCodec<Vec3>::read(obj.transform.localPosition, v, none);
                else if (k == "scale")
                    FieldCodec<Vec3>::read(obj.transform.localScale, v, none);
                else if (k == "rotation")
                    FieldCodec<float>::read(obj.transform.localRotation, v, none);
                else
                    fail(where + "/" + k, "unknown key '" + k + "' of a transform");
            }
        } catch (const FieldError& e) {
            fail(where, e.what());
        }
    }

    void buildComponent(GameObject& obj, const json& c, const std::string& where) {
        if (!c.is_object()) fail(where, "expected an object");
        if (!c.contains("type") || !c["type"].is_string()) fail(where, "a component needs a \"type\" string");
        const std::string typeName = c["type"].get<std::string>();
        const TypeInfo* type = types_.find(typeName);
        if (!type) fail(where + "/type", "unknown component type '" + typeName + "'");
        if (!type->create) fail(where + "/type", "component type '" + typeName + "' cannot be created");
        auto comp = type->create();
        if (c.contains("enabled")) {
            if (!c["enabled"].is_boolean()) fail(where + "/enabled", "expected true or false");
            comp->setEnabled(c["enabled"].get<bool>());
        }
        Component* raw = obj.attachForBuild(std::move(comp));
        pending.push_back({raw, &c, where});
    }

    void checkUnambiguous(const std::string& path) {
        // Each step of the path must name exactly one child.
        std::vector<const GameObject*> level;
        for (auto& r : roots) level.push_back(r.get());
        std::size_t start = 0;
        while (true) {
            const std::size_t slash = path.find('/', start);
            const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            const GameObject* match = nullptr;
            for (auto* o : level)
                if (o->name == part) {
                    if (match) throw FieldError("the path '" + path + "' names more than one object");
                    match = o;
                }
            if (!match || slash == std::string::npos) return;
            level.clear();
            for (auto& ch : match->children()) level.push_back(ch.get());
            start = slash + 1;
        }
    }

    struct NullResolver : ReferenceResolver {
        GameObject* resolveObject(const std::string&) override { throw FieldError("no references here"); }
    };

    Scene& scene_;
    std::string file_;
    const TypeRegistry& types_;
};

std::string lineAndColumn(const std::string& text, std::size_t byte) {
    std::size_t line = 1, col = 1;
    for (std::size_t i = 0; i < text.size() && i + 1 < byte; ++i) {
        if (text[i] == '\n') {
            ++line;
            col = 1;
        } else {
            ++col;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(col);
}

}  // namespace

std::vector<GameObject*> SceneFile::load(Scene& scene, const std::filesystem::path& file, GameObject* parent,
                                         const TypeRegistry& types) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw SceneFileError(file.string(), "", "cannot be opened");
    std::ostringstream text;
    text << in.rdbuf();
    return loadText(scene, text.str(), file.string(), parent, types);
}

std::vector<GameObject*> SceneFile::loadText(Scene& scene, const std::string& text, const std::string& fileLabel,
                                             GameObject* parent, const TypeRegistry& types) {
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::parse_error& e) {
        throw SceneFileError(fileLabel, lineAndColumn(text, e.byte), "not valid JSON");
    }
    Builder b(scene, fileLabel, types);
    if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array())
        b.fail("", "expected an object with an \"objects\" array");
    for (auto& [k, v] : doc.items())
        if (k != "objects") b.fail("/" + k, "unknown key '" + k + "'");
    const json& objects = doc["objects"];
    for (std::size_t i = 0; i < objects.size(); ++i)
        b.roots.push_back(b.buildObject(objects[i], "/objects/" + std::to_string(i)));
    b.setFields();
    scene.adopt(b.roots, parent);
    std::vector<GameObject*> out;
    for (auto& r : b.roots) out.push_back(r.get());
    spdlog::debug("loaded {} ({} top objects)", fileLabel, out.size());
    return out;
}

}  // namespace eng
