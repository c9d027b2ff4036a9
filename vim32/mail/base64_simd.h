// The base64 encoders of whole lines that use the processor's SIMD
// instructions (base64_simd.cpp), for Base64Lines (mime.h), which picks the
// fastest the processor has and keeps its scalar encoder for the rest.
#pragma once
#include <cstddef>

namespace vim32::mime {

enum class Base64Path { Scalar, Ssse3, Avx2 };

// Encodes `count` lines: 57 bytes each to 76 characters and CRLF. It reads
// up to 7 bytes past the last line and writes up to 2 characters past its
// CRLF: the caller leaves that much room in both (the next line's bytes and
// characters).
using Base64LineRun = void (*)(const unsigned char* lines, size_t count, char* out);

// The path's encoder of lines; null for Scalar and for a path this processor
// cannot run.
Base64LineRun Base64LinesOf(Base64Path path);

}  // namespace vim32::mime
