// The change log's checksum: FNV-1a of 64 bits, whichever way it is computed, so that a
// header written by one station is understood by every other.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "data/Fnv1aUnit.h"

namespace {

std::uint64_t ByteByByte(std::uint64_t h, const std::vector<unsigned char>& bytes) {
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace

TEST(Fnv1a, KnownValues) {
  EXPECT_EQ(Fnv1a64(kFnv1aStart, "", 0), 0xcbf29ce484222325ull);
  EXPECT_EQ(Fnv1a64(kFnv1aStart, "a", 1), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(Fnv1a64(kFnv1aStart, "foobar", 6), 0x85944171f73967e8ull);
}

// Lengths around the stretches the wide way takes at a time, every kind of byte, any sum
// before; and a text summed in pieces is summed as a whole.
TEST(Fnv1a, EveryWaySumsAsByteByByte) {
  std::mt19937_64 random(20260310);
  const std::vector<size_t> lengths{1, 7, 511, 512, 513, 1023, 1024, 1536, 4095, 70000};
  for (size_t length : lengths) {
    for (int kind = 0; kind < 4; ++kind) {
      SCOPED_TRACE(std::to_string(length) + " kind " + std::to_string(kind));
      std::vector<unsigned char> bytes(length);
      for (unsigned char& c : bytes) {
        const auto r = static_cast<unsigned>(random());
        c = kind == 0   ? static_cast<unsigned char>(r)
            : kind == 1 ? (r & 1 ? 0xFF : 0x00)
            : kind == 2 ? 0
                        : static_cast<unsigned char>(32 + r % 96);
      }
      const std::uint64_t before = kind == 3 ? kFnv1aStart : random();
      const std::uint64_t expected = ByteByByte(before, bytes);
      EXPECT_EQ(Fnv1a64(before, bytes.data(), bytes.size()), expected);
      EXPECT_EQ(Fnv1a64Plain(before, bytes.data(), bytes.size()), expected);
      const size_t cut = length / 3;
      EXPECT_EQ(Fnv1a64(Fnv1a64(before, bytes.data(), cut), bytes.data() + cut, length - cut),
                expected);
    }
  }
}
