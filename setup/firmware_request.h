// One request to the firmware's WMI interface in root\wmi: a request record
// (signature, command, command type 44, size 4, four data bytes) goes in
// through the method wrzBIOSInt4 of class wrzBIntM, and a reply record with
// four data bytes comes back. Command 1 reads the thermal-control block,
// command 2 writes it.
#pragma once

#include <windows.h>
#include <wbemcli.h>

#include "com_owners.h"

// Created zeroed by the caller (`FirmwareCallContext context = {};`) and used
// for every request of one run. The interface fields are filled and released
// again within each call; only securityDone lasts from one call to the next.
struct FirmwareCallContext {
  int securityDone;  // 1 once the process security was set through this context
  ComRef<IWbemLocator> locator;
  ComRef<IWbemServices> services;
  ComRef<IWbemClassObject> inParams;       // the method's input parameters, filled for the call
  ComRef<IWbemClassObject> outParams;      // the method's output parameters
  ComRef<IWbemClassObject> methodClass;    // class wrzBIntM
  ComRef<IWbemClassObject> inParamsClass;  // the method's input signature
  ComRef<IWbemClassObject> dataIn;         // wrzBDataIn instance: the request record
  ComRef<IWbemClassObject> dataInClass;    // class wrzBDataIn
};

// Makes one request. COM must be initialised on the thread in the
// multithreaded apartment. Gives the failing step's HRESULT, or a
// non-negative value when the reply was read. The reply bytes are zeroed when
// the reply is read and filled only from a well-formed reply; a call that fails
// before that leaves them as the caller prepared them.
HRESULT CallFirmwareInterface(FirmwareCallContext* context, long command,
                              const unsigned char request[4], unsigned char reply[4]);

// Releases whatever interface fields are still held, leaving them null.
// securityDone is kept.
void ReleaseFirmwareCallContext(FirmwareCallContext* context);
