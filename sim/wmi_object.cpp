// Firmware simulator: WMI property bag and object enumerator (see wmi_object.h).
#include "wmi_object.h"

#include <stdio.h>

#include <new>

#include "sim_state.h"

namespace fwsim {

namespace {

// The test is case-sensitive and looks at the first two characters only. It decides which
// properties Describe and GetNames leave out and which flavor Get reports.
bool IsSystemName(const wchar_t* name) { return wcsncmp(name, L"__", 2) == 0; }

// Supplies the type of a new property that was stored without one. The array flag is carried over
// separately from the element type, so VT_ARRAY | VT_UI1 gives CIM_UINT8 | CIM_FLAG_ARRAY.
// VT_NULL, VT_EMPTY and unlisted types give plain CIM_EMPTY, without the flag.
CIMTYPE CimTypeOf(VARTYPE vt) {
  CIMTYPE array = (vt & VT_ARRAY) ? CIM_FLAG_ARRAY : 0;
  switch (vt & VT_TYPEMASK) {
    case VT_BSTR:
      return CIM_STRING | array;
    case VT_I1:
      return CIM_SINT8 | array;
    case VT_UI1:
      return CIM_UINT8 | array;
    case VT_I2:
      return CIM_SINT16 | array;
    case VT_UI2:
      return CIM_UINT16 | array;
    case VT_I4:
      return CIM_SINT32 | array;
    case VT_UI4:
      return CIM_UINT32 | array;
    case VT_R4:
      return CIM_REAL32 | array;
    case VT_R8:
      return CIM_REAL64 | array;
    case VT_BOOL:
      return CIM_BOOLEAN | array;
    case VT_UNKNOWN:
      return CIM_OBJECT | array;
    default:
      return CIM_EMPTY;
  }
}

// The bytes of a one-dimensional byte array, "[01 02]", or "" when it has
// none that can be read.
std::string DescribeByteArray(SAFEARRAY* array) {
  // These starting bounds describe an empty range, so a bound that cannot be read ends in "[]"
  // like an array without elements. The brackets are added in either case.
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(array, 1, &lower);
  SafeArrayGetUBound(array, 1, &upper);
  BYTE* data = nullptr;
  std::string bytes;
  if (upper >= lower && SUCCEEDED(SafeArrayAccessData(array, (void**)&data))) {
    bytes = FormatBytes(data, (size_t)(upper - lower + 1));
    SafeArrayUnaccessData(array);
  }
  return "[" + bytes + "]";
}

// Null, empty, string, boolean and byte array values have fixed spellings here; other scalars go
// through the OLE conversion to text. What cannot be converted is shown by its type number, so
// this gives some text for every value.
std::string DescribeValue(const VARIANT* value) {
  VARTYPE vt = V_VT(value);
  if (vt == VT_NULL) return "<null>";
  if (vt == VT_EMPTY) return "<empty>";
  if (vt == VT_BSTR) return ToUtf8(V_BSTR(value) ? V_BSTR(value) : L"");
  if (vt == VT_BOOL) return V_BOOL(value) ? "true" : "false";
  if (vt == (VT_ARRAY | VT_UI1) && V_ARRAY(value) != nullptr) {
    return DescribeByteArray(V_ARRAY(value));
  }
  VARIANT text;
  VariantInit(&text);
  std::string result;
  // Arrays are kept away from the conversion. An array of strings comes out as "<vt=0x2008>", and
  // a byte array with a null pointer, which the test above passes on, as "<vt=0x2011>".
  if (!(vt & VT_ARRAY) &&
      SUCCEEDED(VariantChangeType(&text, const_cast<VARIANT*>(value), 0, VT_BSTR))) {
    result = ToUtf8(V_BSTR(&text));
  } else {
    char buffer[24];
    snprintf(buffer, sizeof(buffer), "<vt=0x%X>", (unsigned)vt);
    result = buffer;
  }
  VariantClear(&text);
  return result;
}

// Gives the signature object to a caller, as a copy of its own.
HRESULT HandOut(IWbemClassObject* signature, IWbemClassObject** result) {
  // A caller that passes no result pointer does not want this signature, and a method without a
  // signature gives a null result. Both count as success. Otherwise the caller gets a clone, so
  // values it puts there never reach the signature stored in the class.
  if (result == nullptr) return S_OK;
  *result = nullptr;
  if (signature == nullptr) return S_OK;
  return signature->Clone(result);
}

}  // namespace

// ---- SimClassObject ----

SimClassObject* SimClassObject::Create(const wchar_t* className) {
  // The new object starts with one reference, which belongs to the caller. Gives null instead of
  // throwing when the object's memory cannot be had.
  return new (std::nothrow) SimClassObject(className);
}

// The module reference taken here is given back by the destructor, so the module's count covers
// every living object. Both enumeration positions start at 0, which lets Next and NextMethod work
// even without a Begin call.
SimClassObject::SimClassObject(const wchar_t* className)
    : refs_(1),
      className_(className ? className : L""),
      schemaFixed_(false),
      nextProperty_(0),
      nextMethod_(0) {
  ModuleAddRef();
}

// The object owns the VARIANT of each property and one reference to each method signature. They
// must be given up by hand here, as they are when an entry is replaced or deleted.
SimClassObject::~SimClassObject() {
  for (Property& p : properties_) VariantClear(&p.value);
  for (Method& m : methods_) {
    if (m.in) m.in->Release();
    if (m.out) m.out->Release();
  }
  ModuleRelease();
}

// Rebuilds the object through SetProperty and PutMethod, which keeps the order of the entries.
// Property values are copied, while the signatures are shared by reference; that is enough because
// HandOut clones them before a caller sees them. The enumeration positions are not carried over.
SimClassObject* SimClassObject::Copy() const {
  SimClassObject* copy = Create(className_.c_str());
  if (copy == nullptr) return nullptr;
  for (const Property& p : properties_) {
    copy->SetProperty(p.name.c_str(), &p.value, p.type);
  }
  for (const Method& m : methods_) {
    copy->PutMethod(m.name.c_str(), 0, m.in, m.out);
  }
  copy->schemaFixed_ = schemaFixed_;
  return copy;
}

// Names match without regard to letter case, so "size" finds "Size". The pointer leads into the
// vector and is good only until a property is added or deleted.
SimClassObject::Property* SimClassObject::FindProperty(const wchar_t* name) {
  for (Property& p : properties_) {
    if (_wcsicmp(p.name.c_str(), name) == 0) return &p;
  }
  return nullptr;
}

SimClassObject::Method* SimClassObject::FindMethod(const wchar_t* name) {
  for (Method& m : methods_) {
    if (_wcsicmp(m.name.c_str(), name) == 0) return &m;
  }
  return nullptr;
}

// Stores a value without looking at schemaFixed_; only Put enforces that. A null value pointer
// stores VT_NULL. The value is not converted to the CIM type: MakeReply stores a VT_I4 under
// CIM_UINT32, and both stay as given.
HRESULT SimClassObject::SetProperty(const wchar_t* name, const VARIANT* value, CIMTYPE type) {
  VARIANT copy;
  VariantInit(&copy);
  if (value == nullptr) {
    V_VT(&copy) = VT_NULL;
  } else {
    // The copy is made before anything is changed, so a failure leaves the old value in place.
    HRESULT hr = VariantCopy(&copy, const_cast<VARIANT*>(value));
    if (FAILED(hr)) return hr;
  }
  Property* existing = FindProperty(name);
  if (existing != nullptr) {
    VariantClear(&existing->value);
    // A plain assignment hands the copy's string or array over to the entry. The local must
    // therefore not be cleared afterwards; the same holds for the added property below.
    existing->value = copy;
    // Type 0 means "not stated": an existing property keeps its type, and a new one gets it from
    // the value.
    if (type != 0) existing->type = type;
    return S_OK;
  }
  Property added;
  added.name = name;
  added.value = copy;
  added.type = type != 0 ? type : CimTypeOf(V_VT(&copy));
  properties_.push_back(added);
  return S_OK;
}

// Null text stores VT_NULL but still types the property as CIM_STRING, while "" stores an empty
// string. QueryBaseboards uses this difference for a product that is null.
HRESULT SimClassObject::SetString(const wchar_t* name, const wchar_t* text) {
  VARIANT value;
  VariantInit(&value);
  if (text == nullptr) {
    V_VT(&value) = VT_NULL;
  } else {
    V_VT(&value) = VT_BSTR;
    V_BSTR(&value) = SysAllocString(text);
    if (V_BSTR(&value) == nullptr) return E_OUTOFMEMORY;
  }
  HRESULT hr = SetProperty(name, &value, CIM_STRING);
  // SetProperty has stored a copy of its own, so the string allocated here is freed whether or not
  // that worked.
  VariantClear(&value);
  return hr;
}

// Gives the property a type but no value. On a property that is already there this also resets the
// value to null.
HRESULT SimClassObject::Declare(const wchar_t* name, CIMTYPE type) {
  VARIANT null;
  VariantInit(&null);
  V_VT(&null) = VT_NULL;
  return SetProperty(name, &null, type);
}

// Gives "NAME=value" pairs in stored order with single spaces between them, or "" when there are
// no non-system properties. SimObjectEnum::Next logs each object it hands out this way.
std::string SimClassObject::Describe() const {
  std::string text;
  for (const Property& p : properties_) {
    if (IsSystemName(p.name.c_str())) continue;
    if (!text.empty()) text += ' ';
    text += ToUtf8(p.name.c_str()) + "=" + DescribeValue(&p.value);
  }
  return text;
}

STDMETHODIMP SimClassObject::QueryInterface(REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IWbemClassObject) {
    *object = static_cast<IWbemClassObject*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) SimClassObject::AddRef() { return InterlockedIncrement(&refs_); }

STDMETHODIMP_(ULONG) SimClassObject::Release() {
  LONG refs = InterlockedDecrement(&refs_);
  if (refs == 0) delete this;
  // The count is returned from the local, since the member is gone once the object has deleted
  // itself.
  return refs;
}

STDMETHODIMP SimClassObject::GetQualifierSet(IWbemQualifierSet**) { return WBEM_E_NOT_SUPPORTED; }

// Each output is optional. The value is initialized, not cleared, so whatever the caller's VARIANT
// held before is not freed; on success the caller owns the copy and must clear it.
STDMETHODIMP SimClassObject::Get(LPCWSTR name, LONG, VARIANT* value, CIMTYPE* type, LONG* flavor) {
  if (name == nullptr) return WBEM_E_INVALID_PARAMETER;
  if (value != nullptr) VariantInit(value);
  Property* p = FindProperty(name);
  // The class name is kept outside the property list and is made up on request. Other system
  // names, such as "__PATH", are ordinary entries and give WBEM_E_NOT_FOUND unless they were set.
  if (p == nullptr && _wcsicmp(name, L"__CLASS") == 0) {
    if (value != nullptr) {
      V_VT(value) = VT_BSTR;
      V_BSTR(value) = SysAllocString(className_.c_str());
    }
    if (type != nullptr) *type = CIM_STRING;
    if (flavor != nullptr) *flavor = WBEM_FLAVOR_ORIGIN_SYSTEM;
    return WBEM_S_NO_ERROR;
  }
  if (p == nullptr) return WBEM_E_NOT_FOUND;
  if (value != nullptr) {
    HRESULT hr = VariantCopy(value, &p->value);
    if (FAILED(hr)) return hr;
  }
  if (type != nullptr) *type = p->type;
  if (flavor != nullptr) {
    *flavor = IsSystemName(name) ? WBEM_FLAVOR_ORIGIN_SYSTEM : WBEM_FLAVOR_ORIGIN_LOCAL;
  }
  return WBEM_S_NO_ERROR;
}

// The way in for callers that fill a record. Once the schema is fixed only known names are
// accepted: on a spawned request record "Size" can be put, but a name outside its declared
// properties is logged and refused. The simulator's own code builds its objects with SetProperty,
// SetString and Declare, which skip these checks.
STDMETHODIMP SimClassObject::Put(LPCWSTR name, LONG, VARIANT* value, CIMTYPE type) {
  if (name == nullptr) return WBEM_E_INVALID_PARAMETER;
  if (_wcsicmp(name, L"__CLASS") == 0) return WBEM_E_READ_ONLY;
  if (schemaFixed_ && FindProperty(name) == nullptr) {
    LogLine("wmi put unknown property " + ToUtf8(className_.c_str()) + "." + ToUtf8(name));
    return WBEM_E_NOT_FOUND;
  }
  return SetProperty(name, value, type);
}

STDMETHODIMP SimClassObject::Delete(LPCWSTR name) {
  if (name == nullptr) return WBEM_E_INVALID_PARAMETER;
  for (size_t i = 0; i < properties_.size(); ++i) {
    if (_wcsicmp(properties_[i].name.c_str(), name) == 0) {
      // Erasing the entry does not free the string or array in its value, so that comes first.
      VariantClear(&properties_[i].value);
      properties_.erase(properties_.begin() + i);
      return WBEM_S_NO_ERROR;
    }
  }
  return WBEM_E_NOT_FOUND;
}

// The names of all properties that do not start with "__"; filters are not
// applied.
STDMETHODIMP SimClassObject::GetNames(LPCWSTR, LONG, VARIANT*, SAFEARRAY** names) {
  if (names == nullptr) return WBEM_E_INVALID_PARAMETER;
  std::vector<const Property*> listed;
  for (const Property& p : properties_) {
    if (!IsSystemName(p.name.c_str())) listed.push_back(&p);
  }
  // With no names to list, the caller gets an array of zero elements, not a null pointer. The
  // caller owns the array.
  SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, (ULONG)listed.size());
  if (array == nullptr) return WBEM_E_OUT_OF_MEMORY;
  for (LONG i = 0; i < (LONG)listed.size(); ++i) {
    BSTR name = SysAllocString(listed[i]->name.c_str());
    SafeArrayPutElement(array, &i, name);
    // SafeArrayPutElement stores a copy of the string, so this one is still ours to free.
    SysFreeString(name);
  }
  *names = array;
  return WBEM_S_NO_ERROR;
}

