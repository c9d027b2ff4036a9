// The system's proxy natively: the environment, as curl reads it (the lower
// case name first).
#include <cstdlib>

#include "net/proxy.h"

namespace vim32 {

namespace {

bool Variable(const char* name, std::string& value, std::string& source) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return false;
    value = text;
    source = name;
    return true;
}

}  // namespace

void SystemProxySetting(std::string& address, std::string& bypass, std::string& source) {
    address.clear();
    bypass.clear();
    source.clear();
    if (!Variable("https_proxy", address, source)) Variable("HTTPS_PROXY", address, source);
    std::string ignored;
    if (!Variable("no_proxy", bypass, ignored)) Variable("NO_PROXY", bypass, ignored);
}

}  // namespace vim32
