// fanless-check: tells from a raw SMBIOS table whether the setup action
// would take the machine for a fanless one of a recent build, with the same
// walk the setup action uses.
//
//   fanless-check FILE          FILE as the firmware table provider delivers
//                               it: the 8-byte header, then the structures
//   fanless-check --bare FILE   FILE holds the structures only, as Linux's
//                               /sys/firmware/dmi/tables/DMI does
//
// Prints "fanless" or "not fanless" and the reason. Exit code 0 fanless, 1
// not fanless, 2 when the file cannot be read or the usage is wrong.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "smbios_walk.h"

namespace {

bool ReadFile(const char* path, std::vector<uint8_t>* bytes) {
  FILE* file = fopen(path, "rb");
  if (file == nullptr) return false;
  uint8_t buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, file)) > 0)
    bytes->insert(bytes->end(), buffer, buffer + n);
  bool ok = ferror(file) == 0;
  fclose(file);
  return ok;
}

// The identifier as text, with bytes outside printable ASCII as \xNN.
std::string Printable(const uint8_t* text, size_t length) {
  std::string s;
  for (size_t i = 0; i < length; ++i) {
    if (text[i] >= 0x20 && text[i] < 0x7F && text[i] != '\\') {
      s += static_cast<char>(text[i]);
    } else {
      char escaped[8];
      snprintf(escaped, sizeof escaped, "\\x%02X", text[i]);
      s += escaped;
    }
  }
  return s;
}

std::string Reason(const SmbiosVerdict& v) {
  std::string id = v.buildId ? "build identifier " + Printable(v.buildId, v.buildIdLength) : "";
  if (v.oldBuild) return id + " is of an older build";
  std::string cooling = v.coolingDevice ? "a cooling device" : "no cooling device";
  if (!v.newBuild) return "no build identifier of a recent build, " + cooling;
  return id + ", " + cooling;
}

}  // namespace

int main(int argc, char** argv) {
  bool bare = argc == 3 && strcmp(argv[1], "--bare") == 0;
  if (argc != 2 + (bare ? 1 : 0) || (argc == 2 && argv[1][0] == '-')) {
    fprintf(stderr, "usage: fanless-check [--bare] FILE\n");
    return 2;
  }
  const char* path = argv[argc - 1];
  std::vector<uint8_t> table;
  if (!ReadFile(path, &table)) {
    fprintf(stderr, "fanless-check: cannot read %s\n", path);
    return 2;
  }
  const uint8_t* data = table.empty() ? nullptr : table.data();
  SmbiosVerdict v =
      bare ? WalkSmbiosStructures(data, table.size()) : WalkSmbiosTable(data, table.size());
  printf("%s: %s\n", v.fanless ? "fanless" : "not fanless", Reason(v).c_str());
  return v.fanless ? 0 : 1;
}