// The flags are ignored, so Next also gives system properties even when they were not asked for.
// LogRequest skips them by name for that reason.
STDMETHODIMP SimClassObject::BeginEnumeration(LONG) {
  nextProperty_ = 0;
  return WBEM_S_NO_ERROR;
}

STDMETHODIMP SimClassObject::Next(LONG, BSTR* name, VARIANT* value, CIMTYPE* type, LONG* flavor) {
  if (nextProperty_ >= properties_.size()) return WBEM_S_NO_MORE_DATA;
  // The position moves on before the value is read, so a value that fails to copy is not offered
  // again. At the end of the list the outputs are left untouched.
  const Property& p = properties_[nextProperty_++];
  if (name != nullptr) *name = SysAllocString(p.name.c_str());
  return Get(p.name.c_str(), 0, value, type, flavor);
}

STDMETHODIMP SimClassObject::EndEnumeration() {
  // Puts the position behind the last property, so Next reports no more data until
  // BeginEnumeration is called again.
  nextProperty_ = properties_.size();
  return WBEM_S_NO_ERROR;
}

STDMETHODIMP SimClassObject::GetPropertyQualifierSet(LPCWSTR, IWbemQualifierSet**) {
  return WBEM_E_NOT_SUPPORTED;
}

STDMETHODIMP SimClassObject::Clone(IWbemClassObject** copy) {
  if (copy == nullptr) return WBEM_E_INVALID_PARAMETER;
  *copy = Copy();
  return *copy != nullptr ? WBEM_S_NO_ERROR : WBEM_E_OUT_OF_MEMORY;
}

