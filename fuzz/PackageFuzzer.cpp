// An asset package as it comes from the server. The first byte picks what the rest is:
//   even: the package file, a zip read into memory under the loader's limits;
//   odd:  the package's files themselves, "manifest.json", "root.json" and "dot.png" in that
//         order, split at NUL bytes, so that mutations reach the manifest, the object files and
//         the resources without first having to keep a zip's checksums right.
// Then the files are decoded as a package. Any input must end in contents or a PackageError /
// ZipError, never a crash, a hang or unbounded memory.
#include "engine/packages/PackageContents.h"
#include "platform/ZipReader.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace {

std::map<std::string, std::string> filesSplitAtNul(std::string_view rest) {
    static const std::array<const char*, 3> kNames = {"manifest.json", "root.json", "dot.png"};
    std::map<std::string, std::string> files;
    for (const char* name : kNames) {
        const std::size_t end = rest.find('\0');
        files[name] = std::string(rest.substr(0, end));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        const auto files = (data[0] & 1) ? filesSplitAtNul(rest) : platform::ZipReader::readAll(rest, "archive", {});
        eng::PackageContents::decode(files, "fuzz.velto3d", {}, [](float) {});
    } catch (const eng::PackageError&) {
        // Refused input is the expected outcome for most of it; any other exception is a fault.
    } catch (const platform::ZipError&) {}
    return 0;
}
