// The Windows API subset the programs use: on the host, our own declarations over the simulated PC.
#pragma once

#include "hostwin/types.h"
#include "hostwin/kernel.h"
#include "hostwin/msgbox.h"
#include "hostwin/process.h"
#include "hostwin/user.h"
#include "hostwin/commctrl.h"
#include "hostwin/setupapi.h"
#include "hostwin/shell.h"
#include "hostwin/advapi.h"
#include "hostwin/crt.h"
#include "hostwin/calls.h"

#include "winplat/unique.h"
