// Windows only: file times and status in the system's own forms.
#pragma once

#include <windows.h>

#include "brix/os/file.h"

namespace brix::os {

// `time` as a FILETIME, clamped to what a FILETIME can hold (1601 to 30828).
FILETIME to_filetime(FileTime time);
FileTime from_filetime(const FILETIME& time);
FileStatus status_of(const BY_HANDLE_FILE_INFORMATION& info);

}  // namespace brix::os
