// The library's own Big5 texts, readable here as UTF-8 and stored as Big5 by the compiler.
#include "textwin/big5_texts.h"

const char BIG5_WINDOWS_DEMO_TITLE[] = "視窗示範";
const char BORDER_BIG5_SINGLE[] = "──││┌┐└┘";
const char BIG5_DATE_CHINESE_FORMAT[] = "%02d年%02d月%02d日";
const char BIG5_RANGE_ERROR_FORMAT[] = "%s, 按任一鍵繼續";
const char BIG5_PRESS_ANY_KEY[] = "按任一鍵繼續";
const char BIG5_PROMPT_ABANDON[] = "放棄 <Y/N>?";
const char BIG5_PROMPT_CONFIRM[] = "確定 <Y/N>?";
const char BIG5_PROMPT_DELETE_SOURCE[] = "原資料是否要刪除 <Y/N>?";
const char BIG5_PROMPT_LOCK_RETRY[] = "記錄鎖定失敗是否重試 <Y/N>?";
const char BIG5_DISK_WRITE_PROTECTED[] = "磁碟防寫 !";
const char BIG5_UNKNOWN_UNIT[] = "不明裝置 !";
const char BIG5_DRIVE_NOT_READY[] = "磁碟未備妥 !";
const char BIG5_UNKNOWN_COMMAND[] = "未知命令 !";
const char BIG5_DATA_ERROR[] = "資料錯誤 (CRC) !";
const char BIG5_BAD_REQUEST_LENGTH[] = "錯誤的要求長度 !";
const char BIG5_SEEK_ERROR[] = "尋找錯誤 !";
const char BIG5_UNKNOWN_MEDIA[] = "介質型態不明 !";
const char BIG5_SECTOR_NOT_FOUND[] = "磁區找不到 !";
const char BIG5_PRINTER_OUT_OF_PAPER[] = "印表機缺紙 !";
const char BIG5_WRITE_ERROR[] = "寫出錯誤 !";
const char BIG5_READ_ERROR[] = "讀取錯誤 !";
const char BIG5_GENERAL_FAILURE[] = "一般錯誤 !";
const char BIG5_DRIVE_FORMAT[] = "磁碟機%c%s";
const char BIG5_DEVICE[] = "裝置";
const char BIG5_ACCESS_ERROR[] = "存取錯誤!";
const char BIG5_FAT_COPY_BAD[] = "FAT的記憶體備份有錯!";
const char BIG5_CRITICAL_PROMPT_FORMAT[] = "%s\n%s\n放棄按 A, 重試按 R";
