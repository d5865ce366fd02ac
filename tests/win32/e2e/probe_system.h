#pragma once
// The probe's commands on the system: registry values, exact command lines,
// the creation-refusing hook, loads by bare name. Each takes the command's
// fields and answers one JSON object.
#include <string>

#include "tests/win32/e2e/probe_text.h"

std::string CommandRegistry(const Fields& f);  // regget | regset | regdel ROOT KEY NAME [TYPE HEXDATA]
// journalset ROOT KEY NAME DWORD | journalfile DOS-PATH TEXT | journalundo KEEP:
// the test kit's journaled changes (SetDword, JournalFile) and their undoing.
std::string CommandJournal(const Fields& f);
std::string CommandRefuse(const Fields& f);    // refuse on HOOK-DLL | refuse off
std::string CommandLoad(const Fields& f);      // load NAME
std::string CommandSpawn(const Fields& f);     // spawn HEX-COMMAND-LINE [DIRECTORY]
std::string CommandWait(const Fields& f);      // wait PID MS | terminate PID
// Unhooks, and ends what spawn started and is still running.
void EndSystemChanges();