STDMETHODIMP SimClassObject::GetObjectText(LONG, BSTR*) { return WBEM_E_NOT_SUPPORTED; }

STDMETHODIMP SimClassObject::SpawnDerivedClass(LONG, IWbemClassObject**) {
  return WBEM_E_NOT_SUPPORTED;
}

// An instance starts with the properties (and their values) of this object.
STDMETHODIMP SimClassObject::SpawnInstance(LONG, IWbemClassObject** newInstance) {
  if (newInstance == nullptr) return WBEM_E_INVALID_PARAMETER;
  *newInstance = nullptr;
  const std::string spawn = "wmi spawn " + ToUtf8(className_.c_str());
  Fault fault;
  // The fault is looked up by class name, so a spawn can be made to fail for one class alone. The
  // result is already null at this point.
  if (TakeFaultFor("wmi-spawn", ToUtf8(className_.c_str()), &fault)) {
    LogLine(spawn + " failed " + FormatHresult(fault.hr));
    return fault.hr;
  }
  // The clone also takes over the fixed schema, so the instance refuses the same unknown names as
  // its class.
  HRESULT hr = Clone(newInstance);
  if (SUCCEEDED(hr)) LogLine(spawn);
  return hr;
}

STDMETHODIMP SimClassObject::CompareTo(LONG, IWbemClassObject*) { return WBEM_E_NOT_SUPPORTED; }

