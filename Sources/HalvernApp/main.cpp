/*
 * Hands the command line to HalvernApp::run, whose result becomes the exit code.
 */
#include "HalvernApp/Shell/HalvernApp.h"

int main(int argc, char **argv)
{
    return HalvernApp::run(argc, argv);
}
