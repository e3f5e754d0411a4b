#include "automation_channel.h"

#include <comdef.h>
#include <ole2.h>

#include "com_owners.h"

// The platform object's command interface, derived directly from IUnknown.
// Declared outside the anonymous namespace: there, with no class of this file
// implementing it, the compiler may treat its methods as never overridden
// and bind calls straight to the pure-virtual handler.
struct IQuillonCommand : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetProperty(BSTR name, VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE PutProperty(BSTR name, VARIANT value) = 0;
};

namespace {

const wchar_t kProgId[] = L"quillonutils.QuillonCommand";
const wchar_t kPropertyName[] = L"Diags.ThermalControl";

// {0D8E5B37-1A4C-4E92-B7F0-93C6A15E28D4}
const CLSID kCommandClass = {
    0x0D8E5B37, 0x1A4C, 0x4E92, {0xB7, 0xF0, 0x93, 0xC6, 0xA1, 0x5E, 0x28, 0xD4}};
// {B47C2E09-6D31-4F8A-A5E2-7190CD3B84E1}
const IID kCommandInterface = {
    0xB47C2E09, 0x6D31, 0x4F8A, {0xA5, 0xE2, 0x71, 0x90, 0xCD, 0x3B, 0x84, 0xE1}};

// A failed property call as the platform's COM error record, with the
// object's error information when it says it has some for the command
// interface. The record takes over that reference and releases it unread
// when it is dropped at the operation's boundary. It is handed back as a
// value, not thrown: an exception would bring the unwinder and its thread
// runtime into the resident program for this one path.
_com_error CallFailure(IQuillonCommand* command, HRESULT hr) {
  IErrorInfo* info = nullptr;
  ComRef<ISupportErrorInfo> support;
  if (SUCCEEDED(command->QueryInterface(IID_ISupportErrorInfo, support.OutVoid()))) {
    if (support->InterfaceSupportsErrorInfo(kCommandInterface) != S_OK ||
        GetErrorInfo(0, &info) != S_OK) {
      info = nullptr;
    }
  }
  return _com_error(hr, info);
}

// Looks the object up and creates it. Gives the lookup's success code with
// command empty when the object lacks the command interface, or the failure
// of a step.
HRESULT OpenCommand(ComRef<IQuillonCommand>& command) {
  CLSID found;
  HRESULT lookup = CLSIDFromProgID(kProgId, &found);
  if (FAILED(lookup)) return lookup;

  HRESULT hr;
  {
    ComRef<IUnknown> object;
    hr = CoCreateInstance(kCommandClass, nullptr, CLSCTX_ALL, IID_IUnknown, object.OutVoid());
    if (FAILED(hr)) return hr;
    hr = OleRun(object.Get());
    if (SUCCEEDED(hr)) {
      hr = object->QueryInterface(kCommandInterface, command.OutVoid());
    }
  }  // the IUnknown reference goes whatever the run and the query gave
  if (hr == E_NOINTERFACE) {
    command.Reset();
    return lookup;
  }
  if (FAILED(hr)) return hr;
  return lookup;
}

}  // namespace

// Everything one operation holds is released on every way out: the value's
// copy, the name, then the object.
HRESULT GetThermalProperty(VARIANT* value) {
  ComRef<IQuillonCommand> command;
  HRESULT hr = OpenCommand(command);
  if (FAILED(hr) || command.Get() == nullptr) return hr;
  OwnedBstr name(kPropertyName);
  if (name.Get() == nullptr) return E_OUTOFMEMORY;
  hr = command->GetProperty(name.Get(), value);
  if (FAILED(hr)) return CallFailure(command.Get(), hr).Error();
  return hr;
}

HRESULT PutThermalProperty(VARIANT value) {
  ComRef<IQuillonCommand> command;
  HRESULT hr = OpenCommand(command);
  if (FAILED(hr)) return hr;
  if (command.Get() == nullptr) return E_NOINTERFACE;
  OwnedBstr name(kPropertyName);
  if (name.Get() == nullptr) return E_OUTOFMEMORY;
  OwnedVariant copy;
  hr = VariantCopy(copy.Get(), &value);
  if (FAILED(hr)) return hr;
  hr = command->PutProperty(name.Get(), copy.Value());
  if (FAILED(hr)) return CallFailure(command.Get(), hr).Error();
  return hr;
}
