// The failure messages of the record engine: each message's number, with its
// severity and text beside it, in one table.
#pragma once

#include <cstdint>
#include <string_view>

enum class FailureMessage : std::int32_t {
    InternalError = 8,
    PermissionDenied = 9,
    EndOfFile = 24,
    FileNotFound = 29,
    OpenFailure = 30,
    WriteError = 38,
    ReadError = 39,
    NoSuchDevice = 42,
    InsufficientMemory = 41,
    FileNameError = 43,
    InfiniteFormatLoop = 60,
    TypeMismatch = 61,
    FormatSyntax = 62,
    InputConversion = 64,
    RecordTooLong = 66,
};

struct FailureMessageText {
    FailureMessage message;
    std::string_view severity;
    std::string_view text;   // %d: the unit, %s: the file's full path name (or the cause)
};

constexpr FailureMessageText FAILURE_MESSAGE_TEXTS[] = {
    {FailureMessage::InternalError, "severe", "internal error, %s"},
    {FailureMessage::PermissionDenied, "severe", "permission to access file denied, unit %d, file %s"},
    {FailureMessage::EndOfFile, "severe", "end-of-file during read, unit %d, file %s"},
    {FailureMessage::FileNotFound, "severe", "file not found, unit %d, file %s"},
    {FailureMessage::OpenFailure, "severe", "open failure, unit %d, file %s"},
    {FailureMessage::WriteError, "severe", "error during write, unit %d, file %s"},
    {FailureMessage::ReadError, "severe", "error during read, unit %d, file %s"},
    {FailureMessage::NoSuchDevice, "severe", "no such device, unit %d, file %s"},
    {FailureMessage::InsufficientMemory, "severe", "insufficient virtual memory"},
    {FailureMessage::FileNameError, "severe", "file name specification error, unit %d, file %s"},
    {FailureMessage::InfiniteFormatLoop, "severe", "infinite format loop, unit %d, file %s"},
    {FailureMessage::TypeMismatch, "severe", "format/variable-type mismatch, unit %d, file %s"},
    {FailureMessage::FormatSyntax, "severe", "syntax error in format, unit %d, file %s"},
    {FailureMessage::InputConversion, "severe", "input conversion error, unit %d, file %s"},
    {FailureMessage::RecordTooLong, "severe", "input record too long, unit %d, file %s"},
};