STDMETHODIMP SimClassObject::GetPropertyOrigin(LPCWSTR, BSTR*) { return WBEM_E_NOT_SUPPORTED; }

STDMETHODIMP SimClassObject::InheritsFrom(LPCWSTR) { return WBEM_E_NOT_SUPPORTED; }

STDMETHODIMP SimClassObject::GetMethod(LPCWSTR name, LONG, IWbemClassObject** inSignature,
                                       IWbemClassObject** outSignature) {
  if (name == nullptr) return WBEM_E_INVALID_PARAMETER;
  if (inSignature != nullptr) *inSignature = nullptr;
  if (outSignature != nullptr) *outSignature = nullptr;
  Fault fault;
  // The fault is taken before the method is looked up, so it also applies to a name the object
  // does not have.
  if (TakeFaultFor("wmi-get-method", ToUtf8(name), &fault)) {
    LogLine("wmi get-method " + ToUtf8(name) + " failed " + FormatHresult(fault.hr));
    return fault.hr;
  }
  Method* m = FindMethod(name);
  if (m == nullptr) {
    LogLine("wmi get-method unknown " + ToUtf8(name));
    return WBEM_E_NOT_FOUND;
  }
  HRESULT hr = HandOut(m->in, inSignature);
  if (SUCCEEDED(hr)) hr = HandOut(m->out, outSignature);
  // The input signature may already have been handed out when cloning the output one fails. It is
  // taken back, so that the caller gets both or neither and has nothing to release after an error.
  if (FAILED(hr)) {
    if (inSignature != nullptr && *inSignature != nullptr) (*inSignature)->Release();
    if (inSignature != nullptr) *inSignature = nullptr;
    return hr;
  }
  LogLine("wmi get-method " + ToUtf8(name));
  return hr;
}

