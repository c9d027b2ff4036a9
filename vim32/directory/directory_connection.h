// A connection to an LDAP directory, bound as the book's settings say: the one
// interface over the platforms' libraries (OpenLDAP's libldap natively in
// directory_connection_posix.cpp, the system's wldap32 on Windows in
// directory_connection_win.cpp). Controls travel as their BER values
// (ldap_codec.h), so both platforms send the same bytes.
//
// TLS always checks the server's certificate against the CA file or the
// system's roots and against the host name; a bind password is sent only over
// a connection whose peer was checked, or in plain text to a loopback address.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/kerberos.h"
#include "system/wiped.h"

namespace vim32 {

enum class DirectorySecurity { StartTls, Ldaps, None };
enum class DirectoryBind { Anonymous, Simple, Negotiate };
enum class DirectoryScope { OneLevel, Subtree };

struct DirectorySettings {
    std::string host;
    uint16_t port = 389;  // 636 for ldaps unless given
    DirectorySecurity security = DirectorySecurity::StartTls;
    std::string caFile;  // UTF-8 path; empty: the system's roots
    DirectoryBind bind = DirectoryBind::Anonymous;
    std::string bindName;
    std::string passwordFile;  // UTF-8 path; its first line is the password
    SecretString password;     // read at VIMInitialize
    bool passwordFileShared = false;  // other accounts may read passwordFile (POSIX mode)
    KerberosSettings kerberos;  // "negotiate": whose credentials, for which service principal
    std::string base;
    DirectoryScope scope = DirectoryScope::Subtree;
    std::string filter = "(&(|(objectClass=person)(objectClass=groupOfNames)(objectClass=group))(mail=*))";
    std::string nameAttribute = "cn";
    std::string addressAttribute = "mail";
    std::string sortAttribute;  // empty: the name attribute
    std::string orderingRule = "caseIgnoreOrderingMatch";
    unsigned connectSeconds = 10;
    unsigned searchSeconds = 30;
    uint32_t sizeLimit = 1001;  // entries of one name search (interactive resolution offers 1000)
};

// How a request ended, in the terms vim32's statuses need.
enum class DirectoryFault {
    None,
    Unreachable,  // no connection, or a lost one
    Timeout,
    Tls,          // no TLS, a failed handshake, an untrusted or mismatched certificate
    Bind,         // the bind name or password was refused
    SignIn,       // no Kerberos sign-in: no credentials, or the server refused them
    Answer,       // the server answered with a result code other than success
    TooMany,      // the server sent more entries than were asked for (the first ones are in the reply)
    TooLong,      // an entry's DN or a value is longer than a name or address can be
};

// What vim32 takes of a directory, whatever the server sends: a DN or value
// of at most 4 KiB (a name, an address, a sort key), and no message larger
// than an entry of such values can make. More is refused, never held.
constexpr size_t kMostValueBytes = 4096;
constexpr size_t kMostMessageBytes = 64 * 1024;

struct DirectoryControl {
    std::string oid;
    std::string value;  // BER
    bool critical = false;
};

struct DirectoryEntry {
    std::string dn;  // empty when the library could not read it
    std::map<std::string, std::string> values;  // attribute (lower case) -> first value, as sent
};

struct DirectoryReply {
    int resultCode = 0;       // the server's LDAP result code
    std::string diagnostic;   // the server's message, UTF-8
    std::vector<DirectoryEntry> entries;
    std::vector<DirectoryControl> controls;
};

class DirectoryConnection {
public:
    virtual ~DirectoryConnection() = default;
    std::string signedInAs;  // the principal of a Kerberos bind, once the directory took it
    // A search below the settings' base with the settings' scope, asking for
    // `attributes` and sending `controls`; the server stops at `sizeLimit`
    // entries (0: its own limit), and more are never read (TooMany). The
    // whole search is bounded by the settings' search timeout. A reply with
    // a result code counts as done
    // (DirectoryFault::Answer when it is not success; the entries and controls
    // that came are in `reply`).
    virtual DirectoryFault Search(const std::string& filter, const std::vector<std::string>& attributes,
                                  const std::vector<DirectoryControl>& controls, uint32_t sizeLimit,
                                  DirectoryReply& reply, std::string& error) = 0;
};

// What the platforms' connections share.
// "host:port", for the words of a failure.
std::string DirectoryWhere(const DirectorySettings& settings);
// The words of a failed bind: a server that is not there (the library
// connects only at the bind) cannot be reached, and is not said to refuse it.
std::string BindFailure(const DirectorySettings& settings, DirectoryFault fault, const std::string& as,
                        const std::string& words);
// A server's LDAP result code (the same numbers in every library) as a fault.
DirectoryFault FaultOfResult(int resultCode);
// The end of a search that the server answered with `resultCode` (the
// library's words for it in `codeWords`): None, or the fault and its words.
DirectoryFault AnsweredSearch(const DirectorySettings& settings, int resultCode, const std::string& codeWords,
                              const std::string& diagnostic, std::string& error);
// The words for an entry whose `what` (an attribute, its DN) passes kMostValueBytes.
std::string TooLongWords(const DirectorySettings& settings, const std::string& what);
// An attribute's name in lower case, as DirectoryEntry::values keys it.
std::string LowerAttribute(std::string name);

// One SASL bind request carrying `response` (GSSAPI's): the server's result
// code (14, in progress, while the exchange goes on) and its data, or the
// library's words when there is no result.
class SaslBindCarrier {
public:
    virtual ~SaslBindCarrier() = default;
    virtual int Send(const SecretString& response, bool first, SecretString& challenge, std::string& words) = 0;
    // A code of Send's as a fault: the library's own (a lost connection, a
    // timeout), or the server's result code.
    virtual DirectoryFault FaultOfCode(int code) const = 0;
};
// A bind by Kerberos: the SASL GSSAPI exchange over `carrier` to the service
// principal of the settings (ldap/<host> unless configured).
DirectoryFault BindByKerberos(const DirectorySettings& settings, bool mutual, SaslBindCarrier& carrier,
                              std::string& signedInAs, std::string& error);

// Connects, secures and binds as the settings say; on failure the fault and
// words that name the server.
DirectoryFault OpenDirectory(const DirectorySettings& settings, std::unique_ptr<DirectoryConnection>& out,
                             std::string& error);

}  // namespace vim32
