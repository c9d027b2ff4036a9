// An in-memory list box and scroll bar for the address-book model, so that
// the model runs without a window system. They answer as Wine's list box does
// (list_box_conformance_test checks that on win64 against the real control).
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "dialogs/address_book_state.h"
#include "dialogs/list_box.h"

class MemoryListBox : public ListBox {
public:
    int AddString(const char* text) override {
        rows.emplace_back(text);
        return static_cast<int>(rows.size()) - 1;
    }
    int DeleteString(int row) override {
        if (!Exists(row)) return LB_ERR;
        rows.erase(rows.begin() + row);
        if (row == selection)
            selection = -1;
        else if (row < selection)
            --selection;
        return static_cast<int>(rows.size());
    }
    int Count() override { return static_cast<int>(rows.size()); }
    int Text(int row, char* buffer, int size) override {
        if (size <= 0) return LB_ERR;
        buffer[0] = '\0';
        if (!Exists(row) || rows[row].size() >= static_cast<size_t>(size)) return LB_ERR;
        std::memcpy(buffer, rows[row].c_str(), rows[row].size() + 1);
        return static_cast<int>(rows[row].size());
    }
    int SetSelection(int row) override {
        if (row == -1) {
            selection = -1;
            return LB_ERR;
        }
        if (!Exists(row)) return LB_ERR;
        selection = row;
        return row;
    }
    int Selection() override { return selection; }

    // The selected row's text, or "" without selection.
    std::string SelectedText() const { return selection >= 0 ? rows[selection] : std::string(); }

    std::vector<std::string> rows;
    int selection = -1;

private:
    bool Exists(int row) const { return row >= 0 && row < static_cast<int>(rows.size()); }
};

class MemoryScrollBar : public ScrollBar {
public:
    void SetRange(int min, int max) override {
        minimum = min;
        maximum = max;
    }
    void SetPosition(int p) override { position = p; }

    int minimum = 0;
    int maximum = 100;
    int position = -1;
};

// The browsing model wired to an in-memory entry list and scroll bar, as the
// dialog wires it to its real controls.
struct MemoryBrowser {
    MemoryListBox rows;
    MemoryScrollBar bar;
    AddressBookState state{nullptr, nullptr};

    MemoryBrowser() {
        state.entryRows = &rows;
        state.thumb = &bar;
    }
    MemoryBrowser(const MemoryBrowser&) = delete;
    MemoryBrowser& operator=(const MemoryBrowser&) = delete;
};
