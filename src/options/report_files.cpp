// The files the options name: checked before the first question by creating a
// scratch file beside each, and written whole after the run (written beside,
// then renamed over the final name).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "options/options.h"
#include "recordio/record_format.h"

namespace {

// Attempts at a scratch name before the directory is taken to refuse one.
constexpr std::int32_t MAX_SCRATCH_ATTEMPTS = 100;

// Creates a new scratch file in the directory of fileName, named after it and
// this process so that no other file is touched. Out: scratchName. Returns the
// open descriptor, or -1 with errno set by the refusal.
int CreateScratchBeside(const std::string& fileName, std::string& scratchName) {
    const std::filesystem::path path(fileName);
    const std::string stem = "." + path.filename().string() + "." + std::to_string(getpid());
    for (std::int32_t attempt = 0; attempt < MAX_SCRATCH_ATTEMPTS; ++attempt) {
        scratchName = (path.parent_path() / (stem + "-" + std::to_string(attempt) + ".tmp")).string();
        const int fd = open(scratchName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// A final name that is a directory cannot be replaced by a file.
void CheckNotDirectory(const std::string& fileName, std::int32_t unit) {
    struct stat existing {};
    if (stat(fileName.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
        FailureStopNamed(OpenFailureMessage(EISDIR), unit, FullPathName(fileName), EISDIR);
    }
}

// The open scratch file beside fileName (Out: scratchName), which must name no
// directory; a refusal is the failure stop of unit, named after fileName.
int OpenScratchBeside(const std::string& fileName, std::int32_t unit, std::string& scratchName) {
    CheckNotDirectory(fileName, unit);
    const int fd = CreateScratchBeside(fileName, scratchName);
    if (fd < 0) {
        const int error = errno;
        FailureStopNamed(OpenFailureMessage(error), unit, FullPathName(fileName), error);
    }
    return fd;
}

void CheckOneFile(const std::string& fileName, std::int32_t unit) {
    if (fileName.empty()) return;
    std::string scratchName;
    close(OpenScratchBeside(fileName, unit, scratchName));
    unlink(scratchName.c_str());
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
    std::size_t done = 0;
    int error = 0;
    while (done < text.size() && error == 0) {
        const ssize_t written = write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            error = written < 0 ? errno : EIO;
        } else {
            done += static_cast<std::size_t>(written);
        }
    }
    if (close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        unlink(scratchName.c_str());
        FailureStopNamed(FailureMessage::WriteError, unit, FullPathName(fileName), error);
    }
    if (rename(scratchName.c_str(), fileName.c_str()) != 0) {
        error = errno;
        unlink(scratchName.c_str());
        FailureStopNamed(OpenFailureMessage(error), unit, FullPathName(fileName), error);
    }
}
