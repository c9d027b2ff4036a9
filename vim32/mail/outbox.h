// The outbox: a Maildir into which every sent message is written as one MIME
// mail (.eml, by the mail writer), first into tmp/ and then renamed into new/,
// so that new/ never holds half a mail. Beside it,
// envelope/<mail file name>.json keeps every envelope recipient, Bcc included,
// which the mail's headers do not show.
#pragma once
#include <filesystem>
#include <string>

#include "mail/mail_writer.h"

namespace vim32 {

// Writes the mail into the Maildir at `outbox` (tmp/, new/, cur/ and envelope/
// are made when missing). Files are streamed in chunks, so memory stays flat
// for any size. On failure nothing is left in new/ or tmp/, and `error` says why.
bool DeliverToOutbox(const std::filesystem::path& outbox, const Mail& mail, std::string& mailFileName,
                     std::string& error);

// What a delivery needs of the outbox, without a mail: its folders are made
// when missing, and a file can be created in each folder a delivery writes to
// (named with a leading dot, which Maildir readers pass over, and removed at
// once). False with `error` saying which folder fails and why.
bool CheckOutbox(const std::filesystem::path& outbox, std::string& error);

}  // namespace vim32
