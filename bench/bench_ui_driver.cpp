// How fast and how reliably the scripted user drives real dialogs under Wine:
// rounds of the driver's own dialogs (outer dialog, nested dialog, message
// box), with the time each dialog was open and how many rounds did not finish.
//   bench_ui_driver [ROUNDS]     (default 200)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/ui/driver_dialogs.h"
#include "tests/ui/scripted_user.h"

namespace {

double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    size_t index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
    if (rounds <= 0) rounds = 200;
    if (!ui::HaveDisplay()) {
        std::printf("bench_ui_driver: no DISPLAY, nothing measured\n");
        return 0;
    }
    std::vector<double> dialogMs;
    int unfinished = 0, unexpected = 0;
    auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round) {
        ui::ScriptedUser user({
            ui::SetText("Driver Test", IDC_DRIVER_NAME, "Smith"),
            ui::SelectRow("Driver Test", IDC_DRIVER_ROWS, 2),
            ui::Click("Driver Test", IDC_DRIVER_INNER),
            ui::SetText("Inner Test", IDC_INNER_NAME, "Jones"),
            ui::Click("Inner Test", IDOK),
            ui::Click("Driver Test", IDC_DRIVER_ASK),
            ui::AnswerMessageBox(IDYES),
            ui::Click("Driver Test", IDOK),
        });
        ui_fixture::DriverLog log;
        INT_PTR result = 0;
        user.Run([&] { result = ui_fixture::ShowDriverDialog(log); });
        if (!user.Finished()) {
            ++unfinished;
            std::fprintf(stderr, "round %d: %s\n", round, user.Failure().c_str());
        } else if (result != IDOK || log.events.size() != 6) {
            ++unexpected;
        }
        dialogMs.insert(dialogMs.end(), user.DialogTimesMs().begin(), user.DialogTimesMs().end());
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("bench_ui_driver: %d rounds of 3 dialogs (dialog, nested dialog, message box), 8 steps each\n",
                rounds);
    std::printf("  rounds not finished: %d, finished with other results: %d\n", unfinished, unexpected);
    std::printf("  total %.2f s, %.1f ms per round\n", seconds, 1000.0 * seconds / rounds);
    std::printf("  ms a dialog was open (creation to destruction), %zu dialogs: min %.1f, median %.1f, "
                "p95 %.1f, max %.1f\n",
                dialogMs.size(), Percentile(dialogMs, 0), Percentile(dialogMs, 0.5), Percentile(dialogMs, 0.95),
                Percentile(dialogMs, 1));
    std::fflush(stdout);
    return 0;
}
