/*
 * kivdict_codepage.h - the host code page of kivdict.h, for hosts.
 *
 * Every text that crosses the KivDict interface is in the host code page:
 * IBM code page 858 except that 0xBB is U+0153 (oe) and 0xBC is U+0152
 * (OE), where code page 858 (and iconv's CP850/IBM858, and Python's cp858)
 * has two box-drawing characters. A host that speaks UTF-8 converts its
 * words with KivDictHost_FromUtf8() before the lookup and the texts it gets
 * back with KivDictHost_ToUtf8(). Both convert exactly as the library does
 * while it loads and looks up:
 *
 *   - Each byte 0x01 to 0x7F is the ASCII character; each byte from 0x80 on
 *     is one of 128 distinct characters (table below). No byte stands for
 *     U+0080 to U+009F.
 *   - UTF-8 is read in the sequence forms of RFC 2279, one to six bytes: the
 *     one bits at the top of the lead byte give the length (0xFE and 0xFF
 *     count as six), every further byte is 10xxxxxx. Overlong forms,
 *     surrogates and values above U+10FFFF are not refused: each stands for
 *     its value. An overlong form of zero (0xC0 0x80) gives a zero byte,
 *     which ends the text for every reader of NUL-terminated text.
 *   - A character that the code page lacks becomes "?".
 *   - A text is not UTF-8 when a continuation byte (0x80 to 0xBF) stands
 *     where a character begins, or when a sequence is cut short by the end
 *     of the text or by a byte that is not a continuation byte.
 *
 * Header only, C89 and C++98 and later; it needs no library and declares
 * nothing that the library exports. The functions are static (inline where
 * the language has it), so every file that includes this header has its own
 * copy and no unused one draws a warning.
 */
#ifndef KIVDICT_KIVDICT_CODEPAGE_H
#define KIVDICT_KIVDICT_CODEPAGE_H

#include <stddef.h>
#include <stdint.h>

#if defined(__cplusplus) || (defined(__STDC_VERSION__) && __STDC_VERSION__ >= 199901L)
#  define KIVDICT_HOST_FUNCTION static inline
#elif defined(__GNUC__)
#  define KIVDICT_HOST_FUNCTION static __inline__
#elif defined(_MSC_VER)
#  define KIVDICT_HOST_FUNCTION static __inline
#else
#  define KIVDICT_HOST_FUNCTION static
#endif

/* What KivDictHost_FromUtf8() returns for a text that is not UTF-8. */
#define KIVDICT_HOST_INVALID ((size_t)-1)

/* The buffer that the UTF-8 form of a host text of length bytes always fits
 * in, with its terminator: every host byte takes at most three UTF-8 bytes. */
#define KIVDICT_HOST_UTF8_SIZE(length) (3 * (size_t)(length) + 1)

/* KIVDICT_HOST_CODE_POINTS: the code points of bytes 0x80 to 0xFF, in
 * order, as the initializer list of a table (the library builds its own
 * tables from this list too); all are below U+10000. */
#define KIVDICT_HOST_CODE_POINTS                                  \
  /* 0x80 */                                                      \
  0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, \
  0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, \
  /* 0x90 */                                                      \
  0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, \
  0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, \
  /* 0xA0 */                                                      \
  0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, \
  0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, \
  /* 0xB0; 0xBB and 0xBC are the two ligatures */                 \
  0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0, \
  0x00A9, 0x2563, 0x2551, 0x0153, 0x0152, 0x00A2, 0x00A5, 0x2510, \
  /* 0xC0 */                                                      \
  0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, \
  0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4, \
  /* 0xD0; 0xD5 is the euro sign */                               \
  0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x20AC, 0x00CD, 0x00CE, \
  0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580, \
  /* 0xE0 */                                                      \
  0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE, \
  0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4, \
  /* 0xF0 */                                                      \
  0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8, \
  0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0

/* Entry i is the code point of byte 0x80 + i. */
KIVDICT_HOST_FUNCTION const uint16_t *KivDictHost_Table(void) {
  static const uint16_t table[128] = {KIVDICT_HOST_CODE_POINTS};
  return table;
}

/* The code point of a byte of the host code page (0 for 0). */
KIVDICT_HOST_FUNCTION uint32_t KivDictHost_CodePoint(unsigned char byte) {
  return byte < 0x80 ? (uint32_t)byte : (uint32_t)KivDictHost_Table()[byte - 0x80];
}

