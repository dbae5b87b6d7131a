/*
 * Gives the fixed debug form of the Unspecified marker.
 */
#include "brix/text/unspecified.h"

namespace brix::text {

std::string repr(UnspecifiedType) {
    return "Unspecified";
}

}  // namespace brix::text
