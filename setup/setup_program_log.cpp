// Machine identification writes its failures to the setup log in this
// program.
#include "program_log.h"
#include "setup_log.h"

int ProgramLog(const char* message) { return WriteSetupLog(message); }
