// What the Windows implementation files of the platform share, and nothing else
// includes: the errno value of a system error code and the handle of a descriptor.
#pragma once

#include <cstdint>
#include <string>

// The errno value closest to a Windows error code (GetLastError).
std::int32_t ErrnoOf(unsigned long error);
// The system's handle under a C runtime descriptor (INVALID_HANDLE_VALUE when
// the descriptor is not open).
void* HandleOf(int fd);
// A name as the program holds it (UTF-8) in the wide characters of the
// system's calls, and back.
std::wstring WideName(const std::string& name);
std::string Utf8Name(const std::wstring& name);
