// Fuzz target: a link file from arbitrary bytes, read alone (the shape check,
// toml++, every table's keys and values, [equate]). Whatever the bytes hold,
// the file is read or refused with a placed LinkFileError, or a file it names
// cannot be opened; no input makes the TOML library recurse without bound.
// A link file that could name anything outside its own directory (a '/', a
// backslash or "..") is not tried: it names no file but itself there.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "linkfile/link_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path directory = [] {
        const std::filesystem::path made =
            std::filesystem::temp_directory_path() / ("cclink-link-file-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(made);
        return made;
    }();
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (text.find_first_of("/\\") != std::string::npos || text.find("..") != std::string::npos) return 0;
    const std::string fileName = (directory / "link.toml").string();
    std::ofstream(fileName, std::ios::binary | std::ios::trunc) << text;
    LinkFile link;
    try {
        ReadLinkFile(fileName, link);
    } catch (const LinkFileError& error) {
        if (error.file.empty() || error.message.empty() || error.line < 0 || error.column < 0) std::abort();
    } catch (const LinkInputError&) {
    }
    return 0;
}
