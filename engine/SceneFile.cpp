/*
 * Turns scene text in JSON into object trees and object trees back into text. Reading takes two
 * steps per file: Builder first makes the objects and components, then fills in the component
 * fields, because a field may refer to an object that comes later in the file. A prefab instance
 * is read by a nested Builder that finishes both steps before the outer one applies overrides on
 * top. Saving runs the other way: Saver compares objects with new components or a freshly read
 * prefab, keeps the differences, and emit lays them out. Both directions share resolvePath and
 * componentKey, so a reference or override key is written by the same rules that later read it.
 */
#include "engine/SceneFile.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <set>
#include <sstream>

#include <spdlog/spdlog.h>

#include "engine/JsonReader.h"

namespace eng {

using nlohmann::json;

namespace {

// Empty parts are kept: "a//b" gives "a", "", "b", and an empty path gives one empty part. The
// result therefore has at least one element, which resolvePath relies on when it looks at
// parts[0].
std::vector<std::string> splitPath(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        parts.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) return parts;
        start = slash + 1;
    }
}

// "~" and "/" escaped, for a key inside a JSON pointer.
std::string pointerKey(const std::string& key) {
    // One pass over the input, so the "~" of an escape just written is not escaped again: "a/b~c"
    // becomes "a~1b~0c".
    std::string out;
    for (char c : key) {
        if (c == '~')
            out += "~0";
        else if (c == '/')
            out += "~1";
        else
            out += c;
    }
    return out;
}

// Returns nullptr when nothing has the name and throws when two objects share it. The search goes
// on after the first match for that reason: a path must not silently pick one of several twins.
// `path` serves only the message.
template <class Objects>
GameObject* uniqueNamed(const Objects& objects, const std::string& name, const std::string& path) {
    GameObject* found = nullptr;
    for (auto& o : objects) {
        if (o->name != name) continue;
        if (found) throw FieldError("the path '" + path + "' names more than one object");
        // Gives a plain pointer whether the list holds raw pointers (the tops) or smart ones
        // (children).
        found = &*o;
    }
    return found;
}

// A path from the file's top objects, or relative to `holder` when it starts with "." or "..".
GameObject* resolvePath(const std::vector<GameObject*>& roots, GameObject* holder, const std::string& path) {
    // Follows one part at a time. With holder A/B, the path "../C" starts at B, steps up to A and
    // then looks for a child C. The result is never null; a part that cannot be found ends in a
    // FieldError.
    const auto parts = splitPath(path);
    GameObject* at = nullptr;
    std::size_t i = 0;
    // A relative path leaves i at 0, so the loop below handles the leading "." or ".." itself. An
    // absolute one has used up its first part as the name of a top and starts at 1.
    if (parts[0] == "." || parts[0] == "..") {
        if (!holder) throw FieldError("the relative path '" + path + "' has no object to start from");
        at = holder;
    } else {
        at = uniqueNamed(roots, parts[0], path);
        i = 1;
    }
    for (; at && i < parts.size(); ++i) {
        const std::string& p = parts[i];
        if (p == ".") continue;
        if (p == "..") {
            // A top of the file can have a parent once it stands in a scene, so a missing parent
            // alone does not mark the border of the file; the list of tops has to be checked too.
            if (!at->parent() || std::find(roots.begin(), roots.end(), at) != roots.end())
                throw FieldError("the path '" + path + "' leads above the top of the file");
            at = at->parent();
            continue;
        }
        at = uniqueNamed(at->children(), p, path);
    }
    if (!at) throw FieldError("no object at path '" + path + "' in this file");
    return at;
}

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

