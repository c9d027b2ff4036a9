// The configuration's JSON (RFC 8259, with // and /* */ comments and an
// optional UTF-8 byte order mark), read by a parser of our own into a document
// whose every string and container is wiped when freed (wiped.h): the right
// password passes through no buffer that is freed unwiped. (nlohmann's own
// parser keeps each token's text in buffers of its own, freed as they are, and
// quotes it in its messages.) Errors say where they are and what is wrong,
// never what was read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "system/wiped.h"

namespace vim32 {

using ConfigJson = nlohmann::basic_json<std::map, std::vector, SecretString, bool, std::int64_t, std::uint64_t, double,
                                        WipingAllocator>;

struct JsonPlace {
    size_t line = 1;    // from 1
    size_t column = 1;  // from 1, in characters
};

struct JsonError {
    JsonPlace place;
    std::string what;  // what is wrong and how to mend it; never a text read from the file
};

// Strict JSON otherwise (each fault named with its mending: a trailing comma,
// a backslash that is no escape, a file saved as UTF-16): no trailing commas, strings of valid UTF-8 without
// control characters, no key twice in one object, at most 64 levels, no NUL
// byte outside a string either (nlohmann stops reading at one). Integers are
// unsigned when not negative, signed when negative, and floating point when
// they do not fit; other numbers are floating point (too small: zero; too
// large for a double: refused), as nlohmann reads them. fuzz_json_reader
// checks the documents against nlohmann's.
bool ReadJson(std::string_view text, ConfigJson& document, JsonError& error);

// Empties a document from its innermost values out, allocating nothing.
// nlohmann's destructor moves the children of a container it frees into a
// std::vector of its own: an allocation that, failing in a noexcept
// destructor (or while a failure unwinds), ends the process. A document whose
// containers are empty frees without one. Nesting is at most 64 levels deep.
void Dismantle(ConfigJson& value) noexcept;

// A document that is dismantled when it goes: how vim32 holds every one.
struct JsonDocument {
    JsonDocument() = default;
    ~JsonDocument() { Dismantle(value); }
    JsonDocument(const JsonDocument&) = delete;
    JsonDocument& operator=(const JsonDocument&) = delete;
    ConfigJson value;
};

// The place of the value at `path` (object keys, array indexes in decimal) in
// a text that reads, or of the innermost value on the path that is there.
JsonPlace PlaceOf(std::string_view text, const std::vector<std::string>& path);

}  // namespace vim32
