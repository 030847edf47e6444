// The most-recently-used cache of decoded groups and blocks that the compressed readers keep.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace port::disc {

// Holds at most `Capacity` decoded buffers and, past the most recent one, at most `MostBytes` bytes
// of them, most recently used first. Not locked: each reader guards its cache with its own mutex.
template <typename Key, std::size_t Capacity, std::size_t MostBytes = std::numeric_limits<std::size_t>::max()>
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

  // A buffer to decode `needed` bytes into: the least recently used entries leave the cache until
  // the new one has room, and the storage of the last to leave is reused, whether or not the new
  // decode succeeds.
  std::vector<std::uint8_t> take_buffer(std::size_t needed) {
    std::vector<std::uint8_t> bytes;
    while (!m_entries.empty() && (m_entries.size() >= Capacity || m_bytes + needed > MostBytes)) {
      bytes = std::move(m_entries.back().bytes);
      m_bytes -= bytes.capacity();
      m_entries.pop_back();
    }
    return bytes;
  }

  // Keeps a successfully decoded buffer as the most recently used.
  const std::vector<std::uint8_t>* insert(const Key& key, std::vector<std::uint8_t> bytes) {
    take_buffer(bytes.capacity());
    m_bytes += bytes.capacity();
    m_entries.insert(m_entries.begin(), Entry{key, std::move(bytes)});
    return &m_entries.front().bytes;
  }

 private:
  struct Entry {
    Key key;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Entry> m_entries;
  std::size_t m_bytes = 0;  // storage held by the entries
};

}  // namespace port::disc