// Binary mode keeps line ends as stored, so the byte offsets of parse errors match the file.
std::string readWhole(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw SceneFileError(file.string(), "", "cannot be opened");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Turns the parser's exceptions into SceneFileError, so that callers see one kind of error with
// the file's label in it.
json parseScene(const std::string& text, const std::string& label) {
    try {
        return parseJsonLimited(text);
    } catch (const json::parse_error& e) {
        // The depth limit arrives as a parse_error as well; only its id tells it from a mistake in
        // the syntax.
        const bool tooDeep = e.id == kJsonTooDeepErrorId;
        throw SceneFileError(label, lineAndColumn(text, e.byte),
                             tooDeep ? "not valid JSON: nested deeper than " + std::to_string(kJsonMaxDepth) + " levels"
                                     : std::string("not valid JSON"));
    } catch (const json::out_of_range&) {
        // This exception carries no byte offset, so there is no position to report.
        throw SceneFileError(label, "", "not valid JSON: a number out of range");
    }
}

// The same file, however its name is written (for finding prefab cycles).
std::filesystem::path fileKey(const std::filesystem::path& file) {
    // weakly_canonical also accepts a path whose last parts do not exist, which matters for a
    // label that is not a real file. If it fails, the absolute path with its dots folded has to
    // do, and links then stay unresolved.
    std::error_code ec;
    auto key = std::filesystem::weakly_canonical(file, ec);
    return ec ? std::filesystem::absolute(file, ec).lexically_normal() : key;
}

// A component as overrides name it: its type, with "#n" for the n-th (from 0) of that type.
std::string componentKey(const GameObject& obj, std::size_t index) {
    // For components Image, Text, Image the keys are "Image", "Text" and "Image#1". The first of a
    // type has no suffix, so "Image#0" matches nothing.
    const TypeInfo& type = obj.components()[index]->typeInfo();
    std::size_t same = 0;
    for (std::size_t i = 0; i < index; ++i)
        if (&obj.components()[i]->typeInfo() == &type) ++same;
    return same == 0 ? type.name : type.name + "#" + std::to_string(same);
}

// Fields of one component that wait until all objects of the file exist. `source` points into the
// parsed JSON, which must stay alive until buildFile returns; `where` is the JSON pointer used in
// errors.
struct PendingFields {
    Component* component;
    GameObject* holder;
    const json* source;
    std::string where;
};

// Builds one file; each prefab instance gets a Builder of its own. After buildFile, `roots` holds
// the finished tops and `source` what saving needs to write the file back in its own terms.
// `chain` must not be empty and must end with the file being read. As the ReferenceResolver, the
// Builder is called back by the fields it reads.
class Builder : public ReferenceResolver {
public:
    Builder(Scene& scene, std::string file, const TypeRegistry& types, std::vector<std::filesystem::path> chain)
        : scene_(scene), file_(std::move(file)), types_(types), chain_(std::move(chain)) {}

    std::vector<std::shared_ptr<GameObject>> roots;
    SceneSource source;

    // Meant to run once per Builder, as roots and pending fields only accumulate. It either
    // completes or throws.
    void buildFile(const json& doc) {
        if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array())
            fail("", "expected an object with an \"objects\" array");
        // Unknown keys are errors here and in the objects below, so a misspelled key is reported
        // instead of being ignored.
        for (auto& [k, v] : doc.items())
            if (k != "objects") fail("/" + k, "unknown key '" + k + "'");
        const json& objects = doc["objects"];
        for (std::size_t i = 0; i < objects.size(); ++i)
            roots.push_back(buildObject(objects[i], "/objects/" + std::to_string(i)));
        // No path is resolved from the tops of this file before setFields, so the list can wait
        // until the tops are complete.
        for (auto& r : roots) rootPointers_.push_back(r.get());
        setFields();
    }

    // Called from within a field's read during setFields; holder_ is then the object whose
    // component is being filled. The spelling is noted so that saving can repeat the path as the
    // file had it.
    GameObject* resolveObject(const std::string& path) override {
        GameObject* found = resolvePath(rootPointers_, holder_, path);
        source.spellings.emplace(std::make_pair(holder_, found), path);
        return found;
    }

    [[noreturn]] void fail(const std::string& where, const std::string& what) const {
        throw SceneFileError(file_, where, what);
    }

private:
    // Builds the object with everything below it, depth first. Component fields are only queued,
    // and the object is not part of the scene's tree until the caller adopts the roots.
    std::shared_ptr<GameObject> buildObject(const json& j, const std::string& where) {
        if (!j.is_object()) fail(where, "expected an object");
        // Comes before the key check, because an instance allows a different set of keys.
        if (j.contains("prefab")) return buildInstance(j, where);
        static const std::set<std::string> keys{"name", "active", "transform", "components", "children"};
        for (auto& [k, v] : j.items())
            if (!keys.count(k)) fail(where + "/" + k, "unknown key '" + k + "' of an object");
        if (!j.contains("name") || !j["name"].is_string()) fail(where, "an object needs a \"name\" string");
        auto obj = std::make_shared<GameObject>(checkedName(j["name"], where + "/name"), &scene_);
        if (j.contains("active")) readActive(*obj, j["active"], where + "/active");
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

    // The prefab is built in full, its own fields included, before anything of the instance
    // touches it. Overrides thus start from the prefab's final values.
    std::shared_ptr<GameObject> buildInstance(const json& j, const std::string& where) {
        static const std::set<std::string> keys{"prefab", "name", "active", "overrides"};
        for (auto& [k, v] : j.items())
            if (!keys.count(k)) fail(where + "/" + k, "unknown key '" + k + "' of a prefab instance");
        if (!j["prefab"].is_string() || j["prefab"].get<std::string>().empty())
            fail(where + "/prefab", "expected a file name");
        const std::string prefab = j["prefab"].get<std::string>();
        // Prefab names are relative to the file that mentions them: "../ui/Button.json" in
        // "scenes/Main.json" gives "ui/Button.json".
        const std::filesystem::path file = (std::filesystem::path(file_).parent_path() / prefab).lexically_normal();
        const std::filesystem::path key = fileKey(file);
        // Without this test a prefab that contains itself, directly or through others, would
        // recurse without end.
        if (std::find(chain_.begin(), chain_.end(), key) != chain_.end()) {
            // Named from the outermost file's folder: "Main.scene.json -> a/A.prefab.json -> a/A.prefab.json".
            const std::filesystem::path base = chain_.front().parent_path();
            std::string names;
            for (auto& f : chain_) names += f.lexically_relative(base).string() + " -> ";
            fail(where + "/prefab", "a prefab cycle: " + names + key.lexically_relative(base).string());
        }
        // A copy, so the chain lists only the files around this one. Two instances of the same
        // prefab side by side are then no cycle.
        auto chain = chain_;
        chain.push_back(key);
        Builder inner(scene_, file.string(), types_, std::move(chain));
        // The parsed JSON is a temporary that lives until buildFile returns, which covers the
        // pending fields pointing into it.
        inner.buildFile(parseScene(readWhole(file), file.string()));
        if (inner.roots.size() != 1)
            fail(where + "/prefab", "the prefab '" + prefab + "' must hold exactly one top object");
        auto root = inner.roots[0];

        // The instance's own "name" and "active" are applied after the overrides, so they win over
        // an override for "." that sets the same thing.
        if (j.contains("overrides")) applyOverrides(*root, j["overrides"], where + "/overrides");
        if (j.contains("name")) root->name = checkedName(j["name"], where + "/name");
        if (j.contains("active")) readActive(*root, j["active"], where + "/active");
        // Only the instance's root is noted, and inner.source is left behind: saving describes
        // everything below the root as differences from the prefab, so prefabs nested inside need
        // no entry here.
        source.prefabs[root.get()] = prefab;
        return root;
    }

    void applyOverrides(GameObject& root, const json& overrides, const std::string& where) {
        if (!overrides.is_object()) fail(where, "expected an object of paths inside the instance");
        // All paths first, in the prefab's names, before any override renames an object.
        std::vector<std::pair<GameObject*, const json*>> targets;
        // The instance's root is the only top, so an override path cannot climb out of the
        // instance with "..".
        std::vector<GameObject*> top{&root};
        for (auto& [path, value] : overrides.items()) {
            const std::string at = where + "/" + pointerKey(path);
            try {
                // The root's name is put in front to make the path absolute: "Icon" in an instance
                // of Button is looked up as "Button/Icon". This way resolvePath needs no holder.
                targets.emplace_back(path == "." ? &root : resolvePath(top, nullptr, root.name + "/" + path), &value);
            } catch (const FieldError& e) {
                fail(at, e.what());
            }
        }
        // targets has one entry per item, in the same order, since a path that fails has thrown by
        // now. A second walk over the items therefore yields the key that belongs to each target.
        auto it = overrides.items().begin();
        for (auto& [obj, value] : targets) {
            applyOverride(*obj, *value, where + "/" + pointerKey(it.key()));
            ++it;
        }
    }

    // Name, active, transform and enabled change at once; component fields join the queue of this
    // Builder. Keys that are absent leave the prefab's value in place.
    void applyOverride(GameObject& obj, const json& o, const std::string& where) {
        if (!o.is_object()) fail(where, "expected an object");
        for (auto& [k, v] : o.items()) {
            if (k == "name") {
                obj.name = checkedName(v, where + "/name");
            } else if (k == "active") {
                readActive(obj, v, where + "/active");
            } else if (k == "transform") {
                readTransform(obj, v, where + "/transform");
            } else if (k == "components") {
                if (!v.is_object()) fail(where + "/components", "expected an object of component types");
                for (auto& [typeKey, fields] : v.items()) {
                    const std::string at = where + "/components/" + pointerKey(typeKey);
                    Component* c = nullptr;
                    for (std::size_t i = 0; i < obj.components().size() && !c; ++i)
                        if (componentKey(obj, i) == typeKey) c = obj.components()[i].get();
                    if (!c) fail(at, "the object has no component '" + typeKey + "'");
                    if (!fields.is_object()) fail(at, "expected an object of fields");
                    // setFields skips "type", so it has to be refused here or it would be ignored
                    // without a word.
                    if (fields.contains("type")) fail(at + "/type", "an override cannot change a component's type");
                    if (fields.contains("enabled")) readEnabled(*c, fields["enabled"], at + "/enabled");
                    // Queued in the outer Builder, so references in an override are resolved among
                    // the objects of the outer file and may point outside the prefab.
                    pending_.push_back({c, &obj, &fields, at});
                }
            } else {
                fail(where + "/" + k, "unknown key '" + k + "' of an override (name, active, transform, components)");
            }
        }
    }

    // The second step of reading. It runs after the whole tree of this file exists, so the order
    // of objects in the file does not matter to references.
    void setFields() {
        for (auto& p : pending_) {
            const TypeInfo& type = p.component->typeInfo();
            // resolveObject has no argument for the holder; relative paths start from what is set
            // here.
            holder_ = p.holder;
            for (auto& [key, value] : p.source->items()) {
                // Both were dealt with when the component was created or overridden, and they are
                // not fields of the type.
                if (key == "type" || key == "enabled") continue;
                const FieldInfo* f = type.field(key);
                if (!f) fail(p.where + "/" + key, "unknown field '" + key + "' of " + type.name);
                try {
                    f->read(*p.component, value, *this);
                } catch (const FieldError& e) {
                    fail(p.where + "/" + key, e.what());
                } catch (const json::exception& e) {
                    // A value of the wrong JSON type can surface as an exception of the JSON
                    // library; it gets the same location as a FieldError.
                    fail(p.where + "/" + key, e.what());
                }
            }
        }
        holder_ = nullptr;
    }

    // Paths use "/" as the separator and "." and ".." as steps, so an object with such a name
    // could not be reached by a reference or an override.
    std::string checkedName(const json& n, const std::string& where) const {
        if (!n.is_string()) fail(where, "expected a string");
        const std::string name = n.get<std::string>();
        if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
            fail(where, "an object name must be non-empty, hold no '/' and not be '.' or '..'");
        return name;
    }

    void readActive(GameObject& obj, const json& v, const std::string& where) const {
        if (!v.is_boolean()) fail(where, "expected true or false");
        obj.setActive(v.get<bool>());
    }

    void readEnabled(Component& c, const json& v, const std::string& where) const {
        if (!v.is_boolean()) fail(where, "expected true or false");
        c.setEnabled(v.get<bool>());
    }

    // Reads straight into the object, so an absent key keeps what is there: the default for a new
    // object, the prefab's value for an override.
    void readTransform(GameObject& obj, const json& t, const std::string& where) {
        if (!t.is_object()) fail(where, "expected an object");
        // The codecs ask for a resolver, though numbers and vectors hold no references.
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

    // Creates and attaches the component but only queues its fields. `c` is kept by address, so it
    // must be the element inside the document and not a copy.
    void buildComponent(GameObject& obj, const json& c, const std::string& where) {
        if (!c.is_object()) fail(where, "expected an object");
        if (!c.contains("type") || !c["type"].is_string()) fail(where, "a component needs a \"type\" string");
        const std::string typeName = c["type"].get<std::string>();
        const TypeInfo* type = types_.find(typeName);
        if (!type) fail(where + "/type", "unknown component type '" + typeName + "'");
        // A type can be registered without a way to create it, so finding it is not enough.
        if (!type->create) fail(where + "/type", "component type '" + typeName + "' cannot be created");
        auto comp = type->create();
        if (c.contains("enabled")) readEnabled(*comp, c["enabled"], where + "/enabled");
        Component* raw = obj.attachForBuild(std::move(comp));
        pending_.push_back({raw, &obj, &c, where});
    }

    struct NullResolver : ReferenceResolver {
        GameObject* resolveObject(const std::string&) override { throw FieldError("no references here"); }
    };

    Scene& scene_;
    std::string file_;
    const TypeRegistry& types_;
    std::vector<std::filesystem::path> chain_;  // the files being read, outermost first
    std::vector<PendingFields> pending_;
    std::vector<GameObject*> rootPointers_;
    // Set only while setFields runs; when it is null, resolvePath refuses relative paths.
    GameObject* holder_ = nullptr;
};

// The label also acts as a path: prefabs are looked up next to it, and it starts the chain, so a
// prefab that names this same file is reported as a cycle. doc has to outlive buildFile, because
// the queued fields point into it.
SceneDocument readDocument(Scene& scene, const std::string& text, const std::string& label, const TypeRegistry& types) {
    const json doc = parseScene(text, label);
    Builder b(scene, label, types, {fileKey(label)});
    b.buildFile(doc);
    return SceneDocument{std::move(b.roots), std::move(b.source)};
}

// ---- saving ----

bool isBelow(const GameObject* o, const GameObject* ancestor) {
    // An object counts as below itself, and a null `o` gives false.
    for (; o; o = o->parent())
        if (o == ancestor) return true;
    return false;
}

// Spells references for the file being written, from the object that holds the field.
class SpellingWriter : public ReferenceWriter {
public:
    SpellingWriter(const std::vector<GameObject*>& roots, const SceneSource& source, GameObject* holder,
                   bool dropOutside)
        : roots_(roots), source_(source), holder_(holder), dropOutside_(dropOutside) {}

    // Tries the file's old spelling first, then builds a path of its own. Either one is accepted
    // only if resolvePath leads it back to exactly this target.
    std::optional<std::string> pathOf(const GameObject& target) override {
        // Keeps a file's wording stable across load and save. Objects may have been renamed or
        // moved since, so the old path must still fit.
        if (auto it = source_.spellings.find({holder_, &target}); it != source_.spellings.end())
            if (resolves(it->second, target)) return it->second;
        const GameObject* top = nullptr;
        for (auto* r : roots_)
            if (isBelow(&target, r)) top = r;
        if (!top) {
            // With dropOutside_ the caller gets no path for a target outside the file; otherwise
            // such a reference stops the save.
            if (dropOutside_) return std::nullopt;
            throw FieldError("a reference to '" + target.name + "', which is outside the file");
        }
        // Relative when the target is near the holder (itself, below it, or below one of its two
        // nearest ancestors inside the file), else from the file's top.
        std::string path;
        const GameObject* common = holder_;
        int ups = 0;
        // For holder A/B/C and target A/B/D the loop stops at B with ups 1, and the path becomes
        // "../D". The holder itself gives "." and its child X gives "./X". If neither the holder
        // nor two levels above it contain the target, ups reaches 3 and the path starts at the
        // top.
        while (common && !isBelow(&target, common) && ups <= 2) {
            common = common->parent();
            ++ups;
        }
        // The meeting point must lie inside the file. Two tops may share a parent in the scene,
        // yet a path through that parent would be refused on reading, so such a target is named
        // from its own top.
        if (common && ups <= 2 && isBelow(common, top) && holder_ && isBelow(holder_, top)) {
            for (const GameObject* o = &target; o != common; o = o->parent()) path = "/" + o->name + path;
            std::string head = ups == 0 ? "." : "..";
            for (int i = 1; i < ups; ++i) head += "/..";
            path = head + path;
        } else {
            for (const GameObject* o = &target; o != top; o = o->parent()) path = "/" + o->name + path;
            path = top->name + path;
        }
        // A path can be built and still be ambiguous, for example when two siblings on the way are
        // both called "Item". Better to stop the save than to write a file that cannot be read.
        if (!resolves(path, target)) throw FieldError("no path names '" + target.name + "' alone");
        return path;
    }

private:
    bool resolves(const std::string& path, const GameObject& target) const {
        try {
            return resolvePath(roots_, holder_, path) == &target;
        } catch (const FieldError&) {
            return false;
        }
    }

    // Held by reference: the list of tops and the source must outlive the writer.
    const std::vector<GameObject*>& roots_;
    const SceneSource& source_;
    GameObject* holder_;
    bool dropOutside_;
};

// For comparing values: a reference is the identity of its target, after `map` (a prefab's
// object stands for its counterpart in the instance).
class IdentityWriter : public ReferenceWriter {
public:
    explicit IdentityWriter(const std::map<const GameObject*, const GameObject*>* map = nullptr) : map_(map) {}
    std::optional<std::string> pathOf(const GameObject& target) override {
        const GameObject* t = &target;
        // A target that is not in the map stands for itself, as does every target when there is no
        // map.
        if (map_)
            if (auto it = map_->find(t); it != map_->end()) t = it->second;
        // The text is an address and means something only within this run. It is for comparing and
        // must not end up in a file.
        return "#" + std::to_string(reinterpret_cast<std::uintptr_t>(t));
    }

private:
    const std::map<const GameObject*, const GameObject*>* map_;
};

// Holds only the keys that differ from `base`, which is a default Transform for plain objects and
// the prefab's for instances. This mirrors readTransform, which leaves absent keys alone.
OrderedJson transformKeys(const Transform& t, const Transform& base) {
    OrderedJson out = OrderedJson::object();
    IdentityWriter none;
    auto put = [&](const char* key, OrderedJson v, OrderedJson d) {
        // Compares the written forms, so a difference that would not show in the file adds no key.
        if (v != d) out[key] = std::move(v);
    };
    put("position", FieldCodec<Vec3>::write(t.localPosition, none), FieldCodec<Vec3>::write(base.localPosition, none));
    put("rotation", writeFloat(t.localRotation), writeFloat(base.localRotation));
    put("scale", FieldCodec<Vec3>::write(t.localScale, none), FieldCodec<Vec3>::write(base.localScale, none));
    return out;
}

// Produces the JSON for one file. Objects listed in source.prefabs are written as instances, the
// others in full. `scratch` is the scene given to prefabs that are read again for comparison; they
// are not adopted into it.
class Saver {
public:
    Saver(Scene& scratch, const std::vector<GameObject*>& roots, const SceneSource& source,
          const std::filesystem::path& file, const TypeRegistry& types, SceneSaveOptions options)
        : scratch_(scratch), roots_(roots), source_(source), file_(file), types_(types), options_(options) {}

    OrderedJson file() {
        OrderedJson objects = OrderedJson::array();
        // The size before the push is the index of the entry being made, so the first error
        // location is "/objects/0".
        for (auto* r : roots_) objects.push_back(entry(*r, "/objects/" + std::to_string(objects.size())));
        return OrderedJson{{"objects", std::move(objects)}};
    }

private:
    OrderedJson entry(GameObject& obj, const std::string& where) {
        // Looked up by address, so the objects must be the very ones that `source` was filled for.
        if (auto it = source_.prefabs.find(&obj); it != source_.prefabs.end()) return instance(obj, it->second, where);
        OrderedJson o{{"name", obj.name}};
        // Only false is written; without the key, reading leaves the object as it was made.
        if (!obj.activeSelf()) o["active"] = false;
        OrderedJson t = transformKeys(obj.transform, Transform{});
        if (!t.empty()) o["transform"] = std::move(t);
        if (!obj.components().empty()) {
            OrderedJson list = OrderedJson::array();
            for (std::size_t i = 0; i < obj.components().size(); ++i)
                list.push_back(component(obj, *obj.components()[i], where + "/components/" + std::to_string(i)));
            o["components"] = std::move(list);
        }
        if (!obj.children().empty()) {
            OrderedJson list = OrderedJson::array();
            for (auto& ch : obj.children())
                list.push_back(entry(*ch, where + "/children/" + std::to_string(list.size())));
            o["children"] = std::move(list);
        }
        return o;
    }

    OrderedJson component(GameObject& obj, const Component& c, const std::string& where) {
        const TypeInfo& type = c.typeInfo();
        OrderedJson o{{"type", type.name}};
        if (!c.enabled()) o["enabled"] = false;
        if (!type.create) fail(where, "component type '" + type.name + "' cannot be created");
        // Reading starts from the same create() and sets only the fields present in the file, so a
        // field equal to that of a new component can be left out.
        const auto fresh = type.create();
        SpellingWriter spell(roots_, source_, &obj, options_.dropOutsideReferences);
        IdentityWriter same;
        for (auto& f : type.fields) {
            OrderedJson v = write(f, c, spell, where);
            if (v != write(f, *fresh, same, where)) o[f.name] = std::move(v);
        }
        return o;
    }

    // Reads the prefab again from its file, relative to the file being saved, and writes only what
    // the instance changes. The prefab must be readable at the time of saving, or the save fails.
    OrderedJson instance(GameObject& obj, const std::string& prefab, const std::string& where) {
        const std::filesystem::path file = (file_.parent_path() / prefab).lexically_normal();
        SceneDocument fresh;
        try {
            fresh = SceneFile::read(scratch_, file, types_);
        } catch (const SceneFileError& e) {
            fail(where + "/prefab", e.what());
        }
        if (fresh.roots.size() != 1) fail(where + "/prefab", "the prefab '" + prefab + "' must hold one top object");
        GameObject& base = *fresh.roots[0];
        std::map<const GameObject*, const GameObject*> counterpart;
        // Must come before differences, which walks both trees by index and relies on equal
        // shapes.
        match(base, obj, counterpart, where);

        OrderedJson o{{"prefab", prefab}};
        // The root's name and active go beside "prefab" instead of into the overrides, which is
        // why differences skips them for ".".
        if (obj.name != base.name) o["name"] = obj.name;
        if (obj.activeSelf() != base.activeSelf()) o["active"] = obj.activeSelf();
        OrderedJson overrides = OrderedJson::object();
        differences(base, obj, ".", counterpart, overrides, where);
        if (!overrides.empty()) o["overrides"] = std::move(overrides);
        return o;
    }

    // Pairs every object of the prefab with the instance's, in order; they must have the same shape.
    void match(const GameObject& base, const GameObject& actual, std::map<const GameObject*, const GameObject*>& out,
               const std::string& where) {
        out[&base] = &actual;
        auto differ = [&](const std::string& what) {
            fail(where, "the object '" + actual.name + "' " + what +
                            " than its prefab has; an instance can only override values");
        };
        // The counts are compared before the loops below index both sides. Position matters too:
        // the same components in another order count as different.
        if (base.children().size() != actual.children().size()) differ("has other children");
        if (base.components().size() != actual.components().size()) differ("has other components");
        for (std::size_t i = 0; i < base.components().size(); ++i)
            if (&base.components()[i]->typeInfo() != &actual.components()[i]->typeInfo())
                differ("has other components");
        for (std::size_t i = 0; i < base.children().size(); ++i)
            match(*base.children()[i], *actual.children()[i], out, where);
    }

    // Adds an entry to `overrides` for each object that differs, under its path inside the
    // instance. `path` is "." for the root and then grows by the prefab's names, such as
    // "Panel/Icon", because applyOverrides looks up every path before it renames anything.
    void differences(const GameObject& base, GameObject& actual, const std::string& path,
                     const std::map<const GameObject*, const GameObject*>& counterpart, OrderedJson& overrides,
                     const std::string& where) {
        OrderedJson o = OrderedJson::object();
        if (path != ".") {
            if (actual.name != base.name) o["name"] = actual.name;
            if (actual.activeSelf() != base.activeSelf()) o["active"] = actual.activeSelf();
        }
        OrderedJson t = transformKeys(actual.transform, base.transform);
        if (!t.empty()) o["transform"] = std::move(t);
        OrderedJson comps = OrderedJson::object();
        SpellingWriter spell(roots_, source_, &actual, options_.dropOutsideReferences);
        // If a prefab's field points to its own Label, the instance's field points to the
        // instance's Label. Mapping the prefab's target to its counterpart makes the two compare
        // equal; without that, each inner reference would look like an override.
        IdentityWriter mine, theirs(&counterpart);
        for (std::size_t i = 0; i < actual.components().size(); ++i) {
            const Component& a = *actual.components()[i];
            const Component& b = *base.components()[i];
            OrderedJson c = OrderedJson::object();
            if (a.enabled() != b.enabled()) c["enabled"] = a.enabled();
            // Identity decides whether the field differs; only then is it spelled as a path. A
            // reference that cannot be spelled is thus no obstacle while it is unchanged.
            for (auto& f : a.typeInfo().fields)
                if (write(f, a, mine, where) != write(f, b, theirs, where)) c[f.name] = write(f, a, spell, where);
            // match has shown the same types in the same order, so this key finds the same
            // component when the prefab is read again.
            if (!c.empty()) comps[componentKey(actual, i)] = std::move(c);
        }
        if (!comps.empty()) o["components"] = std::move(comps);
        if (!o.empty()) {
            // The key must lead back to this object in the prefab's names.
            if (path != ".") try {
                    // Only objects with something to override need a path of their own: twins with
                    // one name in a prefab are accepted until one of them differs. The const_cast
                    // serves resolvePath's signature; nothing is changed through it.
                    std::vector<GameObject*> top{const_cast<GameObject*>(rootOf(base))};
                    resolvePath(top, nullptr, top[0]->name + "/" + path);
                } catch (const FieldError& e) {
                    fail(where, std::string("cannot override '") + path + "': " + e.what());
                }
            overrides[path] = std::move(o);
        }
        for (std::size_t i = 0; i < base.children().size(); ++i) {
            const GameObject& bc = *base.children()[i];
            // Children are visited even if this object has no differences, since one further down
            // may have some.
            differences(bc, *actual.children()[i], path == "." ? bc.name : path + "/" + bc.name, counterpart, overrides,
                        where);
        }
    }

    static const GameObject* rootOf(const GameObject& o) {
        const GameObject* r = &o;
        while (r->parent()) r = r->parent();
        return r;
    }

    // Adds the field's location to errors that come from a writer, such as a reference outside the
    // file.
    OrderedJson write(const FieldInfo& f, const Component& c, ReferenceWriter& w, const std::string& where) {
        try {
            return f.write(c, w);
        } catch (const FieldError& e) {
            fail(where + "/" + f.name, e.what());
        }
    }

    [[noreturn]] void fail(const std::string& where, const std::string& what) const {
        throw SceneFileError(file_.string(), where, what);
    }

    Scene& scratch_;
    const std::vector<GameObject*>& roots_;
    const SceneSource& source_;
    std::filesystem::path file_;
    const TypeRegistry& types_;
    SceneSaveOptions options_;
};

bool isScalar(const OrderedJson& j) { return !j.is_structured(); }

// Keeps vectors and small records compact: [1, 2, 3] and an object of up to three plain values
// stay on one line. A list of strings does not, nor does an object that holds a non-empty array,
// even a short one.
bool fitsOnOneLine(const OrderedJson& j) {
    if (j.empty()) return true;
    if (j.is_array())
        return j.size() <= 4 && std::all_of(j.begin(), j.end(), [](const OrderedJson& v) { return v.is_number(); });
    return j.size() <= 3 && std::all_of(j.begin(), j.end(), isScalar);
}

// Appends `j` to `out`. `indent` is the depth of the line on which the value starts; the caller
// has already written that line up to the value, so only the following lines are padded here.
void emit(const OrderedJson& j, int indent, std::string& out) {
    if (!j.is_structured()) {
        out += j.dump();
        return;
    }
    const bool array = j.is_array();
    if (fitsOnOneLine(j)) {
        if (j.empty()) {
            out += array ? "[]" : "{}";
            return;
        }
        out += array ? "[" : "{";
        bool first = true;
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (!first) out += ", ";
            first = false;
            // Dumping the key as a JSON string supplies the quotes and escapes.
            if (!array) out += OrderedJson(it.key()).dump() + ": ";
            out += it->dump();
        }
        out += array ? "]" : "}";
        return;
    }
    const std::string pad(static_cast<std::size_t>(indent + 2), ' ');
    out += array ? "[\n" : "{\n";
    bool first = true;
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (!first) out += ",\n";
        first = false;
        out += pad;
        if (!array) out += OrderedJson(it.key()).dump() + ": ";
        emit(*it, indent + 2, out);
    }
    // The closing bracket goes back to the indent of the opening line. No line end follows; save
    // adds the one at the end of the file.
    out += "\n" + std::string(static_cast<std::size_t>(indent), ' ') + (array ? "]" : "}");
}

}  // namespace

