// A fixed array of a trivial type that starts as all zero bits without being written: a large
// block comes straight from the system as untouched zero pages, so the parts of it an instance
// never uses cost neither time nor memory.
#ifndef BRUMVEX_ENGINE_ZEROED_ARRAY_H
#define BRUMVEX_ENGINE_ZEROED_ARRAY_H

#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>

namespace brumvex {

template <typename T> class ZeroedArray {
    static_assert(std::is_trivial_v<T>, "zero bits must be a valid value");

public:
    explicit ZeroedArray(std::size_t count)
        : items(static_cast<T *>(std::calloc(count, sizeof(T)))), length(count) {
        if (items == nullptr)
            throw std::bad_alloc();
    }
    ~ZeroedArray() { std::free(items); }
    ZeroedArray(const ZeroedArray &) = delete;
    ZeroedArray &operator=(const ZeroedArray &) = delete;

    T *get() const { return items; }
    std::size_t count() const { return length; }
    // Trades storage with other: nothing is allocated, freed or copied.
    void swap(ZeroedArray &other) {
        T *const i = items;
        items = other.items;
        other.items = i;
        const std::size_t n = length;
        length = other.length;
        other.length = n;
    }

private:
    T *items;
    std::size_t length;
};

} // namespace brumvex

#endif
