/*
 * Moves whole files between disk and memory; both write overloads end in one atomic write, and
 * Scratch clears up leftover temporaries when it goes out of scope.
 */
#include "tools/FileBytes.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/AtomicFile.h"

namespace tools {

namespace fs = std::filesystem;

std::string FileBytes::read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    if (in.bad()) throw std::runtime_error("cannot read " + file.string());
    return bytes;
}

void FileBytes::write(const fs::path& file, std::string_view bytes) {
    if (file.has_parent_path()) fs::create_directories(file.parent_path());
    platform::writeFileAtomically(file, bytes);
}

void FileBytes::write(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    write(file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

FileBytes::Scratch::~Scratch() {
    for (const fs::path& file : files_) {
        // The error code overload keeps a failed removal from throwing out of the destructor; a
        // file already renamed away is no error.
        std::error_code ec;
        fs::remove(file, ec);
    }
}

}  // namespace tools
