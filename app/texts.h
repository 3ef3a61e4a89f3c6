// The build-time texts: the version the program prints and its notice line.
#pragma once

extern const char version_text[];
extern const char notice_text[];
