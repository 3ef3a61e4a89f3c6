// The build-time texts. The build reads the version from here (CMakeLists.txt).
#include "app/texts.h"

const char version_text[] = "1.1";
const char notice_text[] = "(C) 1997-2026 TARNWICK developers; flash at your own risk";
