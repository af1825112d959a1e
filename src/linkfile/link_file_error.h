// A link file or item table that cannot be used: where (file, 1-based line and
// column; 0 where a fault has no place, as a missing key) and what is wrong and
// what is allowed. The link command turns it into one message and exit status 65.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct LinkFileError {
    std::string file;
    std::int64_t line = 0;
    std::int64_t column = 0;
    std::string message;
};

// The bounds of the link command's inputs, in bytes: the link file, and each
// table, anchors file and weights file.
constexpr std::size_t MAX_LINK_FILE_BYTES = std::size_t{1} << 20;
constexpr std::size_t MAX_TABLE_FILE_BYTES = std::size_t{64} << 20;

// The refusal of a file larger than its bound, placed at the first byte past
// it (content holds the bytes read, the bound's and one more; a line ends at
// LF, at CR LF or at a CR alone); what names the kind of file ("a table").
inline LinkFileError TooLargeError(const std::string& file, const std::string& content, std::size_t maxBytes,
                                   const std::string& what) {
    std::int64_t line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < maxBytes && i < content.size(); ++i) {
        const bool end = content[i] == '\n' || (content[i] == '\r' && (i + 1 >= content.size() || content[i + 1] != '\n'));
        if (end) {
            ++line;
            lineStart = i + 1;
        }
    }
    const std::string bound = std::to_string(maxBytes >> 20) + " MiB";
    return LinkFileError{file, line, static_cast<std::int64_t>(maxBytes - lineStart) + 1,
                         "the file is larger than " + bound + ", the most " + what +
                             " may hold; nothing past this point is read"};
}
