// The scratch names of the report files, alike on every system.
#include "platform/scratch_name.h"

#include <cstring>
#include <random>
#include <string>

void NewScratchName(ScratchFile& scratch) {
    static std::mt19937 random{std::random_device{}()};
    static constexpr char LETTERS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = ".cclink-";
    for (int i = 0; i < 8; ++i) name += LETTERS[random() % (sizeof LETTERS - 1)];
    name += ".tmp";
    static_assert(sizeof ".cclink-12345678.tmp" <= MAX_SCRATCH_NAME);
    std::memcpy(scratch.name, name.c_str(), name.size() + 1);
}
