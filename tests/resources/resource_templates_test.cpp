// The dialog templates and version resources of every resource module, read
// from the modules as built: each template is the classic template its dialog
// relies on (styles, positions, sizes, ids, classes, font), the translations
// change only texts and the font, and each module names its version, language
// and code page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "code_page_facts.h"
#include "tests/resources/module_files.h"

namespace {

using module_files::Bytes;
using module_files::DialogBytes;
using module_files::kModuleLocales;
using module_files::VersionBytes;

// The ANSI code page of a module's language: the one its .rc is written in
// (module_languages.h, made from the .rc files).
uint16_t CodePageOf(WORD locale) {
    // The match is on the whole locale id, so two languages that share a code page still need an
    // entry each.
    for (const ModuleLanguage& l : kModuleLanguages)
        if (l.locale == locale) return l.codePage;
    // ADD_FAILURE marks the test as failed but lets it run on. The 0 returned matches no
    // double-byte case in DialogFontOf, so its caller goes on with "Helv".
    ADD_FAILURE() << "no language for module " << locale;
    return 0;
}

// What is known of a code page (cmake/code_page_locales.txt), among it the
// dialog font of the Windows whose ANSI code page it is.
const CodePageFacts* FactsOf(uint16_t codePage) {
    for (const CodePageFacts& facts : kCodePageFacts)
        if (facts.codePage == codePage) return &facts;
    ADD_FAILURE() << "code page " << codePage << " has no line in cmake/code_page_locales.txt";
    return nullptr;
}

// Window styles, with Win32's values.
enum : uint32_t {
    // Bits below 0x10000 mean something different for each window class, so values repeat: 0x40 is
    // kSetFont on a dialog and kAutoVScroll on an edit, and 1 is kDefPushButton, kNotify or
    // kVertical. Combine them only with styles of the same class.
    kPopup = 0x80000000, kChild = 0x40000000, kVisible = 0x10000000, kCaption = 0x00C00000,
    kBorder = 0x00800000, kVScroll = 0x00200000, kSysMenu = 0x00080000, kGroup = 0x00020000,
    kTabStop = 0x00010000, kModalFrame = 0x80, kSetFont = 0x40,
    kMultiLine = 0x4, kPassword = 0x20, kAutoVScroll = 0x40, kAutoHScroll = 0x80, kWantReturn = 0x1000,
    kPushButton = 0, kDefPushButton = 1, kNotify = 1, kVertical = 1, kLeft = 0,
};

// One control in template order. The extended style is read by ParseDialog but not kept, so no
// test here compares it.
struct Control {
    uint16_t id;
    // Upper case, whether the template held a name or a predefined ordinal, so the expected values
    // must be upper case too.
    std::string cls;
    std::string text;
    uint32_t style;
    // Dialog units, signed as in the template.
    int16_t x, y, cx, cy;
};

// The same type holds what a test expects and what ParseDialog read. Start each parse with a new
// object, because the parser appends to controls and leaves pointSize and face alone when the
// style lacks kSetFont.
struct Dialog {
    uint32_t style = 0, exStyle = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    std::string menu, cls, caption;
    uint16_t pointSize = 0;
    std::string face;
    std::vector<Control> controls;
};

struct Template {
    const char* name;  // as the callers pass it
    Dialog dialog;     // English
};

// The 16-bit form of id -1. Many labels share it, so controls are compared by their index and not
// looked up by id.
constexpr uint16_t kStatic = 0xFFFF;
const uint32_t kLabel = kChild | kVisible | kGroup | kLeft;
// The bits add up to 0x50830080: child and visible 0x50000000, border 0x00800000, group and tab
// stop 0x00030000, auto scroll 0x80.
const uint32_t kLine = kChild | kVisible | kBorder | kGroup | kTabStop | kAutoHScroll;
const uint32_t kButton = kChild | kVisible | kTabStop | kPushButton;
const uint32_t kDefault = kChild | kVisible | kGroup | kTabStop | kDefPushButton;
// Adds up to 0x50A30001. The list of names in ADDRESS_DIALOG spells out its style instead, as it
// has no kVScroll and a separate SCROLLBAR control beside it.
const uint32_t kList = kChild | kVisible | kBorder | kVScroll | kGroup | kTabStop | kNotify;

const Template kTemplates[] = {
    {"VIM_SPOOLER",
     {kPopup | kCaption | kSysMenu | kModalFrame | kSetFont, 0, 59, 27, 305, 181, "", "", "Send Mail", 8, "Helv",
      {
          {kStatic, "STATIC", "&To:", kLabel, 7, 27, 55, 8},
          {800, "EDIT", "", kLine, 63, 24, 226, 12},
          {kStatic, "STATIC", "&Cc:", kLabel, 7, 43, 55, 8},
          {801, "EDIT", "", kLine, 63, 41, 226, 12},
          {kStatic, "STATIC", "&Bcc:", kLabel, 7, 62, 55, 8},
          {802, "EDIT", "", kLine, 63, 59, 226, 12},
          {kStatic, "STATIC", "Sub&ject:", kLabel, 7, 80, 55, 8},
          {803, "EDIT", "", kLine, 64, 77, 226, 12},
          {kStatic, "STATIC", "&Message", kLabel, 7, 96, 78, 8},
          {804, "EDIT", "",
           kChild | kVisible | kBorder | kVScroll | kGroup | kTabStop | kMultiLine | kAutoVScroll | kWantReturn, 7,
           109, 283, 65},
          {1, "BUTTON", "&Send", kDefault, 7, 4, 70, 14},
          {805, "BUTTON", "Chec&k Names", kButton, 77, 5, 76, 13},
          {806, "BUTTON", "A&ddress List", kButton, 152, 5, 76, 13},
          {2, "BUTTON", "Cancel", kButton, 228, 4, 70, 14},
      }}},
    {"ADDRESS_DIALOG",
     {kPopup | kCaption | kSysMenu | kModalFrame | kSetFont, 0, 18, -16, 278, 223, "", "", "Address Book", 8, "Helv",
      {
          {300, "LISTBOX", "", kChild | kVisible | kBorder | kGroup | kTabStop | kNotify, 4, 20, 257, 61},
          {1, "BUTTON", "&Done", kDefault, 7, 110, 50, 14},
          {200, "BUTTON", "&To", kButton, 57, 110, 54, 14},
          {201, "BUTTON", "&Cc", kButton, 111, 110, 50, 14},
          {202, "BUTTON", "&Bcc", kButton, 161, 110, 56, 14},
          {203, "BUTTON", "&Remove", kButton, 217, 110, 55, 14},
          {kStatic, "STATIC", "To:", kLabel, 7, 130, 50, 8},
          {kStatic, "STATIC", "Cc:", kLabel, 7, 160, 50, 8},
          {kStatic, "STATIC", "Bcc:", kLabel, 7, 190, 50, 8},
          {204, "EDIT", "", kChild | kVisible | kBorder | kTabStop, 5, 5, 267, 12},
          {207, "SCROLLBAR", "", kChild | kVisible | kVertical, 264, 19, 8, 59},
          {800, "LISTBOX", "", kList, 5, 138, 267, 14},
          {801, "LISTBOX", "", kList, 6, 168, 266, 14},
          {802, "LISTBOX", "", kList, 6, 198, 266, 14},
      }}},
    {"CHOOSENAME",
     {kPopup | kVisible | kCaption | kSysMenu | kModalFrame | kSetFont, 0, 18, 0, 187, 108, "", "", "Choose Name", 8,
      "Helv",
      {
          {300, "LISTBOX", "", kList, 4, 4, 180, 80},
          {1, "BUTTON", "OK", kDefault, 40, 90, 53, 14},
          {2, "BUTTON", "Cancel", kButton, 98, 90, 53, 14},
      }}},
    {"GetVIMPasswordDlg",
     {kPopup | kModalFrame | kSetFont, 0, 58, 43, 130, 57, "", "", "", 8, "Helv",
      {
          {kStatic, "STATIC", "Pass&word:", kChild | kVisible, 8, 6, 88, 8},
          {400, "EDIT", "", kChild | kVisible | kBorder | kTabStop | kPassword | kAutoHScroll, 7, 18, 117, 12},
          {1, "BUTTON", "OK", kChild | kVisible | kTabStop | kDefPushButton, 14, 36, 48, 14},
          {2, "BUTTON", "Cancel", kButton, 68, 36, 48, 14},
      }}},
    {"GetVIMLoginDlg",
     {kPopup | kModalFrame | kSetFont, 0, 47, 19, 233, 100, "", "", "", 8, "Helv",
      {
          {400, "EDIT", "", kLine | kPassword, 103, 40, 127, 12},
          {401, "EDIT", "", kLine, 103, 57, 127, 12},
          {402, "EDIT", "", kLine, 103, 23, 127, 12},
          {1, "BUTTON", "OK", kDefault, 50, 80, 50, 14},
          {2, "BUTTON", "Cancel", kButton, 119, 80, 50, 14},
          {kStatic, "STATIC", "VIM Login", kChild | kVisible | kGroup, 90, 8, 68, 8},
          {kStatic, "STATIC", "&Login Name:", kChild | kVisible | kGroup, 0, 23, 104, 8},
          {kStatic, "STATIC", "Pass&word:", kChild | kVisible | kGroup, 0, 42, 100, 8},
          {kStatic, "STATIC", "&P.O. Path:", kChild | kVisible | kGroup, 0, 59, 83, 8},
      }}},
};

// --- reading the resources as built -------------------------------------------

class Reader {
public:
    // Keeps a reference, so the bytes must outlive the reader. A temporary passed to ParseDialog
    // lives until that call's full expression ends, which is long enough.
    explicit Reader(const Bytes& bytes) : bytes_(bytes) {}
    // Once false it stays false, so a caller can read a whole structure and ask a single time at
    // the end.
    bool ok() const { return ok_; }
    size_t offset() const { return at_; }
    uint16_t U16() {
        // Both bytes must be there. A failed read returns 0 and does not move, so a truncated
        // resource gives zeros and never a read past the end.
        if (at_ + 2 > bytes_.size()) return Fail();
        // Low byte first: the bytes 34 12 give 0x1234.
        uint16_t v = static_cast<uint16_t>(std::to_integer<unsigned>(bytes_[at_]) |
                                           std::to_integer<unsigned>(bytes_[at_ + 1]) << 8);
        at_ += 2;
        return v;
    }
    uint32_t U32() {
        // The low word is read in a statement of its own, because the order of two U16() calls
        // within one expression would be unspecified.
        uint32_t low = U16();
        return low | static_cast<uint32_t>(U16()) << 16;
    }
    // Turns the word 0xFFF0 into -16, the y of ADDRESS_DIALOG.
    int16_t S16() { return static_cast<int16_t>(U16()); }
    // Rounds the offset up to a multiple of 4: 21 becomes 24, and 24 stays. It counts from the
    // start of the bytes, so these must begin where the resource does. It may step past the end,
    // which the next read then reports.
    void Align4() { at_ = (at_ + 3) & ~size_t{3}; }
    // UTF-16 text up to its NUL, as UTF-8.
    std::string Text() {
        std::u16string text;
        // Testing ok_ as well as the unit ends the loop on a missing NUL. The NUL itself is
        // consumed, so the next read starts right behind the text.
        for (uint16_t unit = U16(); ok_ && unit; unit = U16()) text.push_back(static_cast<char16_t>(unit));
        return module_files::Utf8(text);
    }
    // A menu, class or title: none (0), an ordinal (0xFFFF, n) or a text;
    // class names are compared in upper case.
    std::string NameOrOrdinal(bool upper = true) {
        // Remembered because the first word may already be the first character of a text, which
        // Text() has to read again.
        size_t start = at_;
        uint16_t first = U16();
        if (first == 0) return std::string();
        if (first == 0xFFFF) {
            // Spelling the predefined ordinals as names makes a template with 0x80 equal to one
            // that says "Button".
            switch (U16()) {
                case 0x80: return "BUTTON";
                case 0x81: return "EDIT";
                case 0x82: return "STATIC";
                case 0x83: return "LISTBOX";
                case 0x84: return "SCROLLBAR";
                case 0x85: return "COMBOBOX";
                default: return "#ordinal";
            }
        }
        at_ = start;
        std::string text = Text();
        // The cast to unsigned char matters: toupper is undefined for the negative values that a
        // plain char can hold in UTF-8 text.
        if (upper)
            for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return text;
    }

private:
    // Returns a value so that U16 can record the failure and leave in one statement.
    uint16_t Fail() {
        ok_ = false;
        return 0;
    }
    const Bytes& bytes_;
    size_t at_ = 0;
    bool ok_ = true;
};

// A classic dialog template: DLGTEMPLATE, then each DLGITEMTEMPLATE on a
// 4-byte boundary.
bool ParseDialog(const Bytes& bytes, Dialog& d) {
    Reader r(bytes);
    d.style = r.U32();
    d.exStyle = r.U32();
    uint16_t count = r.U16();
    // The commas are operators, which fix the order from left to right. As arguments of one
    // function call, the reads could happen in any order.
    d.x = r.S16(), d.y = r.S16(), d.cx = r.S16(), d.cy = r.S16();
    d.menu = r.NameOrOrdinal();
    d.cls = r.NameOrOrdinal();
    d.caption = r.Text();
    // Size and face exist only with this style bit. Reading them without it would eat the start of
    // the first control.
    if (d.style & kSetFont) {
        d.pointSize = r.U16();
        d.face = r.Text();
    }
    // A damaged count can be as high as 65535, so the loop also stops at the first failed read.
    for (uint16_t i = 0; i < count && r.ok(); ++i) {
        // Needed before each control, the first included, since the texts before it can end on any
        // even offset.
        r.Align4();
        Control c;
        c.style = r.U32();
        r.U32();  // extended style
        c.x = r.S16(), c.y = r.S16(), c.cx = r.S16(), c.cy = r.S16();
        c.id = r.U16();
        c.cls = r.NameOrOrdinal();
        // The title keeps its case, as the tests compare it letter by letter.
        c.text = r.NameOrOrdinal(false);
        uint16_t extra = r.U16();
        for (uint16_t k = 0; k < extra; ++k) r.U16();  // creation data, in words here
        d.controls.push_back(c);
    }
    // A control cut short has been appended by now, so d is meaningful only when this is true.
    // Bytes left over after the last control are not reported.
    return r.ok();
}


int Ampersands(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '&')); }

