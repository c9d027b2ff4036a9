// The plug-in's five dialogs in each shipped language, filled as a user would
// have them: Send Mail with a message being written, the Address Book with
// names chosen, Choose Name for a name found twice, the message box of a Send
// without a To name, and the password and login dialogs with their fields
// filled. Each scene runs the plug-in's own dialog procedures on a vim32 mail
// system.
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/send_mail_dialog.h"
#include "destination/destination.h"
#include "base/module_state.h"
#include "resources/resource.h"
#include "tests/common/test_support.h"
#include "tests/common/mail_system.h"
#include "tests/common/vim_link_state.h"
#include "tests/ui/screenshot_scenes.h"
#include "tests/ui/scripted_user.h"
#include "module_languages.h"  // made by the build from resources/*.rc
#include "vim/logon_dialogs.h"

namespace {

using testing_support::BookEntry;

// Targets that name a dialog by its controls, whatever its language.
ui::Target SendMail() { return ui::Target::WithControls({IDC_TO, IDC_CHECK_NAMES}); }
ui::Target AddressBook() { return ui::Target::WithControls({IDC_ENTRY_LIST, IDC_REMOVE}); }
ui::Target ChooseName() { return ui::Target::WithControls({IDC_ENTRY_LIST, IDCANCEL}); }
ui::Target Logon() { return ui::Target::WithControls({IDC_PASSWORD, IDOK}); }

// The people of a company book, in the order of their sort keys as the mail
// system keeps them.
struct Person {
    const char* name;
    const char* sortKey;
};
const Person kWestern[] = {
    {"John Baker", "Baker John"},     {"Anna Berg", "Berg Anna"},       {"Peter Brandt", "Brandt Peter"},
    {"Marie Dubois", "Dubois Marie"}, {"Lena Fischer", "Fischer Lena"}, {"Tom Harris", "Harris Tom"},
    {"Bob Jones", "Jones Bob"},       {"Carl Lind", "Lind Carl"},       {"Sophie Martin", "Martin Sophie"},
    {"Klaus Meyer", "Meyer Klaus"},   {"John Miller", "Miller John"},   {"Julia Novak", "Novak Julia"},
    {"Mary Ann Smith", "Smith Mary Ann"}, {"Jane Taylor", "Taylor Jane"}, {"Luc Vincent", "Vincent Luc"},
    {"Eva Wagner", "Wagner Eva"},
};
const Person kJapanese[] = {
    {"伊藤 直樹", "Ito Naoki"},     {"加藤 恵", "Kato Megumi"},   {"小林 誠", "Kobayashi Makoto"},
    {"松本 陽子", "Matsumoto Yoko"}, {"中村 彩", "Nakamura Aya"},  {"佐藤 花子", "Sato Hanako"},
    {"佐藤 健", "Sato Ken"},        {"鈴木 一郎", "Suzuki Ichiro"}, {"田中 由紀", "Tanaka Yuki"},
    {"渡辺 翔", "Watanabe Sho"},    {"山田 花子", "Yamada Hanako"},
};
const Person kChinese[] = {
    {"陈静", "Chen Jing"}, {"黄磊", "Huang Lei"},       {"李华", "Li Hua"},   {"李娜", "Li Na"},
    {"刘洋", "Liu Yang"},  {"王芳", "Wang Fang"},       {"王小明", "Wang Xiaoming"}, {"吴强", "Wu Qiang"},
    {"杨帆", "Yang Fan"},  {"张伟", "Zhang Wei"},       {"赵敏", "Zhao Min"},
};
const Person kKorean[] = {
    {"최지우", "Choi Jiwoo"}, {"조은비", "Jo Eunbi"},   {"정민호", "Jung Minho"},  {"강다은", "Kang Daeun"},
    {"김민준", "Kim Minjun"}, {"김서준", "Kim Seojun"}, {"이서연", "Lee Seoyeon"}, {"박지훈", "Park Jihun"},
    {"윤하은", "Yoon Haeun"},
};
const Person kRussian[] = {
    {"Дмитрий Алексеев", "Alekseev Dmitri"}, {"Мария Федорова", "Fedorova Maria"}, {"Елена Иванова", "Ivanova Elena"},
    {"Олег Козлов", "Kozlov Oleg"},          {"Наталья Морозова", "Morozova Natalia"},
    {"Павел Новиков", "Novikov Pavel"},      {"Иван Петров", "Petrov Ivan"},       {"Анна Смирнова", "Smirnova Anna"},
    {"Иван Соколов", "Sokolov Ivan"},        {"Андрей Волков", "Volkov Andrei"},
};
const Person kPolish[] = {
    {"Anna Dąbrowska", "Dabrowska Anna"},   {"Piotr Kamiński", "Kaminski Piotr"},
    {"Paweł Kowalski", "Kowalski Pawel"},   {"Marek Lewandowski", "Lewandowski Marek"},
    {"Łukasz Nowak", "Nowak Lukasz"},       {"Magdalena Szymańska", "Szymanska Magdalena"},
    {"Łukasz Wiśniewski", "Wisniewski Lukasz"}, {"Zofia Wójcik", "Wojcik Zofia"},
    {"Krzysztof Woźniak", "Wozniak Krzysztof"}, {"Tomasz Zieliński", "Zielinski Tomasz"},
};

// The plug-in's state for one scene: resources, a mail system, a destination.
class Scene {
public:
    Scene(uint32_t locale, const std::string& books) {
        // vim32 sits beside ui_screenshots, as it does beside the tests.
        if (!std::getenv("VIMDEST_BIN")) {
            char self[MAX_PATH] = {};
            GetModuleFileNameA(nullptr, self, sizeof self);
            testing_support::SetEnv("VIMDEST_BIN", std::filesystem::path(self).parent_path().string());
        }
        DllMain(GetModuleHandleA(nullptr), DLL_PROCESS_ATTACH, nullptr);
        initialized_ = UXDInitialize(0) == 0;
        mail_ = std::make_unique<testing_support::BookSession>(books);
        job_.structSize = sizeof job_;
        job_.allowDialogs = 1;
        job_.localeId = locale;
        destination = new VIMDestination(nullptr, &job_);
        if (destination->AllocateTextBuffers() == 0 && mail_->ok()) {
            VimLinkState::UseSession(destination->vim, mail_->session());
            ready_ = initialized_;
        }
    }
    ~Scene() {
        delete destination;
        mail_.reset();
        if (initialized_) UXDTerminate();
    }
    bool Run(std::vector<ui::Step> steps, const std::function<void()>& show, std::string* error) {
        if (!ready_) {
            *error = "the plug-in or the mail system did not start";
            return false;
        }
        ui::ScriptedUser user(std::move(steps));
        user.Run(show);
        if (!user.Finished()) *error = user.Failure() + "\n" + user.Transcript();
        return user.Finished();
    }
    HINSTANCE Resources() const {
        return RMGetResDLLInstance(ResourceSession(), static_cast<WORD>(destination->localeId));
    }

