// The most-recently-used cache of decoded groups and blocks that the compressed readers keep.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace port::disc {

// Holds at most `Capacity` decoded buffers, most recently used first. Not locked: each reader
// guards its cache with its own mutex.
template <typename Key, std::size_t Capacity>
class DecodedCache {
 public:
  // The bytes cached for `key`, now the most recently used; null when absent.
  const std::vector<std::uint8_t>* find(const Key& key) {
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
      if (m_entries[i].key == key) {
        std::rotate(m_entries.begin(), m_entries.begin() + static_cast<std::ptrdiff_t>(i),
                    m_entries.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        return &m_entries.front().bytes;
      }
    }
    return nullptr;
  }

  // A buffer to decode into: when the cache is full, the least recently used entry leaves it and
  // its storage is reused, whether or not the new decode succeeds.
  std::vector<std::uint8_t> take_buffer() {
    if (m_entries.size() < Capacity) return {};
    std::vector<std::uint8_t> bytes = std::move(m_entries.back().bytes);
    m_entries.pop_back();
    return bytes;
  }

  // Keeps a successfully decoded buffer as the most recently used.
  const std::vector<std::uint8_t>* insert(const Key& key, std::vector<std::uint8_t> bytes) {
    if (m_entries.size() >= Capacity) m_entries.pop_back();
    m_entries.insert(m_entries.begin(), Entry{key, std::move(bytes)});
    return &m_entries.front().bytes;
  }

 private:
  struct Entry {
    Key key;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Entry> m_entries;
};

}  // namespace port::disc
