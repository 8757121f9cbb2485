/*
 * Bounds the process heap, then starts the application with FirstForm as its first window.
 */
#include "core/startup.h"
#include "home/firstform.h"
#include "platform/processheap.h"

int main(int argc, char *argv[])
{
    ProcessHeap::bound();
    return Startup::run(argc, argv, [] { return new FirstForm; });
}