    VIMDestination* destination = nullptr;

private:
    ExportJobInfo job_{};
    std::unique_ptr<testing_support::BookSession> mail_;
    bool initialized_ = false;
    bool ready_ = false;
};

// The texts a user writes, in the scene's language (UTF-8 here, typed in the
// ANSI code page of the locale the scene runs in).
struct Words {
    uint32_t locale;
    const char* to;
    const char* cc;
    const char* subject;
    const char* message;
    const char* search;    // typed into the Address Book's search: the beginning of a row
    const Person* people;  // the company book
    size_t peopleCount;
    const char* twice;     // the person also in the private book
    const char* typedTwice;  // typed and checked: the beginning of that name and one more
};
#define PEOPLE(list) list, std::size(list)
const Words kWords[] = {
    {1033, "Mary Ann Smith; John Baker", "Bob Jones", "Quarterly sales report",
     "Hello all,\r\n\r\nplease find the sales figures of the third quarter attached.\r\n\r\nBest regards,\r\nJane", "mey",
     PEOPLE(kWestern), "John Baker", "John"},
    {1031, "Mary Ann Smith; John Baker", "Bob Jones", "Quartalsbericht Vertrieb",
     "Hallo zusammen,\r\n\r\nanbei die Verkaufszahlen des dritten Quartals.\r\n\r\nViele Grüße\r\nJane", "mey",
     PEOPLE(kWestern), "John Baker", "John"},
    {1036, "Mary Ann Smith; John Baker", "Bob Jones", "Rapport trimestriel des ventes",
     "Bonjour à tous,\r\n\r\nvous trouverez ci-joint les chiffres du troisième trimestre.\r\n\r\nCordialement,\r\nJane",
     "mey", PEOPLE(kWestern), "John Baker", "John"},
    {1041, "山田 花子; 佐藤 健", "鈴木 一郎", "第3四半期 売上報告",
     "各位\r\n\r\n第3四半期の売上データを添付いたします。\r\n\r\nよろしくお願いいたします。\r\nジェーン", "松本",
     PEOPLE(kJapanese), "佐藤 健", "佐藤"},
    {2052, "王小明; 李华", "张伟", "第三季度销售报告",
     "大家好：\r\n\r\n附件是第三季度的销售数据。\r\n\r\n此致\r\n敬礼\r\n简", "张", PEOPLE(kChinese), "王小明", "王"},
    {1042, "김민준; 이서연", "박지훈", "3분기 판매 보고서",
     "안녕하세요.\r\n\r\n3분기 판매 실적을 첨부합니다.\r\n\r\n감사합니다.\r\n제인", "박", PEOPLE(kKorean), "김민준", "김"},
    {1049, "Иван Петров; Анна Смирнова", "Олег Козлов", "Квартальный отчет о продажах",
     "Здравствуйте!\r\n\r\nВо вложении данные о продажах за третий квартал.\r\n\r\nС уважением,\r\nДжейн", "Пав",
     PEOPLE(kRussian), "Иван Петров", "Иван"},
    {1045, "Łukasz Nowak; Zofia Wójcik", "Paweł Kowalski", "Kwartalny raport sprzedaży",
     "Dzień dobry,\r\n\r\nw załączniku przesyłam dane sprzedaży za trzeci kwartał.\r\n\r\nPozdrawiam,\r\nJane",
     "now", PEOPLE(kPolish), "Łukasz Nowak", "Łukasz"},
};

// The public book of the scene's people and a private one with the person
// who is in both.
std::string BooksOf(const Words& w) {
    std::vector<BookEntry> entries;
    for (size_t i = 0; i < w.peopleCount; ++i) entries.push_back({w.people[i].name, w.people[i].sortKey});
    return "{\"VIM_PUBLIC\":" + testing_support::ListedBook(entries) + ",\"VIM_PRIVATE\":" +
           testing_support::ListedBook({{w.twice, ""}}) + "}";
}

// UTF-8 text in the ANSI code page, as the user's keyboard gives it.
std::string Ansi(const char* utf8) {
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide.data(), n);
    int bytes = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, text.data(), bytes, nullptr, nullptr);
    text.resize(text.size() - 1);
    return text;
}

