#include "data/Fnv1aUnit.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TESSARO_FNV_WIDE 1
#endif

std::uint64_t Fnv1a64Plain(std::uint64_t h, const void* data, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) {
    h ^= p[i];
    h *= kFnv1aPrime;
  }
  return h;
}

#if defined(TESSARO_FNV_WIDE)
namespace {

// Byte by byte, every step waits for the multiplication of the one before: four cycles a
// byte, whatever the loop looks like. Written with b for the low byte of h and, for a byte
// c, d = (b ^ c) - b = c - 2 (b & c), one step is
//   h' = (h ^ c) * P = (h + d) * P        b' = (0xB3 * (b ^ c)) mod 256   (0xB3 = P mod 256)
// so after n bytes h = P^n h + sum over k of P^(n - k) d_k: a sum of independent products
// once the low bytes b_k are known. Only they form a chain, and bit j of 0xB3 x is bit j of
// x plus the bits and carries that the lower bits of x give in the shifted copies of x
// (0xB3 = 1 + 2 + 16 + 32 + 128). So bit j of b' is bit j of b XOR a value known once the
// lower bits are: over a stretch of bytes each bit of b is a running XOR. A stretch of 512
// bytes keeps one bit of all its bytes in one 512-bit register.
constexpr std::size_t kWideBlock = 512;

struct TWidePowers {
  alignas(64) std::uint64_t q[kWideBlock];  // q[k] = P^(512 - k)
  std::uint64_t all = 0;                    // P^512
};

const TWidePowers& WidePowers() {
  static const TWidePowers powers = [] {
    TWidePowers w;
    std::uint64_t x = 1;
    for (std::size_t k = kWideBlock; k-- > 0;) {
      x *= kFnv1aPrime;
      w.q[k] = x;
    }
    w.all = x;
    return w;
  }();
  return powers;
}

bool WideUsable() {
  static const bool usable = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512dq");
  }();
  return usable;
}

// Running XOR within each 64-bit word: bit i becomes the XOR of bits 0..i.
__attribute__((target("avx512f,avx512bw,avx512dq"))) inline __m512i RunningXor(__m512i x) {
  x = _mm512_xor_si512(x, _mm512_slli_epi64(x, 1));
  x = _mm512_xor_si512(x, _mm512_slli_epi64(x, 2));
  x = _mm512_xor_si512(x, _mm512_slli_epi64(x, 4));
  x = _mm512_xor_si512(x, _mm512_slli_epi64(x, 8));
  x = _mm512_xor_si512(x, _mm512_slli_epi64(x, 16));
  return _mm512_xor_si512(x, _mm512_slli_epi64(x, 32));
}

// Adds one bit to a count kept in three planes.
__attribute__((target("avx512f,avx512bw,avx512dq"))) inline void CountBit(__m512i bit,
                                                                          __m512i& ones,
                                                                          __m512i& twos,
                                                                          __m512i& fours) {
  const __m512i c1 = _mm512_and_si512(ones, bit);
  ones = _mm512_xor_si512(ones, bit);
  const __m512i c2 = _mm512_and_si512(twos, c1);
  twos = _mm512_xor_si512(twos, c1);
  fours = _mm512_or_si512(fours, c2);
}

