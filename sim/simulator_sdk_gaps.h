// Firmware simulator: what mingw-w64's headers lack for the simulated
// servers. Everything here is declared as the platform's SDK declares it.
#pragma once

#include <windows.h>
#include <taskschd.h>

// ILogonTrigger {72DADE38-FAE4-4B3E-BAF4-5D009AF02B1C}, the trigger that
// ITriggerCollection::Create(TASK_TRIGGER_LOGON) gives; missing from
// mingw-w64's taskschd.h.
const IID IID_SimLogonTrigger = {
    0x72DADE38, 0xFAE4, 0x4B3E, {0xBA, 0xF4, 0x5D, 0x00, 0x9A, 0xF0, 0x2B, 0x1C}};

struct ISimLogonTrigger : public ITrigger {
  virtual HRESULT STDMETHODCALLTYPE get_Delay(BSTR* delay) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Delay(BSTR delay) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_UserId(BSTR* user) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_UserId(BSTR user) = 0;
};
