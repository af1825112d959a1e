// Names as the program holds them (UTF-8) as std::filesystem's paths and back,
// alike on every system: on Windows a path made from a plain string would be
// read in the system's code page, and a name such as "José" would change.
#pragma once

#include <filesystem>
#include <string>

inline std::filesystem::path Utf8Path(const std::string& name) {
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

inline std::string Utf8String(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}