__attribute__((target("avx512f,avx512bw,avx512dq"))) std::uint64_t WideBlocks(
    std::uint64_t h, const unsigned char* p, std::size_t blocks) {
  const TWidePowers& powers = WidePowers();
  const __m512i allSet = _mm512_set1_epi64(-1);
  // The shifted copies of x in 0xB3 x besides x itself: column j adds bits j-1, j-4, j-5
  // and j-7 of x.
  constexpr int kShifts[] = {1, 4, 5, 7};
  for (; blocks > 0; --blocks, p += kWideBlock) {
    // Bit j of byte 64 r + i is bit i of word r of plane j.
    alignas(64) std::uint64_t planes[8][8];
    for (int r = 0; r < 8; ++r) {
      const __m512i v = _mm512_loadu_si512(p + 64 * r);
      for (int j = 0; j < 8; ++j)
        planes[j][r] = _mm512_test_epi8_mask(v, _mm512_set1_epi8(static_cast<char>(1 << j)));
    }
    __m512i c[8], x[8];
    alignas(64) std::uint64_t low[8][8];  // the planes of the low bytes b_k
    // The carry into the column, at most 3: two planes.
    __m512i carry0 = _mm512_setzero_si512(), carry1 = _mm512_setzero_si512();
    const unsigned start = static_cast<unsigned>(h & 0xFF);
    for (int j = 0; j < 8; ++j) {
      c[j] = _mm512_load_si512(planes[j]);
      __m512i known = carry0;
      for (int shift : kShifts)
        if (j >= shift) known = _mm512_xor_si512(known, x[j - shift]);
      // Bit j of b_(k+1) = bit j of b_k XOR step_k.
      const __m512i run = RunningXor(_mm512_xor_si512(c[j], known));
      // Each word starts from the bit the words before leave: the start bit XOR their
      // parities (the top bit of each word's running XOR).
      unsigned before = static_cast<unsigned>(_mm512_movepi64_mask(run));
      before ^= before << 1;
      before ^= before << 2;
      before ^= before << 4;
      const unsigned flip = ((before << 1) ^ (((start >> j) & 1) ? 0xFFu : 0u)) & 0xFFu;
      __m512i b = _mm512_slli_epi64(run, 1);
      b = _mm512_mask_xor_epi64(b, static_cast<__mmask8>(flip), b, allSet);
      _mm512_store_si512(low[j], b);
      x[j] = _mm512_xor_si512(b, c[j]);
      if (j == 7) break;
      // The carry into column j + 1: half of all bits of column j and the carry's low bit,
      // plus the carry's high bit (counted in three planes: at most 6).
      __m512i ones = carry0, twos = _mm512_setzero_si512(), fours = _mm512_setzero_si512();
      CountBit(x[j], ones, twos, fours);
      for (int shift : kShifts)
        if (j >= shift) CountBit(x[j - shift], ones, twos, fours);
      const __m512i next0 = _mm512_xor_si512(twos, carry1);
      carry1 = _mm512_or_si512(fours, _mm512_and_si512(twos, carry1));
      carry0 = next0;
    }
    // sum of P^(512 - k) d_k, d_k = c_k - 2 (b_k & c_k)
    __m512i sum = _mm512_setzero_si512();
    for (int r = 0; r < 8; ++r) {
      __m512i bytes = _mm512_setzero_si512();
      for (int j = 0; j < 8; ++j)
        bytes =
            _mm512_or_si512(bytes, _mm512_maskz_set1_epi8(low[j][r], static_cast<char>(1 << j)));
      alignas(64) unsigned char both[64];
      _mm512_store_si512(both, _mm512_and_si512(bytes, _mm512_loadu_si512(p + 64 * r)));
      for (int g = 0; g < 8; ++g) {
        const __m512i cw = _mm512_cvtepu8_epi64(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 64 * r + 8 * g)));
        const __m512i bw =
            _mm512_cvtepu8_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(both + 8 * g)));
        const __m512i d = _mm512_sub_epi64(cw, _mm512_slli_epi64(bw, 1));
        sum = _mm512_add_epi64(sum,
                               _mm512_mullo_epi64(d, _mm512_load_si512(powers.q + 64 * r + 8 * g)));
      }
    }
    // Added as unsigned words: the sum runs over and must wrap.
    alignas(64) std::uint64_t words[8];
    _mm512_store_si512(words, sum);
    std::uint64_t total = 0;
    for (std::uint64_t word : words) total += word;
    h = h * powers.all + total;
  }
  return h;
}

}  // namespace
#endif

std::uint64_t Fnv1a64(std::uint64_t h, const void* data, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
#if defined(TESSARO_FNV_WIDE)
  if (size >= kWideBlock && WideUsable()) {
    const std::size_t blocks = size / kWideBlock;
    h = WideBlocks(h, p, blocks);
    p += blocks * kWideBlock;
    size -= blocks * kWideBlock;
  }
#endif
  return Fnv1a64Plain(h, p, size);
}