// The letter after a text's '&', in lower case as the dialog manager matches
// the key (0 when the text has none). Decodes UTF-8 and folds the letters of
// the shipped languages: Latin, Latin-1, the Polish letters of Latin
// Extended-A, Cyrillic.
char32_t Accelerator(const std::string& text) {
    size_t at = text.find('&');
    // Without an '&', or with one as the last character, there is no key.
    if (at == std::string::npos || at + 1 >= text.size()) return 0;
    // Unsigned, so that the lead bytes of UTF-8 compare as 0xC0 and above instead of as negative
    // numbers.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    char32_t c = byte(at + 1);
    if (c >= 0xC0 && at + 2 < text.size()) {
        // A two-byte lead carries five bits and a three-byte lead four, each following byte six.
        // The Cyrillic letter with the bytes D0 9F gives 0x10 << 6 | 0x1F = 0x41F.
        if (c < 0xE0) c = (c & 0x1F) << 6 | (byte(at + 2) & 0x3F);
        else if (at + 3 < text.size()) c = (c & 0x0F) << 12 | (byte(at + 2) & 0x3F) << 6 | (byte(at + 3) & 0x3F);
    }
    // In these ranges the small letter lies 0x20 higher: 0x41F becomes 0x43F. 0xD7 is the
    // multiplication sign, which has no small form.
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x410 && c <= 0x42F)) return c + 0x20;
    // This row of Cyrillic capitals lies 0x50 below its small letters: 0x401 becomes 0x451.
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    // Latin Extended-A puts capital and small letter side by side, but which of the two is even
    // changes between its stretches. 0x15A is an even capital and becomes 0x15B; 0x141 is an odd
    // one and becomes 0x142.
    const bool evenUpper = (c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
    const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if ((evenUpper && c % 2 == 0) || (oddUpper && c % 2 == 1)) return c + 1;
    // Digits, small letters and everything outside the ranges above come back unchanged.
    return c;
}