STDMETHODIMP SimClassObject::PutMethod(LPCWSTR name, LONG, IWbemClassObject* inSignature,
                                       IWbemClassObject* outSignature) {
  if (name == nullptr) return WBEM_E_INVALID_PARAMETER;
  // The new references are taken before the old ones are dropped. When a method is put again with
  // the same signature object, the other order could destroy that object first.
  if (inSignature) inSignature->AddRef();
  if (outSignature) outSignature->AddRef();
  Method* m = FindMethod(name);
  if (m != nullptr) {
    if (m->in) m->in->Release();
    if (m->out) m->out->Release();
    m->in = inSignature;
    m->out = outSignature;
  } else {
    Method added = {name, inSignature, outSignature};
    methods_.push_back(added);
  }
  return WBEM_S_NO_ERROR;
}

STDMETHODIMP SimClassObject::DeleteMethod(LPCWSTR) { return WBEM_E_NOT_SUPPORTED; }

STDMETHODIMP SimClassObject::BeginMethodEnumeration(LONG) {
  nextMethod_ = 0;
  return WBEM_S_NO_ERROR;
}

// Hands out clones as GetMethod does, but takes no fault and writes nothing to the log.
STDMETHODIMP SimClassObject::NextMethod(LONG, BSTR* name, IWbemClassObject** inSignature,
                                        IWbemClassObject** outSignature) {
  if (nextMethod_ >= methods_.size()) return WBEM_S_NO_MORE_DATA;
  const Method& m = methods_[nextMethod_++];
  if (name != nullptr) *name = SysAllocString(m.name.c_str());
  HRESULT hr = HandOut(m.in, inSignature);
  if (SUCCEEDED(hr)) hr = HandOut(m.out, outSignature);
  return hr;
}

STDMETHODIMP SimClassObject::EndMethodEnumeration() {
  nextMethod_ = methods_.size();
  return WBEM_S_NO_ERROR;
}

STDMETHODIMP SimClassObject::GetMethodQualifierSet(LPCWSTR, IWbemQualifierSet**) {
  return WBEM_E_NOT_SUPPORTED;
}

STDMETHODIMP SimClassObject::GetMethodOrigin(LPCWSTR, BSTR*) { return WBEM_E_NOT_SUPPORTED; }

// ---- values in the call log ----

