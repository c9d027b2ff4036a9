// Every dialog template of every resource module makes a real dialog, with the
// controls and texts of its language, each text fitting its control in the
// dialog's font and drawn with real glyphs (the prefix that ./run prepares
// gives every language's dialog font a font that has them), in every code page
// whose locale shows that language. Needs a window system (Wine on an X
// display); skipped without one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <iterator>
#include <string>
#include <vector>

#include "base/dialog_layout.h"
#include "platform/resmgr/resmgr.h"
#include "platform/win32/win32.h"
#include "tests/common/code_pages.h"
#include "tests/resources/module_files.h"

namespace {

using module_files::kModuleLocales;

INT_PTR CALLBACK TrivialProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }
// As every dialog of the plug-in opens.
INT_PTR CALLBACK SettlingProc(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) SettleDialogLayout(dialog);
    return message == WM_INITDIALOG;
}

// Texts are UTF-8 here and read back wide: each module is shown in its own
// language whatever the ANSI code page of the test.
struct Expected {
    const char* name;
    std::vector<int> ids;  // every control id but the labels'
    int textId;            // a control whose text is checked
    // Controls (by their place in the template) that the template itself lets
    // overlap by a dialog unit: kept, since the template's places are what
    // the dialogs are made to.
    std::vector<std::pair<size_t, size_t>> templateOverlaps;
    struct Language {
        WORD locale;
        const char* caption;
        const char* text;
    };
    std::vector<Language> languages;  // the caption and text in the languages that have them here
};

const Expected kDialogs[] = {
    {"VIM_SPOOLER", {800, 801, 802, 803, 804, 1, 805, 806, 2}, 805, {{11, 12}},  // Check Names, Address List
     {{1033, "Send Mail", "Chec&k Names"}, {1031, "Mail senden", "Namen &prüfen"},
      {1036, "Envoyer un message", "Vérifier les &noms"}, {1041, "メールの送信", "名前の確認(&K)"},
      {2052, "发送邮件", "检查名称(&K)"}, {1042, "메일 보내기", "이름 확인(&K)"},
      {1049, "Отправка почты", "&Проверить имена"}, {1045, "Wyślij wiadomość", "&Sprawdź nazwy"}}},
    {"ADDRESS_DIALOG", {300, 1, 200, 201, 202, 203, 204, 207, 800, 801, 802}, 203, {},
     {{1033, "Address Book", "&Remove"}, {1031, "Adressbuch", "&Entfernen"},
      {1036, "Carnet d'adresses", "&Supprimer"}, {1041, "アドレス帳", "削除(&R)"}, {2052, "通讯簿", "删除(&R)"},
      {1042, "주소록", "제거(&R)"}, {1049, "Адресная книга", "&Удалить"}, {1045, "Książka adresowa", "U&suń"}}},
    {"CHOOSENAME", {300, 1, 2}, 2, {},
     {{1033, "Choose Name", "Cancel"}, {1031, "Namen auswählen", "Abbrechen"}, {1036, "Choisir un nom", "Annuler"},
      {1041, "名前の選択", "キャンセル"}, {2052, "选择名称", "取消"}, {1042, "이름 선택", "취소"},
      {1049, "Выбор имени", "Отмена"}, {1045, "Wybierz nazwę", "Anuluj"}}},
    {"GetVIMPasswordDlg", {400, 1, 2}, 2, {},
     {{1033, "", "Cancel"}, {1031, "", "Abbrechen"}, {1036, "", "Annuler"}, {1041, "", "キャンセル"},
      {2052, "", "取消"}, {1042, "", "취소"}, {1049, "", "Отмена"}, {1045, "", "Anuluj"}}},
    {"GetVIMLoginDlg", {400, 401, 402, 1, 2}, 1, {{2, 6}},  // the login name's field and label
     {{1033, "", "OK"}, {1031, "", "OK"}, {1036, "", "OK"}, {1041, "", "OK"}, {2052, "", "确定"}, {1042, "", "확인"},
      {1049, "", "ОК"}, {1045, "", "OK"}}},
};

std::string Utf8(const std::wstring& wide) {
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n, nullptr, nullptr);
    return text;
}

std::string WindowText(HWND window) {
    WCHAR text[512] = L"";
    GetWindowTextW(window, text, 512);
    return Utf8(text);
}

