// The link command's inputs bounded, through the real program: a table or a
// link file past its size bound, a link file nested or dotted past what any
// link file needs, a control character in a file name or a title; each
// refused with 65 at its place, quickly and without reading the rest, and a
// name's control characters shown escaped on the console.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/process_run.h"

using testsupport::ProcessResult;
using testsupport::RunProgramBinary;
using testsupport::ScratchDirectory;

namespace {

namespace fs = std::filesystem;

// The mixed example's tables, and its link file without its outputs.
const std::string LINK_BODY =
    "[from]\nitems = \"form_x.csv\"\nD = 1.7\n[to]\nitems = \"form_y.csv\"\nD = 1.7\n"
    "[link]\nsymmetric = true\nweights = \"quadrature\"\npoints = 41\n";

// Copies the tables only; each test writes its own link file. copy_file throws if the target
// exists, so the directory must not hold these tables yet.
void CopyTables(const ScratchDirectory& dir) {
    for (const std::string name : {"form_x.csv", "form_y.csv"}) {
        fs::copy_file(fs::path(CCLINK_EXAMPLES) / "mixed" / name, dir / name);
    }
}

// A file of size bytes of lines "abcdefg\n", written in large pieces.
void WriteLines(const fs::path& path, std::size_t size) {
    // 2^17 lines of 8 bytes make a piece of exactly 1 MiB, so a large file takes few writes and
    // little memory.
    std::string piece;
    for (int i = 0; i < 1 << 17; ++i) piece += "abcdefg\n";
    std::ofstream out(path, std::ios::binary);
    for (std::size_t written = 0; written < size; written += piece.size()) {
        // The last piece is cut to what remains: for 64 MiB and one byte, 64 whole pieces and then
        // a single "a". written still advances by a whole piece, which ends the loop.
        out.write(piece.data(), static_cast<std::streamsize>(std::min(piece.size(), size - written)));
    }
}

// For texts of more than one character, which the string constructor cannot repeat. The space is
// reserved first, so a hundred thousand appends do not reallocate.
std::string Repeated(const std::string& text, std::size_t count) {
    std::string all;
    all.reserve(text.size() * count);
    for (std::size_t i = 0; i < count; ++i) all += text;
    return all;
}

}  // namespace

