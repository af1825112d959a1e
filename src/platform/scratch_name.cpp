// The scratch names of the report files, alike on every system.
#include "platform/scratch_name.h"

#include <cstring>
#include <random>
#include <string>

namespace {

std::string RandomStem() {
    static std::mt19937 random{std::random_device{}()};
    static constexpr char LETTERS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string stem = SCRATCH_PREFIX;
    for (std::size_t i = 0; i < SCRATCH_STEM_LETTERS; ++i) stem += LETTERS[random() % (sizeof LETTERS - 1)];
    return stem;
}

}  // namespace

std::string NewScratchStem() { return RandomStem(); }

void NewScratchName(ScratchFile& scratch) {
    // Numbered after the stem of its journal, so that a later run knows whose
    // scratch file it is; counted across the program so that no two clash.
    static std::uint32_t counter = 0;
    std::string name;
    if (scratch.stem[0] != '\0') {
        name = std::string(scratch.stem) + "-" + std::to_string(++counter) + ".tmp";
    } else {
        name = RandomStem() + ".tmp";
    }
    static_assert(sizeof ".cclink-12345678-4294967295.tmp" <= MAX_SCRATCH_NAME);
    std::memcpy(scratch.name, name.c_str(), name.size() + 1);
}
