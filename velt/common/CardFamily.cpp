/*
 * Lookups over the constant tables of CardFamily.h, each a linear scan in table order.
 */
#include "common/CardFamily.h"

namespace family {

bool bHasRole(const CString& strVendor, const CString& strDevice, Role role) {
    for (const PciFunction& function : kPciFunctions) {
        // Ids compare as IdText writes them, upper case: vendor 0x1E7C matches "1E7C" but not
        // "1e7c".
        if ((function.roles & role) != 0 && strVendor == IdText(function.wVendor).data() &&
            strDevice == IdText(function.wDevice).data()) {
            return true;
        }
    }
    return false;
}

bool bHasDescriptionKey(const CString& strDescription) {
    for (const std::string_view key : kDescriptionKeys) {
        if (strDescription.Find(key.data()) >= 0) return true;
    }
    return false;
}

const char* szRevision(uint8_t byChip) {
    for (const Revision& revision : kRevisions) {
        if (revision.nCode == byChip) return revision.text.data();
    }
    // A byte outside the table, 0xB0 for one, gives "".
    return "";
}

const char* szChipName(uint8_t byBoard) {
    // Only bit 0 counts: 0x03 gives "NRV7170L", 0x02 gives "NRV7170".
    return (byBoard & kLowPowerBoardBit) != 0 ? kLowPowerChipName : kChipName;
}

bool bFamilyFits(uint8_t byFamily, const CString& strRevision) {
    for (const ImageFamily& family : kImageFamilies) {
        if (family.byFamily != byFamily) continue;
        for (const char* text : family.revisions) {
            if (text != nullptr && strRevision == text) return true;
        }
        // A family is listed once, so its first entry decides: family 0x1 with "B1" does not fit,
        // while an unlisted 0x3 reaches the true below.
        return false;
    }
    return true;
}

}  // namespace family
