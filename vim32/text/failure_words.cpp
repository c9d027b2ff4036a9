/*
 * Keeps the latest status and its words in one shared record; Fail also raises the log flag, which
 * Answer leaves as it was.
 */
#include "text/failure_words.h"

#include <utility>

namespace vim32 {

FailureWords failureWords;

VIMSTATUS Answer(VIMSTATUS status, std::string detail) {
    failureWords.status = status;
    failureWords.detail = std::move(detail);
    return status;
}

VIMSTATUS Fail(VIMSTATUS status, std::string detail) {
    failureWords.toLog = true;
    return Answer(status, std::move(detail));
}

VIMSTATUS BadArgument(const std::string& detail) { return Fail(VIM_STATUS_INVALID_ARGUMENT, detail); }

}  // namespace vim32
