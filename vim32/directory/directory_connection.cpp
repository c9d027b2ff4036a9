#include "directory/directory_connection.h"

#include "text/secret_redaction.h"
#include "text/utf8.h"

namespace vim32 {

std::string DirectoryWhere(const DirectorySettings& s) { return s.host + ":" + std::to_string(s.port); }

std::string BindFailure(const DirectorySettings& s, DirectoryFault fault, const std::string& as,
                        const std::string& words) {
    if (fault == DirectoryFault::Unreachable)
        return "cannot connect to the directory " + DirectoryWhere(s) + ": " + words +
               " (check ldap.host and ldap.port, and that the directory runs)";
    if (fault == DirectoryFault::Timeout)
        return "the directory " + DirectoryWhere(s) + " did not answer the bind in time: " + words;
    return "the directory " + DirectoryWhere(s) + " refuses " + as + ": " + words;
}

DirectoryFault FaultOfResult(int resultCode) {
    switch (resultCode) {
    case 0: return DirectoryFault::None;
    case 52: return DirectoryFault::Unreachable;  // unavailable
    case 3: return DirectoryFault::Timeout;       // timeLimitExceeded
    case 8:                                       // strongerAuthRequired
    case 13:                                      // confidentialityRequired
    case 48:                                      // inappropriateAuthentication
    case 49: return DirectoryFault::Bind;         // invalidCredentials
    default: return DirectoryFault::Answer;
    }
}

DirectoryFault AnsweredSearch(const DirectorySettings& settings, int resultCode, const std::string& codeWords,
                              const std::string& diagnostic, std::string& error) {
    if (resultCode == 0) return DirectoryFault::None;
    // The server's words are left out when they repeat the bind password.
    const std::string words = PrintableText(Unrevealing(diagnostic, settings.password));
    error = "the directory " + DirectoryWhere(settings) + " answered " + std::to_string(resultCode) + " (" +
            codeWords + ")" + (words.empty() ? "" : ": " + words);
    return FaultOfResult(resultCode);
}

DirectoryFault BindByKerberos(const DirectorySettings& s, bool mutual, SaslBindCarrier& carrier, std::string& signedInAs,
                              std::string& error) {
    constexpr int kInProgress = 14;  // saslBindInProgress
    KerberosSettings kerberos = s.kerberos;
    kerberos.servicePrincipal = ServicePrincipal("ldap", s.host, s.kerberos.servicePrincipal);
    const std::string where = "no Kerberos bind to the directory " + DirectoryWhere(s) + " for " +
                              kerberos.servicePrincipal;
    KerberosFault fault = KerberosFault::None;
    std::string words;
    std::unique_ptr<KerberosContext> context = OpenKerberos(kerberos, mutual, fault, words);
    if (!context) {
        error = where + ": " + words + "; " + KerberosHint(fault);
        return DirectoryFault::SignIn;
    }
    SaslGssapi sasl(std::move(context));
    SecretString response, challenge;
    fault = sasl.Start(response, words);
    // An exchange that does not end is the server's fault: RFC 4752 takes
    // three rounds, a few more are allowed for a longer context exchange.
    for (int round = 0; fault == KerberosFault::None && round < 8; ++round) {
        int code = carrier.Send(response, round == 0, challenge, words);
        if (code == 0) {
            signedInAs = sasl.ClientName();
            return DirectoryFault::None;
        }
        if (code != kInProgress) {
            const DirectoryFault refused = carrier.FaultOfCode(code);
            if (refused == DirectoryFault::Unreachable || refused == DirectoryFault::Timeout) {
                error = BindFailure(s, refused, "the Kerberos bind", words);
                return refused;
            }
            error = "the directory " + DirectoryWhere(s) + " refuses the Kerberos bind of " + sasl.ClientName() +
                    " for " + kerberos.servicePrincipal + ": " + words;
            return DirectoryFault::SignIn;
        }
        fault = sasl.Respond(challenge, response, words);
    }
    if (fault == KerberosFault::None) {
        error = where + ": the server did not end the exchange";
        return DirectoryFault::SignIn;
    }
    error = where + ": " + words + "; " + KerberosHint(fault);
    return DirectoryFault::SignIn;
}

std::string TooLongWords(const DirectorySettings& settings, const std::string& what) {
    return "the directory " + DirectoryWhere(settings) + " sent an entry whose " + what + " is longer than " +
           std::to_string(kMostValueBytes) + " bytes";
}

std::string LowerAttribute(std::string name) {
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return name;
}

}  // namespace vim32
