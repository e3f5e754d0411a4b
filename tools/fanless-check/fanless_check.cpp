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
// not fanless, 2 when the file cannot be read, is not in the form asked for
// (a dump whose header's length is not the size of what follows it, or a
// bare file that does not start with a structure) or the usage is wrong.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "smbios_walk.h"

namespace {

constexpr size_t kHeaderSize = 8;       // the provider's header before the structures
constexpr size_t kStructureHeader = 4;  // type, length, handle

// Reads the whole file; on failure gives errno's reason.
bool ReadFile(const char* path, std::vector<uint8_t>* bytes, std::string* reason) {
  errno = 0;
  FILE* file = fopen(path, "rb");
  if (file == nullptr) {
    *reason = strerror(errno);
    return false;
  }
  uint8_t buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, file)) > 0)
    bytes->insert(bytes->end(), buffer, buffer + n);
  bool ok = ferror(file) == 0;
  if (!ok) *reason = strerror(errno != 0 ? errno : EIO);
  fclose(file);
  return ok;
}

uint32_t Le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Why the bytes are not in the form asked for, or empty when they are. A
// dump's header gives the length of the structures after it; a bare file
// starts with a structure, whose length byte counts at least its own
// four-byte header (where a dump has its major version, 2 or 3).
std::string WrongForm(const std::vector<uint8_t>& table, bool bare) {
  char text[320];
  if (bare) {
    if (table.size() < kStructureHeader || table[1] < kStructureHeader) {
      bool dump = table.size() >= kHeaderSize && Le32(&table[4]) == table.size() - kHeaderSize;
      snprintf(text, sizeof text,
               "not a file of SMBIOS structures only (as /sys/firmware/dmi/tables/DMI): "
               "it does not start with a structure%s",
               dump ? "; it is a dump with the 8-byte header: leave out --bare" : "");
      return text;
    }
    return "";
  }
  if (table.size() < kHeaderSize) {
    snprintf(text, sizeof text,
             "not a dump with the 8-byte header (as the firmware table provider delivers it): "
             "it holds %zu bytes",
             table.size());
    return text;
  }
  uint32_t length = Le32(&table[4]);
  if (length != table.size() - kHeaderSize) {
    snprintf(text, sizeof text,
             "not a dump with the 8-byte header (as the firmware table provider delivers it): "
             "the header gives %lu bytes of structures, %zu follow it (a file of the "
             "structures only, as /sys/firmware/dmi/tables/DMI, wants --bare)",
             static_cast<unsigned long>(length), table.size() - kHeaderSize);
    return text;
  }
  return "";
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
  std::string reason;
  if (!ReadFile(path, &table, &reason)) {
    fprintf(stderr, "fanless-check: cannot read %s: %s\n", path, reason.c_str());
    return 2;
  }
  std::string wrong = WrongForm(table, bare);
  if (!wrong.empty()) {
    fprintf(stderr, "fanless-check: %s is %s\n", path, wrong.c_str());
    return 2;
  }
  const uint8_t* data = table.empty() ? nullptr : table.data();
  SmbiosVerdict v =
      bare ? WalkSmbiosStructures(data, table.size()) : WalkSmbiosTable(data, table.size());
  printf("%s: %s\n", v.fanless ? "fanless" : "not fanless", Reason(v).c_str());
  return v.fanless ? 0 : 1;
}
