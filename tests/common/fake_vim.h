// A small in-memory mail system that tests install into the plug-in's VIM
// table, to see exactly which calls name resolution and sending make and to
// make any of them fail. Each book holds entries in the order given; positions
// are entry numbers counted from 1 (0: before the first entry).
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "contracts/vim_api.h"

namespace fake_vim {

struct Entry {
    std::string name;
};

struct Message {
    std::string subject;
    std::vector<std::pair<uint64_t, std::string>> recipients;  // class, entry name
    std::vector<std::string> items;                            // "text:<text>", "file:<name>=<path>"
    bool sent = false;
};

struct State {
    std::map<std::string, std::vector<Entry>> books;  // by book name
    std::vector<std::string> calls;                   // "VIMOpenAddressBook VIM_PUBLIC", ...
    // Function name -> (call number counted from 1, status returned instead).
    std::map<std::string, std::pair<int, VIMSTATUS>> failures;
    std::map<std::string, int> callCounts;
    bool positionStaysPut = false;  // VIMMatchAddressBook leaves the position unchanged
    bool unterminatedNames = false;  // VIMGetABEntryAttributes fills the whole buffer, no NUL
    VIMSTATUS recipientStatus = VIM_STATUS_SUCCESS;  // what VIMSetMessageRecipient returns
    std::vector<Message> messages;
    std::function<void()> onSendMessage;  // runs inside VIMSendMessage
    int openBooks = 0;
};

// Resets the state and fills the VIM table with the fake's functions.
State& Install();
State& Current();
// The calls made to one function.
int CallsOf(const std::string& function);

}  // namespace fake_vim
