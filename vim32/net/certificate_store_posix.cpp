// Natively there is no certificate store: the configuration refuses a
// thumbprint at VIMInitialize, and these say so should they be reached.
#include "net/certificate_store.h"

namespace vim32 {

bool StoreCertificateDer(const StoreCertificateRef&, std::string&, std::string& error) {
    error = "this system has no Windows certificate store";
    return false;
}

bool SignRs256InStore(const StoreCertificateRef&, const std::string&, std::string&, std::string& error) {
    error = "this system has no Windows certificate store";
    return false;
}

}  // namespace vim32