std::string ClassOf(HWND window) {
    char name[64] = "";
    GetClassNameA(window, name, sizeof name);
    return name;
}

// Which characters of `text` the font selected into `dc` has no glyph for.
std::vector<bool> MissingGlyphs(HDC dc, const WCHAR* text, int length) {
    std::vector<WORD> glyphs(static_cast<size_t>(length));
    GetGlyphIndicesW(dc, text, length, glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS);
    std::vector<bool> missing(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) missing[static_cast<size_t>(i)] = glyphs[static_cast<size_t>(i)] == 0xFFFF;
    return missing;
}

// Labels and buttons whose text is wider than the control (its end would be
// cut off on screen), or has a character that the dialog's font has no glyph
// for (it would show as a box).
std::vector<std::string> TextsThatDoNotShow(HWND dialog) {
    std::vector<std::string> bad;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        std::string cls = ClassOf(child);
        WCHAR text[512] = L"";
        int length = GetWindowTextW(child, text, 512);
        if (length == 0 || (lstrcmpiA(cls.c_str(), "Static") != 0 && lstrcmpiA(cls.c_str(), "Button") != 0))
            continue;
        HDC dc = GetDC(child);
        HFONT font = reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0));
        HGDIOBJ previous = SelectObject(dc, font);
        RECT need = {0, 0, 0, 0};
        DrawTextW(dc, text, length, &need, DT_CALCRECT | DT_SINGLELINE);  // '&' is an accelerator mark
        std::vector<bool> missing = MissingGlyphs(dc, text, length);
        WCHAR face[LF_FACESIZE] = L"";
        GetTextFaceW(dc, LF_FACESIZE, face);
        SelectObject(dc, previous);
        ReleaseDC(child, dc);
        RECT have;
        GetClientRect(child, &have);
        // A push button draws its text inside its frame and focus rectangle.
        int room = have.right - have.left - (lstrcmpiA(cls.c_str(), "Button") == 0 ? 6 : 0);
        if (need.right - need.left > room)
            bad.push_back(Utf8(text) + " needs " + std::to_string(need.right - need.left) + " px of " +
                          std::to_string(room));
        for (int i = 0; i < length; ++i)
            if (missing[static_cast<size_t>(i)])
                bad.push_back(Utf8(text) + ": no glyph for " + Utf8(std::wstring(1, text[i])) + " in " + Utf8(face));
    }
    return bad;
}

// Where the controls are as the dialog draws them: each inside the dialog,
// none overlapping another beyond what the template makes them, every list of
// whole rows, every field and list row as tall as its font.
std::vector<std::string> LayoutFaults(HWND dialog, const Expected& e) {
    std::vector<std::string> bad;
    RECT client;
    GetClientRect(dialog, &client);
    std::vector<HWND> controls;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) controls.push_back(child);
    std::vector<RECT> places;
    const auto name = [&](size_t i) {
        return "control " + std::to_string(i) + " (" + ClassOf(controls[i]) + " \"" + WindowText(controls[i]) + "\")";
    };
    for (size_t i = 0; i < controls.size(); ++i) {
        RECT place;
        GetWindowRect(controls[i], &place);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&place), 2);
        places.push_back(place);
        if (place.left < 0 || place.top < 0 || place.right > client.right || place.bottom > client.bottom)
            bad.push_back(name(i) + " reaches outside the dialog");
    }
    for (size_t i = 0; i < controls.size(); ++i)
        for (size_t j = i + 1; j < controls.size(); ++j) {
            RECT common;
            const bool allowed = std::find(e.templateOverlaps.begin(), e.templateOverlaps.end(),
                                           std::make_pair(i, j)) != e.templateOverlaps.end();
            // Controls that share an edge in dialog units may share a pixel:
            // a control's place and size are each rounded to pixels.
            if (IntersectRect(&common, &places[i], &places[j]) && !allowed && common.right - common.left > 1 &&
                common.bottom - common.top > 1)
                bad.push_back(name(i) + " overlaps " + name(j));
        }
    for (size_t i = 0; i < controls.size(); ++i) {
        HWND control = controls[i];
        const std::string cls = ClassOf(control);
        HDC dc = GetDC(control);
        HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
        TEXTMETRICW metrics;
        GetTextMetricsW(dc, &metrics);
        RECT inside;
        GetClientRect(control, &inside);
        if (lstrcmpiA(cls.c_str(), "ListBox") == 0) {
            const LONG row = static_cast<LONG>(SendMessageW(control, LB_GETITEMHEIGHT, 0, 0));
            if (row < metrics.tmHeight) bad.push_back(name(i) + ": rows lower than the font");
            const bool wholeRows = !(GetWindowLongPtrW(control, GWL_STYLE) & LBS_NOINTEGRALHEIGHT);
            if (wholeRows && row > 0 && inside.bottom >= row && inside.bottom % row)
                bad.push_back(name(i) + " shows " + std::to_string(inside.bottom) + " px: not whole rows of " +
                              std::to_string(row));
        }
        if (lstrcmpiA(cls.c_str(), "Edit") == 0 && inside.bottom < metrics.tmHeight)
            bad.push_back(name(i) + " is lower than a line of its font");
        SelectObject(dc, previous);
        ReleaseDC(control, dc);
    }
    return bad;
}

