// What the platform files of the stack-trace module offer its portable part
// (not part of the module's contract).
#pragma once

#include <cstdint>
#include <string>

namespace brix::detail {

// "FUNCTION (+0xOFFSET in MODULE)" for a return address, as far as the
// platform can tell: "??" for a function without a name.
std::string describe_frame(void* address);

// " (+0xOFFSET in MODULE)" for an address `offset` bytes into `module`.
std::string module_offset(std::uintptr_t offset, const std::string& module);

}  // namespace brix::detail
