// POSIX only: a FileStatus from what stat() gives.
#pragma once

#include <sys/stat.h>

#include "brix/os/file.h"

namespace brix::os {

FileStatus status_of(const struct stat& st);

}  // namespace brix::os
