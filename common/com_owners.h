// Small owners for what a COM operation holds: an interface reference, a BSTR
// and a VARIANT, each given back when the owner goes out of scope, so every
// way out of an operation releases the same things.
#pragma once

#include <windows.h>
#include <oleauto.h>

template <typename T>
class ComRef {
 public:
  ComRef() = default;
  ~ComRef() { Reset(); }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;

  T* Get() const { return pointer_; }
  T* operator->() const { return pointer_; }
  // For the out parameter of a call; releases what was held before.
  T** Out() {
    Reset();
    return &pointer_;
  }
  void** OutVoid() { return reinterpret_cast<void**>(Out()); }
  void Reset() {
    if (pointer_) {
      pointer_->Release();
      pointer_ = nullptr;
    }
  }

 private:
  T* pointer_ = nullptr;
};

class OwnedBstr {
 public:
  explicit OwnedBstr(const wchar_t* text) : value_(text ? SysAllocString(text) : nullptr) {}
  ~OwnedBstr() { SysFreeString(value_); }
  OwnedBstr(const OwnedBstr&) = delete;
  OwnedBstr& operator=(const OwnedBstr&) = delete;

  BSTR Get() const { return value_; }

 private:
  BSTR value_;
};

class OwnedVariant {
 public:
  OwnedVariant() { VariantInit(&value_); }
  ~OwnedVariant() { VariantClear(&value_); }
  OwnedVariant(const OwnedVariant&) = delete;
  OwnedVariant& operator=(const OwnedVariant&) = delete;

  VARIANT* Get() { return &value_; }
  const VARIANT& Value() const { return value_; }
  // Holds a copy of text as VT_BSTR; false when it could not be allocated.
  bool SetString(const wchar_t* text) {
    VariantClear(&value_);
    value_.bstrVal = SysAllocString(text);
    if (value_.bstrVal == nullptr) return false;
    value_.vt = VT_BSTR;
    return true;
  }

 private:
  VARIANT value_;
};
