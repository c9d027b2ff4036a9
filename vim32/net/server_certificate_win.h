// The check of a TLS server's certificate on Windows, which the SMTP
// connections (connection_win.cpp) and the directories' (wldap32,
// directory_connection_win.cpp) share: a chain for server authentication,
// built by CryptoAPI, to a trusted root (or to a certificate of the CA file,
// which then replaces the system's roots), and the host's name or address.
#pragma once
#include <windows.h>
#include <wincrypt.h>

#include <string>

#include "net/connection.h"

namespace vim32 {

NetResult CheckCertificate(PCCERT_CONTEXT cert, const std::string& host, const std::string& caFile, std::string& error);

}  // namespace vim32
