// SPDX-License-Identifier: MIT
#include "string_stack.h"

#include <new>

#include "../interface/storage.h"

namespace qarn::detail {

bool CreateStringStack(StringStack** stack, std::uint16_t capacity) noexcept {
    // One block holds header, string bytes and spare: 4 + 4096 + 16 = 4116 bytes for capacity
    // 4096.
    void* block = AcquireStorage(sizeof(StringStack) + capacity + kStringStackSpare);
    // On failure `*stack` is left unwritten.
    if (block == nullptr) return false;
    *stack = new (block) StringStack{capacity, capacity};
    return true;
}

// The header starts the block, so this one release frees the string bytes too; null is ignored.
void ReleaseStringStack(StringStack* stack) noexcept { ReleaseStorage(stack); }

}  // namespace qarn::detail
