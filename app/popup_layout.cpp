#include "popup_layout.h"
