#pragma once
// A material: a shader by name and its named properties (floats, colours, textures). The
// renderer passes each property to the shader as the uniform of the same name, so effect
// shaders (filters, transitions, burn cut-off) only declare what they read. Graphics share a
// material like an asset; changing a property changes every graphic that uses it.

#include <map>
#include <memory>
#include <string>

#include "engine/Math.h"
#include "engine/Texture2D.h"

namespace eng {

class Material {
public:
    static constexpr const char* DefaultShader = "UI/Default";

    explicit Material(std::string shaderName = DefaultShader) : shader(std::move(shaderName)) {}

    std::string shader;

    void setFloat(const std::string& name, float v) { floats_[name] = v; }
    void setColor(const std::string& name, Color c) { colors_[name] = c; }
    void setTexture(const std::string& name, std::shared_ptr<Texture2D> t) { textures_[name] = std::move(t); }
    float getFloat(const std::string& name, float fallback = 0) const {
        auto it = floats_.find(name);
        return it == floats_.end() ? fallback : it->second;
    }
    Color getColor(const std::string& name, Color fallback = {}) const {
        auto it = colors_.find(name);
        return it == colors_.end() ? fallback : it->second;
    }
    std::shared_ptr<Texture2D> getTexture(const std::string& name) const {
        auto it = textures_.find(name);
        return it == textures_.end() ? nullptr : it->second;
    }
    bool hasProperty(const std::string& name) const {
        return floats_.count(name) || colors_.count(name) || textures_.count(name);
    }

    const std::map<std::string, float>& floats() const { return floats_; }
    const std::map<std::string, Color>& colors() const { return colors_; }
    const std::map<std::string, std::shared_ptr<Texture2D>>& textures() const { return textures_; }

private:
    std::map<std::string, float> floats_;
    std::map<std::string, Color> colors_;
    std::map<std::string, std::shared_ptr<Texture2D>> textures_;
};

}  // namespace eng
