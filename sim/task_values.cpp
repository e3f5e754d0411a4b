// Firmware simulator: property values of a task definition's part (see
// task_values.h).
#include "task_values.h"

#include <stdio.h>
#include <stdlib.h>

#include "sim_state.h"

namespace fwsim {

// Keeps one part's properties as text and converts them to and from COM types. The typed puts turn
// their argument into text and go through Put, which asks for a fault before it stores, so a
// failed put leaves the earlier value in place; Record writes to the same list without fault or
// log. The getters look a name up in that list and parse its text, and Collect copies the list out
// under a prefix. DescribeArgument stands apart and renders a VARIANT for the log.
HRESULT TaskValueBag::Put(const char* name, const std::string& value) {
  const std::string key = part_ + "." + name;
  Fault fault;
  if (TakeFaultFor("tasks-put", key, &fault)) {
    LogLine("tasks put " + key + " failed " + FormatHresult(fault.hr));
    return fault.hr;
  }
  SetValue(&values_, name, value);
  LogLine("tasks put " + key + "=" + value);
  return S_OK;
}

HRESULT TaskValueBag::PutText(const char* name, BSTR value) { return Put(name, ToUtf8(value)); }

HRESULT TaskValueBag::PutBool(const char* name, VARIANT_BOOL value) {
  if (value == VARIANT_TRUE) return Put(name, "true");
  if (value == VARIANT_FALSE) return Put(name, "false");
  // VARIANT_TRUE is -1, so a put of 1 matches neither constant; it is stored as "1", and GetBool
  // turns it back into 1 through atoi.
  char number[16];
  snprintf(number, sizeof(number), "%d", (int)value);
  return Put(name, number);
}

HRESULT TaskValueBag::PutNumber(const char* name, long value) {
  char number[16];
  snprintf(number, sizeof(number), "%ld", value);
  return Put(name, number);
}

void TaskValueBag::Record(const char* name, const std::string& value) {
  SetValue(&values_, name, value);
}

HRESULT TaskValueBag::GetText(const char* name, BSTR* value) const {
  if (value == nullptr) return E_POINTER;
  *value = nullptr;
  const std::string* text = FindValue(values_, name);
  if (text == nullptr || *text == "<null>") return S_OK;
  *value = SysAllocString(FromUtf8(*text).c_str());
  return *value != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT TaskValueBag::GetBool(const char* name, VARIANT_BOOL fallback, VARIANT_BOOL* value) const {
  if (value == nullptr) return E_POINTER;
  const std::string* text = FindValue(values_, name);
  if (text == nullptr) {
    *value = fallback;
  } else if (*text == "true") {
    *value = VARIANT_TRUE;
  } else if (*text == "false") {
    *value = VARIANT_FALSE;
  } else {
    *value = (VARIANT_BOOL)atoi(text->c_str());
  }
  return S_OK;
}

HRESULT TaskValueBag::GetNumber(const char* name, long fallback, long* value) const {
  if (value == nullptr) return E_POINTER;
  const std::string* text = FindValue(values_, name);
  *value = text != nullptr ? strtol(text->c_str(), nullptr, 10) : fallback;
  return S_OK;
}

void TaskValueBag::Collect(const std::string& prefix, TaskValues* values) const {
  // SetValue replaces a key the target already has, so collecting twice under the same prefix
  // leaves one entry per name.
  for (const auto& entry : values_) SetValue(values, prefix + "." + entry.first, entry.second);
}

std::string DescribeArgument(const VARIANT& value, bool secret) {
  char text[48];
  snprintf(text, sizeof(text), "vt=0x%X", (unsigned)V_VT(&value));
  std::string described = text;
  if (V_VT(&value) == VT_BSTR) {
    if (secret) {
      snprintf(text, sizeof(text), " length=%u", (unsigned)SysStringLen(V_BSTR(&value)));
      return described + text;
    }
    return described + " \"" + ToUtf8(V_BSTR(&value) ? V_BSTR(&value) : L"") + "\"";
  }
  VARIANT number;
  VariantInit(&number);
  // VT_EMPTY would convert to 0, so it is kept out and shows as "vt=0x0" alone. A VT_BOOL holding
  // VARIANT_TRUE gives "vt=0xB -1". The VT_I4 result owns no memory and needs no VariantClear.
  if (V_VT(&value) != VT_EMPTY && V_VT(&value) != VT_NULL && !(V_VT(&value) & VT_ARRAY) &&
      V_VT(&value) != VT_UNKNOWN && V_VT(&value) != VT_DISPATCH &&
      SUCCEEDED(VariantChangeType(&number, const_cast<VARIANT*>(&value), 0, VT_I4))) {
    snprintf(text, sizeof(text), " %ld", (long)V_I4(&number));
    described += text;
  }
  return described;
}

}  // namespace fwsim
