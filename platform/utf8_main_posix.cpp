// The program entry on POSIX systems: the command line is already bytes, taken as UTF-8.
#include "platform/utf8_main.h"

int main(int argc, char **argv) {
    return utf8Main(argc, argv);
}
