// velt's dialog after the start-up's work on the machine, for tests of what follows it.
#pragma once

#include <functional>

#include <gtest/gtest.h>

#include "access/LoadDLL.h"
#include "access/Utility.h"
#include "app/Payload.h"
#include "app/StartUp.h"
#include "app/veltDlg.h"
#include "simpc/transcript.h"

// velt's dialog after the part of the start-up that changes the machine: payload written,
// library bound, power saving off; then unlocked with OK shown, so a person can end it any way.
class Prepared : public CveltDlg {
public:
    std::function<void(Prepared&)> body;
    size_t fileEventsAtStart = 0;

protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        bSetWorkFolders(m_strWorkDir, m_strAppsDir);
        EXPECT_TRUE(vExtractResourceFilesDLL());
        EXPECT_EQ(g_LoaDll.nLoadDLL(m_strWorkDir), 1);
        EXPECT_EQ(g_Utility.bDisablePM(0), 1);
        EXPECT_TRUE(vExtractResourceFiles());
        vSetBusyState(0);
        m_controls.m_btnOK.ShowWindow(SW_SHOW);
        fileEventsAtStart = simpc::events("file").size();
        if (body) body(*this);
        return TRUE;
    }
};

