/*
 * Reads JSON text by recursive descent straight into the caller's document, and finds the line and
 * column of a fault or of a value. Document starts the descent; Value picks a reader by the first
 * character, and Object and Array call Value again for what they hold. They all move one shared
 * position, and a fault throws it as an offset that ends the whole read. ReadJson turns that
 * offset into a place and leaves a null document, while PlaceOf runs the same reader with a target
 * path and keeps only how far it got.
 */
#include "text/json_reader.h"

#include <charconv>
#include <iterator>

#include "text/utf8.h"

namespace vim32 {

namespace {

// Bounds the recursion of Value through Object and Array, and with it that of Dismantle, so that
// stack use does not grow with the input.
constexpr int kMaxDepth = 64;

// Raised inside the reader only; ReadJson turns it into the error.
struct ReadError {
    // In bytes from the start of the text, byte order mark included.
    size_t offset;
    std::string what;
};

class Reader {
public:
    // The mark is stepped over, not cut off, so that offsets still count in the caller's text,
    // which PlaceAt walks.
    Reader(std::string_view text, const std::vector<std::string>* target) : text_(text), target_(target) {
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    }

    // The UTF-16 test comes before any parsing, because its NUL bytes would otherwise be reported
    // as a missing value or key. Exactly one NUL among the first two bytes is the sign: '{'
    // followed by NUL, or the reverse.
    void Document(ConfigJson& out) {
        // What Windows PowerShell 5 writes with Out-File and Set-Content
        // -Encoding Unicode: UTF-16 with a byte order mark, or without one
        // (ASCII then alternates with NUL bytes).
        if (text_.substr(0, 2) == "\xFF\xFE" || text_.substr(0, 2) == "\xFE\xFF" ||
            (text_.size() >= 2 && (text_[0] == '\0') != (text_[1] == '\0')))
            Fail("the file is UTF-16: save it as UTF-8");
        SkipBlanks();
        if (pos_ == text_.size()) Fail("the file holds no JSON value");
        Value(out, 0);
        SkipBlanks();
        if (pos_ != text_.size()) Fail("there is more after the JSON value");
    }

    // Also holds after Document has thrown: the deepest match reached by then, or 0 if there was
    // none.
    size_t foundOffset() const { return foundOffset_; }

private:
    // Reports the current position, so a caller that has read past the culprit sets pos_ back
    // first.
    [[noreturn]] void Fail(std::string what) { throw ReadError{pos_, std::move(what)}; }

    // After a comma: the closing bracket that follows it is refused at the
    // comma, which is what to remove.
    void NoClosingAfterComma(size_t comma, char closing) {
        // The caller has skipped the blanks after the comma. In "[1, ]" the bracket is at offset
        // 4, but the error points to the comma at 2.
        if (Peek() != closing) return;
        pos_ = comma;
        Fail(std::string("a comma before the closing '") + closing + "': remove it");
    }

    bool AtEnd() const { return pos_ >= text_.size(); }
    // The end of the text and a NUL byte look the same here; where the difference matters, ask
    // AtEnd.
    char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }

    void SkipBlanks() {
        for (;;) {
            while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')) ++pos_;
            // A comment ends at a line break (CR, LF or both) or at "*/". A
            // NUL byte in one is refused: the file is no text.
            if (text_.compare(pos_, 2, "//") == 0) {
                // The length 3 is given because the set would otherwise end before its NUL.
                size_t end = text_.find_first_of(std::string_view("\n\r\0", 3), pos_);
                if (end == std::string_view::npos) end = text_.size();
                const bool nul = end < text_.size() && text_[end] == '\0';
                // The line break is left for the next round, which skips it as a blank.
                pos_ = end;
                if (nul) Fail("a comment holds a NUL byte");
            } else if (text_.compare(pos_, 2, "/*") == 0) {
                size_t end = text_.find("*/", pos_ + 2);
                if (end == std::string_view::npos) Fail("a comment is not closed");
                // If there is no NUL, npos is larger than any end and the test below fails.
                const size_t nul = text_.find('\0', pos_);
                if (nul < end) {
                    pos_ = nul;
                    Fail("a comment holds a NUL byte");
                }
                pos_ = end + 2;
            } else {
                return;
            }
        }
    }

