// The base64 encoders of whole lines that use the processor's SIMD
// instructions (base64_simd.cpp), for Base64Lines (mime.h), which picks the
// fastest the processor has and keeps its scalar encoder for the rest.
#pragma once

namespace vim32::mime {

enum class Base64Path { Scalar, Ssse3, Avx2 };

// Encodes one line: 57 bytes to 76 characters and CRLF. It reads up to 64
// bytes from `line` and writes up to 80 characters from `out`: the caller
// leaves that much room in both (the next line's bytes and characters).
using Base64Line = void (*)(const unsigned char* line, char* out);

// The path's line encoder; null for Scalar and for a path this processor
// cannot run.
Base64Line Base64LineOf(Base64Path path);

}  // namespace vim32::mime
