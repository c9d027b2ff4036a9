// The scripted user's own test dialog, filled in: the example of a scene.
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

ui::ScreenshotScene scene("driver_test", DriverTest);

}  // namespace
