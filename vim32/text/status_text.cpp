/*
 * Turns a status number into English wording for a person to read: a brief line and a fuller
 * explanation. It is a single switch that works from the number alone, keeps no state and calls no
 * other vim32 code, so calls may come in any order and from any thread. Numbers without wording of
 * their own still get a usable pair built from their digits.
 */
#include "text/status_text.h"

namespace vim32 {

// Each branch returns at once, so nothing falls through and the order of the cases has no effect.
// The braces fill StatusTexts by position, short text first and explanation second; both are
// strings, so a swapped pair would still compile. The case values must all differ, the VIM_STATUS_
// ones from vim32's own too, or the switch does not compile. For example, 203 matches
// kStatusTimedOut and gives "The mail server did not answer in time." with its explanation.
StatusTexts TextsOfStatus(VIMSTATUS status) {
    switch (status) {
    case VIM_STATUS_SUCCESS:
        return {"Success.", "The mail system did what was asked."};
    case VIM_STATUS_LOGIN_REQUIRED:
        return {"Login required.",
                "The mail system needs your login name, your post-office path and your password to open a session."};
    case VIM_STATUS_INVALID_ARGUMENT:
        // The compiler joins adjacent literals with nothing between them, so the blank that ends
        // the first piece keeps "value" and "the" apart. Longer explanations below rely on the
        // same.
        return {"Invalid argument.",
                "An argument of the call is not valid: an unknown handle or position, a missing buffer, or a value "
                "the mail system does not support."};
    case VIM_STATUS_OUT_OF_MEMORY:
        return {"Out of memory.", "The mail system ran out of memory."};
    case VIM_STATUS_WRONG_PASSWORD:
        return {"Wrong password.", "The password does not open this mailbox."};
    case VIM_STATUS_RECIPIENT_ACCEPTED:
        return {"Recipient accepted with a warning.", "The recipient was added to the message with a warning."};
    case VIM_STATUS_FAILURE:
        return {"The operation failed.",
                "The mail system could not do what was asked: something it needs is missing or cannot be used."};
    case VIM_STATUS_NO_MATCH:
        return {"No match.", "No further address-book entry matches."};
    // Differs from VIM_STATUS_LOGIN_REQUIRED in what the user is asked for: here the password
    // alone, there the login name and post-office path as well.
    case VIM_STATUS_PASSWORD_REQUIRED:
        return {"Password required.", "The mail system needs your password to open a session."};
    case kStatusRecipientRefused:
        return {"Recipient refused by the mail server.",
                "The mail server refused a recipient of the message."};
    case kStatusMessageRefused:
        return {"Message refused by the mail server.", "The mail server refused the message or its sender."};
    case kStatusConnectionFailed:
        return {"The mail server cannot be reached.",
                "The connection to the mail server failed or was lost."};
    case kStatusTimedOut:
        return {"The mail server did not answer in time.",
                "The mail server did not answer within the time the configuration allows."};
    case kStatusTlsFailed:
        return {"No secure connection to the mail server.",
                "The mail server offers no TLS, or its certificate is not trusted or not made out to it."};
    case kStatusNoLogin:
        return {"The mail server requires a login.",
                "The mail server requires a login that the configuration does not give, or offers no way to log in "
                "that the mail system knows."};
    case kStatusSignInRefused:
        return {"No Kerberos sign-in to the mail server.",
                "No Kerberos ticket could be had for the mail server's service principal, or the server refused it."};
    case kStatusNtlmRefused:
        return {"No NTLM sign-in to the mail server.",
                "Windows could not sign the service's account in to the mail server by NTLM, or the server refused it."};
    // The explanations of the token statuses name configuration settings as plain text, so
    // renaming a setting means changing the wording here by hand.
    case kStatusTokenUnreachable:
        return {"The token endpoint cannot be reached.",
                "The connection to the OAuth 2.0 token endpoint failed or was lost: check tokenEndpoint and the network."};
    case kStatusTokenTimedOut:
        return {"The token endpoint did not answer in time.",
                "The OAuth 2.0 token endpoint did not answer within the time the configuration allows."};
    case kStatusTokenTls:
        return {"No secure connection to the token endpoint.",
                "The token endpoint's certificate is not trusted or not made out to it: check oauth2.caFile."};
    // The endpoint's own error cannot appear here, since only the number comes in; the text can
    // only point to it.
    case kStatusTokenRefused:
        return {"The token endpoint refuses the client.",
                "The OAuth 2.0 token endpoint refused the request; its error says which setting to change "
                "(clientId, the secret or certificate, scope, the grant)."};
    case kStatusTokenAnswer:
        return {"The token endpoint gave no token.", "The OAuth 2.0 token endpoint answered without an access token."};
    case kStatusTokenKey:
        return {"No assertion can be signed.",
                "The configured private key or certificate cannot be read or used to sign the assertion."};
    // Here a token was obtained and the mail server turned it down, whereas with
    // kStatusTokenRefused the endpoint turned down the request for one.
    case kStatusTokenNotTaken:
        return {"The mail server refuses the token.",
                "The mail server does not accept the OAuth 2.0 token for the user, a renewed one neither: check that "
                "the application is granted the mailbox."};
    case kStatusDirectoryUnreachable:
        return {"The directory cannot be reached.", "The connection to the directory failed or was lost."};
    case kStatusDirectoryTimedOut:
        return {"The directory did not answer in time.",
                "The directory did not answer within the time the configuration allows."};
    case kStatusDirectoryTls:
        return {"No secure connection to the directory.",
                "The directory offers no TLS, or its certificate is not trusted or not made out to it."};
    case kStatusDirectoryBind:
        return {"The directory refuses the bind.", "The directory does not accept the book's bind: its name and password, or its Kerberos sign-in."};
    case kStatusDirectoryCannotBrowse:
        return {"The directory cannot browse the book.",
                "The directory refuses sorting or Virtual List View for the book's settings."};
    case kStatusDirectoryBusy:
        return {"The directory is busy or at a limit.",
                "The directory refused the request for its load or one of its limits."};
    case kStatusDirectoryChanged:
        return {"The directory has changed.", "Another entry now stands where the entry was read."};
    // The general case for an error answer, beside the narrower ones for the bind, browsing and
    // load; an answer that cannot be read is kStatusDirectoryMalformed.
    case kStatusDirectoryFailed:
        return {"The directory refused the request.", "The directory answered the request with an error."};
    case kStatusDirectoryMalformed:
        return {"The directory answered something malformed.",
                "The directory's answer is not what the request asked for, or cannot be read."};
    case kStatusDirectoryTooLong:
        return {"A directory entry is too long.",
                "The directory sent an entry with a name, address or sort key longer than the mail system takes."};
    // VIMSTATUS is an integer type, so a new status constant without a case compiles and lands
    // here. The number goes into both texts so that it can still be looked up: if 999 has no case,
    // the short text is "Status 999."
    default:
        return {"Status " + std::to_string(status) + ".",
                "The mail system reported status " + std::to_string(status) + "."};
    }
}

}  // namespace vim32
