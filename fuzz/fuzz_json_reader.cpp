// vim32's JSON reader against nlohmann's parser on the same text (comments
// allowed in both): what ours reads, nlohmann reads to the same document; what
// nlohmann reads and ours refuses is a key twice in one object, nesting deeper
// than ours takes, or a text with a NUL byte (nlohmann stops reading at one
// between tokens; ours refuses it). Every error has a place.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "text/json_reader.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    vim32::ConfigJson ours;
    vim32::JsonError error;
    const bool read = vim32::ReadJson(text, ours, error);
    const nlohmann::json theirs = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false,
                                                        /*ignore_comments=*/true);
    if (read) {
        Check(!theirs.is_discarded());
        const vim32::SecretString dumped = ours.dump();
        Check(std::string_view(dumped.data(), dumped.size()) == theirs.dump());
    } else {
        Check(error.place.line >= 1 && error.place.column >= 1 && !error.what.empty());
        if (!theirs.is_discarded() && text.find('\0') == std::string_view::npos)
            Check(error.what == "this key appears twice in its object" ||
                  error.what == "the values are nested too deep");
    }
    return 0;
}
