// The in-memory list box that the model's native tests run on must answer as
// the real list box does. Each row of the table is a sequence of operations,
// run on a MemoryListBox and on a real LISTBOX control through WindowListBox;
// every result and the final rows and selection must agree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dialogs/list_box.h"
#include "tests/common/memory_list_box.h"

namespace {

enum class Op { Add, Delete, Select, Selection, Count, Text, ShortText };

struct Step {
    Op op;
    int row = 0;
    const char* text = "";
};

struct Case {
    const char* name;
    std::vector<Step> steps;
};

int Perform(ListBox& box, const Step& step, std::string* text) {
    char buffer[64];
    switch (step.op) {
    case Op::Add: return box.AddString(step.text);
    case Op::Delete: return box.DeleteString(step.row);
    case Op::Select: return box.SetSelection(step.row);
    case Op::Selection: return box.Selection();
    case Op::Count: return box.Count();
    case Op::Text: {
        int n = box.Text(step.row, buffer, sizeof buffer);
        *text = buffer;
        return n;
    }
    case Op::ShortText: {  // a buffer too small for the row
        int n = box.Text(step.row, buffer, 3);
        *text = buffer;
        return n;
    }
    }
    return -100;
}

const Step kThreeRows[] = {{Op::Add, 0, "Adams"}, {Op::Add, 0, "Baker"}, {Op::Add, 0, "Clark"}};

std::vector<Step> WithThreeRows(std::vector<Step> rest) {
    std::vector<Step> steps(std::begin(kThreeRows), std::end(kThreeRows));
    steps.insert(steps.end(), rest.begin(), rest.end());
    return steps;
}

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"empty box", {{Op::Count}, {Op::Selection}, {Op::Select, 0}, {Op::Text, 0}, {Op::Delete, 0}}},
        {"select and read", WithThreeRows({{Op::Select, 1}, {Op::Selection}, {Op::Text, 1}, {Op::Text, 2}})},
        {"clear the selection", WithThreeRows({{Op::Select, 2}, {Op::Select, -1}, {Op::Selection}})},
        {"select past the end", WithThreeRows({{Op::Select, 1}, {Op::Select, 3}, {Op::Selection}})},
        {"select below -1", WithThreeRows({{Op::Select, 1}, {Op::Select, -2}, {Op::Selection}})},
        {"delete the selected row", WithThreeRows({{Op::Select, 1}, {Op::Delete, 1}, {Op::Selection}})},
        {"delete a row above the selection", WithThreeRows({{Op::Select, 2}, {Op::Delete, 0}, {Op::Selection}})},
        {"delete a row below the selection", WithThreeRows({{Op::Select, 0}, {Op::Delete, 2}, {Op::Selection}})},
        {"delete past the end", WithThreeRows({{Op::Delete, 3}, {Op::Count}})},
        {"read past the end", WithThreeRows({{Op::Text, 3}, {Op::Text, -1}})},
        {"row longer than the buffer", WithThreeRows({{Op::ShortText, 0}})},
        {"empty all rows from the top", WithThreeRows({{Op::Select, 2}, {Op::Delete, 0}, {Op::Delete, 0},
                                                       {Op::Delete, 0}, {Op::Count}, {Op::Selection}})},
    };
    return cases;
}

class ListBoxConformance : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    }
};

TEST_F(ListBoxConformance, MemoryListBoxAnswersAsTheRealControl) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        HWND window = CreateWindowExA(0, "LISTBOX", "", WS_POPUP | LBS_NOTIFY, 0, 0, 200, 200, nullptr, nullptr,
                                      GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
        WindowListBox real(window);
        MemoryListBox memory;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            std::string realText = "sentinel";
            std::string memoryText = "sentinel";
            EXPECT_EQ(Perform(memory, c.steps[i], &memoryText), Perform(real, c.steps[i], &realText));
            EXPECT_EQ(memoryText, realText);
        }
        EXPECT_EQ(memory.Count(), real.Count());
        EXPECT_EQ(memory.Selection(), real.Selection());
        for (int row = 0; row < memory.Count(); ++row) {
            char buffer[64];
            real.Text(row, buffer, sizeof buffer);
            EXPECT_EQ(memory.rows[row], buffer);
        }
        DestroyWindow(window);
    }
}

}  // namespace
