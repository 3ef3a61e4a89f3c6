// The library's own Big5 texts, readable here as UTF-8 and stored as Big5 by the compiler.
#include "textwin/big5_texts.h"

const char BIG5_WINDOWS_DEMO_TITLE[] = "視窗示範";
const char BORDER_BIG5_SINGLE[] = "──││┌┐└┘";
const char BIG5_DATE_CHINESE_FORMAT[] = "%02d年%02d月%02d日";
const char BIG5_RANGE_ERROR_FORMAT[] = "%s, 按任一鍵繼續";