// In each code page, every module that the library shows there, which is where
// the plug-in's dialogs come from: a Japanese module in 932 and 936, a Russian
// one in 1251, English everywhere. Each is measured in the fonts of that locale.
class DialogsCodePage : public testing_support::CodePageTest<> {};

TEST_P(DialogsCodePage, EveryShownModuleMakesItsDialogsWithTextsThatShow) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    RMSession session = RMInitResMgrSession(nullptr, 0, L"qolra%L.%X", 1);
    HINSTANCE english = RMGetResDLLInstance(session, 1033);
    ASSERT_NE(english, nullptr);
    for (WORD locale : kModuleLocales) {
        HINSTANCE module = RMGetResDLLInstance(session, locale);
        if (locale != 1033 && module == english) continue;  // passed over in this code page
        for (const Expected& e : kDialogs) {
            std::string where = std::string(e.name) + " in " + std::to_string(locale);
            HWND dialog = CreateDialogParamA(module, e.name, nullptr, SettlingProc, 0);
            ASSERT_NE(dialog, nullptr) << where << ": error " << GetLastError();
            for (int id : e.ids) EXPECT_NE(GetDlgItem(dialog, id), nullptr) << where << ": no control " << id;
            // The words, where this test knows them in the module's language.
            for (const Expected::Language& words : e.languages) {
                if (words.locale != locale) continue;
                EXPECT_EQ(WindowText(dialog), words.caption) << where;
                EXPECT_EQ(WindowText(GetDlgItem(dialog, e.textId)), words.text) << where;
            }
            for (const std::string& text : TextsThatDoNotShow(dialog)) ADD_FAILURE() << where << ": " << text;
            for (const std::string& fault : LayoutFaults(dialog, e)) ADD_FAILURE() << where << ": " << fault;
            EXPECT_TRUE(DestroyWindow(dialog)) << where;
        }
    }
    RMTermResMgrSession(session);
}

INSTANTIATE_CODE_PAGE_TESTS(DialogsCodePage, testing_support::AllCodePages);

// The classes the controls were made with, as the dialogs' code addresses them.
TEST(Dialogs, ControlsHaveTheirClasses) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    struct Row {
        const char* dialog;
        int id;
        const char* cls;
    } rows[] = {
        {"VIM_SPOOLER", 804, "Edit"},     {"VIM_SPOOLER", 806, "Button"}, {"ADDRESS_DIALOG", 300, "ListBox"},
        {"ADDRESS_DIALOG", 207, "ScrollBar"}, {"ADDRESS_DIALOG", 802, "ListBox"}, {"CHOOSENAME", 300, "ListBox"},
        {"GetVIMLoginDlg", 402, "Edit"},
    };
    RMSession session = RMInitResMgrSession(nullptr, 0, L"qolra%L.%X", 1);
    HINSTANCE module = RMGetResDLLInstance(session, 1033);
    for (const Row& row : rows) {
        HWND dialog = CreateDialogParamA(module, row.dialog, nullptr, TrivialProc, 0);
        ASSERT_NE(dialog, nullptr) << row.dialog;
        EXPECT_EQ(lstrcmpiA(ClassOf(GetDlgItem(dialog, row.id)).c_str(), row.cls), 0)
            << row.dialog << " control " << row.id << " is " << ClassOf(GetDlgItem(dialog, row.id));
        DestroyWindow(dialog);
    }
    RMTermResMgrSession(session);
}

}  // namespace
