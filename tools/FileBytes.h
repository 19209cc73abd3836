#pragma once
// Whole files read and written as bytes, for the packers. Both throw std::runtime_error naming
// the file when it cannot be read or written. A file is written through a temporary beside it
// and renamed into place (its folder made first), so a failed write leaves no half-written file.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

class FileBytes {
public:
    static std::string read(const std::filesystem::path& file);
    static void write(const std::filesystem::path& file, std::string_view bytes);
    static void write(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);

    // Temporaries of a step that may throw before they are renamed into place: whatever of
    // them is still there when it goes is removed.
    class Scratch {
    public:
        explicit Scratch(std::vector<std::filesystem::path> files) : files_(std::move(files)) {}
        ~Scratch();
        Scratch(const Scratch&) = delete;
        Scratch& operator=(const Scratch&) = delete;

    private:
        std::vector<std::filesystem::path> files_;
    };
};

}  // namespace tools