// Serves the failure message only. It writes at most three bytes, enough up to U+FFFF; 0x142
// becomes C5 82.
std::string Utf8Of(char32_t c) {
    std::string s;
    if (c < 0x80) s += static_cast<char>(c);
    else if (c < 0x800) s += static_cast<char>(0xC0 | c >> 6), s += static_cast<char>(0x80 | (c & 0x3F));
    else
        s += static_cast<char>(0xE0 | c >> 12), s += static_cast<char>(0x80 | (c >> 6 & 0x3F)),
            s += static_cast<char>(0x80 | (c & 0x3F));
    return s;
}

// --- the tests -----------------------------------------------------------------

TEST(DialogTemplates, EnglishTemplatesAreTheClassicOnesTheDialogsExpect) {
    for (const Template& t : kTemplates) {
        Bytes bytes = DialogBytes(1033, t.name);
        // An ASSERT leaves the whole test, so the templates after a missing one are not looked at
        // in that run.
        ASSERT_FALSE(bytes.empty()) << t.name << " is missing";
        // A DIALOGEX template begins with 1, 0xFFFF.
        ASSERT_FALSE(bytes.size() >= 4 && bytes[0] == std::byte(1) && bytes[2] == std::byte(0xFF)) << t.name;
        Dialog d;
        ASSERT_TRUE(ParseDialog(bytes, d)) << t.name << " is truncated";
        const Dialog& want = t.dialog;
        EXPECT_EQ(d.style, want.style) << t.name << std::hex;
        EXPECT_EQ(d.exStyle, 0u) << t.name;
        // Vectors compare the place as one value and print all four numbers on failure. The outer
        // parentheses keep the macro from splitting its arguments at the commas in the braces.
        EXPECT_EQ((std::vector<int>{d.x, d.y, d.cx, d.cy}), (std::vector<int>{want.x, want.y, want.cx, want.cy}))
            << t.name;
        EXPECT_EQ(d.menu, "") << t.name;
        EXPECT_EQ(d.cls, "") << t.name;
        EXPECT_EQ(d.caption, want.caption) << t.name;
        EXPECT_EQ(d.pointSize, 8) << t.name;
        EXPECT_EQ(d.face, "Helv") << t.name;
        // Must stop the test on a difference, since the loop below indexes both lists with one
        // counter.
        ASSERT_EQ(d.controls.size(), want.controls.size()) << t.name;
        for (size_t i = 0; i < want.controls.size(); ++i) {
            const Control& c = d.controls[i];
            const Control& w = want.controls[i];
            // The index is in the message because the id alone does not tell the labels apart.
            std::string where = std::string(t.name) + " control " + std::to_string(i) + " (" + w.text + ")";
            EXPECT_EQ(c.id, w.id) << where;
            EXPECT_EQ(c.cls, w.cls) << where;
            EXPECT_EQ(c.text, w.text) << where;
            EXPECT_EQ(c.style, w.style) << where << std::hex << " style " << c.style << " want " << w.style;
            EXPECT_EQ((std::vector<int>{c.x, c.y, c.cx, c.cy}), (std::vector<int>{w.x, w.y, w.cx, w.cy})) << where;
        }
    }
}

