// The DER bytes of a block of a PEM text (RFC 7468): the certificate that an
// assertion names by its thumbprint, the private key that signs it.
#pragma once
#include <string>

#include "system/wiped.h"

namespace vim32 {

// The first block labelled `label` ("CERTIFICATE", "PRIVATE KEY") into `der`,
// a wiped buffer; false when there is none or its base64 does not read.
bool PemBlock(const std::string& pem, const char* label, SecretString& der);

}  // namespace vim32
