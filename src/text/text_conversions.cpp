// DictText_ToUtf8, DictText_FromUtf8 and DictText_EscapeBarQuotes.
//
// UTF-8 here is the RFC 2279 form: a lead byte whose top one bits give the
// length of a sequence of two to six bytes (0xFE and 0xFF count as six), then
// continuation bytes 10xxxxxx of six bits each, most significant first.
// Decoding is lenient about values (overlong forms, surrogates, anything up
// to 32 bits) and strict about form; see text.h for the state a malformed
// text is left in.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/allocator.h"
#include "text/host_code_page.h"
#include "text/text.h"

namespace kivdict {
namespace {

// The reserve behind the input length, and the step the buffer grows by; one
// step holds any single character.
constexpr std::size_t kUtf8Reserve = 21;
constexpr std::size_t kUtf8Step = 20;

// Encodes codePoint into out (room for 6 bytes) and returns the length.
std::size_t EncodeUtf8(std::uint32_t codePoint, unsigned char *out) {
  std::size_t length;
  unsigned char lead;
  if (codePoint <= 0x7F) {
    length = 1, lead = 0x00;
  } else if (codePoint <= 0x7FF) {
    length = 2, lead = 0xC0;
  } else if (codePoint <= 0xFFFF) {
    length = 3, lead = 0xE0;
  } else if (codePoint <= 0x1FFFFF) {
    length = 4, lead = 0xF0;
  } else if (codePoint <= 0x3FFFFFF) {
    length = 5, lead = 0xF8;
  } else {
    length = 6, lead = 0xFC;
  }
  for (std::size_t i = length - 1; i > 0; --i) {
    out[i] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
    codePoint >>= 6;
  }
  out[0] = static_cast<unsigned char>(lead | codePoint);
  return length;
}

// The number of leading one bits of a lead byte from 0xC0 on, at most 6.
unsigned SequenceLength(unsigned char lead) {
  const unsigned ones = static_cast<unsigned>(std::countl_one(lead));
  return ones < 6 ? ones : 6;
}

constexpr unsigned char kApostrophe = 0x27;
constexpr unsigned char kBar = 0x7C;

}  // namespace

char *DictText_ToUtf8(const char *text) {
  const auto *in = reinterpret_cast<const unsigned char *>(text);
  const std::size_t length = std::strlen(text);
  // The estimate counts one byte per input byte plus the whole length of every
  // multi-byte sequence so far; it never falls below the output length and is
  // kept below the capacity, so the output and its terminator always fit.
  std::size_t capacity = length + kUtf8Reserve;
  std::size_t estimate = length;
  std::size_t used = 0;
  auto *out = static_cast<unsigned char *>(Mem_Calloc(capacity, 1));
  if (out == nullptr) return nullptr;
  for (; *in != 0; ++in) {
    if (*in < 0x80) {  // ASCII is itself, one byte; the estimate already counts it
      out[used++] = *in;
      continue;
    }
    unsigned char sequence[6];
    const std::size_t n = EncodeUtf8(HostCodePage_CodePoint(*in), sequence);
    if (n > 1) estimate += n;
    if (estimate >= capacity) {
      capacity += kUtf8Step;
      void *grown = Mem_Realloc(out, capacity);
      if (grown == nullptr) {
        Mem_Free(out);
        return nullptr;
      }
      out = static_cast<unsigned char *>(grown);
    }
    std::memcpy(out + used, sequence, n);
    used += n;
  }
  out[used] = 0;
  return reinterpret_cast<char *>(out);
}

std::int32_t DictText_FromUtf8(char *text) {
  auto *buffer = reinterpret_cast<unsigned char *>(text);
  // ASCII stands for itself, and a leading run of it needs no rewriting.
  std::size_t read = 0;
  while (buffer[read] != 0 && buffer[read] < 0x80) ++read;
  std::size_t write = read;
  while (buffer[read] != 0) {
    const unsigned char lead = buffer[read];
    if (lead < 0x80) {
      buffer[write++] = lead;
      ++read;
      continue;
    }
    if (lead < 0xC0) return 0;  // a continuation byte cannot lead
    const unsigned n = SequenceLength(lead);
    std::uint32_t codePoint = lead & (0xFFu >> n);
    for (unsigned i = 1; i < n; ++i) {
      const unsigned char next = buffer[read + i];
      if ((next & 0xC0) != 0x80) return 0;  // also the terminator
      codePoint = (codePoint << 6) | (next & 0x3Fu);
    }
    buffer[write++] = HostCodePage_Byte(codePoint);
    read += n;
  }
  buffer[write] = 0;
  return 1;
}

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

std::uint64_t LoadWord(const char *p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// Whether every byte of word lies in 0x01..0x7F: such a byte stays as it
// is, and no byte of it ends the text. A byte of 0 borrows from its own high
// bit in word - kOnes (a byte from 0x01 on never borrows), a byte from 0x80
// on has its own high bit set.
bool PlainAscii(std::uint64_t word) { return ((word | (word - kOnes)) & kHighBits) == 0; }

// HostCodePage_Byte with its usual cases inline.
unsigned char HostByte(std::uint32_t codePoint) {
  if (codePoint - 0xA0 < HostCodePage_FromLatin1.size()) {
    return HostCodePage_FromLatin1[codePoint - 0xA0];
  }
  return HostCodePage_Byte(codePoint);
}

}  // namespace

void DictText_CopyFromUtf8(char *out, const char *source, std::size_t length) {
  const auto *in = reinterpret_cast<const unsigned char *>(source);
  auto *to = reinterpret_cast<unsigned char *>(out);
  std::size_t done = 0;
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kLastByte = std::uint64_t{0xFF} << 56;
    if (length >= 4 && length <= 8) {
      // A short text: its bytes as one word from two overlapping halves,
      // plain ASCII up to a zero last byte, and nothing above that.
      std::uint32_t low;
      std::uint32_t high;
      std::memcpy(&low, in, 4);
      std::memcpy(&high, in + length - 4, 4);
      const unsigned lastShift = static_cast<unsigned>(length - 1) * 8;
      const std::uint64_t word = low | std::uint64_t{high} << (lastShift - 24);
      if ((word >> lastShift) == 0 && PlainAscii(word | kOnes << lastShift)) {
        std::memcpy(to, &low, 4);
        std::memcpy(to + length - 4, &high, 4);
        return;
      }
    }
    // A run of plain ASCII is its own conversion.
    while (length - done >= 8) {
      const std::uint64_t word = LoadWord(source + done);
      if (!PlainAscii(word)) break;
      std::memcpy(to + done, &word, sizeof word);
      done += 8;
    }
    // The usual longer text: plain ASCII up to its zero last byte. The last
    // eight bytes, read as one word, overlap the run already checked.
    if (length >= 8 && length - done < 8) {
      const std::uint64_t last = LoadWord(source + length - 8);
      if ((last & kLastByte) == 0 && PlainAscii(last | (std::uint64_t{1} << 56))) {
        std::memcpy(to + length - 8, &last, sizeof last);
        return;
      }
    }
  }
  // The rest as DictText_FromUtf8 converts it in place, reading the source
  // instead: the conversion writes only behind where it reads, so every
  // byte it does not write ends as the copy's, and is copied at the end.
  const auto keep = [&](std::size_t from) {
    for (std::size_t i = from; i < length; ++i) to[i] = in[i];
  };
  // The byte at i of the text: the copy's terminator stands at length when
  // the copied bytes hold none.
  const auto at = [&](std::size_t i) -> unsigned char { return i < length ? in[i] : 0; };
  std::size_t read = done;
  std::size_t write = done;
  for (;;) {
    if constexpr (std::endian::native == std::endian::little) {
      while (length - read >= 8) {
        const std::uint64_t word = LoadWord(source + read);
        if (!PlainAscii(word)) break;
        std::memcpy(to + write, &word, sizeof word);
        read += 8;
        write += 8;
      }
    }
    const unsigned char lead = at(read);
    if (lead == 0) break;
    if (lead < 0x80) {
      to[write++] = lead;
      ++read;
      continue;
    }
    if (lead < 0xC0) return keep(write);  // a continuation byte cannot lead
    const unsigned n = SequenceLength(lead);
    std::uint32_t codePoint = lead & (0xFFu >> n);
    for (unsigned i = 1; i < n; ++i) {
      const unsigned char next = at(read + i);
      if ((next & 0xC0) != 0x80) return keep(write);  // also the terminator
      codePoint = (codePoint << 6) | (next & 0x3Fu);
    }
    to[write++] = HostByte(codePoint);
    read += n;
  }
  to[write] = 0;
  keep(write + 1);
}