// Plain pointers that own nothing: they last only as long as the document or a scene keeps the
// objects.
std::vector<GameObject*> SceneDocument::rootPointers() const {
    std::vector<GameObject*> out;
    for (auto& r : roots) out.push_back(r.get());
    return out;
}

std::vector<GameObject*> SceneFile::load(Scene& scene, const std::filesystem::path& file, GameObject* parent,
                                         const TypeRegistry& types) {
    return loadText(scene, readWhole(file), file.string(), parent, types);
}

std::vector<GameObject*> SceneFile::loadText(Scene& scene, const std::string& text, const std::string& fileLabel,
                                             GameObject* parent, const TypeRegistry& types) {
    SceneDocument doc = readDocument(scene, text, fileLabel, types);
    // Reached only when the text and all its prefabs have been read, so a file with an error is
    // not adopted in part.
    scene.adopt(doc.roots, parent);
    spdlog::debug("loaded {} ({} top objects)", fileLabel, doc.roots.size());
    // doc ends with this call, so the pointers returned depend on the scene having taken over the
    // objects.
    return doc.rootPointers();
}

// Builds the objects without bringing them to life in the scene. They are made with a pointer to
// `scene`, so it should outlive the document.
SceneDocument SceneFile::read(Scene& scene, const std::filesystem::path& file, const TypeRegistry& types) {
    return readDocument(scene, readWhole(file), file.string(), types);
}

SceneDocument SceneFile::readText(Scene& scene, const std::string& text, const std::string& fileLabel,
                                  const TypeRegistry& types) {
    return readDocument(scene, text, fileLabel, types);
}

// Returns the text and writes no file; `file` serves to find prefabs and to label errors. `roots`
// and `source` must belong together, since the source refers to objects by address.
std::string SceneFile::save(Scene& scratch, const std::vector<GameObject*>& roots, const SceneSource& source,
                            const std::filesystem::path& file, const TypeRegistry& types, SceneSaveOptions options) {
    Saver saver(scratch, roots, source, file, types, options);
    std::string out;
    emit(saver.file(), 0, out);
    return out + "\n";
}

// Reads the file and saves it again without changes, which gives the text that save would produce:
// default values are gone and the layout is uniform, while reference paths keep their spelling.
std::string SceneFile::canonicalText(const std::filesystem::path& file, const TypeRegistry& types) {
    // Declared before doc, so the objects that point to this scene are released first.
    Scene scratch;
    SceneDocument doc = read(scratch, file, types);
    return save(scratch, doc.rootPointers(), doc.source, file, types);
}

}  // namespace eng
