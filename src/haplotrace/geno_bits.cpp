/*
 * Packs one-byte genotype calls into two bit rows per cell, so that cells can be compared 64 SNPs
 * at a time. makeGenoBits checks that the table is rectangular, sizes the arrays and has
 * packGenoRow fill each cell's slice, then counts the called bits. genoBitsBytes estimates the
 * same arrays beforehand, so it must change together with them.
 */
#include "geno_bits.hpp"

#include <bit>
#include <cstring>
#include <new>
#include <string>

#include "fatal.hpp"

namespace quillon {

namespace {

constexpr uint64_t kLowBits = 0x0101010101010101ULL;

// The lowest bit of each of the eight bytes of x, gathered into bits 0 to 7.
inline uint64_t gatherLowBits(uint64_t x) { return (x * 0x0102040810204080ULL) >> 56; }

// Rounds up without adding 63 first, which could overflow: 64 bits take 1 word, 65 take 2.
int64_t wordsFor(int64_t bitCount) { return bitCount / 64 + (bitCount % 64 != 0 ? 1 : 0); }

}  // namespace

void packGenoRow(const GenoRow& row, uint64_t* called, uint64_t* alt) {
  const int64_t n = static_cast<int64_t>(row.size());
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(row.data());
  const int64_t words = wordsFor(n);
  for (int64_t w = 0; w < words; ++w) {
    const int64_t begin = w * 64;
    uint64_t c = 0;
    uint64_t a = 0;
    if (begin + 64 <= n) {
      // Eight calls at a time: a byte 1 or 2 is called, a byte 2 is ALT.
      for (int g = 0; g < 8; ++g) {
        uint64_t x;
        std::memcpy(&x, bytes + begin + 8 * g, 8);
        if (x == 0) continue;
        // The shift also moves each byte's lowest bit into the byte below, as bit 7; the mask
        // drops it. Bytes 0, 1, 2 give called bits 0, 1, 1 and ALT bits 0, 0, 1.
        c |= gatherLowBits((x | (x >> 1)) & kLowBits) << (8 * g);
        a |= gatherLowBits((x >> 1) & kLowBits) << (8 * g);
      }
    } else {
      // The last, partial word: with 70 SNPs it holds 6 calls. Its upper bits stay 0, so popcounts
      // over whole words need no tail mask.
      for (int64_t s = begin; s < n; ++s) {
        const uint64_t bit = uint64_t{1} << (s - begin);
        if (row[s] != gUnknown) c |= bit;
        if (row[s] == gALT) a |= bit;
      }
    }
    called[w] = c;
    alt[w] = a;
  }
}

int64_t genoBitsBytes(int64_t ncells, int64_t nsnps) {
  const int64_t words = bytesTimes(ncells, wordsFor(nsnps));
  return bytesPlus(bytesTimes(2, vectorBytes(words, sizeof(uint64_t))),
                   vectorBytes(ncells, sizeof(int64_t)));
}

GenoBits makeGenoBits(const GtMtx& gtMtx) {
  GenoBits bits;
  bits.ncells = static_cast<int64_t>(gtMtx.size());
  bits.nsnps = bits.ncells > 0 ? static_cast<int64_t>(gtMtx[0].size()) : 0;
  // packGenoRow takes its word count from the row itself, so a longer row could write into the
  // next cell's slice.
  for (const GenoRow& row : gtMtx) {
    if (static_cast<int64_t>(row.size()) != bits.nsnps) {
      fatal("the rows of the Genotype table differ in length");
    }
  }
  bits.snpWords = wordsFor(bits.nsnps);
  try {
    bits.called.resize(static_cast<size_t>(bits.ncells * bits.snpWords));
    bits.alt.resize(static_cast<size_t>(bits.ncells * bits.snpWords));
    bits.nCalled.resize(static_cast<size_t>(bits.ncells));
  } catch (const std::bad_alloc&) {
    fatal("not enough memory for the bit sets of a genotype table of " +
          std::to_string(bits.ncells) + " cells x " + std::to_string(bits.nsnps) + " SNPs");
  }
  for (int64_t c = 0; c < bits.ncells; ++c) {
    uint64_t* called = bits.called.data() + c * bits.snpWords;
    packGenoRow(gtMtx[c], called, bits.alt.data() + c * bits.snpWords);
    int64_t count = 0;
    for (int64_t w = 0; w < bits.snpWords; ++w) count += std::popcount(called[w]);
    bits.nCalled[c] = count;
  }
  return bits;
}

}  // namespace quillon
