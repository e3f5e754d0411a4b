#include "firmware_channel_fake.h"

#include <cstdarg>
#include <cstdio>
#include <memory>

namespace {

std::string Hex(const uint8_t* b) {
  char text[16];
  snprintf(text, sizeof text, "%02X %02X %02X %02X", b[0], b[1], b[2], b[3]);
  return text;
}

BlockRead Read(void* context, uint8_t destination[kBlockSize]) {
  auto* fake = static_cast<FirmwareChannelFake*>(context);
  FakeReadAnswer answer;
  if (!fake->reads.empty()) {
    answer = fake->reads.front();
    fake->reads.pop_front();
  }
  ++fake->readsTaken;
  if (answer.result < 0) {
    fake->trace.push_back("get failed");
    return {BlockReadStep::PropertyFailed, answer.result, answer.type};
  }
  fake->trace.push_back("get " + Hex(fake->block.data()));

  // The value's elements in a buffer of exactly their size, so that a read
  // beyond them is seen by the address sanitizer.
  std::string elements = answer.elements;
  if (!answer.ownElements) {
    elements.assign(answer.count, '\0');
    for (size_t i = 0; i < kBlockSize && i < answer.count; ++i) {
      elements[i] = static_cast<char>(fake->block[i]);
    }
  }
  const size_t count = (answer.type & 0x2000) ? elements.size() : 0;
  if (!IsBlockValue(answer.type, count)) {
    return {BlockReadStep::NotABlock, answer.result, answer.type};
  }
  if (answer.access < 0) return {BlockReadStep::DataOutOfReach, answer.access, answer.type};
  std::unique_ptr<uint8_t[]> exact(new uint8_t[count]);
  for (size_t i = 0; i < count; ++i) exact[i] = static_cast<uint8_t>(elements[i]);
  DecodeBlockValue(answer.type, exact.get(), count, destination);
  return {BlockReadStep::Copied, answer.access, answer.type};
}

BlockWrite Write(void* context, const uint8_t block[kBlockSize]) {
  auto* fake = static_cast<FirmwareChannelFake*>(context);
  if (fake->arrayFails) return {BlockWriteStep::NoArray, kOutOfMemory};
  if (fake->fillResult < 0) return {BlockWriteStep::DataOutOfReach, fake->fillResult};
  int32_t result = 0;
  if (!fake->writes.empty()) {
    result = fake->writes.front();
    fake->writes.pop_front();
  }
  ++fake->writesTaken;
  FirmwareChannelFake::Block sent;
  for (size_t i = 0; i < kBlockSize; ++i) sent[i] = block[i];
  fake->sent.push_back(sent);
  fake->trace.push_back("put " + Hex(block) + (result < 0 ? " refused" : ""));
  if (result < 0) return {BlockWriteStep::PropertyFailed, result};
  fake->block = sent;
  return {BlockWriteStep::Written, result};
}

int Log(void* context, const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  static_cast<FirmwareChannelFake*>(context)->log.push_back(line);
  return 1;
}

}  // namespace

FirmwareChannel FirmwareChannelFake::Channel() {
  return {.context = this, .readBlock = Read, .writeBlock = Write, .writeLogF = Log};
}
