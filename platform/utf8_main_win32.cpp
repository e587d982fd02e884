// The program entry on Windows: the UTF-16 command line becomes UTF-8, and the console shows
// UTF-8 output.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/utf8_main.h"
#include "platform/wide_text.h"

int wmain(int argc, wchar_t **argv) {
    std::vector<std::string> args;
    args.reserve(static_cast<size_t>(argc));
    for (int i = 0; i < argc; ++i)
        args.push_back(brumvex::narrow(argv[i]));
    std::vector<char *> pointers;
    for (std::string &arg : args)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    SetConsoleOutputCP(CP_UTF8);
    return utf8Main(argc, pointers.data());
}
