#include "platform/ui/views/detail/DescBlocks.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace platform::ui::detail {

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Under the address sanitizer every description is an allocation of its own, so that reading
// past one or after it went is caught.
constexpr bool kBlocks = false;
#else
constexpr bool kBlocks = true;
#endif

constexpr std::size_t kBlockBytes = 16 * 1024;
constexpr std::size_t kAlign = 16;
// What is larger goes to the heap on its own, so that one big description cannot hold a block.
constexpr std::size_t kLargest = kBlockBytes / 8;

struct Block {
    // The descriptions in it, plus one while it is the thread's block to place new ones in: the
    // count reaches zero once, and then the block is freed, by whichever thread that is.
    std::atomic<std::size_t> live{1};
    std::size_t used = 0;
};

// Each allocation is preceded by its block (null: a heap allocation of its own).
struct alignas(kAlign) Header {
    Block* block;
};

constexpr std::size_t kDataStart = (sizeof(Block) + kAlign - 1) / kAlign * kAlign;

std::byte* dataOf(Block* b) { return reinterpret_cast<std::byte*>(b) + kDataStart; }

void release(Block* b) noexcept {
    if (b->live.fetch_sub(1, std::memory_order_acq_rel) == 1) std::free(b);
}

struct ThreadBlock {
    Block* block = nullptr;
    ~ThreadBlock() {
        if (block) release(block);
        block = nullptr;
    }
};

thread_local ThreadBlock current;

Block* newBlock() {
    void* raw = std::malloc(kDataStart + kBlockBytes);
    if (!raw) throw std::bad_alloc();
    return new (raw) Block;
}

}  // namespace

void* DescBlocks::allocate(std::size_t bytes) {
    const std::size_t need = sizeof(Header) + (bytes + kAlign - 1) / kAlign * kAlign;
    if (!kBlocks || need > kLargest) {
        auto* header = static_cast<Header*>(::operator new(need, std::align_val_t(kAlign)));
        header->block = nullptr;
        return header + 1;
    }
    Block*& b = current.block;
    // A block whose descriptions have all gone is used again from its start: it is still warm.
    if (b && b->live.load(std::memory_order_acquire) == 1) b->used = 0;
    if (!b || b->used + need > kBlockBytes) {
        if (b) release(b);
        b = newBlock();
    }
    auto* header = reinterpret_cast<Header*>(dataOf(b) + b->used);
    b->used += need;
    b->live.fetch_add(1, std::memory_order_relaxed);
    header->block = b;
    return header + 1;
}

void DescBlocks::deallocate(void* memory) noexcept {
    if (!memory) return;
    Header* header = static_cast<Header*>(memory) - 1;
    if (Block* b = header->block) {
        release(b);
    } else {
        ::operator delete(header, std::align_val_t(kAlign));
    }
}

}  // namespace platform::ui::detail
