// Whole input files read through the descriptors of the platform interface,
// with a bound on their size, alike on every system.
#include <algorithm>

#include "platform/platform.h"

WholeRead ReadWholeFile(const std::string& name, std::size_t maxBytes, std::string& content, std::int32_t& osError) {
    content.clear();
    const int fd = OpenForReading(name, osError);
    if (fd < 0) return WholeRead::Refused;
    constexpr std::size_t CHUNK = 1 << 16;
    WholeRead outcome = WholeRead::Read;
    for (;;) {
        const std::size_t want = std::min(CHUNK, maxBytes + 1 - content.size());
        const std::size_t had = content.size();
        content.resize(had + want);
        std::size_t got = 0;
        if (!ReadSome(fd, content.data() + had, want, got, osError)) {
            outcome = WholeRead::Refused;
            content.resize(had);
            break;
        }
        content.resize(had + got);
        if (got == 0) break;
        if (content.size() > maxBytes) {
            outcome = WholeRead::TooLarge;
            break;
        }
    }
    std::int32_t ignored = 0;
    CloseFile(fd, ignored);
    return outcome;
}
