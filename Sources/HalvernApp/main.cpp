#include "Shell/HalvernApp.h"
#include "Support/HeapRelease.h"

int main(int argc, char **argv)
{
    HeapRelease::settleHeap();
    return HalvernApp::run(argc, argv);
}