// A translation changes texts only: the same controls in the same order with
// the same ids, classes, styles and places, a text wherever English has one,
// and an accelerator wherever English has one. The font is its language's
// (its size sets the dialog units, in which the places are the same).
TEST(DialogTemplates, TranslationsChangeOnlyTheTexts) {
    for (WORD locale : kModuleLocales) {
        if (locale == 1033) continue;
        for (const Template& t : kTemplates) {
            std::string where = std::string(t.name) + " in " + std::to_string(locale);
            Dialog english, d;
            ASSERT_TRUE(ParseDialog(DialogBytes(1033, t.name), english)) << where;
            Bytes bytes = DialogBytes(locale, t.name);
            ASSERT_FALSE(bytes.empty()) << where << " is missing";
            ASSERT_TRUE(ParseDialog(bytes, d)) << where;
            EXPECT_EQ(d.style, english.style) << where;
            EXPECT_EQ((std::vector<int>{d.x, d.y, d.cx, d.cy}),
                      (std::vector<int>{english.x, english.y, english.cx, english.cy}))
                << where;
            const CodePageFacts* facts = FactsOf(CodePageOf(locale));
            ASSERT_NE(facts, nullptr) << where;
            EXPECT_EQ(d.face, facts->dialogFace) << where;
            EXPECT_EQ(d.pointSize, facts->dialogPoints) << where;
            EXPECT_EQ(d.caption.empty(), english.caption.empty()) << where;
            if (!english.caption.empty()) {
                EXPECT_NE(d.caption, english.caption) << where << " caption not translated";
            }
            ASSERT_EQ(d.controls.size(), english.controls.size()) << where;
            for (size_t i = 0; i < d.controls.size(); ++i) {
                const Control& c = d.controls[i];
                const Control& e = english.controls[i];
                std::string item = where + " control " + std::to_string(i) + " (" + e.text + " / " + c.text + ")";
                EXPECT_EQ(c.id, e.id) << item;
                EXPECT_EQ(c.cls, e.cls) << item;
                EXPECT_EQ(c.style, e.style) << item;
                EXPECT_EQ((std::vector<int>{c.x, c.y, c.cx, c.cy}), (std::vector<int>{e.x, e.y, e.cx, e.cy})) << item;
                EXPECT_EQ(c.text.empty(), e.text.empty()) << item;
                EXPECT_EQ(Ampersands(c.text), Ampersands(e.text)) << item;
            }
        }
    }
}

