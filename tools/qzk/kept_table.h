// Tables kept from one input to the next keep the room of the largest input
// yet. Under the address sanitizer the room beyond a table's size is marked
// unusable, where a table made for the input alone would have ended, so that
// an overrun is still caught.
#pragma once

#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <vector>

namespace qzk {

// Makes the whole room usable and the table empty, to be built up by push_back.
template <typename T>
void openTable(std::vector<T>& table) {
  ASAN_UNPOISON_MEMORY_REGION(table.data(), table.capacity() * sizeof(T));
  table.clear();
}

// Marks the room beyond the table's size unusable.
template <typename T>
void closeTable(std::vector<T>& table) {
  ASAN_POISON_MEMORY_REGION(table.data() + table.size(),
                            (table.capacity() - table.size()) * sizeof(T));
}

// `size` elements, kept ones as they were; only a new room's are zero.
template <typename T>
void sizeTable(std::vector<T>& table, std::size_t size) {
  ASAN_UNPOISON_MEMORY_REGION(table.data(), table.capacity() * sizeof(T));
  table.resize(size);
  closeTable(table);
}

// `size` elements, each `value`.
template <typename T>
void fillTable(std::vector<T>& table, std::size_t size, const T& value) {
  ASAN_UNPOISON_MEMORY_REGION(table.data(), table.capacity() * sizeof(T));
  table.assign(size, value);
  closeTable(table);
}

}  // namespace qzk
