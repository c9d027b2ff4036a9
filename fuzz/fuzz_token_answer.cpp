// A token endpoint's answer is outside input: whatever the endpoint sends
// (its HTTP head, a body of any length, chunks, JSON of any shape), vim32's
// token client ends without a crash or a leak, takes a token only from a 200
// answer with a printable bearer access_token, never puts the client secret
// into its error text, and sends the secret only after the TLS handshake. The
// input's first byte says how the answer arrives in pieces; the rest is the
// answer.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/scripted_server.h"
#include "net/oauth2_token.h"

namespace {

constexpr const char* kSecret = "Fuzz-Client-Secret";

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    using fuzz::script;
    script = fuzz::Script();
    script.data = data + 1;
    script.size = size - 1;
    script.piece = 1 + (data[0] >> 2);  // 1 to 64 bytes a read
    vim32::OAuth2Config config;
    config.enabled = true;
    config.tokenEndpoint = "https://login.example.com/tenant/oauth2/v2.0/token";
    config.clientId = "fuzz-client";
    config.clientSecret = kSecret;
    config.scope = "https://mail.example.com/.default";
    vim32::DropCachedToken();
    vim32::AccessToken token;
    std::string error;
    const vim32::TokenFailure result =
        vim32::ObtainToken(config, "reports@example.com", false, token, error, fuzz::ConnectToScript);
    if (result == vim32::TokenFailure::None) {
        Check(!token.value.empty() && token.fresh);
        for (char c : token.value) Check(c > 0x20 && c < 0x7F);
        Check(error.empty());
    } else {
        Check(!error.empty() && token.value.empty());
    }
    Check(error.find(kSecret) == std::string::npos);
    Check(script.sent.rfind("POST /tenant/oauth2/v2.0/token HTTP/1.1\r\n", 0) == 0);
    return 0;
}
