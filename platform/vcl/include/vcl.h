// The run-time library subset pdloader is built on.
#pragma once

#include "winplat.h"

#include "vcl/sysutils.h"
#include "vcl/classes.h"
