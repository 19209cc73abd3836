// An asset package file as it comes from the server: the zip is read into memory under the
// loader's limits, then its manifest, object files and resources are decoded. Any input must end
// in contents or a PackageError / ZipError, never a crash, a hang or unbounded memory.
#include "engine/packages/PackageContents.h"
#include "platform/ZipReader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const auto files = platform::ZipReader::readAll(bytes, "archive", {});
        eng::PackageContents::decode(files, "fuzz.velto3d", {}, [](float) {});
    } catch (const eng::PackageError&) {
        // Refused input is the expected outcome for most of it; any other exception is a fault.
    } catch (const platform::ZipError&) {}
    return 0;
}
