// ui_screenshots: lists the screenshot scenes, or runs one of them.
//   ui_screenshots --list             one scene a line: its name, and after a
//                                     tab the locale to run it in, if it has one
//   ui_screenshots SCENE FILE.bmp     shows the scene's dialog and captures it
#include <cstdio>
#include <cstring>
#include <string>

#include "tests/ui/scripted_user.h"
#include "tests/ui/screenshot_scenes.h"

namespace ui {

ScreenshotScene::ScreenshotScene(const std::string& name, SceneFunction show, const char* systemLocale) {
    All().push_back({name, std::move(show), systemLocale ? systemLocale : ""});
}

std::vector<ScreenshotScene::Entry>& ScreenshotScene::All() {
    static std::vector<Entry> scenes;
    return scenes;
}

}  // namespace ui

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        for (const auto& scene : ui::ScreenshotScene::All()) {
            if (scene.systemLocale.empty())
                std::printf("%s\n", scene.name.c_str());
            else
                std::printf("%s\t%s\n", scene.name.c_str(), scene.systemLocale.c_str());
        }
        std::fflush(stdout);
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: ui_screenshots --list | ui_screenshots SCENE FILE.bmp\n");
        return 2;
    }
    if (!ui::HaveDisplay()) {
        std::fprintf(stderr, "ui_screenshots: no DISPLAY, dialogs cannot be shown\n");
        return 1;
    }
    for (const auto& scene : ui::ScreenshotScene::All()) {
        if (scene.name != argv[1]) continue;
        std::string error;
        bool ok = scene.show(argv[2], &error);
        if (!ok) std::fprintf(stderr, "ui_screenshots: %s: %s\n", argv[1], error.c_str());
        std::fflush(stderr);
        return ok ? 0 : 1;
    }
    std::fprintf(stderr, "ui_screenshots: no scene %s\n", argv[1]);
    return 2;
}
