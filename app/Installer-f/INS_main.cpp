// The installer's entry.
#include "UTL_log.h"

int main(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    return 0;
}
