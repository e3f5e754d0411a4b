// Firmware simulator: the firmware's WMI interface in the namespace
// "root\wmi", as the setup action's firmware request uses it. Shared by the
// namespace (wmi_firmware.cpp) and the self-check.
#pragma once

// The namespace and its two classes.
#define SIM_FIRMWARE_NAMESPACE L"root\\wmi"
#define SIM_METHOD_CLASS L"wrzBIntM"     // carries the method; one instance
#define SIM_REQUEST_CLASS L"wrzBDataIn"  // the request record
#define SIM_REPLY_CLASS L"wrzBDataOut"   // the reply record, inside "OutData"
// The class of method signatures (input and output parameters).
#define SIM_PARAMETERS_CLASS L"__PARAMETERS"

// "wrzBIOSInt%ld" with the length of the data block, 4.
#define SIM_FIRMWARE_METHOD L"wrzBIOSInt4"

// "__PATH" of the one instance of wrzBIntM.
#define SIM_METHOD_INSTANCE_PATH \
  L"\\\\FWSIM\\root\\wmi:wrzBIntM.InstanceName=\"ACPI\\\\PNP0C14\\\\0_0\""
// The same instance relative to the namespace, also accepted by ExecMethod.
#define SIM_METHOD_INSTANCE_RELPATH L"wrzBIntM.InstanceName=\"ACPI\\\\PNP0C14\\\\0_0\""

// The four ASCII letters that every request carries in "Sign", first letter
// at index 0: "NVFW", bytes 4E 56 46 57.
#define SIM_FIRMWARE_SIGNATURE "NVFW"

// Request values that the firmware takes.
const long kSimCommandRead = 1;          // "Command": read the block
const long kSimCommandWrite = 2;         // "Command": write the block
const long kSimThermalCommandType = 44;  // "CommandType" of the thermal-control block
const long kSimBlockRequestSize = 4;     // "Size"

// "rwReturnCode" of the reply.
const long kSimReturnDone = 0;         // read or written
const long kSimReturnRefused = 1;      // the request was not taken; Data is zeros
const long kSimReturnWriteFailed = 2;  // the block file could not be written