namespace {

// The escape of text into work (capacity bytes): the size of the escaped
// text with its terminator, written to work, or 0 when they do not fit.
std::uint32_t EscapeInto(const char *text, unsigned char *work, std::uint32_t capacity) {
  const auto *in = reinterpret_cast<const unsigned char *>(text);
  std::uint32_t used = 0;
  while (*in != 0) {
    // The second byte is read only after an apostrophe, the third only after
    // a bar, so the test never reads past the terminator.
    if (in[0] == kApostrophe && in[1] == kBar && in[2] == kApostrophe) {
      if (capacity < 4 || used >= capacity - 4) return 0;
      work[used++] = kApostrophe;
      work[used++] = kBar;
      work[used++] = kBar;
      work[used++] = kApostrophe;
      in += 3;
    } else {
      if (used >= capacity) return 0;
      work[used++] = *in++;
    }
  }
  if (used >= capacity) return 0;  // no room for the terminator
  work[used] = 0;
  return used + 1;
}

}  // namespace

std::int32_t DictText_EscapeBarQuotes(char *text, std::uint32_t capacity) {
  // Most texts hold no triple. Such a text stays as it is and fits exactly
  // when it fits with its terminator, so it needs no work buffer.
  if (std::strstr(text, "'|'") == nullptr) return std::strlen(text) < capacity ? 1 : 0;
  auto *work = static_cast<unsigned char *>(Mem_Malloc(capacity));
  if (work == nullptr) return 0;
  const std::uint32_t size = EscapeInto(text, work, capacity);
  if (size != 0) std::memcpy(text, work, size);
  Mem_Free(work);
  return size != 0 ? 1 : 0;
}

std::int32_t DictText_EscapeBarQuotesSmall(char *text, std::uint32_t capacity) {
  if (capacity > kSmallEscapeCapacity) return DictText_EscapeBarQuotes(text, capacity);
  unsigned char work[kSmallEscapeCapacity];
  const std::uint32_t size = EscapeInto(text, work, capacity);
  if (size == 0) return 0;
  std::memcpy(text, work, size);
  return 1;
}

}  // namespace kivdict
