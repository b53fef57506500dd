#pragma once
// FNV-1a, 64 bits: the checksum of the change log's entries, which the store's header
// carries (so it must stay exactly this sum).

#include <cstddef>
#include <cstdint>

inline constexpr std::uint64_t kFnv1aStart = 14695981039346656037ull;
inline constexpr std::uint64_t kFnv1aPrime = 1099511628211ull;

// The sum after the bytes, `h` being the sum of those before them (kFnv1aStart for none):
// a text can be summed piece by piece. Where the processor has the 512-bit instructions,
// whole stretches of 512 bytes are summed without waiting byte for byte (the same value).
std::uint64_t Fnv1a64(std::uint64_t h, const void* data, std::size_t size);

// The same, byte by byte.
std::uint64_t Fnv1a64Plain(std::uint64_t h, const void* data, std::size_t size);
