// Screenshot scenes: each shows one dialog in a realistic state and captures
// it (with a ui::Capture step) into the BMP file it is given. A scene is one
// file under tests/ui/scenes/ that registers itself:
//
//   static bool SendMailEnglish(const std::string& bmp, std::string* error) { ... }
//   static ui::ScreenshotScene sendMail("send_mail_1033", SendMailEnglish);
//
// ui_screenshots.exe runs one scene per process (tests/ui/screenshots.sh),
// since the plug-in keeps process-wide state.
#pragma once

#include <string>
#include <vector>

namespace ui {

// Shows the dialog, captures it into `bmpPath`; false with a reason otherwise.
using SceneFunction = bool (*)(const std::string& bmpPath, std::string* error);

class ScreenshotScene {
public:
    ScreenshotScene(const char* name, SceneFunction show);
    struct Entry {
        std::string name;  // also the picture's file name, without extension
        SceneFunction show;
    };
    static std::vector<Entry>& All();
};

}  // namespace ui
