// Base64 (RFC 4648) on one line, without line breaks: what a SASL exchange
// sends and reads (RFC 4954), the body of a PEM block, the parts of a JSON Web
// Token. A mail's bodies are base64 in lines, which mail/mime.h writes.
#pragma once
#include <string>
#include <string_view>

#include "system/wiped.h"

namespace vim32 {

// `data` in base64, padded, on one line. The text is made in one allocation
// of its final size, so no copy of an encoded secret is left in freed memory.
std::string Base64(std::string_view data);
// A server's SASL challenge (RFC 4954: base64 on one line, padded) into
// `out`, a wiped buffer (the challenge may carry a ticket's answer); false
// for anything else.
bool FromBase64(std::string_view text, SecretString& out);

}  // namespace vim32
