// The scripted user's own dialog, filled in, and a message box it asks: the
// examples of scenes.
#include "tests/ui/driver_dialogs.h"
#include "tests/ui/screenshot_scenes.h"
#include "tests/ui/scripted_user.h"

namespace {

// Shows the driver's dialog for `user`'s steps; false with the reason when a
// step did not happen.
bool ShowForUser(ui::ScriptedUser& user, std::string* error) {
    user.Run([] {
        ui_fixture::DriverLog log;
        ui_fixture::ShowDriverDialog(log);
    });
    if (!user.Finished()) *error = user.Failure();
    return user.Finished();
}

bool DriverDialog(const std::string& bmpPath, std::string* error) {
    ui::ScriptedUser user({
        ui::SetText("Driver Test", IDC_DRIVER_NAME, "Smith"),
        ui::SelectRow("Driver Test", IDC_DRIVER_ROWS, 1),
        ui::Click("Driver Test", IDC_DRIVER_REMEMBER),
        ui::Capture("Driver Test", bmpPath),
        ui::Click("Driver Test", IDCANCEL),
    });
    return ShowForUser(user, error);
}

// A message box is captured as any dialog is.
bool DriverQuestion(const std::string& bmpPath, std::string* error) {
    ui::ScriptedUser user({
        ui::SetText("Driver Test", IDC_DRIVER_NAME, "Smith"),
        ui::Click("Driver Test", IDC_DRIVER_ASK),
        ui::Capture(ui::Target::AnyMessageBox(), bmpPath),
        ui::AnswerMessageBox(IDNO),
        ui::Click("Driver Test", IDCANCEL),
    });
    return ShowForUser(user, error);
}

ui::ScreenshotScene dialog("driver_dialog", DriverDialog);
ui::ScreenshotScene question("driver_question", DriverQuestion);

}  // namespace
