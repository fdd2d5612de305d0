// The application object.
#pragma once

#include "afxwin.h"
#include "app/CmdLine.h"
#include "app/RunReport.h"

class CveltApp : public CWinApp {
public:
    CveltApp();
    BOOL InitInstance() override;
    // The exit code the run came to; the log's last line.
    int ExitInstance() override;
    // With "/S" nobody answers: the text goes to the log and the safe answer comes back.
    int DoMessageBox(const char* prompt, UINT type, UINT helpId) override;

private:
    RunSwitches m_switches;
    RunReport m_report;
};

extern CveltApp theApp;
