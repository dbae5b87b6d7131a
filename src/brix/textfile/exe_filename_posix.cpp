#include <errno.h>

#include "brix/textfile/exe_filename.h"

namespace brix::textfile::detail {

// The C library keeps argument zero for its own messages.
std::filesystem::path invocation_path() {
    return program_invocation_name ? program_invocation_name : "";
}

}  // namespace brix::textfile::detail
