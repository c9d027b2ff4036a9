// The scripted user's own test dialog, filled in, and a message box it asks:
// the examples of scenes.
#include "tests/ui/driver_dialogs.h"
#include "tests/ui/screenshot_scenes.h"
#include "tests/ui/scripted_user.h"

namespace {

bool DriverTest(const std::string& bmpPath, std::string* error) {
    ui::ScriptedUser user({
        ui::SetText("Driver Test", IDC_DRIVER_NAME, "Smith"),
        ui::SelectRow("Driver Test", IDC_DRIVER_ROWS, 1),
        ui::Click("Driver Test", IDC_DRIVER_REMEMBER),
        ui::Capture("Driver Test", bmpPath),
        ui::Click("Driver Test", IDCANCEL),
    });
    user.Run([] {
        ui_fixture::DriverLog log;
        ui_fixture::ShowDriverDialog(log);
    });
    if (!user.Finished()) *error = user.Failure();
    return user.Finished();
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
    user.Run([] {
        ui_fixture::DriverLog log;
        ui_fixture::ShowDriverDialog(log);
    });
    if (!user.Finished()) *error = user.Failure();
    return user.Finished();
}

ui::ScreenshotScene dialog("driver_test", DriverTest);
ui::ScreenshotScene question("driver_question", DriverQuestion);

}  // namespace
