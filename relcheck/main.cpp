// relcheck: the release checker program.
#include "relcheck/checker_window.h"

int main(int argc, char **argv) {
    return brumvex::relcheck::runCheckerWindow(argc, argv);
}
