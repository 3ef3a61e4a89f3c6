// The library's own Big5 texts. They are written as UTF-8 in big5_texts.cpp, which the
// build compiles with -fexec-charset=BIG5, so each double-byte character is 2 bytes here.
#pragma once

extern const char BIG5_WINDOWS_DEMO_TITLE[];  // "window demo", 8 bytes
// A 16-byte border of double-byte single-line box characters, in border order.
extern const char BORDER_BIG5_SINGLE[];
// The Chinese date layout, yy年mm月dd日, as a format for the year, month and day.
extern const char BIG5_DATE_CHINESE_FORMAT[];
// range_error's line: the message, then "press any key to continue".
extern const char BIG5_RANGE_ERROR_FORMAT[];
// The alert and notify boxes' last line: "press any key to continue".
extern const char BIG5_PRESS_ANY_KEY[];
// Yes/no questions for confirm_box: abandon?, confirm?, delete the source data?, record
// locking failed, retry?
extern const char BIG5_PROMPT_ABANDON[];
extern const char BIG5_PROMPT_CONFIRM[];
extern const char BIG5_PROMPT_DELETE_SOURCE[];
extern const char BIG5_PROMPT_LOCK_RETRY[];
// The disk critical-error box: DOS's error codes 0 to 12 in order (write-protected, unknown
// unit, drive not ready, unknown command, data error, bad request length, seek error,
// unknown media, sector not found, printer out of paper, write fault, read fault, general
// failure); the write and read faults double as the kind of a failed disk operation.
extern const char BIG5_DISK_WRITE_PROTECTED[];
extern const char BIG5_UNKNOWN_UNIT[];
extern const char BIG5_DRIVE_NOT_READY[];
extern const char BIG5_UNKNOWN_COMMAND[];
extern const char BIG5_DATA_ERROR[];
extern const char BIG5_BAD_REQUEST_LENGTH[];
extern const char BIG5_SEEK_ERROR[];
extern const char BIG5_UNKNOWN_MEDIA[];
extern const char BIG5_SECTOR_NOT_FOUND[];
extern const char BIG5_PRINTER_OUT_OF_PAPER[];
extern const char BIG5_WRITE_ERROR[];
extern const char BIG5_READ_ERROR[];
extern const char BIG5_GENERAL_FAILURE[];
// "drive %c" and the kind of failure; "device" + its 8-byte name + "access error"; "the
// in-memory copy of the FAT is bad".
extern const char BIG5_DRIVE_FORMAT[];
extern const char BIG5_DEVICE[];
extern const char BIG5_ACCESS_ERROR[];
extern const char BIG5_FAT_COPY_BAD[];
// The box's three lines: the error, the detail, "press A to abandon, R to retry". No line
// feed after the last, which would scroll the first out of the three-row box.
extern const char BIG5_CRITICAL_PROMPT_FORMAT[];
