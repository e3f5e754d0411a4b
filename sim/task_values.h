// Firmware simulator: the property values of one part of a task definition
// in the Task Scheduler double ("info", "settings", "trigger", ...), set
// and read through the part's interface methods. Every put follows the
// fault "tasks-put HR PART.NAME" and is logged as "tasks put PART.NAME=VALUE"
// (or "tasks put PART.NAME failed HR").
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string>

#include "tasks_store.h"

namespace fwsim {

class TaskValueBag {
 public:
  explicit TaskValueBag(const char* part) : part_(part) {}

  // Text as given, "<null>" for a null BSTR; booleans "true" (VARIANT_TRUE)
  // or "false" (VARIANT_FALSE), other VARIANT_BOOL values and numbers in
  // decimal.
  HRESULT PutText(const char* name, BSTR value);
  HRESULT PutBool(const char* name, VARIANT_BOOL value);
  HRESULT PutNumber(const char* name, long value);
  // A value fixed by the object (a trigger's type), neither logged nor
  // subject to faults.
  void Record(const char* name, const std::string& value);

  // What was put, or the fallback; a text never put (or put as null) reads
  // as a null BSTR.
  HRESULT GetText(const char* name, BSTR* value) const;
  HRESULT GetBool(const char* name, VARIANT_BOOL fallback, VARIANT_BOOL* value) const;
  HRESULT GetNumber(const char* name, long fallback, long* value) const;

  // Appends the values as "PREFIX.NAME" (e.g. "trigger1.Delay"), in the
  // order they were first put.
  void Collect(const std::string& prefix, TaskValues* values) const;

 private:
  HRESULT Put(const char* name, const std::string& value);

  std::string part_;
  TaskValues values_;  // names without the part
};

// A VARIANT argument as the call log shows it: "vt=0x0", "vt=0x8 \"text\"",
// "vt=0x3 4"; a secret string (a password) only by its length,
// "vt=0x8 length=6".
std::string DescribeArgument(const VARIANT& value, bool secret);

}  // namespace fwsim

// Interface methods of one property over the part's TaskValueBag bag_.
#define SIM_TEXT_PROPERTY(Name)                                                        \
  STDMETHODIMP get_##Name(BSTR* value) override { return bag_.GetText(#Name, value); } \
  STDMETHODIMP put_##Name(BSTR value) override { return bag_.PutText(#Name, value); }
#define SIM_BOOL_PROPERTY(Name, fallback)                 \
  STDMETHODIMP get_##Name(VARIANT_BOOL* value) override { \
    return bag_.GetBool(#Name, fallback, value);          \
  }                                                       \
  STDMETHODIMP put_##Name(VARIANT_BOOL value) override { return bag_.PutBool(#Name, value); }
#define SIM_NUMBER_PROPERTY(Name, Type, fallback)                  \
  STDMETHODIMP get_##Name(Type* value) override {                  \
    long number = 0;                                               \
    HRESULT hr = bag_.GetNumber(#Name, (long)(fallback), &number); \
    if (SUCCEEDED(hr)) *value = (Type)number;                      \
    return hr;                                                     \
  }                                                                \
  STDMETHODIMP put_##Name(Type value) override { return bag_.PutNumber(#Name, (long)value); }
