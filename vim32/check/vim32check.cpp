// vim32check: what an administrator runs to learn whether the mail system's
// settings work before a report fails. It loads the vim32 beside it (or the
// one --library names), reads the configuration as vim32 does (VIM32_CONFIG,
// or vim32.json beside the library) and tries each part without sending a
// mail: the configuration (and its log), the delivery (the outbox's folders,
// or the SMTP server: connection, TLS with the certificate checked, login,
// MAIL FROM and RCPT TO the sender, RSET), the Kerberos sign-in of each
// directory book that binds by "negotiate" (as whom, to which service), the logon,
// and each address book of the configuration (opened, bound for a directory,
// its entries counted) through the VIM calls the plug-in makes. One line per
// step, "ok" or "FAILED" with what failed and what to change; the exit status
// is 0 only when every step holds, 1 when one fails, 2 for a wrong command line.
// --send-test ADDRESS also sends a short mail there and prints the outbox's
// file or the server's reply with the mail's queue id.
//
//   vim32check [--library FILE] [--password-file F] [--login NAME --post-office PATH] [--send-test ADDRESS]
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "contracts/vim_table.h"
#include "exports/check_api.h"
#include "platform/win32/win32.h"
#include "platform/win32/wipe.h"
#include "text/utf8.h"

namespace {

// Filled by BindVimFunctions in main, which stops when fewer than VIM_FUNCTION_COUNT were bound.
// The functions here call through it without a check of their own, so none of them may run before
// that.
VimEntryPoints vim;
// Counted only in Line, so a step that fails without printing through it would not show in main's
// last exit status.
int failures = 0;

// Each line as it is written, whatever a server put into the words: no
// control character (an escape sequence, a line break, a bidirectional
// override) reaches the terminal.
void Line(const char* step, bool ok, const std::string& rawWords, const std::string& rawChange = {}) {
    // Both texts are cleaned here and nowhere else, so callers pass on the words of a server or a
    // file as they got them. The advice may be passed with a success as well; it is printed only
    // on a failure.
    const std::string words = vim32::PrintableText(rawWords), change = vim32::PrintableText(rawChange);
    if (ok) {
        std::printf("%-13s ok: %s\n", step, words.c_str());
    } else {
        ++failures;
        // A sentence's full stop (the mail system's explanations end in one)
        // gives way to the "; to change" that follows it.
        const std::string what = !words.empty() && words.back() == '.' ? words.substr(0, words.size() - 1) : words;
        std::printf("%-13s FAILED: %s; to change: %s\n", step, what.c_str(), change.c_str());
    }
    // Flushed line by line: a later step may wait long on a server, and what is known by then is
    // already shown, also when the output goes to a pipe.
    std::fflush(stdout);
}

// Between the ANSI code page of the VIM calls and UTF-8, the check's output.
std::string Convert(const std::string& text, UINT from, UINT to) {
    // An empty text has to leave here, because MultiByteToWideChar takes a length of 0 as an
    // error.
    if (text.empty()) return text;
    // Each direction runs twice, first to learn the size, then to fill the buffer. The length is
    // given explicitly, so no terminating null is counted or ends up in the result. When a
    // conversion fails, the text comes back unconverted, so that a message is still shown, if
    // perhaps with wrong letters.
    int wideCount = MultiByteToWideChar(from, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (wideCount <= 0) return text;
    std::vector<WCHAR> wide(static_cast<size_t>(wideCount));
    MultiByteToWideChar(from, 0, text.data(), static_cast<int>(text.size()), wide.data(), wideCount);
    int count = WideCharToMultiByte(to, 0, wide.data(), wideCount, nullptr, 0, nullptr, nullptr);
    if (count <= 0) return text;
    std::string out(static_cast<size_t>(count), '\0');
    WideCharToMultiByte(to, 0, wide.data(), wideCount, out.data(), count, nullptr, nullptr);
    return out;
}
std::string FromAnsi(const std::string& ansi) { return Convert(ansi, CP_ACP, CP_UTF8); }
std::string ToAnsi(const std::string& utf8) { return Convert(utf8, CP_UTF8, CP_ACP); }

// The mail system's own words for a status, in UTF-8.
std::string Explanation(VIMSession session, VIMSTATUS status) {
    // Both buffers start empty, so a call that fills in only the short text still gives words: the
    // explanation is preferred, the short text comes next. If the call itself fails, the bare
    // number is shown, such as "status 210".
    char text[256] = "", explanation[1024] = "";
    if (vim.VIMStatusText(session, status, sizeof text, text, sizeof explanation, explanation) != 0)
        return "status " + std::to_string(status);
    return FromAnsi(explanation[0] ? explanation : text);
}

// What to change for a failed delivery, by vim32's status (check_api.h) and
// what failed.
std::string DeliveryChange(VIMSTATUS status, const std::string& what) {
    // Statuses 204 and 205 each have several causes, told apart only by phrases in the delivery's
    // own words. These tests must stay ahead of the switch, whose cases 204 and 205 give the
    // general advice. A 205 that mentions "AUTH NTLM" returns the NTLM advice; a 205 with none of
    // the three phrases falls through to "give smtp.user and smtp.passwordFile". If the wording of
    // those messages changes, the phrases here must change with it.
    if (status == 205 && what.find("AUTH GSSAPI") != std::string::npos)
        return "the server offers no Kerberos login: on Exchange give the receive connector \"Integrated Windows "
               "authentication\" (with TLS), on Postfix Cyrus SASL's GSSAPI; or set \"smtp.auth\" to \"password\"";
    if (status == 205 && what.find("AUTH NTLM") != std::string::npos)
        return "the server offers no NTLM login: on Exchange give the receive connector \"Integrated Windows "
               "authentication\" (with TLS); where it offers Kerberos, \"smtp.auth\" \"negotiate\" is the better sign-in";
    if (status == 205 && what.find("for the token of") != std::string::npos)
        return "the server offers no OAuth 2.0 login: leave \"smtp.oauth2.mechanism\" out to take the one it offers, "
               "or enable XOAUTH2 or OAUTHBEARER on it";
    if (status == 204 && what.find("no TLS 1.2 or newer") != std::string::npos)
        return "the server speaks only TLS older than 1.2, which is never used: turn on TLS 1.2 (or 1.3) on the server";
    if (status == 204 && what.find("does not offer STARTTLS") != std::string::npos)
        return "the server offers no STARTTLS: use its submission port (587) with \"starttls\", port 465 with "
               "\"tls\", or \"none\" for a relay on this machine";
    // From here the status alone decides. The cases from 220 to 226 concern the OAuth 2.0 token,
    // the others the mail server, its login or its certificate.
    switch (status) {
    case 200:
        return "the server takes no mail to the sender's own address from this account: check \"sender.address\" "
               "(or \"smtp.envelopeSender\"), and that the server lets \"smtp.user\" send";
    case 202:
        return "check \"smtp.host\" and \"smtp.port\" (587 for \"starttls\", 465 for \"tls\"), and that no firewall "
               "stops the connection";
    case 203:
        return "check \"smtp.host\" and \"smtp.port\"; for a slow server raise \"smtp.timeouts\"";
    case 204:
        return "the server's certificate must be made out to \"smtp.host\" and lead to a trusted root: give the "
               "certificates of the CA that issued it in \"smtp.caFile\" (PEM); port 465 takes \"security\": "
               "\"tls\", port 587 \"starttls\"";
    case 11:
        return "check \"smtp.user\" and the password on the first line of \"smtp.passwordFile\"";
    case 205:
        return "the server wants a login that it cannot get: give \"smtp.user\" and \"smtp.passwordFile\", or ask for "
               "AUTH PLAIN or LOGIN after TLS on the server";
    case 230:
        return "the account needs a Kerberos ticket (kinit, or \"smtp.keytab\" and \"smtp.principal\"), the KDC "
               "the service principal (smtp/<smtp.host>, or \"smtp.servicePrincipal\"; on Active Directory setspn), "
               "and both clocks the right time";
    case 231:
        return "NTLM signs in the account the service runs as (LocalSystem and NetworkService as the computer's "
               "account): check that the mail server takes NTLM from it (on Exchange the receive connector's "
               "Integrated Windows authentication), or sign in by \"negotiate\" where the server offers Kerberos";
    case 220:
        return "check the host and port of \"smtp.oauth2.tokenEndpoint\", that no firewall stops the connection, "
               "and the proxy the explanation names: \"smtp.oauth2.proxy\" (\"none\" to go direct), else the "
               "machine's WinHTTP proxy (netsh winhttp show proxy) or, natively, https_proxy and no_proxy";
    case 221: return "check \"smtp.oauth2.tokenEndpoint\"; for a slow endpoint raise \"smtp.oauth2.timeouts\"";
    case 222:
        return "the endpoint's certificate must lead to a trusted root and be made out to its host: check "
               "\"smtp.oauth2.caFile\" (PEM), or leave it out for the system's roots";
    case 223:
        return "the endpoint's error says which: invalid_client: \"smtp.oauth2.clientId\" and the secret or the "
               "registered certificate; invalid_scope: \"smtp.oauth2.scope\"; invalid_grant or unauthorized_client: "
               "the application's grant and, for \"jwtBearer\", the delegation to the mailbox \"smtp.user\"";
    case 224: return "\"smtp.oauth2.tokenEndpoint\" must name the provider's token endpoint, not a page";
    case 225:
        return "\"smtp.oauth2.keyFile\" must hold the RSA private key (PEM, not encrypted) of the certificate in "
               "\"smtp.oauth2.certificateFile\"; with \"smtp.oauth2.certificateThumbprint\" the store must hold that "
               "certificate with its key, and the host's account needs read on the key";
    case 226:
        return "the token is not taken for \"smtp.user\": grant the application the mailbox (Microsoft 365: "
               "an Exchange service principal with SMTP.SendAsApp and mailbox permission; Google: domain-wide "
               "delegation with the scope), and \"smtp.user\" must be that mailbox";
    case 201:
        return "the server refuses the session or the sender (its reply is above): check \"smtp.ehloName\", "
               "\"smtp.user\" and \"sender.address\" (or \"smtp.envelopeSender\")";
    default:
        // Any status not listed gets the advice for the outbox. A success arrives here too, since
        // main builds the advice before Line looks at the outcome; Line then drops it.
        return "create the folder that \"outbox\" names, or give the account the host runs as the right to write "
               "there, or name another \"outbox\"";
    }
}

std::string LogonChange(VIMSTATUS status, bool passwordGiven) {
    // The order matters: a missing login name is reported first, as a password alone would not
    // help. After that, the lack of a password file decides between "give one" and "the one given
    // is wrong".
    if (status == VIM_STATUS_LOGIN_REQUIRED)
        return "give --login NAME and --post-office PATH as the user types them (\"logon.loginName\", "
               "\"logon.postOfficePath\")";
    if (!passwordGiven)
        return "the mailbox asks for a password: run the check with --password-file FILE (the password the "
               "plug-in's user types) to try it";
    return "the password does not open the mailbox: check the one given and \"logon.passwordFile\"";
}

// What to change for a book that cannot be opened or counted, by vim32's
// status of a directory book.
std::string BookChange(const std::string& name, VIMSTATUS status) {
    // Every answer begins with the book's key in the configuration, for instance
    // "addressBooks.VIM_PUBLIC", so that with several directories it is clear whose settings are
    // meant.
    const std::string book = "check the book \"addressBooks." + name + "\"";
    switch (status) {
    case 210:
        return book + ": its \"ldap.host\" and \"ldap.port\" (389, 636 for \"ldaps\"), that the directory runs, and "
                      "that no firewall stops the connection";
    case 211: return book + ": a slow directory needs a larger \"ldap.timeouts\"";
    case 212:
        return book + ": the directory's certificate must be made out to \"ldap.host\" and lead to a trusted root "
                      "(\"ldap.caFile\"), and \"ldap.security\" must be what the port speaks";
    case 213:
        return book + ": its \"ldap.bind\"; for \"simple\" \"ldap.bindName\" and the password in "
                      "\"ldap.passwordFile\", for \"negotiate\" the account's Kerberos ticket (kinit, or \"ldap.keytab\") "
                      "and the service principal (ldap/<ldap.host>, or \"ldap.servicePrincipal\")";
    case 214: return book + ": the directory must sort and page (OpenLDAP: the sssvlv overlay), \"ldap.sort\"";
    default: return book + " (a directory: its server, its bind name and password, its base)";
    }
}

// Counts a book's entries through the entry-count attribute of its first entry.
VIMSTATUS CountEntries(VIMAddressBook book, uint64_t& count) {
    // The zero position stands before the first entry, so this asks for one entry from the start
    // of the book, with the entry count as its single attribute. The count is written straight
    // into value through the descriptor, whose size must match value's type.
    VIMPosition zero{}, position{};
    uint64_t value = 0;
    VIMAttributeDescriptor descriptor{VIM_ATTR_ENTRY_COUNT, sizeof value, &value};
    uint16_t delivered = 1, more = 1;
    VIMSTATUS status = vim.VIMEnumerateAddressBookEntries(book, zero, 0, &position, 1, 1, &descriptor, &delivered,
                                                         VIM_ENUMERATE_FLAGS, 0, &more);
    // An empty book delivers no entry and so no attribute; it counts as 0 with a success, and is
    // reported as "0 entries" rather than as a failure. The caller must look at the status before
    // it uses the count.
    count = status == VIM_STATUS_SUCCESS && delivered ? value : 0;
    return status;
}

void CheckBooks(VIMSession session, const std::string& names, bool ccMail) {
    std::vector<std::string> books;
    // Every name must end in a newline, the last one too, because the step to the next name relies
    // on finding one. "VIM_PUBLIC\n\n" gives two books: the first ends at 10, the second starts
    // and ends at 11 and is the book with the empty name, and start is then 12, the length.
    for (size_t start = 0; start < names.size();) {
        size_t end = names.find('\n', start);
        books.push_back(names.substr(start, end - start));
        start = end + 1;
    }
    // The books the plug-in looks names up in (on cc:Mail the main book too);
    // any other is never searched, however it is spelt.
    auto searched = [ccMail](const std::string& name) {
        return name == "VIM_PUBLIC" || name == "VIM_PRIVATE" || (ccMail && name.empty());
    };
    const std::string fixedBooks = std::string("\"VIM_PUBLIC\" or \"VIM_PRIVATE\"") + (ccMail ? " (or \"\")" : "");
    bool anyUsed = false;
    // A name the plug-in never searches is a failure of its own, but does not keep the book from
    // being opened below: a configuration with one misnamed book gets this line, the line that no
    // book is used, and the result of opening it.
    for (const std::string& name : books) {
        anyUsed = anyUsed || searched(name);
        if (!searched(name))
            Line("directory", false, "book \"" + name + "\": the plug-in never looks names up in it",
                 "name it " + fixedBooks + " in \"addressBooks\", or remove it");
    }
    if (!anyUsed)
        Line("directory", false, "no address book that the plug-in looks names up in",
             "name a book " + fixedBooks + " in \"addressBooks\"");
    for (const std::string& name : books) {
        const std::string step = "book \"" + name + "\"";
        // Starts at 0 so that the close at the end of the loop is skipped when no book was opened.
        VIMAddressBook book = 0;
        // The names came in UTF-8, as the output needs them, while the VIM call takes the ANSI
        // code page.
        VIMSTATUS status = vim.VIMOpenAddressBook(session, ToAnsi(name).c_str(), &book);
        uint64_t count = 0;
        // Counting makes the book answer a real request, so a book that opens but cannot be read
        // fails as well. The status then is that of whichever call failed, and both the
        // explanation and the advice follow it.
        if (status == VIM_STATUS_SUCCESS) status = CountEntries(book, count);
        if (status == VIM_STATUS_SUCCESS) {
            Line("directory", true, step + ": " + std::to_string(count) + " entries");
        } else {
            Line("directory", false, step + ": " + Explanation(session, status), BookChange(name, status));
        }
        // Reached on both outcomes: a book that opened but could not be counted must be closed
        // too, before the session is.
        if (book) vim.VIMCloseAddressBook(book);
    }
}

bool ReadPassword(const char* file, std::string& password) {
    std::FILE* f = std::fopen(file, "rb");
    if (!f) return false;
    char buffer[512] = {};
    // Reads one byte less than the buffer holds. As the buffer was zeroed, a null always follows
    // the text, and strcspn stops there when the file has no line break. At most 511 bytes of the
    // first line are taken.
    size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    // Cuts at the first CR or LF, so a file saved with either kind of line end gives the same
    // password. An empty first line gives an empty password, which still counts as read.
    password.assign(buffer, std::strcspn(buffer, "\r\n"));
    // Clears the copy on the stack with a call that the compiler may not leave out, as it may a
    // memset of a buffer no longer used.
    SecureZeroMemory(buffer, n);
    return true;
}

std::string BesideProgram(const char* fileName) {
    char program[MAX_PATH] = {};
    DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
    // GetModuleFileNameA returns the buffer's size when the path does not fit, and 0 on failure.
    // Both give an empty path here, and the bare file name is returned, which leaves the search
    // for it to the system.
    std::string path(program, length < sizeof program ? length : 0);
    size_t slash = path.find_last_of("\\/");
    // Keeps the slash itself: a program at "C:\mail\vim32check.exe" gives "C:\mail\" followed by
    // the file name.
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + fileName;
}

const char kUsage[] =
    "usage: vim32check [--library FILE] [--password-file F] [--login NAME --post-office PATH]\n"
    "                  [--send-test ADDRESS]\n"
    "       vim32check --protect FILE | --protect-for-machine FILE\n";

int Help() {
    // This text is itself the printf format, with the usage as its one argument, so a percent sign
    // added to it would have to be doubled.
    std::printf("%s\n"
                "Tries the mail system's settings as the plug-in will use them, one line per step: the\n"
                "configuration (VIM32_CONFIG, or vim32.json beside vim32) and its log, the delivery (the\n"
                "outbox's folders, or the SMTP server: connection, TLS, login, MAIL FROM and RCPT TO the\n"
                "sender), the logon and every address book. No mail is sent unless --send-test asks.\n"
                "Exit status 0 when every step holds, 1 when one fails, 2 for a wrong command line.\n\n"
                "  --library FILE        check this vim32 library instead of the one beside vim32check\n"
                "  --password-file F     the mailbox's password on the first line of F (as the user types it)\n"
                "  --login NAME          the login name, for a mailbox that asks for one\n"
                "  --post-office PATH    the post-office path, for a mailbox that asks for one\n"
                "  --send-test ADDRESS   also send a short test mail to ADDRESS and print where it went\n"
                "                        (the outbox's file, or the server's reply with its queue id)\n"                "  --protect FILE        protect the password file FILE with Windows' DPAPI, in place, for\n"
                "                        this account (run it as the account the host runs as); then\n"
                "                        it opens only for that account on this machine\n"
                "  --protect-for-machine FILE  the same, for every account of this machine\n"
                "  --help                print this text\n",
                kUsage);
    return 0;
}

int Usage(const std::string& fault) {
    // Goes to stderr, so that output collected from stdout holds only the lines of the steps.
    std::fprintf(stderr, "vim32check: %s\n%s", fault.c_str(), kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string library = BesideProgram(VIM32_LIBRARY_FILE), passwordFile, login, postOffice, testAddress,
                protectFile, protectMachineFile;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h" || arg == "/?") return Help();
        // Maps an option to the string it fills; a null pointer means that the option is unknown.
        // An option given twice keeps its last value, and one left out stays empty, which the code
        // below reads as "not given", except for the library, which has a default.
        std::string* value = arg == "--library"         ? &library
                             : arg == "--password-file" ? &passwordFile
                             : arg == "--login"         ? &login
                             : arg == "--post-office"   ? &postOffice
                             : arg == "--send-test"     ? &testAddress
                             : arg == "--protect"       ? &protectFile
                             : arg == "--protect-for-machine" ? &protectMachineFile
                                                        : nullptr;
        if (!value) return Usage("unknown option \"" + arg + "\"");
        if (i + 1 >= argc) return Usage(arg + " needs a value");
        *value = argv[++i];
    }
    HMODULE module = LoadLibraryA(library.c_str());
    auto check = module ? ProcAddress<VIM32CheckFn>(module, "VIM32Check") : nullptr;
    // The tests run in this order because binding needs a loaded module: when the library did not
    // load, check is null and BindVimFunctions is not called. A library that lacks VIM32Check or
    // some of the VIM functions is turned away as well.
    if (!check || BindVimFunctions(module, vim) < VIM_FUNCTION_COUNT) {
        Line("mail system", false, "\"" + library + "\" is not a vim32 library that loads",
             "install the mail system beside vim32check, or name it with --library FILE");
        return 1;
    }
    // One buffer for all the calls of check, in both directions: it carries a file name or an
    // address in and the words, or a list, out. Each call overwrites the last one's text, so a
    // line must be printed before the next call.
    char text[2048] = "";
    // Protecting a file is a job of its own: it ends the program here, before the configuration is
    // read. When both options are given, only the file of --protect is handled.
    if (!protectFile.empty() || !protectMachineFile.empty()) {
        const bool machine = protectFile.empty();
        std::snprintf(text, sizeof text, "%s", (machine ? protectMachineFile : protectFile).c_str());
        const bool ok = check(machine ? VIM32_CHECK_PROTECT_MACHINE : VIM32_CHECK_PROTECT, sizeof text, text) == 0;
        Line("protect", ok, text,
             "name a plain password file that this account can read and write, on Windows");
        return ok ? 0 : 1;
    }
    // The one failed check that ends the run at once, since the delivery, the sign-in and the
    // books are all described by the configuration. A failed delivery, in contrast, lets the later
    // steps go on.
    if (check(VIM32_CHECK_CONFIGURATION, sizeof text, text) != VIM_STATUS_SUCCESS) {
        // A file that was read is mended where the message points (its
        // words begin with the file's path); else there is none to read.
        const bool found = text[0] == '"';
        Line("configuration", false, text,
             found ? "mend the file as the message says, at the line and column it names (vim32.example.json explains "
                     "every key)"
                   : "set VIM32_CONFIG to the configuration's file, or put vim32.json beside vim32 (vim32.example.json "
                     "shows every key)");
        return 1;
    }
    Line("configuration", true, text);
    VIMSTATUS status = check(VIM32_CHECK_DELIVERY, sizeof text, text);
    Line("delivery", status == VIM_STATUS_SUCCESS, text, DeliveryChange(status, text));
    if (!testAddress.empty()) {
        // After a failed delivery no test mail is tried, yet it is still reported as failed,
        // because it was asked for.
        if (status != VIM_STATUS_SUCCESS) {
            Line("test mail", false, "not sent", "mend the delivery first");
        } else {
            std::snprintf(text, sizeof text, "%s", testAddress.c_str());
            status = check(VIM32_CHECK_SEND_TEST, sizeof text, text);
            Line("test mail", status == VIM_STATUS_SUCCESS, text,
                 status == VIM_STATUS_INVALID_ARGUMENT ? "give --send-test a mail address" : DeliveryChange(status, text));
        }
    }

    // Each directory book that signs in by Kerberos: as whom, to which
    // service principal, and whether the directory took it.
    check(VIM32_CHECK_SIGN_IN, sizeof text, text);
    // One line per book: the outcome, a tab, then the words. "ok\tA" prints A as ok; any other
    // word before the tab prints the rest as failed, and a line without a tab is shown whole, as
    // failed. An empty text prints nothing, so a configuration without such books has no sign-in
    // line.
    for (const char* line = text; *line;) {
        const char* end = std::strchr(line, '\n');
        const std::string whole(line, end ? end : line + std::strlen(line));
        const size_t tab = whole.find('\t');
        const std::string words = tab == std::string::npos ? whole : whole.substr(tab + 1);
        Line("sign-in", whole.compare(0, 3, "ok\t") == 0, words,
             "the account needs a Kerberos ticket (kinit, or the book's \"ldap.keytab\" and \"ldap.principal\"), "
             "the KDC the service principal (ldap/<ldap.host>, or \"ldap.servicePrincipal\"; on Active Directory "
             "setspn), and both clocks the right time");
        // The last line may lack its newline; line then moves to the terminating null, which ends
        // the loop.
        line = end ? end + 1 : line + whole.size();
    }

    if ((status = vim.VIMInitialize()) != VIM_STATUS_SUCCESS) {
        Line("logon", false, "VIMInitialize returned " + std::to_string(status), "see the configuration step");
        return 1;
    }
    char product[256] = "";
    // If the query fails, the system counts as not being cc:Mail, and CheckBooks then reports a
    // book with the empty name as one that is never searched.
    const bool ccMail = vim.VIMQueryCapability(72, sizeof product, product) == 0 && std::strcmp(product, "CCMAIL") == 0;
    std::string password;
    // Read only now, so the password is in memory just for the logon. A file that cannot be read
    // counts as a wrong command line, hence status 2, and VIMTerminate still answers the
    // VIMInitialize above.
    if (!passwordFile.empty() && !ReadPassword(passwordFile.c_str(), password)) {
        vim.VIMTerminate();
        std::fprintf(stderr, "vim32check: cannot read \"%s\"\n", passwordFile.c_str());
        return 2;
    }
    VIMSession session = 0;
    // An option left out is passed as null and not as an empty string, so the call can tell "no
    // password given" from a password file whose first line is empty.
    status = vim.VIMOpenSession(postOffice.empty() ? nullptr : postOffice.c_str(), login.empty() ? nullptr : login.c_str(),
                                passwordFile.empty() ? nullptr : password.c_str(), VIM_SESSION_VERSION,
                                VIM_SESSION_CHARSET, &session);
    // Wiped before the outcome is looked at, so that both branches run without it.
    WipeString(password);
    if (status == VIM_STATUS_SUCCESS) {
        Line("logon", true, "a session opens");
        // On success text holds the list of names that CheckBooks splits. The session has to stay
        // open until it returns, as the books are opened in it.
        if (check(VIM32_CHECK_BOOKS, sizeof text, text) == VIM_STATUS_SUCCESS) CheckBooks(session, text, ccMail);
        vim.VIMCloseSession(session);
    } else {
        // No session exists at this point, so the explanation is asked for with session 0.
        Line("logon", false, Explanation(0, status), LogonChange(status, !passwordFile.empty()));
        Line("directory", false, "not tried: the books are opened in a session", "mend the logon first");
    }
    vim.VIMTerminate();
    // Must come last: the pointers in vim and check lead into this library and are of no use once
    // it is unloaded.
    FreeLibrary(module);
    return failures == 0 ? 0 : 1;
}
