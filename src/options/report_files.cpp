// The files the options name: checked before the first question by creating a
// scratch file beside each, and written whole after the run (written beside,
// then renamed over the final name).
#include <cerrno>
#include <filesystem>
#include <string>

#include "options/options.h"
#include "platform/platform.h"
#include "recordio/record_format.h"

namespace {

// Attempts at a scratch name before the directory is taken to refuse one.
constexpr std::int32_t MAX_SCRATCH_ATTEMPTS = 100;

// Creates a new scratch file in the directory of fileName, named after it and
// this process so that no other file is touched. Out: scratchName. Returns the
// open descriptor, or -1 with osError set by the refusal.
int CreateScratchBeside(const std::string& fileName, std::string& scratchName, std::int32_t& osError) {
    const std::filesystem::path path(fileName);
    const std::string stem = "." + path.filename().string() + "." + std::to_string(ProcessNumber());
    for (std::int32_t attempt = 0; attempt < MAX_SCRATCH_ATTEMPTS; ++attempt) {
        scratchName = (path.parent_path() / (stem + "-" + std::to_string(attempt) + ".tmp")).string();
        const int fd = CreateNewFile(scratchName, osError);
        if (fd >= 0 || osError != EEXIST) return fd;
    }
    return -1;
}

// A final name that is a directory cannot be replaced by a file.
void CheckNotDirectory(const std::string& fileName, std::int32_t unit) {
    if (NamedFileIdentity(fileName).kind == FileKind::Directory) {
        FailureStopNamed(OpenFailureMessage(EISDIR), unit, FullPathName(fileName), EISDIR);
    }
}

// The open scratch file beside fileName (Out: scratchName), which must name no
// directory; a refusal is the failure stop of unit, named after fileName.
int OpenScratchBeside(const std::string& fileName, std::int32_t unit, std::string& scratchName) {
    CheckNotDirectory(fileName, unit);
    std::int32_t error = 0;
    const int fd = CreateScratchBeside(fileName, scratchName, error);
    if (fd < 0) FailureStopNamed(OpenFailureMessage(error), unit, FullPathName(fileName), error);
    return fd;
}

void CheckOneFile(const std::string& fileName, std::int32_t unit) {
    if (fileName.empty()) return;
    std::string scratchName;
    std::int32_t ignored = 0;
    CloseFile(OpenScratchBeside(fileName, unit, scratchName), ignored);
    RemoveFile(scratchName);
}

}  // namespace

void CheckReportFiles(const ProgramOptions& options) {
    CheckOneFile(options.reportFile, REPORT_UNIT);
    CheckOneFile(options.jsonFile, JSON_UNIT);
    CheckOneFile(options.plotFile, PLOT_UNIT);
}

void WriteWholeFile(const std::string& fileName, std::int32_t unit, std::string_view text) {
    std::string scratchName;
    const int fd = OpenScratchBeside(fileName, unit, scratchName);
    std::int32_t error = 0;
    WriteAll(fd, text, error);
    std::int32_t closeError = 0;
    if (!CloseFile(fd, closeError) && error == 0) error = closeError;
    if (error != 0) {
        RemoveFile(scratchName);
        FailureStopNamed(FailureMessage::WriteError, unit, FullPathName(fileName), error);
    }
    if (!ReplaceWholeFile(scratchName, fileName, error)) {
        RemoveFile(scratchName);
        FailureStopNamed(OpenFailureMessage(error), unit, FullPathName(fileName), error);
    }
}
