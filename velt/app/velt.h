// The application object.
#pragma once

#include "afxwin.h"

class CveltApp : public CWinApp {
public:
    CveltApp();
    BOOL InitInstance() override;
};

extern CveltApp theApp;