// Within one dialog no two controls answer the same key, every accelerator is
// a letter or digit, and no text has a doubled blank or a blank at an end.
TEST(DialogTemplates, AcceleratorsAreUniquePerDialogAndTextsHaveNoStrayBlanks) {
    for (WORD locale : kModuleLocales) {
        for (const Template& t : kTemplates) {
            std::string where = std::string(t.name) + " in " + std::to_string(locale);
            Dialog d;
            ASSERT_TRUE(ParseDialog(DialogBytes(locale, t.name), d)) << where;
            // Starts empty for each dialog, as keys need to be unique only among controls shown
            // together.
            std::vector<std::pair<char32_t, std::string>> seen;
            for (const Control& c : d.controls) {
                EXPECT_EQ(c.text.find("  "), std::string::npos) << where << ": \"" << c.text << "\"";
                if (!c.text.empty()) {
                    EXPECT_NE(c.text.front(), ' ') << where << ": \"" << c.text << "\"";
                    EXPECT_NE(c.text.back(), ' ') << where << ": \"" << c.text << "\"";
                }
                char32_t key = Accelerator(c.text);
                // Texts without an accelerator all give 0 and would otherwise clash with one
                // another.
                if (!key) continue;
                // The first half lets letters beyond ASCII pass, and also keeps isalnum from
                // getting a value outside its range.
                EXPECT_TRUE(key > 0x7F || std::isalnum(static_cast<int>(key))) << where << ": \"" << c.text << "\"";
                // Looks only at the controls before this one, so each clashing pair is reported
                // once.
                for (const auto& [other, text] : seen)
                    EXPECT_NE(other, key) << where << ": \"" << text << "\" and \"" << c.text << "\" both answer "
                                          << Utf8Of(key);
                seen.emplace_back(key, c.text);
            }
        }
    }
}

