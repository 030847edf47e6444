// The input of the pipeline cache fuzz target: a database of arbitrary rows, written as bytes that
// the fuzzer mutates and turned into an SQLite file for each run. Shared with kvr_mkpcache, which
// writes the seeds.
//
// Layout: a header byte, then rows until the input ends (a row cut short is dropped).
//   header bit 0: the nimbus_schema table holds a row; its value is the next byte
//   header bit 1: the pipeline_cache table has the cache's column types and key (else untyped)
//   row: six values (type, hash, config_version, config_size, config, first_frame_used), each a
//   tag byte and its payload:
//     0 NULL; 1 integer (8 bytes, little-endian); 2 blob and 3 text (u16 length, bytes);
//     4 real (8 bytes); 5 record: a default record of the kind in the next byte (0 clear, else
//     GX) with patches (u8 count, then u16 offset taken modulo the record size and a byte);
//     6 the hash of the row's config seeded with its type (integer type only), XOR the next 8
//     bytes; 7 the config's first u32 (for config_version) or its length (for config_size).
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <xxhash.h>

#include "nimbus/gx/pipeline_config.h"

namespace pcache_fuzz {

enum Tag : uint8_t { kNull = 0, kInt = 1, kBlob = 2, kText = 3, kReal = 4, kRecord = 5, kHashOf = 6, kMatch = 7 };

struct Value {
  Tag tag = kNull;
  int64_t integer = 0;
  double real = 0;
  std::vector<uint8_t> bytes;  // blob, text, record
};

struct Row {
  Value columns[6];
};

struct Input {
  bool schemaRow = true;
  uint8_t schemaValue = 1;
  bool typedTable = true;
  std::vector<Row> rows;
};

inline std::vector<uint8_t> default_record(uint8_t kind) {
  if (kind == 0) return {5, 0, 0, 0, 1, 1, 1, 0};
  const nimbus::gx::PipelineConfig c{};
  std::vector<uint8_t> out(sizeof(c));
  std::memcpy(out.data(), &c, sizeof(c));
  return out;
}

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  bool take(void* out, size_t n) {
    if (m_size - m_at < n) return false;
    if (n == 0) return true;
    std::memcpy(out, m_data + m_at, n);
    m_at += n;
    return true;
  }
  bool done() const { return m_at >= m_size; }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
};

inline bool read_value(Reader& in, Value& v) {
  uint8_t tag;
  if (!in.take(&tag, 1)) return false;
  v.tag = static_cast<Tag>(tag & 7);
  switch (v.tag) {
    case kInt:
    case kHashOf: return in.take(&v.integer, 8);
    case kReal: return in.take(&v.real, 8);
    case kBlob:
    case kText: {
      uint16_t n;
      if (!in.take(&n, 2)) return false;
      v.bytes.resize(n);
      return in.take(v.bytes.data(), n);
    }
    case kRecord: {
      uint8_t kind, patches;
      if (!in.take(&kind, 1) || !in.take(&patches, 1)) return false;
      v.bytes = default_record(kind);
      for (uint8_t i = 0; i < patches; ++i) {
        uint16_t at;
        uint8_t b;
        if (!in.take(&at, 2) || !in.take(&b, 1)) return false;
        v.bytes[at % v.bytes.size()] = b;
      }
      return true;
    }
    default: return true;
  }
}

inline std::optional<Input> decode(const uint8_t* data, size_t size) {
  Reader in(data, size);
  uint8_t header;
  if (!in.take(&header, 1)) return std::nullopt;
  Input input;
  input.schemaRow = (header & 1) != 0;
  input.typedTable = (header & 2) != 0;
  if (input.schemaRow && !in.take(&input.schemaValue, 1)) return std::nullopt;
  while (!in.done()) {
    Row row;
    for (Value& v : row.columns) {
      if (!read_value(in, v)) return input;
    }
    input.rows.push_back(std::move(row));
  }
  return input;
}

// The bytes of a value as the database gets it; the derived tags are resolved against the row.
inline Value resolve(const Row& row, int column) {
  const Value& v = row.columns[column];
  const Value& type = row.columns[0];
  const Value& config = row.columns[4];
  const bool configBytes = config.tag == kBlob || config.tag == kText || config.tag == kRecord;
  Value out = v;
  if (v.tag == kRecord) out.tag = kBlob;
  if (v.tag == kHashOf) {
    out.tag = kInt;
    const uint64_t seed = type.tag == kInt ? static_cast<uint64_t>(type.integer) : 0;
    const uint64_t h = configBytes ? XXH3_64bits_withSeed(config.bytes.data(), config.bytes.size(), seed) : 0;
    out.integer = static_cast<int64_t>(h ^ static_cast<uint64_t>(v.integer));
  }
  if (v.tag == kMatch) {
    out.tag = kInt;
    uint32_t first = 0;
    if (configBytes && config.bytes.size() >= 4) std::memcpy(&first, config.bytes.data(), 4);
    out.integer = column == 2 ? first : static_cast<int64_t>(configBytes ? config.bytes.size() : 0);
  }
  return out;
}

// Writer side (seeds).
inline void put_int(std::vector<uint8_t>& out, Tag tag, int64_t v) {
  out.push_back(tag);
  const auto* p = reinterpret_cast<const uint8_t*>(&v);
  out.insert(out.end(), p, p + 8);
}
inline void put_bytes(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) {
  out.push_back(kBlob);
  const auto n = static_cast<uint16_t>(bytes.size());
  out.push_back(static_cast<uint8_t>(n));
  out.push_back(static_cast<uint8_t>(n >> 8));
  out.insert(out.end(), bytes.begin(), bytes.end());
}
inline void put_tag(std::vector<uint8_t>& out, Tag tag) { out.push_back(tag); }

// A row of `config` under its own hash, version and size.
inline void put_row(std::vector<uint8_t>& out, int64_t type, const std::vector<uint8_t>& config, int64_t frame) {
  put_int(out, kInt, type);
  put_int(out, kHashOf, 0);
  put_tag(out, kMatch);
  put_tag(out, kMatch);
  put_bytes(out, config);
  put_int(out, kInt, frame);
}

}  // namespace pcache_fuzz