    void Expect(char c, const char* what) {
        if (Peek() != c) Fail(what);
        ++pos_;
    }

    // Notes where the target path's deepest value that exists begins.
    void Reached() {
        // Paths longer than the target cannot lie on it, and shallower ones than the best match
        // add nothing. With the target a, b and the text {"a": {"c":1}}, the root matches at
        // offset 0, then the value of a at 6; c does not match, so 6 stays.
        if (!target_ || path_.size() > target_->size() || path_.size() < foundDepth_) return;
        for (size_t i = 0; i < path_.size(); ++i)
            if (path_[i] != (*target_)[i]) return;
        foundDepth_ = path_.size();
        foundOffset_ = pos_;
    }

    // Expects pos_ on the value's first character, blanks skipped, and leaves it just behind the
    // value.
    void Value(ConfigJson& out, int depth) {
        if (depth > kMaxDepth) Fail("the values are nested too deep");
        Reached();
        switch (Peek()) {
        case '{': Object(out, depth); break;
        case '[': Array(out, depth); break;
        case '"': {
            SecretString s;
            String(s);
            out = std::move(s);
            break;
        }
        case 't': Literal("true", out, true); break;
        case 'f': Literal("false", out, false); break;
        case 'n': Literal("null", out, nullptr); break;
        default:
            if (Peek() == '-' || (Peek() >= '0' && Peek() <= '9')) Number(out);
            else Fail("a value is expected here");
        }
    }

    template <typename T>
    void Literal(std::string_view word, ConfigJson& out, T value) {
        // Only the word itself is compared. In "truex" the x is left over, and the caller refuses
        // it.
        if (text_.compare(pos_, word.size(), word) != 0) Fail("a value is expected here");
        pos_ += word.size();
        out = value;
    }

    void Object(ConfigJson& out, int depth) {
        out = ConfigJson::object();
        ++pos_;
        SkipBlanks();
        if (Peek() == '}') {
            ++pos_;
            return;
        }
        for (;;) {
            SkipBlanks();
            if (Peek() != '"') Fail("a key in quotes is expected here");
            const size_t keyOffset = pos_;
            SecretString key;
            String(key);
            // Checked before out[key] below, which would hand back the earlier member and let the
            // second value overwrite it.
            if (out.contains(key)) {
                pos_ = keyOffset;
                Fail("this key appears twice in its object");
            }
            SkipBlanks();
            Expect(':', "a ':' is expected after the key");
            SkipBlanks();
            // The path holds keys in ordinary strings, so it is kept only for PlaceOf; ReadJson
            // passes no target, and its keys stay in wiped buffers.
            if (target_) path_.emplace_back(key.data(), key.size());
            // A password's text is never quoted, not even one character of it.
            secretValue_ = key.find("assword") != SecretString::npos;
            Value(out[key], depth + 1);
            secretValue_ = false;
            if (target_) path_.pop_back();
            SkipBlanks();
            if (Peek() == ',') {
                const size_t comma = pos_++;
                SkipBlanks();
                NoClosingAfterComma(comma, '}');
                continue;
            }
            Expect('}', "a ',' or '}' is expected here");
            return;
        }
    }

    void Array(ConfigJson& out, int depth) {
        out = ConfigJson::array();
        ++pos_;
        SkipBlanks();
        if (Peek() == ']') {
            ++pos_;
            return;
        }
        for (;;) {
            SkipBlanks();
            // The size before the push is the new item's index, so the first item is "0".
            if (target_) path_.push_back(std::to_string(out.size()));
            // Filled in place, so that whatever was read is in the document
            // when a failure unwinds (to be dismantled, never freed whole).
            out.push_back(nullptr);
            // The reference holds during the nested read, which changes the item but never the
            // array around it.
            Value(out.back(), depth + 1);
            if (target_) path_.pop_back();
            SkipBlanks();
            if (Peek() == ',') {
                const size_t comma = pos_++;
                SkipBlanks();
                NoClosingAfterComma(comma, ']');
                continue;
            }
            Expect(']', "a ',' or ']' is expected here");
            return;
        }
    }

