#include <windows.h>

#include "brix/os/pages.h"

namespace brix::os {

// Windows gives large pages only to holders of a privilege; plain pages here.
void* allocate_pages(std::size_t size) {
    return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void free_pages(void* block, std::size_t /*size*/) {
    if (block) VirtualFree(block, 0, MEM_RELEASE);
}

}  // namespace brix::os
