// Where velt keeps, between runs, what it changed on the machine and has not put back yet: a key
// of its own under HKEY_LOCAL_MACHINE (docs/changes.md).
#pragma once

constexpr char kChangeRecordKey[] = "SOFTWARE\\Norvane\\velt\\Undo";
