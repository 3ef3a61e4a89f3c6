// The program's entry. The system keeps the low 8 bits of the result: -1 reaches the
// parent as 255.
#include "app/startup.h"

int main(int argc, char** argv) { return program_main(argc, argv); }
