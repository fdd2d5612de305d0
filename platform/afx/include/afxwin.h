// The class-library subset velt is built on.
#pragma once

#include "winplat.h"

#include "afx/string.h"
#include "afx/exceptions.h"
#include "afx/app.h"
#include "afx/wnd.h"
#include "afx/controls.h"
