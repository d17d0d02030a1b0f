#pragma once

// Where view descriptions live. A body makes a few dozen descriptions at once, and they mostly
// go at once, when that body runs again: they are placed side by side in blocks, so that making
// one is a bump of a pointer and comparing and releasing a body's descriptions reads
// neighbouring memory rather than wherever the heap had room. Not for the programs' own code.

#include <cstddef>
#include <memory>
#include <utility>

namespace platform::ui::detail {

class DescBlocks {
  public:
    // Memory for one description (with its shared count); any thread.
    static void* allocate(std::size_t bytes);
    // Gives it back; any thread, also one other than the one that made it.
    static void deallocate(void* memory) noexcept;
};

template <class T>
struct DescAllocator {
    using value_type = T;
    DescAllocator() = default;
    template <class U>
    DescAllocator(const DescAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(DescBlocks::allocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t) noexcept { DescBlocks::deallocate(p); }
    template <class U>
    friend bool operator==(const DescAllocator&, const DescAllocator<U>&) noexcept {
        return true;
    }
};

// std::make_shared for descriptions and the program values they copy into nodes.
template <class D, class... Args>
std::shared_ptr<D> makeDesc(Args&&... args) {
    return std::allocate_shared<D>(DescAllocator<D>{}, std::forward<Args>(args)...);
}

}  // namespace platform::ui::detail
