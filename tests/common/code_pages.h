// Tests that run once per ANSI code page. A test table lists rows for several
// code pages; a code-page test runs the rows of its own page, in a process
// whose ANSI code page is that page.
//
// Natively the layer's code page is set for each test. Under Wine a process's
// ANSI code page is fixed at its start by LC_ALL, so the test programs are
// declared with CODE_PAGES (see cmake/vimdest.cmake): every test named
// ".../cpNNNN" runs in the locale of code page NNNN.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/win32.h"
#ifndef _WIN32
#include "platform/win32/posix/test_hooks.h"
#endif

namespace testing_support {

// A test fixture (GoogleTest's plain one, or any of the project's) whose tests
// run once per code page, in that code page.
template <typename Fixture = ::testing::Test>
class CodePageTest : public Fixture, public ::testing::WithParamInterface<UINT> {
protected:
    void SetUp() override {
#ifdef _WIN32
        ASSERT_EQ(GetACP(), GetParam()) << "the test runs in the locale of its code page";
#else
        ASSERT_TRUE(Win32SetAnsiCodePage(GetParam()));
#endif
        Fixture::SetUp();
    }
    void TearDown() override {
        Fixture::TearDown();
#ifndef _WIN32
        Win32SetAnsiCodePage(1252);
#endif
    }

    // The rows of `table` that are meant for this test's code page.
    template <typename Row>
    std::vector<Row> RowsOfThisCodePage(const std::vector<Row>& table) const {
        std::vector<Row> rows;
        for (const Row& row : table)
            if (row.codePage == GetParam()) rows.push_back(row);
        if (rows.empty()) ADD_FAILURE() << "the table has no row for code page " << GetParam();
        return rows;
    }
};

// Every ANSI code page that the tests cover: under Wine each one that a locale
// gives; natively also UTF-8.
inline std::vector<UINT> AllCodePages() {
#ifdef _WIN32
    return {932, 936, 949, 950, 1250, 1251, 1252};
#else
    return {932, 936, 949, 950, 1250, 1251, 1252, CP_UTF8};
#endif
}

inline std::string CodePageTestName(const ::testing::TestParamInfo<UINT>& info) {
    return "cp" + std::to_string(info.param);
}

}  // namespace testing_support

// Runs the TEST_P tests of `fixture` (a CodePageTest) once per code page of
// `codePages` (a list from above).
#define INSTANTIATE_CODE_PAGE_TESTS(fixture, codePages)                               \
    INSTANTIATE_TEST_SUITE_P(CodePages, fixture, ::testing::ValuesIn(codePages()),  \
                             ::testing_support::CodePageTestName)
