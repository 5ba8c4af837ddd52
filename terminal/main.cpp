// zorlarip-get: saves the songs of Zorla song pages as tagged MP3 files, from a terminal.
#include "terminal/get_command.h"

int main(int argc, char** argv) { return modTerminal::GetCommandMain(argc, argv); }
