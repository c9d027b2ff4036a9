// Every dialog template of every resource module makes a real dialog: created
// from the instance that the resource-locale library gives, with the controls
// and texts of its language, each text fitting its control in the dialog's font.
// Needs a window system (Wine on an X display); skipped without one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/resmgr/resmgr.h"
#include "platform/win32/win32.h"

namespace {

INT_PTR CALLBACK TrivialProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

struct Expected {
    const char* name;
    std::vector<int> ids;             // every control id but the labels'
    const char* caption[3];           // English, German, French
    int textId;                       // a control whose text is checked
    const char* text[3];
};

const WORD kLocales[3] = {1033, 1031, 1036};

const Expected kDialogs[] = {
    {"VIM_SPOOLER", {800, 801, 802, 803, 804, 1, 805, 806, 2},
     {"Send Mail", "Mail senden", "Envoyer un message"}, 805,
     {"Chec&k Names", "Namen &pr\xFC""fen", "V\xE9rifier les &noms"}},
    {"ADDRESS_DIALOG", {300, 1, 200, 201, 202, 203, 204, 207, 800, 801, 802},
     {"Address Book", "Adressbuch", "Carnet d'adresses"}, 203, {"&Remove", "&Entfernen", "&Supprimer"}},
    {"CHOOSENAME", {300, 1, 2}, {"Choose Name", "Namen ausw\xE4hlen", "Choisir un nom"}, 2,
     {"Cancel", "Abbrechen", "Annuler"}},
    {"GetVIMPasswordDlg", {400, 1, 2}, {"", "", ""}, 2, {"Cancel", "Abbrechen", "Annuler"}},
    {"GetVIMLoginDlg", {400, 401, 402, 1, 2}, {"", "", ""}, 1, {"OK", "OK", "OK"}},
};

std::string WindowText(HWND window) {
    char text[512] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

std::string ClassOf(HWND window) {
    char name[64] = "";
    GetClassNameA(window, name, sizeof name);
    return name;
}

// Labels and buttons whose text is wider than the control: a translation that
// does not fit (its end would be cut off on screen).
std::vector<std::string> TextsThatDoNotFit(HWND dialog) {
    std::vector<std::string> bad;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        std::string cls = ClassOf(child), text = WindowText(child);
        if (text.empty() || (lstrcmpiA(cls.c_str(), "Static") != 0 && lstrcmpiA(cls.c_str(), "Button") != 0))
            continue;
        HDC dc = GetDC(child);
        HFONT font = reinterpret_cast<HFONT>(SendMessageA(child, WM_GETFONT, 0, 0));
        HGDIOBJ previous = SelectObject(dc, font);
        RECT need = {0, 0, 0, 0};
        DrawTextA(dc, text.c_str(), -1, &need, DT_CALCRECT | DT_SINGLELINE);  // '&' is an accelerator mark
        SelectObject(dc, previous);
        ReleaseDC(child, dc);
        RECT have;
        GetClientRect(child, &have);
        // A push button draws its text inside its frame and focus rectangle.
        int room = have.right - have.left - (lstrcmpiA(cls.c_str(), "Button") == 0 ? 6 : 0);
        if (need.right - need.left > room)
            bad.push_back(text + " needs " + std::to_string(need.right - need.left) + " px of " + std::to_string(room));
    }
    return bad;
}

TEST(Dialogs, EveryTemplateOfEveryModuleMakesItsDialog) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    RMSession session = RMInitResMgrSession(nullptr, 0, L"qolra%L.%X", 1);
    for (int lang = 0; lang < 3; ++lang) {
        HINSTANCE module = RMGetResDLLInstance(session, kLocales[lang]);
        ASSERT_NE(module, nullptr) << kLocales[lang];
        for (const Expected& e : kDialogs) {
            std::string where = std::string(e.name) + " in " + std::to_string(kLocales[lang]);
            HWND dialog = CreateDialogParamA(module, e.name, nullptr, TrivialProc, 0);
            ASSERT_NE(dialog, nullptr) << where << ": error " << GetLastError();
            EXPECT_EQ(WindowText(dialog), e.caption[lang]) << where;
            for (int id : e.ids) EXPECT_NE(GetDlgItem(dialog, id), nullptr) << where << ": no control " << id;
            EXPECT_EQ(WindowText(GetDlgItem(dialog, e.textId)), e.text[lang]) << where;
            for (const std::string& text : TextsThatDoNotFit(dialog)) ADD_FAILURE() << where << ": " << text;
            EXPECT_TRUE(DestroyWindow(dialog)) << where;
        }
    }
    RMTermResMgrSession(session);
}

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
