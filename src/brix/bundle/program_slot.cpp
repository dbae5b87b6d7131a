#include "brix/bundle/program_slot.h"

#include "brix/bundle/trailer.h"

namespace brix::bundle {

namespace {
struct ProgramSlot {
    unsigned char marker[PROGRAM_SLOT_MARKER_SIZE];
    unsigned char payload_offset[8];
};
static_assert(sizeof(ProgramSlot) == PROGRAM_SLOT_SIZE);

// Volatile: read as the program file holds it, which write_bundle changes,
// never as the compiler knows it. The marker is taken from here wherever it
// is needed, so that its bytes are nowhere else in a program that links this.
volatile ProgramSlot PROGRAM_SLOT = {
    {'V', 'L', 'D', 'X', '-', 'P', 'A', 'Y', 'L', 'O', 'A', 'D', '-', 'A', 'T', ':'}, {}};
}  // namespace

std::string program_slot_marker() {
    std::string marker(PROGRAM_SLOT_MARKER_SIZE, '\0');
    for (std::size_t i = 0; i < PROGRAM_SLOT_MARKER_SIZE; ++i)
        marker[i] = static_cast<char>(PROGRAM_SLOT.marker[i]);
    return marker;
}

std::uint64_t own_payload_offset() {
    unsigned char bytes[8];
    for (std::size_t i = 0; i < sizeof bytes; ++i) bytes[i] = PROGRAM_SLOT.payload_offset[i];
    return detail::get_le(bytes, 8);
}

}  // namespace brix::bundle
