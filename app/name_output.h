// File names in the program's windows. A name may hold any byte its file system allows, and
// a control character among them would move the cursor, end the line or clear the window:
// each shows as '?'. The program still uses the name as it is.
#pragma once

// The name into the current window.
void print_name(const char* name);
// `text` into the current window, each "%s" in it standing for the next of the names, shown
// as print_name shows them. Nothing else in `text` is a conversion.
void print_naming(const char* text, const char* name, const char* second_name = nullptr);
