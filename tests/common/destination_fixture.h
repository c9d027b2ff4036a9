// A destination as UXDInitExportDestination leaves it before the names are
// resolved: text buffers allocated, a session, the resource session open (so
// that localized texts load), and the fake mail system in the VIM table.
#pragma once
#include <gtest/gtest.h>

#include "destination/destination.h"
#include "base/module_state.h"
#include "tests/common/plugin_fixture.h"
#include "tests/common/fake_vim.h"
#include "tests/common/vim_link_state.h"
#include "base/vim_entry_points.h"

class DestinationTest : public LoadedPlugin {
protected:
    void SetUp() override {
        LoadedPlugin::SetUp();
        if (HasFatalFailure()) return;
        jobInfo.structSize = sizeof jobInfo;
        jobInfo.allowDialogs = 1;
        jobInfo.localeId = 1033;
        destination = new VIMDestination(nullptr, &jobInfo);
        ASSERT_EQ(destination->AllocateTextBuffers(), 0);
        // Not open: VIM errors are then reported without VIMStatusText.
        VimLinkState::UseSession(destination->vim, 7);
        fake = &fake_vim::Install();
    }
    void TearDown() override {
        delete destination;
        CcMailFlag = 0;
        LoadedPlugin::TearDown();
    }

    ExportJobInfo jobInfo{};
    VIMDestination* destination = nullptr;
    fake_vim::State* fake = nullptr;
};
