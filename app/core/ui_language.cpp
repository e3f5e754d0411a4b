/*
 * Decides direction from the primary language alone: 0x0401 and 0x0801 both mask to 0x01.
 */
#include "ui_language.h"

bool IsRtlLanguage(uint16_t langId) {
  uint16_t primary = langId & 0x3FF;
  return primary == 0x01 || primary == 0x0D;
}
