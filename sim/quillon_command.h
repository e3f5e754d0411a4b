// Firmware simulator: the platform automation object's class and interface,
// as the tray application's automation channel uses them.
#pragma once

#include <windows.h>
#include <ole2.h>

// ProgID "quillonutils.QuillonCommand"
// {0D8E5B37-1A4C-4E92-B7F0-93C6A15E28D4}
const CLSID CLSID_SimQuillonCommand = {
    0x0D8E5B37, 0x1A4C, 0x4E92, {0xB7, 0xF0, 0x93, 0xC6, 0xA1, 0x5E, 0x28, 0xD4}};

// {B47C2E09-6D31-4F8A-A5E2-7190CD3B84E1}
const IID IID_SimQuillonCommand = {
    0xB47C2E09, 0x6D31, 0x4F8A, {0xA5, 0xE2, 0x71, 0x90, 0xCD, 0x3B, 0x84, 0xE1}};

// Derived directly from IUnknown; PutProperty takes the VARIANT by value
// (the whole 16-byte record on the stack).
struct ISimQuillonCommand : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetProperty(BSTR name, VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE PutProperty(BSTR name, VARIANT value) = 0;
};

// The one property of the object.
#define SIM_THERMAL_PROPERTY L"Diags.ThermalControl"
