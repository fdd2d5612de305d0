// Runs a test inside a dialog made from velt's dialog template 5, without the start-up of velt.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "afxwin.h"

namespace test {

// `body` runs while the dialog initialises, after its controls are bound. Without `atClose` the
// dialog then ends before it is shown; with it, the dialog is shown, the person's script acts on
// it, and `atClose` runs when the person closes it (the script's default once it is used up).
template <typename Dialog>
class Harness : public Dialog {
public:
    template <typename... Args>
    explicit Harness(Args&&... args) : Dialog(std::forward<Args>(args)...) {}

    std::function<void(Harness&)> body;
    std::function<void(Harness&)> atClose;

protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        if (body) {
            body(*this);
        }
        if (!atClose) {
            this->EndDialog(IDOK);
        }
        // The body places the focus where it needs it.
        return FALSE;
    }

    // The program's own close paths stay out of these tests.
    void OnOK() override { this->EndDialog(IDOK); }

    void OnClose() override {
        if (atClose) {
            atClose(*this);
        }
        this->EndDialog(IDCANCEL);
    }
};

}  // namespace test
