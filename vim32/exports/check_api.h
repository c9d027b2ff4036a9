// vim32's one function beside the seventeen of VIM: VIM32Check, for its check
// program (vim32/check/), which an administrator runs to try the settings
// without sending a mail. The plug-in never calls it.
#pragma once
#include <cstdint>

#include "contracts/vim_api.h"

enum : uint16_t {
    // Reads the configuration as VIMInitialize does; the text names its file.
    VIM32_CHECK_CONFIGURATION = 1,
    // Tries the transport without a mail: the outbox's folders are writable, or
    // the SMTP server connects, takes TLS with its certificate checked, and
    // accepts the login. The text says what was tried.
    VIM32_CHECK_DELIVERY = 2,
    // The text lists the configuration's address books, one name a line.
    VIM32_CHECK_BOOKS = 3,
    // Sends a short mail to the address that the text holds on entry (UTF-8,
    // ended by a NUL) as VIMSendMessage would; the text then names the
    // outbox's file, or the server and its reply to the final dot (the
    // mail's queue id in the server's log).
    VIM32_CHECK_SEND_TEST = 4,
    // Binds to each directory book that signs in by Kerberos ("negotiate"):
    // one line each, "ok" or "failed", a TAB, then "book \"NAME\": " and the
    // principal it was accepted for and the service principal, or what
    // failed. Status 0 when every one
    // was accepted (and when there is none: the text is empty), else the
    // first failure's (213).
    VIM32_CHECK_SIGN_IN = 5,
    // Protects the secret file whose path (UTF-8) the text holds on entry with
    // DPAPI, in place, for the account that calls (or, _MACHINE, for the
    // machine); the configuration is not read. Natively 16: no DPAPI.
    VIM32_CHECK_PROTECT = 6,
    VIM32_CHECK_PROTECT_MACHINE = 7,
};

// Works without VIMInitialize and leaves vim32's state alone: each call reads
// the configuration afresh. The configuration's part also opens its "log"
// for appending, as VIMInitialize does, and names the path and the system's
// reason when it cannot. The delivery's part gives MAIL FROM and RCPT TO the
// envelope sender's address, then RSET: a server that wants a login or takes
// no mail from the sender says so. A null text or a size of 0 is 5. Status 0, or the failure's status as a send would
// give it (16 the configuration or the outbox, 202 no connection, 203 a
// timeout, 204 TLS, 11 a refused login, 201 another refusal), with the text
// saying what failed. The text is UTF-8, cut to whole characters and always
// ended by a NUL; it never holds a password.
extern "C" typedef VIMSTATUS (*VIM32CheckFn)(uint16_t what, uint16_t textSize, char* text);
