// Firmware simulator: the common frame of the Task Scheduler double's
// objects. Every Task Scheduler interface derives from IDispatch; the double
// is used only through the interfaces' own methods, so IDispatch offers no
// type information and late binding gives E_NOTIMPL.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include "sim_state.h"

namespace fwsim {

template <class Interface>
class TaskObject : public Interface {
 public:
  TaskObject() : refs_(1) { ModuleAddRef(); }

  // IUnknown: IUnknown, IDispatch and what Offer accepts.
  STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    HRESULT hr = (riid == IID_IUnknown || riid == IID_IDispatch) ? S_OK : Offer(riid);
    if (FAILED(hr)) return hr;
    *object = static_cast<Interface*>(this);
    this->AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refs_); }
  STDMETHODIMP_(ULONG) Release() override {
    LONG refs = InterlockedDecrement(&refs_);
    if (refs == 0) delete this;
    return refs;
  }

  // IDispatch
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                      UINT*) override {
    return E_NOTIMPL;
  }

 protected:
  virtual ~TaskObject() { ModuleRelease(); }
  // S_OK when the object answers this interface (besides IUnknown and
  // IDispatch), else E_NOINTERFACE or the HRESULT of a fault.
  virtual HRESULT Offer(REFIID riid) = 0;

 private:
  LONG refs_;
};

}  // namespace fwsim
