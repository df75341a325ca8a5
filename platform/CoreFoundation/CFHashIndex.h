// SPDX-License-Identifier: MIT
// The index behind the platform's dictionaries (CoreFoundation's and Foundation's): from a key's hash to the
// entry's place in the dictionary's own insertion-ordered list, so that lookup and insertion take constant
// time on average and every key is hashed once, when it goes in. [any-thread], one writer at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qcf {

class HashIndex {
  public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    // The place whose entry `same(place)` accepts among those added with this hash, or npos.
    template <class Same> std::size_t find(std::size_t hash, Same&& same) const {
        if (slots_.empty()) return npos;
        for (std::size_t i = home(hash);; i = (i + 1) & mask()) {
            const Slot& slot = slots_[i];
            if (slot.place == 0) return npos;
            if (slot.hash == hash && same(slot.place - 1)) return slot.place - 1;
        }
    }
    // Records a new entry at `place` (the caller has made sure its key is not there yet).
    void add(std::size_t hash, std::size_t place) {
        if ((count_ + 1) * 2 > slots_.size()) resize(slots_.empty() ? kFirstSize : slots_.size() * 2);
        put(hash, place);
        ++count_;
    }
    // Room for this many entries without growing; a hint beyond kMaxHint is taken as kMaxHint.
    void reserve(std::size_t entries) {
        if (entries > kMaxHint) entries = kMaxHint;
        std::size_t size = kFirstSize;
        while (size < entries * 2)
            size *= 2;
        if (size > slots_.size()) resize(size);
    }
    void clear() {
        slots_.clear();
        count_ = 0;
    }

  private:
    struct Slot {
        std::size_t hash;
        std::size_t place; // the entry's place + 1; 0 marks an empty slot
    };
    static constexpr std::size_t kFirstSize = 16; // slots; a power of two, at most half of them in use
    static constexpr std::size_t kMaxHint = std::size_t(1) << 20; // entries a capacity hint may reserve

    std::size_t mask() const { return slots_.size() - 1; }
    // Fibonacci hashing: the high bits of the product spread hashes whose low bits agree (aligned pointers,
    // small integers) over the whole table.
    std::size_t home(std::size_t hash) const {
        return static_cast<std::size_t>((std::uint64_t(hash) * 0x9E3779B97F4A7C15ull) >> (64 - bits_));
    }
    void put(std::size_t hash, std::size_t place) {
        std::size_t i = home(hash);
        while (slots_[i].place != 0)
            i = (i + 1) & mask();
        slots_[i] = Slot{hash, place + 1};
    }
    void resize(std::size_t size) {
        std::vector<Slot> old(size, Slot{0, 0});
        old.swap(slots_);
        bits_ = 0;
        while ((std::size_t(1) << bits_) < size)
            ++bits_;
        for (const Slot& slot : old)
            if (slot.place != 0) put(slot.hash, slot.place - 1);
    }

    std::vector<Slot> slots_;
    std::size_t count_ = 0;
    unsigned bits_ = 0;
};

} // namespace qcf
