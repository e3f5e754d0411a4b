// Task Scheduler 2.0 declarations that the toolchain's taskschd.h lacks.
#pragma once

#include <windows.h>
#include <taskschd.h>

// TASK_RUN_USE_SESSION_ID of TASK_RUN_FLAGS: IRegisteredTask::RunEx runs the
// task in the session given.
constexpr LONG kTaskRunUseSessionId = 0x4;

// The logon trigger's own interface, derived from ITrigger.
#ifndef __ILogonTrigger_INTERFACE_DEFINED__
#define __ILogonTrigger_INTERFACE_DEFINED__
struct ILogonTrigger : public ITrigger {
  virtual HRESULT STDMETHODCALLTYPE get_Delay(BSTR* delay) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Delay(BSTR delay) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_UserId(BSTR* user) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_UserId(BSTR user) = 0;
};
#endif

// {72DADE38-FAE4-4B3E-BAF4-5D009AF02B1C}
const IID kLogonTriggerInterface = {
    0x72DADE38, 0xFAE4, 0x4B3E, {0xBA, 0xF4, 0x5D, 0x00, 0x9A, 0xF0, 0x2B, 0x1C}};