TEST(LinkInputBounds, EveryInputPastItsBoundIsRefusedAtItsPlace) {
    struct Case {
        const char* name;
        std::string linkFile;                              // link.toml's text
        // A plain function pointer, so the lambdas given here cannot capture anything; they get
        // the directory as their argument. Null means that the case needs no further file.
        void (*prepare)(const ScratchDirectory&) = nullptr;   // more files beside it
        std::string errors;                                // after "cclink link: "
    };
    const std::string bound = "the file is larger than 64 MiB, the most a table may hold; nothing past this point is read";
    const std::vector<Case> cases = {
        {"the zero device as a table", "[from]\nitems = \"/dev/zero\"\n[to]\nitems = \"form_y.csv\"\n", nullptr,
         "/dev/zero:1:67108865: " + bound},
        {"a table of 64 MiB and one byte: refused at the first byte past the bound",
         "[from]\nitems = \"big.csv\"\n[to]\nitems = \"form_y.csv\"\n",
         [](const ScratchDirectory& dir) { WriteLines(dir / "big.csv", (std::size_t{64} << 20) + 1); },
         "big.csv:8388609:1: " + bound},
        {"a link file of 1 MiB and one byte", "#" + std::string(1 << 20, 'x') + "\n" + LINK_BODY, nullptr,
         "link.toml:1:1048577: the file is larger than 1 MiB, the most a link file may hold; nothing past this "
         "point is read"},
        {"a dotted key of a hundred thousand parts: refused at its 32nd dot",
         "a" + Repeated(".a", 100000) + " = 1\n" + LINK_BODY, nullptr,
         "link.toml:1:64: a key or table name of more than 32 dotted parts; a link file's have at most 2"},
        {"a table header of a hundred thousand parts", "[a" + Repeated(".a", 100000) + "]\n" + LINK_BODY, nullptr,
         "link.toml:1:65: a key or table name of more than 32 dotted parts; a link file's have at most 2"},
        {"arrays nested a hundred thousand deep: refused at the 33rd", "title = " + std::string(100000, '[') + "\n", nullptr,
         "link.toml:1:41: arrays or inline tables nested more than 32 deep; a link file's are at most 2"},
        {"inline tables nested a hundred thousand deep", "title = " + Repeated("{a = ", 100000) + "\n", nullptr,
         "link.toml:1:169: arrays or inline tables nested more than 32 deep; a link file's are at most 2"},
        {"a character beyond ASCII outside quotes", "title = \"Form B\"\n\xd0\xb6 = 1\n" + LINK_BODY, nullptr,
         "link.toml:2:1: a character that is not ASCII outside quotes; keys and values outside quotes are ASCII, "
         "text goes in quotes"},
        {"a character beyond ASCII after a quote inside a bare value, which opens no string",
         "te = 333'33!3\xef\xbb\xbd\n" + LINK_BODY, nullptr,
         "link.toml:1:14: a character that is not ASCII outside quotes; keys and values outside quotes are ASCII, "
         "text goes in quotes"},
        {"a character beyond ASCII in quotes inside a bare value, which the library reads through",
         "title = [2[\"\xc3\xa9\"]]\n" + LINK_BODY, nullptr,
         "link.toml:1:13: a character that is not ASCII outside quotes; keys and values outside quotes are ASCII, "
         "text goes in quotes"},
        {"a NUL in a table's name", "[from]\nitems = \"form_x.csv\\u0000junk\"\n[to]\nitems = \"form_y.csv\"\n",
         nullptr,
         "link.toml:2:9: items holds the control character U+0000 at byte 11, which a file name may not hold; "
         "allowed: printable characters"},
        {"a NUL in an output's name", LINK_BODY + "[output]\nreport = \"rep\\u0000.txt\"\n", nullptr,
         "link.toml:12:10: report holds the control character U+0000 at byte 4, which a file name may not hold; "
         "allowed: printable characters"},
        {"an escape in a title", "title = \"red \\u001b[31m\"\n" + LINK_BODY, nullptr,
         "link.toml:1:9: title holds the control character U+001B at byte 5, which a title may not hold; "
         "allowed: printable characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory dir;
        // The tables are present in every case, so a refusal cannot come from a missing form_x.csv
        // or form_y.csv.
        CopyTables(dir);
        dir.Write("link.toml", c.linkFile);
        if (c.prepare != nullptr) c.prepare(dir);
        // A steady clock, as a change of the system time must not alter the measurement. The time
        // includes starting the program.
        const auto start = std::chrono::steady_clock::now();
        ProcessResult result = RunProgramBinary(dir.path(), "", {"link", "link.toml"});
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(result.exitStatus, 65);
        // The whole error text is compared, so a second message or a different place fails the
        // case.
        EXPECT_EQ(result.errors, "cclink link: " + c.errors + "\n");
        EXPECT_EQ(result.screen, "");
        // The limit catches a program that refuses correctly but only after working through the
        // whole input, or in time that grows steeply with the nesting. Sanitized builds run slower
        // and get ten times as long.
        EXPECT_LT(seconds, CCLINK_SANITIZED ? 20.0 : 2.0);
    }
}

TEST(LinkInputBounds, ControlCharactersOfANameAreShownEscapedOnTheConsole) {
    ScratchDirectory dir;
    CopyTables(dir);
    // The name holds a real escape character and a real tab. The hexadecimal escape ends at "[",
    // which is not a hexadecimal digit; a digit or a letter from a to f there would be taken into
    // it.
    const std::string name = "li\x1b[2Jnk\t.toml";
    dir.Write(name, LINK_BODY);
    ProcessResult result = RunProgramBinary(dir.path(), "", {"link", name});
    // Unlike a control character in a name written inside the link file, one in the link file's
    // own name is accepted, and the link runs to its end.
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.errors, "");
    // Each control character appears as a backslash, x and two upper-case digits, so a terminal
    // prints it instead of obeying it; the printable "[2J" after it stays as it is.
    EXPECT_EQ(result.screen, "li\\x1B[2Jnk\\x09.toml\nSL symmetric: A = 1.154085, K = -0.360130\n");
}
