// Shared pieces of the fuzz targets: a stream that swallows everything, and the
// console bound to it so a target runs silently in-process.
#pragma once

#include <ostream>
#include <streambuf>

namespace fuzzsupport {

class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return c == traits_type::eof() ? 0 : c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

inline std::ostream& NullStream() {
    static NullBuffer buffer;
    static std::ostream stream(&buffer);
    return stream;
}

}  // namespace fuzzsupport