/* The byte of a code point, or '?' when the code page lacks it. */
KIVDICT_HOST_FUNCTION unsigned char KivDictHost_Byte(uint32_t code_point) {
  const uint16_t *table = KivDictHost_Table();
  unsigned i;
  if (code_point < 0x80) {
    return (unsigned char)code_point;
  }
  for (i = 0; i < 128; ++i) {
    if ((uint32_t)table[i] == code_point) {
      return (unsigned char)(0x80 + i);
    }
  }
  return (unsigned char)'?';
}

/* KivDictHost_ToUtf8 - a host code page text as UTF-8.
 *
 * Writes the UTF-8 form of the NUL-terminated text into out, a buffer of
 * size bytes, with a terminator (when size is not 0); a form that does not
 * fit is cut after the last whole character that does. Returns the length
 * of the whole UTF-8 form, without its terminator: it was cut exactly when
 * the result is size or more. KIVDICT_HOST_UTF8_SIZE(strlen(text)) bytes
 * always suffice. out and text must not overlap. */
KIVDICT_HOST_FUNCTION size_t KivDictHost_ToUtf8(char *out, size_t size, const char *text) {
  const unsigned char *in = (const unsigned char *)text;
  size_t needed = 0;
  size_t written = 0;
  for (; *in != 0; ++in) {
    uint32_t code_point = KivDictHost_CodePoint(*in);
    unsigned char sequence[3];
    size_t length;
    size_t i;
    if (code_point < 0x80) {
      sequence[0] = (unsigned char)code_point;
      length = 1;
    } else if (code_point < 0x800) {
      sequence[0] = (unsigned char)(0xC0 | (code_point >> 6));
      sequence[1] = (unsigned char)(0x80 | (code_point & 0x3F));
      length = 2;
    } else {
      sequence[0] = (unsigned char)(0xE0 | (code_point >> 12));
      sequence[1] = (unsigned char)(0x80 | ((code_point >> 6) & 0x3F));
      sequence[2] = (unsigned char)(0x80 | (code_point & 0x3F));
      length = 3;
    }
    if (needed + length < size) { /* then every character before fitted too */
      for (i = 0; i < length; ++i) {
        out[written++] = (char)sequence[i];
      }
    }
    needed += length;
  }
  if (size > 0) {
    out[written] = '\0';
  }
  return needed;
}

/* KivDictHost_FromUtf8 - a UTF-8 text in the host code page.
 *
 * Writes the host code page form of the NUL-terminated UTF-8 text into out,
 * a buffer of size bytes, with a terminator (when size is not 0); a form that
 * does not fit is cut. Every character takes one byte, so strlen(utf8) + 1
 * bytes always suffice, and out may be utf8 itself: the text is then
 * converted in place, as the library converts it. Returns the length of the
 * whole host form, without its terminator (it was cut exactly when the
 * result is size or more), or KIVDICT_HOST_INVALID when the text is not
 * UTF-8; out then holds the characters before the first bad sequence. */
KIVDICT_HOST_FUNCTION size_t KivDictHost_FromUtf8(char *out, size_t size, const char *utf8) {
  const unsigned char *in = (const unsigned char *)utf8;
  size_t needed = 0;
  int valid = 1;
  while (*in != 0) {
    unsigned lead = *in;
    unsigned length = 1;
    uint32_t code_point = lead;
    if (lead >= 0x80) {
      unsigned i;
      if (lead < 0xC0) {
        valid = 0; /* a continuation byte cannot begin a character */
        break;
      }
      while (length < 6 && (lead & (0x80u >> length)) != 0) {
        ++length;
      }
      code_point = lead & (0xFFu >> length);
      for (i = 1; i < length && (in[i] & 0xC0) == 0x80; ++i) {
        code_point = (code_point << 6) | (uint32_t)(in[i] & 0x3F);
      }
      if (i < length) {
        valid = 0; /* cut short, by the terminator or another byte */
        break;
      }
    }
    /* Reading runs ahead of writing, so that in place is safe. */
    if (needed + 1 < size) {
      out[needed] = (char)KivDictHost_Byte(code_point);
    }
    ++needed;
    in += length;
  }
  if (size > 0) {
    out[needed < size ? needed : size - 1] = '\0';
  }
  return valid ? needed : KIVDICT_HOST_INVALID;
}

#endif /* KIVDICT_KIVDICT_CODEPAGE_H */
