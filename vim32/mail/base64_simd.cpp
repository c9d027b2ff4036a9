// Base64 lines in SIMD registers: 12 bytes to 16 characters in an SSSE3
// register, 24 to 32 in an AVX2 one. The functions carry their instruction
// sets as target attributes, so the rest of vim32 is built for any x86-64; a
// path runs only on a processor that has it.
//
// The steps for each group of three bytes (four characters of 6 bits, RFC
// 4648): a shuffle puts the group into a 32-bit lane as b1 b0 b2 b1, two
// multiplications move its four 6-bit fields into the lane's four bytes, and
// each value 0..63 becomes its character by adding one of five offsets (for
// A-Z, a-z, 0-9, + and /), found by a table shuffle indexed by its range.
#include "mail/base64_simd.h"

#include <immintrin.h>

namespace vim32::mime {

namespace {

#define VIM32_SSSE3 __attribute__((target("ssse3")))
#define VIM32_AVX2 __attribute__((target("avx2")))

VIM32_SSSE3 inline __m128i Characters(__m128i bytes) {
    const __m128i in = _mm_shuffle_epi8(bytes, _mm_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1));
    const __m128i high = _mm_mulhi_epu16(_mm_and_si128(in, _mm_set1_epi32(0x0fc0fc00)), _mm_set1_epi32(0x04000040));
    const __m128i low = _mm_mullo_epi16(_mm_and_si128(in, _mm_set1_epi32(0x003f03f0)), _mm_set1_epi32(0x01000010));
    const __m128i values = _mm_or_si128(high, low);
    // The range: 0..25 -> 13, 26..51 -> 0, 52..61 -> 1..10, 62 -> 11, 63 -> 12.
    __m128i range = _mm_subs_epu8(values, _mm_set1_epi8(51));
    range = _mm_or_si128(range, _mm_and_si128(_mm_cmpgt_epi8(_mm_set1_epi8(26), values), _mm_set1_epi8(13)));
    const __m128i offsets = _mm_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                          '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
    return _mm_add_epi8(_mm_shuffle_epi8(offsets, range), values);
}

// The same in both 128-bit halves of an AVX2 register.
VIM32_AVX2 inline __m256i Characters(__m256i bytes) {
    const __m256i in = _mm256_shuffle_epi8(
        bytes, _mm256_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1, 10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4,
                               1, 2, 0, 1));
    const __m256i high =
        _mm256_mulhi_epu16(_mm256_and_si256(in, _mm256_set1_epi32(0x0fc0fc00)), _mm256_set1_epi32(0x04000040));
    const __m256i low =
        _mm256_mullo_epi16(_mm256_and_si256(in, _mm256_set1_epi32(0x003f03f0)), _mm256_set1_epi32(0x01000010));
    const __m256i values = _mm256_or_si256(high, low);
    __m256i range = _mm256_subs_epu8(values, _mm256_set1_epi8(51));
    range = _mm256_or_si256(range,
                            _mm256_and_si256(_mm256_cmpgt_epi8(_mm256_set1_epi8(26), values), _mm256_set1_epi8(13)));
    const __m256i offsets = _mm256_setr_epi8(
        'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
        '+' - 62, '/' - 63, 'A', 0, 0, 'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
        '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
    return _mm256_add_epi8(_mm256_shuffle_epi8(offsets, range), values);
}

VIM32_SSSE3 inline __m128i Load(const unsigned char* d) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(d)); }
VIM32_SSSE3 inline void Store(char* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// The line's last 9 bytes (48..56) to its characters 64..75 from a load of
// 16 bytes (to byte 63) and a store of 16 characters (to 79), then the CRLF
// over characters 76 and 77.
VIM32_SSSE3 inline void LineEnd(const unsigned char* d, char* p) {
    Store(p + 64, Characters(Load(d + 48)));
    p[76] = '\r';
    p[77] = '\n';
}

// One line each; inline, so that a run of lines keeps its constants in
// registers.
VIM32_SSSE3 inline void LineSsse3(const unsigned char* d, char* p) {
    Store(p, Characters(Load(d)));
    Store(p + 16, Characters(Load(d + 12)));
    Store(p + 32, Characters(Load(d + 24)));
    Store(p + 48, Characters(Load(d + 36)));
    LineEnd(d, p);
}

VIM32_AVX2 inline void LineAvx2(const unsigned char* d, char* p) {
    for (int half = 0; half < 2; ++half) {
        const __m256i bytes =
            _mm256_inserti128_si256(_mm256_castsi128_si256(Load(d + 24 * half)), Load(d + 24 * half + 12), 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 32 * half), Characters(bytes));
    }
    LineEnd(d, p);
}

VIM32_SSSE3 void LinesSsse3(const unsigned char* d, size_t count, char* p) {
    for (; count > 0; --count, d += 57, p += 78) LineSsse3(d, p);
}

VIM32_AVX2 void LinesAvx2(const unsigned char* d, size_t count, char* p) {
    for (; count > 0; --count, d += 57, p += 78) LineAvx2(d, p);
}

}  // namespace

Base64LineRun Base64LinesOf(Base64Path path) {
    __builtin_cpu_init();
    switch (path) {
    case Base64Path::Avx2: return __builtin_cpu_supports("avx2") ? LinesAvx2 : nullptr;
    case Base64Path::Ssse3: return __builtin_cpu_supports("ssse3") ? LinesSsse3 : nullptr;
    case Base64Path::Scalar: break;
    }
    return nullptr;
}

}  // namespace vim32::mime
