// The routine names that trace lines of more than one file of the start-up carry.
#pragma once

namespace trace_name {

inline constexpr char kInitDialog[] = "CveltDlg::OnInitDialog";

}  // namespace trace_name
