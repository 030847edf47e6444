// Fixed-address memory mappings: the console memory with its mirror, and reserved windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

namespace platform {

// Maps one shared-memory object of `size` bytes read/write at every address in `addresses`, so a
// write through one view reads back through the others. Addresses and size must be page multiples.
// An address that is already mapped (or that the kernel will not give) fails the call; on failure
// every view made so far is unmapped again, nothing else is touched, and `error` says which address
// failed and why. The object lives as long as any view does.
// Every call here that fails leaves the system's reason in errno as well (for callers that print
// the numeric code): EEXIST for a range in use, EINVAL for a size or address off page boundaries.
bool map_shared_at(std::size_t size, std::initializer_list<std::uintptr_t> addresses,
                   std::string& error);

// An inaccessible reservation (no read, write or execute) at a fixed address; touching it faults.
bool reserve_at(std::uintptr_t address, std::size_t size, std::string& error);

// Zero-filled private read/write memory at a fixed address, for windows whose writes go nowhere
// (a register window that code writes but nothing reads back from).
bool map_anonymous_at(std::uintptr_t address, std::size_t size, std::string& error);

// Releases a range made by any of the calls above. Unmapping nothing is harmless.
void unmap_at(std::uintptr_t address, std::size_t size);

// Whether `size` more bytes of address space can be had now: reserves them anywhere (inaccessible,
// nothing committed) and releases them again. Under an address-space limit (ulimit -v) this is
// exactly the test the system applies to every later mapping.
bool address_space_available(std::size_t size);
// Caps the C library's malloc arenas at two. Each arena reserves 64 MiB of address space and the
// library makes one per thread that allocates while the others are busy (up to eight per core), so
// a program with many host and driver threads holds gigabytes it never touches. Call before the
// program starts threads; arenas made earlier stay.
void limit_malloc_arenas();
// The soft address-space limit in bytes; 0 when there is none.
std::uint64_t address_space_limit();
// The bytes from `address` to the end of the readable fixed mapping that holds it (the views of
// map_shared_at and map_anonymous_at), at most `limit`; 0 for an address in none. Any thread.
std::size_t readable_span(std::uintptr_t address, std::size_t limit);

}  // namespace platform