bool SendMailScene(const Words& w, const std::string& bmp, std::string* error) {
    Scene scene(w.locale, BooksOf(w));
    return scene.Run(
        {
            ui::SetText(SendMail(), IDC_TO, Ansi(w.to)),
            ui::SetText(SendMail(), IDC_CC, Ansi(w.cc)),
            ui::SetText(SendMail(), IDC_SUBJECT, Ansi(w.subject)),
            ui::SetText(SendMail(), IDC_MESSAGE, Ansi(w.message)),
            ui::Focus(SendMail(), IDC_BCC),  // the caret where the user goes on
            ui::Capture(SendMail(), bmp),
            ui::Click(SendMail(), IDCANCEL),
        },
        [&] { (void)ShowSendMailDialog(scene.destination); }, error);
}

// The rows of the company book that the Address Book scene picks for Cc and
// Bcc: the first two from the seventh on of people not in To already (the
// typed name and the first row), so that nobody stands in two fields.
std::pair<int, int> CcAndBccRows(const Words& w, const std::string& typed) {
    std::vector<int> rows;
    for (size_t i = 6; i < w.peopleCount && rows.size() < 2; ++i)
        if (typed != w.people[i].name) rows.push_back(static_cast<int>(i));
    return {rows.at(0), rows.at(1)};
}

bool AddressBookScene(const Words& w, const std::string& bmp, std::string* error) {
    Scene scene(w.locale, BooksOf(w));
    const std::string typed = std::string(w.to).substr(0, std::string(w.to).find(';'));
    const auto [ccRow, bccRow] = CcAndBccRows(w, typed);
    return scene.Run(
        {
            ui::SetText(SendMail(), IDC_TO, Ansi(typed.c_str())),
            ui::Click(SendMail(), IDC_ADDRESS_LIST),
            ui::DoubleClickRow(AddressBook(), IDC_ENTRY_LIST, 0),
            ui::SelectRow(AddressBook(), IDC_ENTRY_LIST, ccRow),
            ui::Click(AddressBook(), IDC_ADD_CC),
            ui::SelectRow(AddressBook(), IDC_ENTRY_LIST, bccRow),
            ui::Click(AddressBook(), IDC_ADD_BCC),
            ui::Focus(AddressBook(), IDC_SEARCH),
            ui::SetText(AddressBook(), IDC_SEARCH, Ansi(w.search)),
            ui::Capture(AddressBook(), bmp),
            ui::PressEscape(AddressBook()),
            ui::Click(SendMail(), IDCANCEL),
        },
        [&] { (void)ShowSendMailDialog(scene.destination); }, error);
}