    // Starts behind the 'u' and moves past the four digits: "00e9" gives 14 * 16 + 9 = 0xE9. At
    // the end of the text Peek gives NUL, which is no digit, so a cut escape fails too.
    unsigned Hex4() {
        unsigned v = 0;
        for (int i = 0; i < 4; ++i, ++pos_) {
            char c = Peek();
            int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0) Fail("a \\u escape needs four hexadecimal digits");
            v = v * 16 + static_cast<unsigned>(d);
        }
        return v;
    }

    // A quoted string into `out`, which wipes what it outgrows.
    void String(SecretString& out) {
        ++pos_;
        for (;;) {
            // Asked before Peek, whose NUL at the end would be reported as a control character.
            if (AtEnd()) Fail("a text is not closed");
            const unsigned char c = static_cast<unsigned char>(Peek());
            if (c == '"') {
                ++pos_;
                return;
            }
            if (c < 0x20) Fail("a text holds a control character (write it as an escape)");
            if (c == '\\') {
                ++pos_;
                const char e = Peek();
                ++pos_;
                switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': Unicode(out); break;
                default:
                    // Back from behind the escape letter to the backslash, where the error is to
                    // point.
                    pos_ -= 2;
                    // Mostly a Windows path with single backslashes.
                    if (!secretValue_ && e > 0x20 && e < 0x7F)
                        Fail(std::string("\\") + e + " is not an escape: double each backslash (\"C:\\\\Mail\")");
                    // Reached for a password's value and for a character that does not print;
                    // these words leave the character out.
                    Fail("a backslash that is not an escape: double each backslash (\"C:\\\\Mail\")");
                }
                continue;
            }
            // Characters that are not escaped are checked one at a time and copied byte for byte.
            const size_t from = pos_;
            char32_t cp;
            if (!DecodeUtf8(text_, pos_, cp)) Fail("a text is not valid UTF-8");
            out.append(text_.data() + from, pos_ - from);
        }
    }

    // Appends the UTF-8 of a \u escape (a surrogate pair as one character).
    void Unicode(SecretString& out) {
        char32_t cp = Hex4();
        if (cp >= 0xDC00 && cp <= 0xDFFF) Fail("a \\u escape is a lone low surrogate");
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (text_.compare(pos_, 2, "\\u") != 0) Fail("a \\u escape is a lone high surrogate");
            pos_ += 2;
            char32_t low = Hex4();
            if (low < 0xDC00 || low > 0xDFFF) Fail("a \\u escape is a lone high surrogate");
            // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        std::string utf8;
        AppendUtf8(utf8, cp);
        out.append(utf8.data(), utf8.size());
        // The character may belong to a password, and a plain string does not wipe itself.
        WipeString(utf8);
    }

    // The grammar is checked by hand before from_chars converts, because from_chars is more
    // lenient than JSON: it takes leading zeros, for example.
    void Number(ConfigJson& out) {
        const size_t start = pos_;
        auto digits = [&] {
            size_t from = pos_;
            while (Peek() >= '0' && Peek() <= '9') ++pos_;
            return pos_ > from;
        };
        if (Peek() == '-') ++pos_;
        // A leading zero stands alone: in "01" the number ends after the 0, and the caller refuses
        // the 1.
        if (Peek() == '0') {
            ++pos_;
        } else if (!digits()) {
            Fail("a number is not well formed");
        }
        // A fraction or an exponent makes the number floating point even when its value is whole,
        // as in 1e2.
        bool integer = true;
        if (Peek() == '.') {
            ++pos_;
            if (!digits()) Fail("a number is not well formed");
            integer = false;
        }
        if (Peek() == 'e' || Peek() == 'E') {
            ++pos_;
            if (Peek() == '+' || Peek() == '-') ++pos_;
            if (!digits()) Fail("a number is not well formed");
            integer = false;
        }
        const char* first = text_.data() + start;
        const char* last = text_.data() + pos_;
        // An integer that does not fit falls through to the double below: 18446744073709551615 is
        // still unsigned, one more is not.
        if (integer) {
            if (*first == '-') {
                std::int64_t v;
                if (std::from_chars(first, last, v).ec == std::errc()) {
                    out = v;
                    return;
                }
            } else {
                std::uint64_t v;
                if (std::from_chars(first, last, v).ec == std::errc()) {
                    out = v;
                    return;
                }
            }
        }
        double v = 0;
        const std::from_chars_result r = std::from_chars(first, last, v);
        if (r.ec == std::errc::result_out_of_range) {
            // Too small: zero, as strtod gives it; too large: refused (no
            // double holds it).
            if (DecimalExponent(std::string_view(first, static_cast<size_t>(last - first))) > 0)
                Fail("a number is too large");
            // from_chars leaves v alone when the result is out of range, so the zero is set here,
            // with the number's sign.
            v = *first == '-' ? -0.0 : 0.0;
        } else if (r.ec != std::errc()) {
            Fail("a number is not well formed");
        }
        out = v;
    }

    // Roughly the power of ten of a well-formed number that is out of range:
    // its sign tells too large from too small.
    static long long DecimalExponent(std::string_view number) {
        // 1e400 has one integer digit, and 1 + 400 = 401 means too large. 0.01e-400 has none and
        // one zero after the point, and -1 - 400 = -401 means too small.
        size_t i = number[0] == '-' ? 1 : 0;
        long long digits = 0;  // of the integer part, leading zeros left out
        while (i < number.size() && number[i] == '0') ++i;
        for (; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i) ++digits;
        if (digits == 0 && i < number.size() && number[i] == '.') {
            for (++i; i < number.size() && number[i] == '0'; ++i) --digits;
        }
        size_t e = number.find_first_of("eE");
        long long exponent = 0;
        if (e != std::string_view::npos) {
            size_t k = e + 1;
            const bool negative = number[k] == '-';
            if (number[k] == '+' || number[k] == '-') ++k;
            // Stopping once 100000 is reached keeps the exponent at six digits at most, so a very
            // long one cannot overflow.
            for (; k < number.size() && exponent < 100000; ++k) exponent = exponent * 10 + (number[k] - '0');
            if (negative) exponent = -exponent;
        }
        return digits + exponent;
    }

    // A view: the caller's text must outlive the reader.
    std::string_view text_;
    size_t pos_ = 0;
    // Null when the text is only read; Reached then does nothing.
    const std::vector<std::string>* target_;
    // Keys and indexes from the root to the value being read.
    std::vector<std::string> path_;
    bool secretValue_ = false;  // the value being read is a password's
    // How many steps of the target path have been matched, the value at foundOffset_ being the
    // last.
    size_t foundDepth_ = 0;
    size_t foundOffset_ = 0;
};