std::string DescribeTypedValue(const VARIANT* value) {
  char vt[16];
  snprintf(vt, sizeof(vt), "vt=0x%X", (unsigned)V_VT(value));
  std::string text = vt;
  switch (V_VT(value)) {
    case VT_EMPTY:
    case VT_NULL:
      return text;
    case VT_UNKNOWN:
    case VT_DISPATCH: {
      // An IDispatch pointer can be read as IUnknown, since the one interface derives from the
      // other.
      IUnknown* unknown = V_UNKNOWN(value);
      IWbemClassObject* object = nullptr;
      if (unknown == nullptr) return text + " null";
      if (FAILED(unknown->QueryInterface(IID_IWbemClassObject, (void**)&object))) {
        return text + " not a WMI object";
      }
      VARIANT className;
      VariantInit(&className);
      object->Get(L"__CLASS", 0, &className, nullptr, nullptr);
      text += " class=" + DescribeValue(&className);
      VariantClear(&className);
      object->Release();
      return text;
    }
    default:
      break;
  }
  if (V_VT(value) & VT_ARRAY) {
    SAFEARRAY* array = V_ARRAY(value);
    if (array == nullptr) return text + " null";
    UINT dims = SafeArrayGetDim(array);
    // DescribeByteArray reads the bounds of the first dimension only, so arrays of another shape
    // are shown by their number of dimensions and not by content.
    if (dims != 1) {
      char shape[24];
      snprintf(shape, sizeof(shape), " dims=%u", dims);
      return text + shape;
    }
    if ((V_VT(value) & VT_TYPEMASK) != VT_UI1) return text;
    LONG lower = 0;
    SafeArrayGetLBound(array, 1, &lower);
    // A lower bound is mentioned only when it is unusual: four bytes counted from 1 give
    // "vt=0x2011 lb=1 [...]", and from 0 "vt=0x2011 [...]".
    if (lower != 0) {
      char bound[24];
      snprintf(bound, sizeof(bound), " lb=%ld", lower);
      text += bound;
    }
    return text + " " + DescribeByteArray(array);
  }
  return text + " " + DescribeValue(value);
}

// ---- SimObjectEnum ----

SimObjectEnum* SimObjectEnum::Create(const std::vector<SimClassObject*>& objects) {
  return new (std::nothrow) SimObjectEnum(objects);
}

// Takes a reference of its own to each object, so the creator still releases those it holds, as
// QueryBaseboards does. The list must not contain null pointers.
SimObjectEnum::SimObjectEnum(const std::vector<SimClassObject*>& objects)
    : refs_(1), objects_(objects), next_(0) {
  for (SimClassObject* object : objects_) object->AddRef();
  ModuleAddRef();
}

SimObjectEnum::~SimObjectEnum() {
  for (SimClassObject* object : objects_) object->Release();
  ModuleRelease();
}

STDMETHODIMP SimObjectEnum::QueryInterface(REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IEnumWbemClassObject) {
    *object = static_cast<IEnumWbemClassObject*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) SimObjectEnum::AddRef() { return InterlockedIncrement(&refs_); }

STDMETHODIMP_(ULONG) SimObjectEnum::Release() {
  LONG refs = InterlockedDecrement(&refs_);
  if (refs == 0) delete this;
  return refs;
}

STDMETHODIMP SimObjectEnum::Reset() {
  next_ = 0;
  return WBEM_S_NO_ERROR;
}

// The timeout does not matter: every object is there at once.
STDMETHODIMP SimObjectEnum::Next(LONG, ULONG count, IWbemClassObject** objects, ULONG* returned) {
  if (objects == nullptr || returned == nullptr) return WBEM_E_INVALID_PARAMETER;
  ULONG given = 0;
  while (given < count && next_ < objects_.size()) {
    SimClassObject* object = objects_[next_++];
    object->AddRef();
    objects[given++] = object;
    LogLine("wmi next " + object->Describe());
  }
  *returned = given;
  // Fewer objects than asked for means the end. With one object left, a request for two gives one
  // and WBEM_S_FALSE; a request for one gives WBEM_S_NO_ERROR, and only the next call reports the
  // end.
  if (given < count) {
    LogLine("wmi next end");
    return WBEM_S_FALSE;
  }
  return WBEM_S_NO_ERROR;
}

STDMETHODIMP SimObjectEnum::NextAsync(ULONG, IWbemObjectSink*) { return WBEM_E_NOT_SUPPORTED; }

STDMETHODIMP SimObjectEnum::Clone(IEnumWbemClassObject** copy) {
  if (copy == nullptr) return WBEM_E_INVALID_PARAMETER;
  SimObjectEnum* clone = Create(objects_);
  if (clone == nullptr) return WBEM_E_OUT_OF_MEMORY;
  // The clone shares the objects and carries on from the current position, after which the two
  // move independently.
  clone->next_ = next_;
  *copy = clone;
  return WBEM_S_NO_ERROR;
}

STDMETHODIMP SimObjectEnum::Skip(LONG, ULONG count) {
  // The position never passes the size, so this cannot wrap around. With three objects and
  // position 1, two are left: skipping 2 succeeds and skipping 3 gives WBEM_S_FALSE, and both end
  // at 3.
  size_t left = objects_.size() - next_;
  if (count > left) {
    next_ = objects_.size();
    return WBEM_S_FALSE;
  }
  next_ += count;
  return WBEM_S_NO_ERROR;
}

}  // namespace fwsim
