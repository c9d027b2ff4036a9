// The two texts that VIMStatusText gives for a status: a short one and a
// longer explanation.
#pragma once
#include <string>

#include "contracts/vim_api.h"

namespace vim32 {

// vim32's own statuses for an SMTP send that the server did not take. A host
// shows the texts of every status but 5, 8 and 16 (those it turns into codes
// of its own), so with these its error text ends with the server's reply.
enum : VIMSTATUS {
    kStatusRecipientRefused = 200,
    kStatusMessageRefused = 201,
    kStatusConnectionFailed = 202,
    kStatusTimedOut = 203,
    kStatusTlsFailed = 204,
    kStatusNoLogin = 205,
};

// vim32's own statuses for a send whose OAuth 2.0 sign-in failed.
enum : VIMSTATUS {
    kStatusTokenUnreachable = 220,
    kStatusTokenTimedOut = 221,
    kStatusTokenTls = 222,
    kStatusTokenRefused = 223,
    kStatusTokenAnswer = 224,
    kStatusTokenKey = 225,
    kStatusTokenNotTaken = 226,
};

// vim32's own statuses for an address book served by a directory.
enum : VIMSTATUS {
    kStatusDirectoryUnreachable = 210,
    kStatusDirectoryTimedOut = 211,
    kStatusDirectoryTls = 212,
    kStatusDirectoryBind = 213,
    kStatusDirectoryCannotBrowse = 214,
    kStatusDirectoryBusy = 215,
    kStatusDirectoryChanged = 216,
    kStatusDirectoryFailed = 217,
    kStatusDirectoryMalformed = 218,
    kStatusDirectoryTooLong = 219,
};

// vim32's own status for a send whose Kerberos sign-in failed.
enum : VIMSTATUS {
    kStatusSignInRefused = 230,
    kStatusNtlmRefused = 231,  // the same for "auth": "ntlm"
};

struct StatusTexts {
    std::string text;
    std::string explanation;
};

StatusTexts TextsOfStatus(VIMSTATUS status);

}  // namespace vim32
