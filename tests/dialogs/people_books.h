// The small address book of the dialog tests: people sorted by last name, as
// a mail system keeps them, so that the entry list shows them last name first.
// "John Baker" is in both books.
#pragma once
#include <string>
#include <vector>

#include "tests/common/mail_system.h"

inline std::string PeopleBooks() {
    using testing_support::BookEntry;
    using testing_support::ListedBook;
    std::vector<BookEntry> people = {{"Mary Ann Smith", "Smith Mary Ann"}, {"Bob Jones", "Jones Bob"},
                                     {"John Baker", "Baker John"},         {"Anna Berg", "Berg Anna"},
                                     {"Carl Lind", "Lind Carl"}};
    return "{\"VIM_PUBLIC\":" + ListedBook(people) + ",\"VIM_PRIVATE\":" + ListedBook({{"John Baker", ""}}) + "}";
}

// What list box 300 shows for PeopleBooks: the public book, then the private.
inline const std::vector<std::string> kPeopleRows = {"Baker, John", "Berg, Anna",      "Jones, Bob",
                                                     "Lind, Carl",  "Smith, Mary Ann", "Baker, John"};
