// Where a bundle's program part says that it is one: a marked block in the
// program's data that write_bundle fills in, in the copy it makes, with the
// offset at which the payload starts. Only a trailer at the end of the file
// says where a payload lies, and a bundle cut short has lost it: without
// this block such a program could not tell that it is a damaged bundle
// rather than a program that carries no resources.
//
// The block is the marker (PROGRAM_SLOT_MARKER_SIZE bytes that appear
// nowhere else in the program file) followed by the payload's offset (u64,
// little-endian; 0 in a program that is no bundle).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace brix::bundle {

inline constexpr std::size_t PROGRAM_SLOT_MARKER_SIZE = 16;
inline constexpr std::size_t PROGRAM_SLOT_SIZE = PROGRAM_SLOT_MARKER_SIZE + 8;

// The marker, as this program's own block holds it.
std::string program_slot_marker();

// The payload offset in the running program's own block: where its payload
// starts when it is a bundle, 0 when it is none.
std::uint64_t own_payload_offset();

}  // namespace brix::bundle
