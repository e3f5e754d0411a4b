#include "about_layout.h"
