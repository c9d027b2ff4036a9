// Screenshot scenes: each shows one dialog in a realistic state and captures
// it (with a ui::Capture step) into the BMP file it is given. A scene is one
// file under tests/ui/scenes/ that registers itself:
//
//   static bool SendMailEnglish(const std::string& bmp, std::string* error) { ... }
//   static ui::ScreenshotScene sendMail("send_mail_1033", SendMailEnglish);
//
// ui_screenshots.exe runs one scene per process (tests/ui/screenshots.sh),
// since the plug-in keeps process-wide state, each in its system locale.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ui {

// Shows the dialog, captures it into `bmpPath`; false with a reason otherwise.
using SceneFunction = std::function<bool(const std::string& bmpPath, std::string* error)>;

class ScreenshotScene {
public:
    // `systemLocale` (a POSIX locale such as "ja_JP.UTF-8", or null for the
    // default) is the locale Wine runs the scene in: it sets the ANSI code page,
    // which must hold the texts of the scene's language.
    ScreenshotScene(const std::string& name, SceneFunction show, const char* systemLocale = nullptr);
    struct Entry {
        std::string name;  // also the picture's file name, without extension
        SceneFunction show;
        std::string systemLocale;  // "" for the default
    };
    static std::vector<Entry>& All();
};

}  // namespace ui
