// A program's entry with its command line in UTF-8, whatever the platform's own form.
#ifndef BRUMVEX_PLATFORM_UTF8_MAIN_H
#define BRUMVEX_PLATFORM_UTF8_MAIN_H

// Defined by each program that links brumvex_utf8_main; argv[argc] is null.
int utf8Main(int argc, char **argv);

#endif
