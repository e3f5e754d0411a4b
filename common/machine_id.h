// Machine identification: the baseboard product read through WMI, and whether
// it names one of the sibling product Kelvane's models.
#pragma once

// Fills identifier (10 wide characters) with the "Product" value of the last
// Win32_BaseBoard instance. Gives 1 when the query ran to its end (identifier
// unchanged when no instance came back), 0 when COM, WMI or the query failed.
int GetMachineID(wchar_t* identifier);

// 1 when the machine's baseboard product is a Kelvane model, else 0.
int IsKelvaneSystem();
