// Machine identification: the baseboard product read through WMI, and whether
// it names one of the sibling product Kelvane's models.
#pragma once

// The calling program's log writer: one entry, 1 when written.
using MachineIdLog = int (*)(const char* message);

// Fills identifier (10 wide characters) with the "Product" value of the last
// Win32_BaseBoard instance. Gives 1 when the query ran to its end (identifier
// unchanged when no instance came back), 0 when COM, WMI or the query failed;
// each failure writes its one line through writeLog.
int GetMachineID(wchar_t* identifier, MachineIdLog writeLog);

// 1 when the machine's baseboard product is a Kelvane model, else 0.
int IsKelvaneSystem(MachineIdLog writeLog);
