// verify_trust ROOT.cer FILE...: puts the certificate ROOT.cer (DER) into the
// machine's trusted root store, then asks WinVerifyTrust (Authenticode, no
// revocation check, no network, no UI) about each FILE and prints one line
// per file: the result as 0x%08lX, a blank and the file name. Exit code 0
// when every file was asked about, 1 when the certificate could not be
// added, 2 on bad usage.
#include <windows.h>

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <cstdio>
#include <vector>

namespace {

bool AddRoot(const wchar_t* path) {
  HANDLE file =
      CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  std::vector<BYTE> der(GetFileSize(file, nullptr));
  DWORD read = 0;
  bool ok = ReadFile(file, der.data(), static_cast<DWORD>(der.size()), &read, nullptr) &&
            read == der.size();
  CloseHandle(file);
  if (!ok) return false;
  HCERTSTORE store =
      CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
  if (store == nullptr) return false;
  ok = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(),
                                        static_cast<DWORD>(der.size()),
                                        CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  CertCloseStore(store, 0);
  return ok;
}

LONG Verify(const wchar_t* path) {
  WINTRUST_FILE_INFO file = {};
  file.cbStruct = sizeof file;
  file.pcwszFilePath = path;
  WINTRUST_DATA data = {};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  data.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  LONG result = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  return result;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  if (!AddRoot(argv[1])) {
    wprintf(L"cannot add %ls to the root store: %lu\n", argv[1], GetLastError());
    return 1;
  }
  for (int i = 2; i < argc; ++i) {
    wprintf(L"0x%08lX %ls\n", static_cast<unsigned long>(Verify(argv[i])), argv[i]);
  }
  return 0;
}
