// A destination ready for the Send Mail dialog, as UXDInitExportDestination
// leaves it before the dialog step: the resource session open (so that
// templates and texts load), text buffers allocated, and a session of a vim32
// mail system whose address books the test gives. win64 only.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dialogs/send_mail_dialog.h"
#include "destination/destination.h"
#include "base/module_state.h"
#include "resources/resource.h"
#include "tests/common/mail_system.h"
#include "tests/common/vim_link_state.h"
#include "tests/dialogs/people_books.h"
#include "tests/ui/scripted_user.h"

using Rows = std::vector<std::string>;

inline const char kSendMail[] = "Send Mail";
inline const char kAddressBook[] = "Address Book";

class DialogTest : public testing::Test {
protected:
    void SetUp() override {
        UI_SKIP_WITHOUT_DISPLAY();
        DllMain(GetModuleHandleA(nullptr), DLL_PROCESS_ATTACH, nullptr);
        ASSERT_EQ(UXDInitialize(0), 0) << "the resource modules must be beside the test";
    }
    void TearDown() override {
        delete destination;
        destination = nullptr;
        mail.reset();
        UXDTerminate();
    }

    // A mail system with `books` and a destination on its session.
    void Open(const std::string& books = PeopleBooks(), const std::string& failures = "[]") {
        mail = std::make_unique<testing_support::BookSession>(books, "NOTES", failures);
        ASSERT_TRUE(mail->ok());
        jobInfo.structSize = sizeof jobInfo;
        jobInfo.allowDialogs = 1;
        jobInfo.localeId = 1033;
        destination = new VIMDestination(nullptr, &jobInfo);
        ASSERT_EQ(destination->AllocateTextBuffers(), 0);
        VimLinkState::UseSession(destination->vim, mail->session());  // closed by the mail system, not the destination
    }

    // Shows the Send Mail dialog while the user follows `steps`; the code of
    // ShowSendMailDialog.
    int32_t ShowWhile(std::vector<ui::Step> steps) {
        user = std::make_unique<ui::ScriptedUser>(std::move(steps));
        int32_t code = -99;
        user->Run([&] { code = ShowSendMailDialog(destination); });
        return code;
    }

    // The snapshot taken before step `step` (a Look step shows the dialog
    // after everything before it).
    const ui::DialogState& Before(size_t step) const {
        for (const ui::DialogState& s : user->Seen())
            if (s.event == ui::DialogState::Event::BeforeStep && s.step == static_cast<int>(step)) return s;
        static const ui::DialogState none;
        ADD_FAILURE() << "no snapshot before step " << step << "\n" << user->Transcript();
        return none;
    }

    // The names of a destination list, in order.
    static Rows Names(const VIMRecipient* list) {
        Rows names;
        for (; list; list = list->Next()) names.push_back(list->name ? list->name.get() : "(null)");
        return names;
    }

    ExportJobInfo jobInfo{};
    std::unique_ptr<testing_support::BookSession> mail;
    VIMDestination* destination = nullptr;
    std::unique_ptr<ui::ScriptedUser> user;
};
