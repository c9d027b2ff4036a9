#include "net/pem.h"

#include "text/base64.h"

namespace vim32 {

bool PemBlock(const std::string& pem, const char* label, SecretString& der) {
    const std::string begin = std::string("-----BEGIN ") + label + "-----";
    const std::string end = std::string("-----END ") + label + "-----";
    const size_t b = pem.find(begin);
    const size_t e = b == std::string::npos ? b : pem.find(end, b);
    if (e == std::string::npos) return false;
    // The base64 of the block without its line breaks (and blanks, which
    // some tools put at the ends of lines).
    SecretString base64;
    for (size_t i = b + begin.size(); i < e; ++i)
        if (pem[i] != '\r' && pem[i] != '\n' && pem[i] != ' ' && pem[i] != '\t') base64 += pem[i];
    return FromBase64(base64, der) && !der.empty();
}

}  // namespace vim32