bool ChooseNameScene(const Words& w, const std::string& bmp, std::string* error) {
    Scene scene(w.locale, BooksOf(w));
    return scene.Run(
        {
            ui::SetText(SendMail(), IDC_TO, Ansi(w.typedTwice)),
            ui::Click(SendMail(), IDC_CHECK_NAMES),
            ui::Capture(ChooseName(), bmp),
            ui::Click(ChooseName(), IDCANCEL),
            ui::Click(SendMail(), IDCANCEL),
        },
        [&] { (void)ShowSendMailDialog(scene.destination); }, error);
}

// Send without a name in To: the message box that asks for one.
bool ToRequiredScene(const Words& w, const std::string& bmp, std::string* error) {
    Scene scene(w.locale, BooksOf(w));
    return scene.Run(
        {
            ui::SetText(SendMail(), IDC_SUBJECT, Ansi(w.subject)),
            ui::Click(SendMail(), IDOK),
            ui::Capture(ui::Target::AnyMessageBox(), bmp),
            ui::AnswerMessageBox(IDOK),
            ui::Click(SendMail(), IDCANCEL),
        },
        [&] { (void)ShowSendMailDialog(scene.destination); }, error);
}

bool PasswordScene(const Words& w, const std::string& bmp, std::string* error) {
    Scene scene(w.locale, BooksOf(w));
    return scene.Run(
        {
            ui::SetPassword(Logon(), IDC_PASSWORD, "spring-2024"),
            ui::Capture(Logon(), bmp),
            ui::Click(Logon(), IDCANCEL),
        },
        [&] {
            DialogBoxParamA(scene.Resources(), "GETVIMPASSWORDDLG", nullptr, PasswordDlgProc,
                            reinterpret_cast<LPARAM>(scene.destination));
        },
        error);
}

bool LoginScene(const Words& w, const std::string& bmp, std::string* error) {
    Scene scene(w.locale, BooksOf(w));
    // What VIMGetDefaultSessionInfo proposes.
    const auto propose = [&](LogonField field, const char* text) {
        scene.destination->logon.Write(field, [&](char* buffer, size_t size) {
            return lstrcpynA(buffer, text, static_cast<int>(size));
        });
    };
    propose(LogonField::defaultLoginName, "jsmith");
    propose(LogonField::postOfficePath, "\\\\MAIL\\PO1");
    return scene.Run(
        {
            ui::SetPassword(Logon(), IDC_PASSWORD, "spring-2024"),
            ui::Capture(Logon(), bmp),
            ui::Click(Logon(), IDCANCEL),
        },
        [&] {
            DialogBoxParamA(scene.Resources(), "GETVIMLOGINDLG", nullptr, LoginDlgProc,
                            reinterpret_cast<LPARAM>(scene.destination));
        },
        error);
}

// The words of a module's language; English for a language that has none here
// yet, so that every module has its scenes.
const Words& WordsOf(uint16_t locale) {
    for (const Words& w : kWords)
        if (w.locale == locale) return w;
    return kWords[0];
}

// The POSIX locale of a module's language ("de_DE.UTF-8" for 1031): a person
// of that language has a system in it, so its ANSI code page is the one the
// module is written in, and what the system itself writes (the default caption
// of a message box) is in the language too.
std::string SystemLocaleOf(uint16_t language) {
    WCHAR name[LOCALE_NAME_MAX_LENGTH] = {};
    if (!LCIDToLocaleName(language, name, LOCALE_NAME_MAX_LENGTH, 0)) return "";
    std::string locale;
    for (const WCHAR* c = name; *c; ++c) locale += *c == L'-' ? '_' : static_cast<char>(*c);
    return locale + ".UTF-8";
}

// Every dialog's scene in the language of every module that the build makes
// (module_languages.h), each run in the locale of the module's language.
struct LanguageScenes {
    LanguageScenes() {
        using SceneOf = bool (*)(const Words&, const std::string&, std::string*);
        const std::pair<const char*, SceneOf> scenes[] = {
            {"send_mail_", SendMailScene},     {"address_book_", AddressBookScene}, {"choose_name_", ChooseNameScene},
            {"to_required_", ToRequiredScene}, {"password_", PasswordScene},         {"login_", LoginScene},
        };
        for (const ModuleLanguage& language : kModuleLanguages) {
            const Words& words = WordsOf(language.locale);
            Words own = words;
            own.locale = language.locale;
            for (const auto& [prefix, scene] : scenes) {
                const std::string name = prefix + std::to_string(language.locale);
                ui::ScreenshotScene(name, [own, scene = scene](const std::string& b, std::string* e) {
                    return scene(own, b, e);
                }, SystemLocaleOf(language.locale).c_str());
            }
        }
    }
};
const LanguageScenes languageScenes;

}  // namespace
