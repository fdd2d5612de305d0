#include "app/StartUp.h"

#include <iterator>
#include <optional>

#include "access/Ecam.h"
#include "app/Payload.h"
#include "app/ProcessDetect.h"
#include "app/SignOfLife.h"
#include "app/TraceNames.h"
#include "app/veltDlg.h"
#include "common/Trace.h"
#include "discovery/DevScan.h"

namespace {

constexpr char kCaption[] = "Norvane 717x Auto Firmware Upgrade Tool v4.13";

enum class Stop { earlierCopyWriting, extractDll, loadDll, extractDriver, loadDriver, readHardware };

// What each stop shows and does, in this order: the IO driver unloaded, the card's functions put
// back (so that its ports are not left off while the message waits, nor after a -1 end), the
// message, and the program ended with -1.
struct StopRule {
    Stop stop;
    const char* pszMessage;
    bool bUnloadDriver;
    bool bQuit;
};

constexpr StopRule kStopRules[] = {
    // Nothing was done yet; the copy that may be writing is left to finish.
    {Stop::earlierCopyWriting,
     "Another copy of the tool may still be writing firmware. Please wait until it has ended and try it again.", false,
     true},
    {Stop::extractDll, "Extract DLL fail. Please close the tool and try it again.", false, false},
    {Stop::loadDll, "Load DLL fail. Please close the tool and try it again.", false, false},
    {Stop::extractDriver, "Extract IO Driver fail. Please close the tool and try it again.", false, false},
    {Stop::loadDriver, "Load IO Driver fail. Please close the tool and try it again.", true, true},
    {Stop::readHardware, "Read hardware IO fail. Please close the tool and try it again.", false, false},
};

struct Run {
    CveltDlg& dlg;
    CLoadDLL& io;
    Utility& utility;
};

// nullopt: the start-up goes on.
using StepResult = std::optional<Stop>;
constexpr StepResult kGoOn = std::nullopt;

StepResult EndEarlierCopy(Run&) {
    return single_copy::bEndEarlierCopy() ? kGoOn : Stop::earlierCopyWriting;
}

// An earlier run killed, crashed or cut off may have left power saving off and the card's
// functions disabled or removed; the earlier copy has just been ended, so its record is final.
StepResult UndoEarlierRuns(Run& run) {
    run.utility.vUndoEarlierRuns();
    return kGoOn;
}

StepResult SetWorkFolders(Run& run) {
    bSetWorkFolders(run.dlg.m_strWorkDir, run.dlg.m_strAppsDir);
    return kGoOn;
}

StepResult LockControls(Run& run) {
    run.dlg.SetWindowText(kCaption);
    run.dlg.m_controls.m_chkReboot.SetCheck(BST_CHECKED);
    run.dlg.m_bReboot = 1;
    run.dlg.vSetBusyState(1);
    return kGoOn;
}

StepResult ExtractIoLibrary(Run& run) {
    return run.dlg.vExtractResourceFilesDLL() ? kGoOn : Stop::extractDll;
}

StepResult BindIoLibrary(Run& run) {
    return run.io.nLoadDLL(run.dlg.m_strWorkDir) == 1 ? kGoOn : Stop::loadDll;
}

// A hub that could not be switched is told, and the start-up goes on.
StepResult PowerSavingOff(Run& run) {
    if (run.utility.bDisablePM(0) == 0) AfxMessageBox("Disable PowerSaving fail.");
    return kGoOn;
}

StepResult DisableFunctions(Run& run) {
    run.utility.nDisablePCIBridge(run.dlg.m_strWorkDir);
    run.io.UnloadNrvIODriver();
    return kGoOn;
}

StepResult ExtractDriver(Run& run) {
    return run.dlg.vExtractResourceFiles() ? kGoOn : Stop::extractDriver;
}

// 1: the driver is ready. 2: ready once the controller's PCI functions are re-enumerated; the
// library is then asked once more and that answer is not examined. Anything else stops.
StepResult LoadDriver(Run& run) {
    const BYTE bRes = run.io.LoadNrvIODriver();
    if (bRes == 2) {
        run.utility.nRestartPCIBridge();
        run.io.LoadNrvIODriver();
    }
    vTrace("\r\n%s:%d: g_LoaDll.LoadNrvIODriver return, bRes=%d ", trace_name::kInitDialog, __LINE__,
           static_cast<int>(static_cast<signed char>(bRes)));
    return bRes == 1 || bRes == 2 ? kGoOn : Stop::loadDriver;
}

StepResult EnableFunctions(Run& run) {
    run.utility.nEnablePCIBridge();
    run.io.StartNrvIODriver();
    run.utility.bReenumerateDevTree();
    PciEcamGetEcamBaseAddress();
    return kGoOn;
}

// A scan that finds nothing clears record 0, so the stop comes only for a controller it reached.
StepResult ScanControllers(Run& run) {
    run.dlg.vScanDevices();
    if (discovery::bVersionReadsFailed(run.dlg.m_table.m_DevInfo[0])) return Stop::readHardware;
    vShowDeviceTable(run.dlg);
    return kGoOn;
}

using Step = StepResult (*)(Run&);

// An earlier copy ends before any file work, so that it no longer uses the work folder. The IO
// library's calling order: power saving off and the functions disabled before its driver is
// written and loaded, enabled again before it starts.
constexpr Step kSteps[] = {
    EndEarlierCopy,   UndoEarlierRuns, SetWorkFolders, LockControls,    ExtractIoLibrary, BindIoLibrary,
    PowerSavingOff, DisableFunctions, ExtractDriver,  LoadDriver, EnableFunctions, ScanControllers,
};

void vStop(Run& run, Stop stop) {
    for (const StopRule& rule : kStopRules) {
        if (rule.stop != stop) continue;
        if (rule.bUnloadDriver) run.io.UnloadNrvIODriver();
        run.utility.vPutFunctionsBack();
        AfxMessageBox(rule.pszMessage);
        if (rule.bQuit) PostQuitMessage(-1);
    }
}

// With "/V" the chip listing is all; otherwise the automatic update.
StartUpEnd RunMode(Run& run) {
    run.dlg.m_strCmdLine.MakeUpper();
    if (run.dlg.m_strCmdLine.Find("/V") >= 0) {
        AfxMessageBox(discovery::strChipListing(run.dlg.m_table), MB_OK | MB_ICONEXCLAMATION);
        return StartUpEnd::listed;
    }
    run.dlg.vStartAutoUpdate();
    return StartUpEnd::updated;
}

}  // namespace

StartUpEnd StartUp(CveltDlg& dlg, CLoadDLL& io, Utility& utility) {
    Run run{dlg, io, utility};
    int nStep = 0;
    try {
        for (const Step step : kSteps) {
            sign_of_life::vStartUpStep(++nStep, static_cast<int>(std::size(kSteps)));
            if (const StepResult stop = step(run)) {
                vStop(run, *stop);
                return StartUpEnd::stopped;
            }
        }
    } catch (...) {
        // The framework reports what a step left uncaught (a payload file that cannot be
        // written); the machine is put back first, not when the person closes the dialog.
        dlg.vCleanUp();
        throw;
    }
    return RunMode(run);
}

void vShowDeviceTable(CveltDlg& dlg) {
    dlg.vSetDevCheckBoxes(0);
    dlg.vInitColumnTitles();
    dlg.vInitListColumns();
    dlg.vShowDevInfo();
}
