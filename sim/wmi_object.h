// Firmware simulator: the WMI data objects that every simulated namespace
// hands out. SimClassObject is a small property bag behind IWbemClassObject
// (usable as class, instance, method signature or embedded object);
// SimObjectEnum enumerates a fixed list of such objects and logs each one it
// returns. GetMethod and SpawnInstance follow the faults "wmi-get-method"
// and "wmi-spawn" and log "wmi get-method NAME" and "wmi spawn CLASS".
#pragma once

#include <windows.h>
#include <ole2.h>
#include <wbemcli.h>

#include <string>
#include <vector>

namespace fwsim {

class SimClassObject final : public IWbemClassObject {
 public:
  // A new object of the class with no properties, reference count 1.
  static SimClassObject* Create(const wchar_t* className);

  // Sets or adds a property; a copy of the value is kept. A type of 0 keeps
  // the property's type or derives one from the VARIANT.
  HRESULT SetProperty(const wchar_t* name, const VARIANT* value, CIMTYPE type);
  HRESULT SetString(const wchar_t* name, const wchar_t* text);  // null: VT_NULL
  // Declares a property without a value (VT_NULL) of the given CIM type.
  HRESULT Declare(const wchar_t* name, CIMTYPE type);
  // From now on, and in copies and spawned instances, Put accepts only the
  // properties the object has, as for an instance of a class with a schema;
  // another name gives WBEM_E_NOT_FOUND and "wmi put unknown property
  // CLASS.NAME" in the call log.
  void FixSchema() { schemaFixed_ = true; }
  const std::wstring& ClassName() const { return className_; }
  // "Name=value" for every property not starting with "__", blank-separated.
  std::string Describe() const;

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID riid, void** object) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // IWbemClassObject
  STDMETHODIMP GetQualifierSet(IWbemQualifierSet** set) override;
  STDMETHODIMP Get(LPCWSTR name, LONG flags, VARIANT* value, CIMTYPE* type, LONG* flavor) override;
  STDMETHODIMP Put(LPCWSTR name, LONG flags, VARIANT* value, CIMTYPE type) override;
  STDMETHODIMP Delete(LPCWSTR name) override;
  STDMETHODIMP GetNames(LPCWSTR qualifierName, LONG flags, VARIANT* qualifierValue,
                        SAFEARRAY** names) override;
  STDMETHODIMP BeginEnumeration(LONG flags) override;
  STDMETHODIMP Next(LONG flags, BSTR* name, VARIANT* value, CIMTYPE* type, LONG* flavor) override;
  STDMETHODIMP EndEnumeration() override;
  STDMETHODIMP GetPropertyQualifierSet(LPCWSTR property, IWbemQualifierSet** set) override;
  STDMETHODIMP Clone(IWbemClassObject** copy) override;
  STDMETHODIMP GetObjectText(LONG flags, BSTR* text) override;
  STDMETHODIMP SpawnDerivedClass(LONG flags, IWbemClassObject** newClass) override;
  STDMETHODIMP SpawnInstance(LONG flags, IWbemClassObject** newInstance) override;
  STDMETHODIMP CompareTo(LONG flags, IWbemClassObject* other) override;
  STDMETHODIMP GetPropertyOrigin(LPCWSTR name, BSTR* className) override;
  STDMETHODIMP InheritsFrom(LPCWSTR ancestor) override;
  STDMETHODIMP GetMethod(LPCWSTR name, LONG flags, IWbemClassObject** inSignature,
                         IWbemClassObject** outSignature) override;
  STDMETHODIMP PutMethod(LPCWSTR name, LONG flags, IWbemClassObject* inSignature,
                         IWbemClassObject* outSignature) override;
  STDMETHODIMP DeleteMethod(LPCWSTR name) override;
  STDMETHODIMP BeginMethodEnumeration(LONG flags) override;
  STDMETHODIMP NextMethod(LONG flags, BSTR* name, IWbemClassObject** inSignature,
                          IWbemClassObject** outSignature) override;
  STDMETHODIMP EndMethodEnumeration() override;
  STDMETHODIMP GetMethodQualifierSet(LPCWSTR method, IWbemQualifierSet** set) override;
  STDMETHODIMP GetMethodOrigin(LPCWSTR methodName, BSTR* className) override;

 private:
  struct Property {
    std::wstring name;
    VARIANT value;
    CIMTYPE type;
  };
  struct Method {
    std::wstring name;
    IWbemClassObject* in;   // may be null
    IWbemClassObject* out;  // may be null
  };

  explicit SimClassObject(const wchar_t* className);
  ~SimClassObject();
  SimClassObject* Copy() const;
  Property* FindProperty(const wchar_t* name);
  Method* FindMethod(const wchar_t* name);

  LONG refs_;
  std::wstring className_;
  std::vector<Property> properties_;
  std::vector<Method> methods_;
  bool schemaFixed_;
  size_t nextProperty_;  // position of BeginEnumeration/Next
  size_t nextMethod_;    // position of BeginMethodEnumeration/NextMethod
};

// A value with its VARIANT type, as the call log shows it: "vt=0x3 44",
// "vt=0x8 text", "vt=0x2011 [01 02]" (with " lb=N" before the bytes when the
// array does not start at 0, "vt=0x2011 dims=2" for more dimensions),
// "vt=0xD class=NAME" for an embedded WMI object, "vt=0x1" for VT_NULL.
std::string DescribeTypedValue(const VARIANT* value);

class SimObjectEnum final : public IEnumWbemClassObject {
 public:
  // Takes a reference on each object; reference count 1.
  static SimObjectEnum* Create(const std::vector<SimClassObject*>& objects);

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID riid, void** object) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // IEnumWbemClassObject. Next logs "wmi next <Describe()>" for each object
  // it returns and "wmi next end" when it returns fewer than asked for.
  STDMETHODIMP Reset() override;
  STDMETHODIMP Next(LONG timeout, ULONG count, IWbemClassObject** objects,
                    ULONG* returned) override;
  STDMETHODIMP NextAsync(ULONG count, IWbemObjectSink* sink) override;
  STDMETHODIMP Clone(IEnumWbemClassObject** copy) override;
  STDMETHODIMP Skip(LONG timeout, ULONG count) override;

 private:
  explicit SimObjectEnum(const std::vector<SimClassObject*>& objects);
  ~SimObjectEnum();

  LONG refs_;
  std::vector<SimClassObject*> objects_;
  size_t next_;
};

}  // namespace fwsim