JsonPlace PlaceAt(std::string_view text, size_t offset) {
    JsonPlace place;
    for (size_t i = 0; i < offset && i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            ++place.line;
            place.column = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++place.column;
        }
    }
    return place;
}

}  // namespace

// Goes from the last child to the first, emptying each before it is removed, so that no container
// is freed while it still has children. Strings, numbers and the emptied outer container stay.
void Dismantle(ConfigJson& value) noexcept {
    if (value.is_array()) {
        auto& items = value.get_ref<ConfigJson::array_t&>();
        while (!items.empty()) {
            Dismantle(items.back());
            items.pop_back();
        }
    } else if (value.is_object()) {
        auto& members = value.get_ref<ConfigJson::object_t&>();
        while (!members.empty()) {
            auto last = std::prev(members.end());
            Dismantle(last->second);
            members.erase(last);
        }
    }
}

bool ReadJson(std::string_view text, ConfigJson& document, JsonError& error) {
    // The old content goes first, because assigning null would free its containers while they are
    // still full.
    Dismantle(document);
    document = nullptr;
    try {
        Reader(text, nullptr).Document(document);
        return true;
    } catch (const ReadError& e) {
        error.place = PlaceAt(text, e.offset);
        error.what = e.what;
    }
    // Whatever was read before the fault is in the document by now. Only ReadError is caught
    // above, so a failed allocation passes to the caller with the document partly filled.
    Dismantle(document);
    document = nullptr;
    return false;
}

JsonPlace PlaceOf(std::string_view text, const std::vector<std::string>& path) {
    Reader reader(text, &path);
    JsonDocument scratch;
    try {
        // A fault in the text is ignored: the match noted before it still gives a place.
        reader.Document(scratch.value);
    } catch (const ReadError&) {
    }
    return PlaceAt(text, reader.foundOffset());
}

}  // namespace vim32