// VS_VERSIONINFO: the fixed part (signature 0xFEEF04BD, file and product
// version) after the key "VS_VERSION_INFO", and the Translation value (language,
// code page) of VarFileInfo.
TEST(ModuleVersions, EachModuleNamesItsVersionAndLanguage) {
    // Major goes in the high word and minor in the low one, so 1.2 is 0x00010002. The patch number
    // fills the high word of the second half, whose low word stays 0.
    const uint32_t versionMs = VIMDEST_VERSION_MAJOR << 16 | VIMDEST_VERSION_MINOR;
    const uint32_t versionLs = VIMDEST_VERSION_PATCH << 16;
    for (WORD locale : kModuleLocales) {
        Bytes bytes = VersionBytes(locale);
        // The fixed part ends at byte 92: 6 bytes of header, 32 of key with its NUL, 2 of padding
        // and 52 of data. More than that must follow, as VarFileInfo comes after it.
        ASSERT_GT(bytes.size(), 92u) << locale;
        Reader r(bytes);
        // Each read moves the reader on, including those within the checks, so none can be dropped
        // or reordered without shifting all that follow.
        r.U16();  // length
        EXPECT_EQ(r.U16(), 52) << locale << ": size of the fixed part";
        r.U16();  // type
        EXPECT_EQ(r.Text(), "VS_VERSION_INFO") << locale;
        // From 38, the end of the key, to 40.
        r.Align4();
        EXPECT_EQ(r.U32(), 0xFEEF04BDu) << locale;
        r.U32();  // structure version
        EXPECT_EQ(r.U32(), versionMs) << locale;
        EXPECT_EQ(r.U32(), versionLs) << locale;
        EXPECT_EQ(r.U32(), versionMs) << locale << ": product version";
        EXPECT_EQ(r.U32(), versionLs) << locale;

        std::u16string key = u"Translation";
        Bytes wanted;
        // The key as it lies in the resource, low byte first. Searching for these 22 bytes avoids
        // walking the nested blocks that lead to it.
        for (char16_t c : key) wanted.push_back(std::byte(c & 0xFF)), wanted.push_back(std::byte(c >> 8));
        auto found = std::search(bytes.begin(), bytes.end(), wanted.begin(), wanted.end());
        ASSERT_NE(found, bytes.end()) << locale << ": no Translation value";
        // Skips the key and its two-byte NUL, then rounds up to 4. With the key found at 102 that
        // is 102 + 22 + 2 = 126, so the value is at 128.
        size_t at = (static_cast<size_t>(found - bytes.begin()) + wanted.size() + 2 + 3) & ~size_t{3};
        // Has to come before the copy below, which would otherwise run past the end.
        ASSERT_LE(at + 4, bytes.size()) << locale;
        Bytes value(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at) + 4);
        // The four bytes have a name of their own because the reader only refers to them.
        Reader v(value);
        EXPECT_EQ(v.U16(), locale) << "language";
        EXPECT_EQ(v.U16(), CodePageOf(locale)) << locale << ": code page";
    }
}

}  // namespace
